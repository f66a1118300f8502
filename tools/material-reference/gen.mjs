// Prints the light fidelity schemes of a few seeds as JSON, from the published reference
// implementation. Run by hand: npm install && npm run gen
import { Hct, SchemeFidelity } from '@material/material-color-utilities';

const seeds = {
  brand: 0xff6d28d9,
  grey: 0xff808080,
  red: 0xffff0000,
  green: 0xff4caf50,
  blue: 0xff1e88e5,
  yellow: 0xffffeb3b,
};

const roles = [
  'background', 'onBackground', 'surface', 'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer', 'surfaceContainerHigh',
  'surfaceContainerHighest', 'onSurface', 'surfaceVariant', 'onSurfaceVariant', 'inverseSurface',
  'inverseOnSurface', 'outline', 'outlineVariant', 'shadow', 'scrim', 'surfaceTint',
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer', 'primaryFixed', 'primaryFixedDim',
  'onPrimaryFixed', 'onPrimaryFixedVariant', 'inversePrimary',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer', 'secondaryFixed',
  'secondaryFixedDim', 'onSecondaryFixed', 'onSecondaryFixedVariant',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer', 'tertiaryFixed',
  'tertiaryFixedDim', 'onTertiaryFixed', 'onTertiaryFixedVariant',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
];

const hex = (argb) => '0x' + (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');
const out = {};
for (const [name, seed] of Object.entries(seeds)) {
  const scheme = new SchemeFidelity(Hct.fromInt(seed), false, 0.0);
  const values = {};
  for (const role of roles) values[role] = hex(scheme[role]);
  out[name] = { seed: hex(seed), roles: values };
}
console.log(JSON.stringify(out, null, 2));
