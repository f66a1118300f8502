/*
 * Answers role lookups from a table compiled into this unit, computing a scheme only for other
 * seeds.
 */
#include <orvan_ui/color/seed_scheme.h>

#include <orvan_ui/color/scheme.h>

namespace orvan::ui::color {

namespace {
// Defines seedSchemeSeed and seedSchemeRoles; written by tools/scheme-gen.
#include "orvan_seed_scheme.inc"
} // namespace

Argb builtSeed()
{
    return seedSchemeSeed;
}

std::span<const SeedRole> builtSeedRoles()
{
    return seedSchemeRoles;
}

QMap<QString, Argb> fidelityRoles(Argb seed)
{
    // The defaults make this scheme light with contrast 0.
    if (seed != seedSchemeSeed)
        return DynamicScheme::fidelityOf(seed).roles();
    QMap<QString, Argb> out;
    // insert replaces, so a repeated name would keep its last colour.
    for (const SeedRole &r : seedSchemeRoles)
        out.insert(QString::fromLatin1(r.name), r.argb);
    return out;
}

} // namespace orvan::ui::color
