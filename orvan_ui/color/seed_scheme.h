#pragma once

// The colour roles of a seed's light fidelity scheme. The kit's own seed is fixed, so its
// roles are computed once, at build time, by the same algorithm (tools/scheme-gen); any
// other seed is computed when asked.

#include <orvan_ui/export.h>
#include <orvan_ui/color/hct.h>

#include <QMap>
#include <QString>

#include <span>

namespace orvan::ui::color {

struct SeedRole {
    const char *name;
    Argb argb;
};

// The seed the build-time table was made for, and the table, sorted by role name.
ORVAN_UI_EXPORT Argb builtSeed();
ORVAN_UI_EXPORT std::span<const SeedRole> builtSeedRoles();

// Every role by name: the build-time table for its seed, the algorithm for the rest.
ORVAN_UI_EXPORT QMap<QString, Argb> fidelityRoles(Argb seed);

} // namespace orvan::ui::color
