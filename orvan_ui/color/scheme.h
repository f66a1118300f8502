#pragma once

// The Material 3 dynamic colour scheme of a seed colour: tonal palettes, the fidelity
// variant's choice of palettes, and the colour roles with their contrast rules.

#include <orvan_ui/export.h>
#include <orvan_ui/color/hct.h>

#include <QMap>
#include <QString>

#include <map>

namespace orvan::ui::color {

class ORVAN_UI_EXPORT TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma)
        : m_hue(hue)
        , m_chroma(chroma)
    {
    }
    static TonalPalette fromArgb(Argb argb);
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    Argb tone(double tone) const;
    Hct hct(double tone) const { return Hct::fromArgb(this->tone(tone)); }

private:
    double m_hue = 0;
    double m_chroma = 0;
    mutable std::map<double, Argb> m_cache;
};

// Contrast ratios of tones (WCAG luminance contrast on L*).
ORVAN_UI_EXPORT double ratioOfTones(double a, double b);
ORVAN_UI_EXPORT double lighterTone(double tone, double ratio); // -1 when there is none
ORVAN_UI_EXPORT double darkerTone(double tone, double ratio);  // -1 when there is none

// The warm-cold complement of a colour at its own chroma and tone.
ORVAN_UI_EXPORT Hct temperatureComplement(const Hct &input);
// Dark yellow-greens are moved to a lighter tone.
ORVAN_UI_EXPORT Hct fixIfDisliked(const Hct &hct);

struct ORVAN_UI_EXPORT DynamicScheme {
    Hct source;
    bool dark = false;
    double contrast = 0;
    bool fidelity = true;
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;

    static DynamicScheme fidelityOf(Argb seed, bool dark = false, double contrast = 0);
    // Every colour role by its name ("primary", "onSurface", ...).
    QMap<QString, Argb> roles() const;
};

} // namespace orvan::ui::color
