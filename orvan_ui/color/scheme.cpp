/*
 * Derives a whole set of named colour roles from one seed colour. fidelityOf builds the tonal
 * palettes from the seed's hue and chroma, and DynamicScheme::roles() then asks each role for its
 * tone and looks that tone up in the role's palette. A role is a set of functions of the scheme,
 * held in one constant table, so the same table serves light, dark and every contrast level. Tones
 * are settled recursively: a role first resolves its background, then shifts its own tone until
 * the contrast ratio is met. The contrast helpers work on tones alone, because luminance depends
 * on tone and not on hue or chroma.
 */
#include <orvan_ui/color/scheme.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace orvan::ui::color {

// ---- palettes ---------------------------------------------------------------------------

TonalPalette TonalPalette::fromArgb(Argb argb)
{
    const Hct h = Hct::fromArgb(argb);
    return TonalPalette(h.hue(), h.chroma());
}

Argb TonalPalette::tone(double tone) const
{
    // Solving a colour is costly, so each tone is solved once per palette. The key is the exact
    // double, so 40 and 40.0001 are separate entries. The method is const yet writes m_cache, so
    // calls on one palette from several threads need a lock around them.
    auto it = m_cache.find(tone);
    if (it != m_cache.end())
        return it->second;
    const Argb argb = solveHct(m_hue, m_chroma, tone);
    m_cache.emplace(tone, argb);
    return argb;
}

// ---- contrast ---------------------------------------------------------------------------

namespace {
double ratioOfYs(double y1, double y2)
{
    const double lighter = std::max(y1, y2), darker = std::min(y1, y2);
    // Y runs 0..100 here, so the flare term is 5. White on black gives 105 / 5 = 21, the highest
    // ratio, and equal tones give 1.
    return (lighter + 5.0) / (darker + 5.0);
}
} // namespace

double ratioOfTones(double a, double b)
{
    a = std::clamp(a, 0.0, 100.0);
    b = std::clamp(b, 0.0, 100.0);
    return ratioOfYs(yFromLstar(a), yFromLstar(b));
}

double lighterTone(double tone, double ratio)
{
    // Returns -1 when no tone in 0..100 reaches the ratio, so callers must test for it before
    // using the result as a tone.
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = yFromLstar(tone);
    // The ratio formula solved for the lighter Y. For tone 40 and ratio 4.5, the dark Y is 11.25,
    // the light Y about 68.1 and the result about 86.5. For tone 50 the light Y comes to about
    // 100.4, beyond white, and the result is -1.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::fabs(real - ratio) > 0.04)
        return -1.0;
    // The extra 0.4 steps past the exact solution, so that rounding to 8-bit channels does not
    // drop the pair below the ratio. darkerTone steps the other way.
    const double value = lstarFromY(lightY) + 0.4;
    return value < 0 || value > 100 ? -1.0 : value;
}

double darkerTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::fabs(real - ratio) > 0.04)
        return -1.0;
    const double value = lstarFromY(darkY) - 0.4;
    // A ratio that even black can't reach gives a negative darkY and so a negative tone, which is
    // turned down here. Tone 40 at ratio 7 is such a case: 16.25 / 7 - 5 is about -2.7.
    return value < 0 || value > 100 ? -1.0 : value;
}

namespace {

double lighterUnsafe(double tone, double ratio)
{
    const double t = lighterTone(tone, ratio);
    // Falls back to white, which may miss the ratio. foregroundTone therefore measures what each
    // candidate really reaches.
    return t < 0 ? 100.0 : t;
}

double darkerUnsafe(double tone, double ratio)
{
    const double t = darkerTone(tone, ratio);
    return t < 0 ? 0.0 : t;
}

bool prefersLightForeground(double tone)
{
    // Rounding comes first, so 59.4 still takes light text and 59.5 takes dark.
    return std::round(tone) < 60.0;
}

// The tone that reaches `ratio` against the background, on its preferred side when both can.
double foregroundTone(double bgTone, double ratio)
{
    // For a background of 50 and a ratio of 4.5, light falls back to 100 and reaches about 4.48,
    // while dark is about 1.4 and reaches about 4.54. The background prefers light, but only the
    // dark side meets the ratio, so dark is returned.
    const double light = lighterUnsafe(bgTone, ratio), dark = darkerUnsafe(bgTone, ratio);
    const double lightRatio = ratioOfTones(light, bgTone), darkRatio = ratioOfTones(dark, bgTone);
    if (prefersLightForeground(bgTone)) {
        // When both sides miss the ratio by nearly the same amount, the preferred light side is
        // kept, so that a tiny difference does not flip the text to dark.
        const bool negligible = std::fabs(lightRatio - darkRatio) < 0.1 && lightRatio < ratio && darkRatio < ratio;
        return lightRatio >= ratio || lightRatio >= darkRatio || negligible ? light : dark;
    }
    return darkRatio >= ratio || darkRatio >= lightRatio ? dark : light;
}

// A value that depends on the contrast level, given at levels -1, 0, 0.5 and 1, linear between
// them and flat outside. {3, 4.5, 7, 11} at level 0.25 is halfway from 4.5 to 7, so 5.75. Roles
// use it both for wanted ratios and for tones.
struct ContrastCurve {
    double low, normal, medium, high;
    double at(double level) const
    {
        const auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
        if (level <= -1.0)
            return low;
        if (level < 0.0)
            return lerp(low, normal, level + 1.0);
        if (level < 0.5)
            return lerp(normal, medium, level / 0.5);
        if (level < 1.0)
            return lerp(medium, high, (level - 0.5) / 0.5);
        return high;
    }
};

} // namespace

// ---- temperature and dislike ------------------------------------------------------------

namespace {
double rawTemperature(const Hct &c)
{
    const Vec3 lab = labFromArgb(c.argb());
    const double hue = sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / 3.14159265358979323846);
    const double chroma = std::hypot(lab[1], lab[2]);
    // The cosine peaks at a Lab hue of 50 and is lowest at 230, and chroma widens the swing. A
    // grey has no chroma and sits at -0.5.
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(sanitizeDegrees(hue - 50.0) * 3.14159265358979323846 / 180.0);
}

// a within the arc from b to c, going the positive way.
bool isBetween(double a, double b, double c)
{
    // When b is not below c the arc passes 0: from 350 to 20, both 355 and 5 are inside. If b
    // equals c, every hue counts as inside.
    return b < c ? b <= a && a <= c : b <= a || a <= c;
}
} // namespace

Hct temperatureComplement(const Hct &input)
{
    std::vector<Hct> byHue;
    byHue.reserve(361);
    // Goes up to 360 inclusive because the lookups below round the hue, and 359.7 becomes index
    // 360.
    for (int hue = 0; hue <= 360; ++hue)
        byHue.push_back(Hct::from(hue, input.chroma(), input.tone()));
    std::vector<std::pair<double, Hct>> byTemp;
    for (const Hct &h : byHue)
        byTemp.emplace_back(rawTemperature(h), h);
    // The input itself joins the list, so its temperature can't fall outside the range and
    // inputRelative stays within 0..1.
    byTemp.emplace_back(rawTemperature(input), input);
    std::stable_sort(byTemp.begin(), byTemp.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const Hct coldest = byTemp.front().second, warmest = byTemp.back().second;
    const double coldestTemp = byTemp.front().first, warmestTemp = byTemp.back().first;
    const double range = warmestTemp - coldestTemp;
    // If all temperatures are equal, the division in the loop below yields NaN, which never beats
    // smallest, so the answer stays the entry at the input's own hue.
    const double inputRelative = range == 0.0 ? 0.5 : (rawTemperature(input) - coldestTemp) / range;

    // Coldest and warmest split the circle into two arcs. Start and end are picked so that the
    // search runs over the arc that does not hold the input.
    const bool coldToWarm = isBetween(input.hue(), coldest.hue(), warmest.hue());
    const double startHue = coldToWarm ? warmest.hue() : coldest.hue();
    const double endHue = coldToWarm ? coldest.hue() : warmest.hue();
    // The complement sits as far from the warm end as the input does from the cold end: an input
    // at 0.8 looks for 0.2.
    const double wanted = 1.0 - inputRelative;
    double smallest = 1000.0;
    Hct answer = byHue[static_cast<size_t>(std::round(input.hue()))];
    for (int addend = 0; addend <= 360; ++addend) {
        const double hue = sanitizeDegrees(startHue + addend);
        if (!isBetween(hue, startHue, endHue))
            continue;
        const Hct &candidate = byHue[static_cast<size_t>(std::round(hue))];
        const double relative = (rawTemperature(candidate) - coldestTemp) / range;
        const double error = std::fabs(wanted - relative);
        // A strict comparison, so on a tie the hue met first from startHue wins.
        if (error < smallest) {
            smallest = error;
            answer = candidate;
        }
    }
    return answer;
}

Hct fixIfDisliked(const Hct &hct)
{
    const double hue = std::round(hct.hue());
    // Dark yellow-greens with noticeable chroma. Rounding comes before the tests, so a tone of
    // 64.6 counts as 65 and is left alone. A match keeps its hue and chroma and is rebuilt at tone
    // 70.
    const bool disliked = hue >= 90.0 && hue <= 111.0 && std::round(hct.chroma()) > 16.0 && std::round(hct.tone()) < 65.0;
    return disliked ? Hct::from(hct.hue(), hct.chroma(), 70.0) : hct;
}

// ---- dynamic colours --------------------------------------------------------------------

namespace {

struct DynamicColor;

// Asks that two roles stay at least delta tones apart. The polarity describes a: nearer or farther
// is relative to the background, lighter or darker is absolute and so changes sides between light
// and dark schemes. With stayTogether, both roles leave the 50-60 band on the same side.
struct ToneDeltaPair {
    const DynamicColor *a;
    const DynamicColor *b;
    double delta;
    enum Polarity { nearer, farther, lighter, darker } polarity;
    bool stayTogether;
};

// One role as functions of the scheme. A role with a background must also have a curve, and a role
// with a pair needs both, as must its partner, because getTone uses them without a check. A role
// without a background keeps the tone its function gives.
struct DynamicColor {
    const char *name = "";
    std::function<const TonalPalette &(const DynamicScheme &)> palette;
    std::function<double(const DynamicScheme &)> tone;
    bool isBackground = false;
    std::function<const DynamicColor *(const DynamicScheme &)> background;
    std::function<const DynamicColor *(const DynamicScheme &)> secondBackground;
    std::optional<ContrastCurve> curve;
    std::function<std::optional<ToneDeltaPair>(const DynamicScheme &)> pair;

    double getTone(const DynamicScheme &s) const;
    Argb argb(const DynamicScheme &s) const { return palette(s).tone(getTone(s)); }
};

// Calls itself on the background, so the chain of backgrounds must not form a loop. Partners in a
// pair read each other's plain tone function instead of getTone, which keeps them from calling
// each other forever.
double DynamicColor::getTone(const DynamicScheme &s) const
{
    const bool decreasing = s.contrast < 0;
    if (auto tdp = pair ? pair(s) : std::nullopt) {
        const double bgTone = background(s)->getTone(s);
        const bool aIsNearer = tdp->polarity == ToneDeltaPair::nearer || (tdp->polarity == ToneDeltaPair::lighter && !s.dark)
            || (tdp->polarity == ToneDeltaPair::darker && s.dark);
        const DynamicColor *nearerRole = aIsNearer ? tdp->a : tdp->b;
        const DynamicColor *fartherRole = aIsNearer ? tdp->b : tdp->a;
        const bool amNearer = this == nearerRole;
        // The direction away from the background: lighter in a dark scheme, darker in a light one.
        // Multiplying a difference by it makes the same test serve both.
        const double expansion = s.dark ? 1.0 : -1.0;
        const double nContrast = nearerRole->curve->at(s.contrast);
        const double fContrast = fartherRole->curve->at(s.contrast);
        const double nInitial = nearerRole->tone(s);
        // The role's own tone is kept if it already has enough contrast, so the designed tones
        // change only when they must.
        double nTone = ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
        const double fInitial = fartherRole->tone(s);
        double fTone = ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
        // Below the normal level, tones with contrast to spare are also recomputed, which brings
        // them down to the lower ratio asked for.
        if (decreasing) {
            nTone = foregroundTone(bgTone, nContrast);
            fTone = foregroundTone(bgTone, fContrast);
        }
        // The farther role gives way first. In a light scheme, tones 90 and 85 with a delta of 10
        // become 90 and 80. If the clamp stops it, the nearer role moves back: in a dark scheme,
        // 95 pushes the farther one to 100, and the nearer one then drops to 90.
        if ((fTone - nTone) * expansion < tdp->delta) {
            fTone = std::clamp(nTone + tdp->delta * expansion, 0.0, 100.0);
            if ((fTone - nTone) * expansion < tdp->delta)
                nTone = std::clamp(fTone - tdp->delta * expansion, 0.0, 100.0);
        }
        // Keep clear of the 50-60 band, where neither black nor white text reads well.
        const auto moveNearerOut = [&] {
            // A light scheme with a container at 55 and its accent at 40 ends with the container
            // at 49 and the accent at 39, so the delta of 10 still holds.
            nTone = expansion > 0 ? 60 : 49;
            fTone = expansion > 0 ? std::max(fTone, nTone + tdp->delta * expansion) : std::min(fTone, nTone + tdp->delta * expansion);
        };
        if (50 <= nTone && nTone < 60)
            moveNearerOut();
        else if (50 <= fTone && fTone < 60) {
            // Without stayTogether only the farther role moves. It moves away from the nearer one,
            // so the gap can't shrink.
            if (tdp->stayTogether)
                moveNearerOut();
            else
                fTone = expansion > 0 ? 60 : 49;
        }
        // Both partners run this same calculation and each takes its own half, so their results
        // agree.
        return amNearer ? nTone : fTone;
    }

    double answer = tone(s);
    if (!background)
        return answer;
    const double bgTone = background(s)->getTone(s);
    const double desired = curve->at(s.contrast);
    if (ratioOfTones(bgTone, answer) < desired)
        answer = foregroundTone(bgTone, desired);
    // As in the pair branch, a negative level lowers the contrast even where the tone already had
    // enough.
    if (decreasing)
        answer = foregroundTone(bgTone, desired);
    // Leaves the band at 49 if that still reaches the ratio, otherwise at 60.
    if (isBackground && 50 <= answer && answer < 60)
        answer = ratioOfTones(49, bgTone) >= desired ? 49 : 60;
    if (secondBackground) {
        const double bg1 = background(s)->getTone(s), bg2 = secondBackground(s)->getTone(s);
        const double upper = std::max(bg1, bg2), lower = std::min(bg1, bg2);
        // For onPrimaryFixed at normal contrast the backgrounds are 90 and 80 and the tone is 10.
        // Even against 80 the ratio is about 10, above the wanted 7, so 10 stands.
        if (ratioOfTones(upper, answer) >= desired && ratioOfTones(lower, answer) >= desired)
            return answer;
        // A lighter text must clear the lighter background and a darker one the darker background;
        // the other background is then cleared as well.
        const double lightOption = lighterTone(upper, desired);
        const double darkOption = darkerTone(lower, desired);
        std::vector<double> available;
        if (lightOption != -1)
            available.push_back(lightOption);
        if (darkOption != -1)
            available.push_back(darkOption);
        // One background that wants light text is enough to choose the light side, with white if
        // no tone reaches the ratio. Otherwise a lone candidate is used, the dark one wins if both
        // exist, and black stands in if neither does.
        if (prefersLightForeground(bg1) || prefersLightForeground(bg2))
            return lightOption < 0 ? 100 : lightOption;
        if (available.size() == 1)
            return available[0];
        return darkOption < 0 ? 0 : darkOption;
    }
    return answer;
}

// The tone near `tone` at which the palette reaches the chroma it asks for.
double desiredChromaTone(double hue, double chroma, double tone, bool byDecreasingTone)
{
    double answer = tone;
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma() < chroma) {
        double peak = closest.chroma();
        // Walks one tone at a time, as the chroma a hue can hold depends on the tone. It stops
        // once the chroma is met or within 0.4 of it, or when it starts to fall, since the peak is
        // then behind. The step that ends the walk is already counted in answer.
        while (closest.chroma() < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct potential = Hct::from(hue, chroma, answer);
            if (peak > potential.chroma())
                break;
            if (std::fabs(potential.chroma() - chroma) < 0.4)
                break;
            if (std::fabs(potential.chroma() - chroma) < std::fabs(closest.chroma() - chroma))
                closest = potential;
            peak = std::max(peak, potential.chroma());
        }
    }
    return answer;
}

// The roles, built once; they refer to each other by address.
struct Roles {
    // The functions set in the constructor hold the addresses of these members and of the object
    // itself, so a Roles must not be copied or moved. A copy would still point into the first one.
    DynamicColor background, onBackground, surface, surfaceDim, surfaceBright, surfaceContainerLowest,
        surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest, onSurface,
        surfaceVariant, onSurfaceVariant, inverseSurface, inverseOnSurface, outline, outlineVariant, shadow, scrim,
        surfaceTint, primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary, secondary,
        onSecondary, secondaryContainer, onSecondaryContainer, tertiary, onTertiary, tertiaryContainer,
        onTertiaryContainer, error, onError, errorContainer, onErrorContainer, primaryFixed, primaryFixedDim,
        onPrimaryFixed, onPrimaryFixedVariant, secondaryFixed, secondaryFixedDim, onSecondaryFixed,
        onSecondaryFixedVariant, tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;

    std::vector<const DynamicColor *> all() const
    {
        // DynamicScheme::roles() walks this list, so a new role must be added here as well as
        // declared and set up, or it won't appear in the result.
        return {&background, &onBackground, &surface, &surfaceDim, &surfaceBright, &surfaceContainerLowest,
                &surfaceContainerLow, &surfaceContainer, &surfaceContainerHigh, &surfaceContainerHighest, &onSurface,
                &surfaceVariant, &onSurfaceVariant, &inverseSurface, &inverseOnSurface, &outline, &outlineVariant,
                &shadow, &scrim, &surfaceTint, &primary, &onPrimary, &primaryContainer, &onPrimaryContainer,
                &primaryFixed, &primaryFixedDim, &onPrimaryFixed, &onPrimaryFixedVariant, &inversePrimary, &secondary,
                &onSecondary, &secondaryContainer, &onSecondaryContainer, &secondaryFixed, &secondaryFixedDim,
                &onSecondaryFixed, &onSecondaryFixedVariant, &tertiary, &onTertiary, &tertiaryContainer,
                &onTertiaryContainer, &tertiaryFixed, &tertiaryFixedDim, &onTertiaryFixed, &onTertiaryFixedVariant,
                &error, &onError, &errorContainer, &onErrorContainer};
    }

    Roles()
    {
        using S = const DynamicScheme &;
        const auto neutral = [](S s) -> const TonalPalette & { return s.neutral; };
        const auto neutralVariant = [](S s) -> const TonalPalette & { return s.neutralVariant; };
        const auto primaryP = [](S s) -> const TonalPalette & { return s.primary; };
        const auto secondaryP = [](S s) -> const TonalPalette & { return s.secondary; };
        const auto tertiaryP = [](S s) -> const TonalPalette & { return s.tertiary; };
        const auto errorP = [](S s) -> const TonalPalette & { return s.error; };
        // Tones that ignore the contrast level. Where the role also has a background and a curve,
        // getTone can still shift them.
        const auto fixed = [](double light, double dark) { return [=](S s) { return s.dark ? dark : light; }; };
        const auto curveTone = [](ContrastCurve light, ContrastCurve dark) {
            return [=](S s) { return s.dark ? dark.at(s.contrast) : light.at(s.contrast); };
        };
        const auto on = [](const DynamicColor *bg) { return [bg](S) { return bg; }; };
        // The surface hardest to stand out from: the darkest in a light scheme, the lightest in a
        // dark one. A foreground that meets its ratio here also meets it on the other surfaces.
        const auto highest = [this](S s) -> const DynamicColor * { return s.dark ? &surfaceBright : &surfaceDim; };
        // Fills in only the basic fields. Background, curve and pair are assigned afterwards, and
        // roles that skip them take no part in contrast.
        const auto set = [](DynamicColor &c, const char *name, auto palette, std::function<double(S)> tone, bool isBg = false) {
            c.name = name;
            c.palette = palette;
            c.tone = std::move(tone);
            c.isBackground = isBg;
        };
        // Wanted ratios at the four contrast levels. At the normal level, text asks for 7, while a
        // container asks for 1, which any tone meets.
        const ContrastCurve text{4.5, 7, 11, 21}, subtext{3, 4.5, 7, 11}, accent{3, 4.5, 7, 7}, container{1, 1, 3, 4.5};

        set(background, "background", neutral, fixed(98, 6), true);
        set(onBackground, "onBackground", neutral, fixed(10, 90));
        onBackground.background = on(&background);
        onBackground.curve = ContrastCurve{3, 3, 4.5, 7};
        set(surface, "surface", neutral, fixed(98, 6), true);
        set(surfaceDim, "surfaceDim", neutral, [](S s) { return s.dark ? 6.0 : ContrastCurve{87, 87, 80, 75}.at(s.contrast); }, true);
        set(surfaceBright, "surfaceBright", neutral, [](S s) { return s.dark ? ContrastCurve{24, 24, 29, 34}.at(s.contrast) : 98.0; }, true);
        set(surfaceContainerLowest, "surfaceContainerLowest", neutral,
            [](S s) { return s.dark ? ContrastCurve{4, 4, 2, 0}.at(s.contrast) : 100.0; }, true);
        set(surfaceContainerLow, "surfaceContainerLow", neutral, curveTone({96, 96, 96, 95}, {10, 10, 11, 12}), true);
        set(surfaceContainer, "surfaceContainer", neutral, curveTone({94, 94, 92, 90}, {12, 12, 16, 20}), true);
        set(surfaceContainerHigh, "surfaceContainerHigh", neutral, curveTone({92, 92, 88, 85}, {17, 17, 21, 25}), true);
        set(surfaceContainerHighest, "surfaceContainerHighest", neutral, curveTone({90, 90, 84, 80}, {22, 22, 26, 30}), true);
        set(onSurface, "onSurface", neutral, fixed(10, 90));
        onSurface.background = highest;
        onSurface.curve = text;
        set(surfaceVariant, "surfaceVariant", neutralVariant, fixed(90, 30), true);
        set(onSurfaceVariant, "onSurfaceVariant", neutralVariant, fixed(30, 80));
        onSurfaceVariant.background = highest;
        onSurfaceVariant.curve = subtext;
        set(inverseSurface, "inverseSurface", neutral, fixed(20, 90), true);
        set(inverseOnSurface, "inverseOnSurface", neutral, fixed(95, 20));
        // Measured against inverseSurface, not the ordinary surfaces, because that is what it is
        // drawn on. inversePrimary does the same.
        inverseOnSurface.background = on(&inverseSurface);
        inverseOnSurface.curve = text;
        set(outline, "outline", neutralVariant, fixed(50, 60));
        outline.background = highest;
        outline.curve = ContrastCurve{1.5, 3, 4.5, 7};
        set(outlineVariant, "outlineVariant", neutralVariant, fixed(80, 30));
        outlineVariant.background = highest;
        outlineVariant.curve = ContrastCurve{1, 1, 3, 4.5};
        set(shadow, "shadow", neutral, fixed(0, 0));
        set(scrim, "scrim", neutral, fixed(0, 0));
        set(surfaceTint, "surfaceTint", primaryP, fixed(40, 80), true);

        // An accent, its "on" colour, its container and the container's "on" colour.
        const auto family = [&](DynamicColor &acc, DynamicColor &onAcc, DynamicColor &cont, DynamicColor &onCont,
                                const char *names[4], auto palette, std::function<double(S)> containerTone,
                                std::function<double(S)> onContainerTone) {
            set(acc, names[0], palette, fixed(40, 80), true);
            acc.background = highest;
            acc.curve = accent;
            set(onAcc, names[1], palette, fixed(100, 20));
            // Refers to the accent's resolved tone, so if contrast or the pair moves the accent,
            // this colour follows.
            onAcc.background = on(&acc);
            onAcc.curve = text;
            set(cont, names[2], palette, std::move(containerTone), true);
            cont.background = highest;
            cont.curve = container;
            set(onCont, names[3], palette, std::move(onContainerTone));
            onCont.background = on(&cont);
            onCont.curve = subtext;
            // The container stays nearer the background and the accent lies at least 10 tones
            // beyond it. The captured references are to members of Roles, so they outlive this
            // call. Both roles get the same function, so each sees the same pair.
            const auto pairOf = [&cont, &acc](S) { return std::optional<ToneDeltaPair>({&cont, &acc, 10, ToneDeltaPair::nearer, false}); };
            acc.pair = pairOf;
            cont.pair = pairOf;
        };
        const char *primaryNames[] = {"primary", "onPrimary", "primaryContainer", "onPrimaryContainer"};
        // With fidelity the container starts from the seed's own tone, to stay close to the seed.
        // Its "on" colour starts from a tone with a ratio of 4.5 against that, which getTone then
        // checks against the container's final tone.
        family(primary, onPrimary, primaryContainer, onPrimaryContainer, primaryNames, primaryP,
               [](S s) { return s.fidelity ? s.source.tone() : (s.dark ? 30.0 : 90.0); },
               [this](S s) { return s.fidelity ? foregroundTone(primaryContainer.tone(s), 4.5) : (s.dark ? 90.0 : 30.0); });
        set(inversePrimary, "inversePrimary", primaryP, fixed(80, 40));
        inversePrimary.background = on(&inverseSurface);
        inversePrimary.curve = accent;

        const char *secondaryNames[] = {"secondary", "onSecondary", "secondaryContainer", "onSecondaryContainer"};
        family(secondary, onSecondary, secondaryContainer, onSecondaryContainer, secondaryNames, secondaryP,
               [](S s) {
                   const double initial = s.dark ? 30.0 : 90.0;
                   // The secondary chroma may not be reachable at 90 or 30, so the search goes
                   // towards the middle: down in a light scheme, up in a dark one.
                   return s.fidelity ? desiredChromaTone(s.secondary.hue(), s.secondary.chroma(), initial, !s.dark) : initial;
               },
               [this](S s) { return s.fidelity ? foregroundTone(secondaryContainer.tone(s), 4.5) : (s.dark ? 90.0 : 30.0); });

        const char *tertiaryNames[] = {"tertiary", "onTertiary", "tertiaryContainer", "onTertiaryContainer"};
        family(tertiary, onTertiary, tertiaryContainer, onTertiaryContainer, tertiaryNames, tertiaryP,
               [](S s) {
                   if (!s.fidelity)
                       return s.dark ? 30.0 : 90.0;
                   // Takes the seed's tone, like the primary container, but a dark yellow-green is
                   // lifted to about 70.
                   return fixIfDisliked(s.tertiary.hct(s.source.tone())).tone();
               },
               [this](S s) { return s.fidelity ? foregroundTone(tertiaryContainer.tone(s), 4.5) : (s.dark ? 90.0 : 30.0); });

        const char *errorNames[] = {"error", "onError", "errorContainer", "onErrorContainer"};
        // The error tones do not depend on fidelity, so errors keep the same starting tones
        // whatever the seed.
        family(error, onError, errorContainer, onErrorContainer, errorNames, errorP, fixed(90, 30), fixed(30, 90));

        // The fixed colours: the same in light and dark.
        const auto fixedFamily = [&](DynamicColor &f, DynamicColor &fDim, DynamicColor &onF, DynamicColor &onFVar,
                                     const char *names[4], auto palette) {
            set(f, names[0], palette, fixed(90, 90), true);
            set(fDim, names[1], palette, fixed(80, 80), true);
            for (DynamicColor *c : {&f, &fDim}) {
                c->background = highest;
                c->curve = container;
                // The plain colour is always the lighter one, so it is the nearer role in a light
                // scheme and the farther one in a dark scheme. The starting tones 90 and 80 are
                // exactly the delta apart and need no shift until contrast asks for it.
                c->pair = [&f, &fDim](S) { return std::optional<ToneDeltaPair>({&f, &fDim, 10, ToneDeltaPair::lighter, true}); };
            }
            set(onF, names[2], palette, fixed(10, 10));
            set(onFVar, names[3], palette, fixed(30, 30));
            for (DynamicColor *c : {&onF, &onFVar}) {
                // The text must be readable on both the plain and the dim colour, hence two
                // backgrounds.
                c->background = on(&fDim);
                c->secondBackground = on(&f);
            }
            onF.curve = text;
            onFVar.curve = subtext;
        };
        const char *pf[] = {"primaryFixed", "primaryFixedDim", "onPrimaryFixed", "onPrimaryFixedVariant"};
        fixedFamily(primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant, pf, primaryP);
        const char *sf[] = {"secondaryFixed", "secondaryFixedDim", "onSecondaryFixed", "onSecondaryFixedVariant"};
        fixedFamily(secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant, sf, secondaryP);
        const char *tf[] = {"tertiaryFixed", "tertiaryFixedDim", "onTertiaryFixed", "onTertiaryFixedVariant"};
        fixedFamily(tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant, tf, tertiaryP);
    }
};

const Roles &roles()
{
    // A single instance that is never moved, which the addresses held inside it depend on.
    static const Roles r;
    return r;
}

} // namespace

DynamicScheme DynamicScheme::fidelityOf(Argb seed, bool dark, double contrast)
{
    DynamicScheme s;
    s.source = Hct::fromArgb(seed);
    s.dark = dark;
    s.contrast = contrast;
    s.fidelity = true;
    const double hue = s.source.hue(), chroma = s.source.chroma();
    s.primary = TonalPalette(hue, chroma);
    // Subtracts 32 from strong colours and halves weaker ones, with the switch at 64: a chroma of
    // 80 gives 48, and 48 gives 24. The result never goes below half the seed's chroma.
    s.secondary = TonalPalette(hue, std::max(chroma - 32.0, chroma * 0.5));
    // The complement is checked before the palette is built, so the palette takes the hue and
    // chroma of the corrected colour.
    s.tertiary = TonalPalette::fromArgb(fixIfDisliked(temperatureComplement(s.source)).argb());
    // Surfaces keep a trace of the seed's hue. A seed chroma of 48 gives 6 here and 10 for the
    // variant.
    s.neutral = TonalPalette(hue, chroma / 8.0);
    s.neutralVariant = TonalPalette(hue, chroma / 8.0 + 4.0);
    // Independent of the seed, so errors have the same hue in every scheme.
    s.error = TonalPalette(25.0, 84.0);
    return s;
}

QMap<QString, Argb> DynamicScheme::roles() const
{
    QMap<QString, Argb> out;
    // The qualified name reaches the table of roles, as this method's own name hides it. Tones are
    // settled afresh on each call, but colours already solved come from the palettes' caches.
    for (const DynamicColor *c : color::roles().all())
        out.insert(QString::fromLatin1(c->name), c->argb(*this));
    return out;
}

} // namespace orvan::ui::color
