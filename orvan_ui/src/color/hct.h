#pragma once

// The HCT colour space (hue and chroma of CAM16, tone as L*) and the colour maths beneath it,
// for the Material 3 dynamic colour scheme. Colours are 32-bit ARGB.

#include "../../../testvale_host/app_export.h"

#include <QtGlobal>

#include <array>

namespace orvan::ui::color {

using Argb = quint32;
using Vec3 = std::array<double, 3>;

// sRGB, L*a*b* and luminance helpers.
APP_EXPORT double linearized(int component8);      // 0..255 -> 0..100
APP_EXPORT int delinearized(double component);     // 0..100 -> 0..255, rounded and clamped
APP_EXPORT double yFromLstar(double lstar);
APP_EXPORT double lstarFromY(double y);
APP_EXPORT double lstarFromArgb(Argb argb);
APP_EXPORT Argb argbFromLstar(double lstar);
APP_EXPORT Argb argbFromLinrgb(const Vec3 &linrgb);
APP_EXPORT Vec3 xyzFromArgb(Argb argb);
APP_EXPORT Vec3 labFromArgb(Argb argb);
APP_EXPORT double sanitizeDegrees(double degrees);

// CAM16 under the standard viewing conditions (D65, background L* 50, average surround).
struct APP_EXPORT Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;

    static Cam16 fromXyz(const Vec3 &xyz);
    static Cam16 fromArgb(Argb argb);
    // The XYZ of the colour with lightness j, chroma and hue.
    static Vec3 xyzFrom(double j, double chroma, double hue);
};

class APP_EXPORT Hct {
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
APP_EXPORT Argb solveHct(double hue, double chroma, double tone);

} // namespace orvan::ui::color
