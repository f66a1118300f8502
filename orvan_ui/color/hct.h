#pragma once

// The HCT colour space (hue and chroma of CAM16, tone as L*) and the colour maths beneath it,
// for the Material 3 dynamic colour scheme. Colours are 32-bit ARGB.

#include <orvan_ui/export.h>

#include <QtGlobal>

#include <array>

namespace orvan::ui::color {

using Argb = quint32;
using Vec3 = std::array<double, 3>;

// sRGB, L*a*b* and luminance helpers.
ORVAN_UI_EXPORT double linearized(int component8);      // 0..255 -> 0..100
ORVAN_UI_EXPORT int delinearized(double component);     // 0..100 -> 0..255, rounded and clamped
ORVAN_UI_EXPORT double yFromLstar(double lstar);
ORVAN_UI_EXPORT double lstarFromY(double y);
ORVAN_UI_EXPORT double lstarFromArgb(Argb argb);
ORVAN_UI_EXPORT Argb argbFromLstar(double lstar);
ORVAN_UI_EXPORT Argb argbFromLinrgb(const Vec3 &linrgb);
ORVAN_UI_EXPORT Vec3 xyzFromArgb(Argb argb);
ORVAN_UI_EXPORT Vec3 labFromArgb(Argb argb);
ORVAN_UI_EXPORT double sanitizeDegrees(double degrees);

// CAM16 under the standard viewing conditions (D65, background L* 50, average surround).
struct ORVAN_UI_EXPORT Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;

    static Cam16 fromXyz(const Vec3 &xyz);
    static Cam16 fromArgb(Argb argb);
    // The XYZ of the colour with lightness j, chroma and hue.
    static Vec3 xyzFrom(double j, double chroma, double hue);
};

class ORVAN_UI_EXPORT Hct {
public:
    static Hct from(double hue, double chroma, double tone);
    static Hct fromArgb(Argb argb);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    Argb argb() const { return m_argb; }

private:
    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    Argb m_argb = 0xFF000000;
};

// The colour closest to (hue, chroma, tone) inside the sRGB gamut: the exact chroma when it
// can be had at that hue and tone, else the most chroma there is.
ORVAN_UI_EXPORT Argb solveHct(double hue, double chroma, double tone);

} // namespace orvan::ui::color
