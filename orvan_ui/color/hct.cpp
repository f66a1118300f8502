/*
 * Turns 32-bit ARGB colours into hue, chroma and tone and back. Reading goes from sRGB bytes to
 * linear RGB, to XYZ, then through CAM16 for hue and chroma, while tone comes from the luminance Y
 * alone. The way back, solveHct, searches for a lightness that gives the wanted chroma and
 * luminance, and falls back to the edge of the RGB cube when there is none. Linear RGB and XYZ run
 * on a scale of 0..100 throughout. The one shared state is the constant Viewing.
 */
#include <orvan_ui/color/hct.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvan::ui::color {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr Vec3 whitePoint{95.047, 100.0, 108.883};
constexpr double srgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
// The inverse of srgbToXyz, so change the two together.
constexpr double xyzToSrgb[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
};
// XYZ to the cone space of CAM16, and back.
constexpr double toCone[3][3] = {
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
};
constexpr double fromCone[3][3] = {
    {1.86206786, -1.01125463, 0.14918677},
    {0.38752654, 0.62144744, -0.00897398},
    {-0.01584150, -0.03412294, 1.04996444},
};

Vec3 mul(const double m[3][3], const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double signum(double x)
{
    // Gives the sign back after std::pow has worked on an absolute value, since a negative base
    // with a fractional exponent yields NaN.
    return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0;
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    // The cube root and the straight line meet at e: both give 24/116, about 0.207, so the curve
    // has no jump there.
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

// The standard viewing conditions, worked out once.
struct Viewing {
    double n, aw, nbb, ncb, c, nc, fl, z;
    Vec3 rgbD;

    Viewing()
    {
        // L* 50 has a Y of about 18.42, so this comes to about 11.73. fl and d both derive from
        // it.
        const double adaptingLuminance = 200.0 / pi * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const Vec3 rgbW = mul(toCone, whitePoint);
        const double f = 0.8 + surround / 10.0;
        // A surround of 2 makes f 1.0, which takes the first branch and ends at c = 0.69.
        c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        nc = f;
        // Scales each cone channel towards a white of 100. At d = 1 the adaptation is full, at d =
        // 0 the factor is 1 and nothing changes.
        rgbD = {d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d, d * (100.0 / rgbW[2]) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        n = yFromLstar(backgroundLstar) / whitePoint[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i) {
            const double af = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * af / (af + 27.13);
        }
        // The response of white, by the same sum fromXyz uses for p2, so white itself comes out
        // with lightness 100.
        aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    }
};

const Viewing &viewing()
{
    // Built on the first call and shared by fromXyz and xyzFrom, which must use the same
    // conditions to be inverses.
    static const Viewing v;
    return v;
}

// The CAM16 hue of a linear sRGB colour.
double hueOfLinrgb(const Vec3 &linrgb)
{
    return Cam16::fromXyz(mul(srgbToXyz, linrgb)).hue;
}

// How far `b` lies from `a` going round the circle the positive way, in 0..360.
double arcFrom(double a, double b)
{
    // From 350 to 10 the difference is -340, which wraps to 20.
    return sanitizeDegrees(b - a);
}

// The most chromatic colour of luminance y at the hue: a point on the edge of the slice of
// the RGB cube at that luminance, found by bisection on hue along that edge.
Vec3 boundaryAtHue(double y, double hue)
{
    constexpr double k[3] = {0.2126, 0.7152, 0.0722};
    std::vector<Vec3> vertices;
    // Each edge of the cube fixes two channels at 0 or 100 and leaves one free, so the free one
    // follows from y. For y = 50 with red and blue at 0, green is 50 / 0.7152, about 69.9, and the
    // point is kept. With green at 100 and blue at 0, red would be negative and the edge is
    // skipped.
    for (int free = 0; free < 3; ++free) {
        const int a = (free + 1) % 3, b = (free + 2) % 3;
        for (double va : {0.0, 100.0}) {
            for (double vb : {0.0, 100.0}) {
                const double v = (y - k[a] * va - k[b] * vb) / k[free];
                // The small tolerance keeps a corner that rounding pushed just outside; the clamp
                // below puts it back on the cube.
                if (v < -1e-9 || v > 100.0 + 1e-9)
                    continue;
                Vec3 p{};
                p[free] = std::clamp(v, 0.0, 100.0);
                p[a] = va;
                p[b] = vb;
                vertices.push_back(p);
            }
        }
    }
    std::vector<std::pair<double, Vec3>> byHue;
    for (const Vec3 &p : vertices)
        byHue.emplace_back(hueOfLinrgb(p), p);
    // In order of hue, neighbours in the list are taken as the two ends of one side of the slice.
    std::sort(byHue.begin(), byHue.end(), [](const auto &l, const auto &r) { return l.first < r.first; });
    // The edge whose ends bracket the hue, going round.
    const size_t count = byHue.size();
    // Needs at least one vertex. solveHct calls this with y strictly between 0 and 100, where the
    // slice is never empty.
    size_t left = count - 1;
    for (size_t i = 0; i < count; ++i) {
        const auto &from = byHue[i];
        const auto &to = byHue[(i + 1) % count];
        const double span = arcFrom(from.first, to.first);
        if (arcFrom(from.first, hue) <= span) {
            left = i;
            break;
        }
    }
    Vec3 lo = byHue[left].second;
    Vec3 hi = byHue[(left + 1) % count].second;
    const double loHue = byHue[left].first;
    // Luminance is linear in RGB, so each midpoint keeps y while its hue moves. Comparing arcs
    // from loHue rather than plain hues lets a side cross 0 degrees.
    for (int i = 0; i < 64; ++i) {
        Vec3 mid{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        const double midHue = hueOfLinrgb(mid);
        if (arcFrom(loHue, hue) <= arcFrom(loHue, midHue))
            hi = mid;
        else
            lo = mid;
    }
    return {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
}

} // namespace

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 here.
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

double linearized(int component8)
{
    const double n = component8 / 255.0;
    return n <= 0.040449936 ? n / 12.92 * 100.0 : std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double component)
{
    const double n = component / 100.0;
    // Negative input takes the linear branch, so pow gets no negative base, and the clamp then
    // makes it 0.
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::round(d * 255.0)), 0, 255);
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

Vec3 xyzFromArgb(Argb argb)
{
    // Alpha is dropped here, and argbFromLinrgb writes it back as opaque.
    const Vec3 lin{linearized((argb >> 16) & 0xFF), linearized((argb >> 8) & 0xFF), linearized(argb & 0xFF)};
    return mul(srgbToXyz, lin);
}

double lstarFromArgb(Argb argb)
{
    return lstarFromY(xyzFromArgb(argb)[1]);
}

Argb argbFromLinrgb(const Vec3 &linrgb)
{
    const Argb r = delinearized(linrgb[0]), g = delinearized(linrgb[1]), b = delinearized(linrgb[2]);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

Argb argbFromLstar(double lstar)
{
    const double y = yFromLstar(lstar);
    // The luminance weights add up to 1, so three equal channels of y give a grey of luminance y.
    return argbFromLinrgb({y, y, y});
}

Vec3 labFromArgb(Argb argb)
{
    const Vec3 xyz = xyzFromArgb(argb);
    const double fx = labF(xyz[0] / whitePoint[0]);
    const double fy = labF(xyz[1] / whitePoint[1]);
    const double fz = labF(xyz[2] / whitePoint[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Cam16 Cam16::fromXyz(const Vec3 &xyz)
{
    const Viewing &v = viewing();
    const Vec3 cone = mul(toCone, xyz);
    Vec3 a{};
    for (int i = 0; i < 3; ++i) {
        const double d = v.rgbD[i] * cone[i];
        const double af = std::pow(v.fl * std::fabs(d) / 100.0, 0.42);
        a[i] = signum(d) * 400.0 * af / (af + 27.13);
    }
    const double ca = (11.0 * a[0] + -12.0 * a[1] + a[2]) / 11.0;
    const double cb = (a[0] + a[1] - 2.0 * a[2]) / 9.0;
    const double u = (20.0 * a[0] + 20.0 * a[1] + 21.0 * a[2]) / 20.0;
    const double p2 = (40.0 * a[0] + 20.0 * a[1] + a[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(cb, ca) * 180.0 / pi);
    const double ac = p2 * v.nbb;
    const double j = 100.0 * std::pow(ac / v.aw, v.c * v.z);
    // The extra whole turn leaves the cosine below unchanged, which is why xyzFrom can use the hue
    // without it.
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * v.nc * v.ncb;
    const double t = p1 * std::hypot(ca, cb) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, v.n), 0.73) * std::pow(t, 0.9);
    Cam16 cam;
    cam.hue = hue;
    cam.j = j;
    cam.chroma = alpha * std::sqrt(j / 100.0);
    return cam;
}

Cam16 Cam16::fromArgb(Argb argb)
{
    return fromXyz(xyzFromArgb(argb));
}

Vec3 Cam16::xyzFrom(double j, double chroma, double hue)
{
    const Viewing &v = viewing();
    // Zero lightness would divide by zero. An alpha of 0 makes t and gamma 0, which leaves a
    // colourless response.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, v.n), 0.73), 1.0 / 0.9);
    const double h = hue * pi / 180.0;
    const double eHue = 0.25 * (std::cos(h + 2.0) + 3.8);
    const double ac = v.aw * std::pow(j / 100.0, 1.0 / v.c / v.z);
    const double p1 = eHue * (50000.0 / 13.0) * v.nc * v.ncb;
    const double p2 = ac / v.nbb;
    const double hSin = std::sin(h), hCos = std::cos(h);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos, b = gamma * hSin;
    const Vec3 adapted{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                       (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 cone{};
    for (int i = 0; i < 3; ++i) {
        // The forward compression stays below 400, so a larger response has no source value. Its
        // quotient turns negative, and max makes it 0 before pow can return NaN.
        const double base = std::max(0.0, 27.13 * std::fabs(adapted[i]) / (400.0 - std::fabs(adapted[i])));
        cone[i] = signum(adapted[i]) * (100.0 / v.fl) * std::pow(base, 1.0 / 0.42) / v.rgbD[i];
    }
    return mul(fromCone, cone);
}

Argb solveHct(double hue, double chroma, double tone)
{
    // At almost no chroma the hue has no effect, and at the ends of the tone range there is only
    // black or white. Returning here also keeps y inside the range boundaryAtHue needs.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    const double y = yFromLstar(tone);
    // Newton's method on lightness J for the colour of exactly this chroma and luminance.
    double j = std::sqrt(y) * 11.0;
    for (int round = 0; round < 5; ++round) {
        const Vec3 lin = mul(xyzToSrgb, Cam16::xyzFrom(j, chroma, hue));
        // A negative channel lies outside sRGB, so the search gives way to the boundary.
        if (lin[0] < 0 || lin[1] < 0 || lin[2] < 0)
            break;
        const double fnj = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
        if (fnj <= 0)
            break;
        // The fifth round accepts whatever luminance it has reached. A channel may pass 100 by
        // 0.01, which delinearized clamps.
        if (round == 4 || std::fabs(fnj - y) < 0.002) {
            if (lin[0] > 100.01 || lin[1] > 100.01 || lin[2] > 100.01)
                break;
            return argbFromLinrgb(lin);
        }
        // Treats luminance as growing with the square of j, so the slope is 2 * fnj / j. For y =
        // 25 and j = 55, an fnj of 20 moves j up to 61.875.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    // Not in the gamut at that chroma: the most chroma the hue has at this luminance.
    return argbFromLinrgb(boundaryAtHue(y, hue));
}

Hct Hct::fromArgb(Argb argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    Hct h;
    h.m_hue = cam.hue;
    h.m_chroma = cam.chroma;
    h.m_tone = lstarFromArgb(argb);
    h.m_argb = argb;
    return h;
}

Hct Hct::from(double hue, double chroma, double tone)
{
    // Hue, chroma and tone are measured again from the solved colour, so chroma() can be lower
    // than the one asked for.
    return fromArgb(solveHct(hue, chroma, tone));
}

} // namespace orvan::ui::color
