/*
 * Derives the light palette, where only the primary tone follows the given colour and the rest is
 * fixed, and finds a view's palette through its theme.
 */
#include <orvan_ui/tokens.h>

#include <orvan_ui/theme.h>

#include <cmath>
#include <stdexcept>

namespace orvan::ui {

QColor withAlpha(QColor p, double fraction)
{
    // Rounded to nearest: 0.08 gives 20 (20.4) and 0.25 gives 64 (63.75).
    p.setAlpha(static_cast<int>(std::lround(fraction * 255.0)));
    return p;
}

OrvanPalette OrvanPalette::light(QColor p)
{
    OrvanPalette palette;
    palette.line = argb(0xFFE2E8F0);
    palette.muted = argb(0xFF64748B);
    palette.tones = {
        {OrvanTone::neutral, {argb(0xFF334155), argb(0xFFF1F5F9), argb(0xFFE2E8F0)}},
        {OrvanTone::primary, {p, withAlpha(p, 0.08), withAlpha(p, 0.25)}},
        {OrvanTone::success, {argb(0xFF047857), argb(0xFFECFDF5), argb(0xFFA7F3D0)}},
        {OrvanTone::warning, {argb(0xFFB45309), argb(0xFFFFFBEB), argb(0xFFFDE68A)}},
        {OrvanTone::danger, {argb(0xFFB91C1C), argb(0xFFFEF2F2), argb(0xFFFECACA)}},
        {OrvanTone::info, {argb(0xFF0369A1), argb(0xFFF0F9FF), argb(0xFFBAE6FD)}},
    };
    return palette;
}

// The reference points into this palette's map, so it must not outlive the palette, such as the
// temporary that of() returns.
const OrvanToneColors &OrvanPalette::tone(OrvanTone t) const
{
    auto it = tones.find(t);
    if (it == tones.end())
        throw std::logic_error("palette without an entry for a tone");
    return it.value();
}

OrvanPalette OrvanPalette::of(const QWidget *view)
{
    const OrvanTheme &theme = OrvanTheme::of(view);
    if (theme.palette)
        return *theme.palette;
    // The plain theme ends here, with the platform's highlight colour as primary.
    return light(theme.scheme.primary);
}

} // namespace orvan::ui
