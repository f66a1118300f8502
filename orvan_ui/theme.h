#pragma once

#include <orvan_ui/export.h>
#include <orvan_ui/tokens.h>

#include <QColor>
#include <QFont>

#include <array>
#include <memory>
#include <optional>

class QWidget;
class QApplication;

namespace orvan::ui {

// The fifteen roles of the Material 3 type scale.
enum class TextRole {
    displayLarge, displayMedium, displaySmall,
    headlineLarge, headlineMedium, headlineSmall,
    titleLarge, titleMedium, titleSmall,
    bodyLarge, bodyMedium, bodySmall,
    labelLarge, labelMedium, labelSmall,
};
inline constexpr int textRoleCount = 15;

struct ORVAN_UI_EXPORT OrvanTextStyle {
    qreal size = 14;
    int weight = 400;
    qreal letterSpacing = 0;
    qreal lineHeight = 20; // in logical pixels
    QColor color;

    QFont font() const;
    OrvanTextStyle withWeight(int w) const
    {
        OrvanTextStyle s = *this;
        s.weight = w;
        return s;
    }
    OrvanTextStyle withColor(QColor c) const
    {
        OrvanTextStyle s = *this;
        s.color = c;
        return s;
    }
    bool operator==(const OrvanTextStyle &) const = default;
};

// The colour roles the kit uses.
struct ORVAN_UI_EXPORT OrvanColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, inverseOnSurface, inversePrimary;
    QColor shadow, scrim, surfaceTint;
    bool operator==(const OrvanColorScheme &) const = default;
};

// Named colours of the kit.
namespace colors {
inline QColor brand() { return argb(0xFF6D28D9); }
inline QColor ink() { return argb(0xFF0F172A); }
inline QColor muted() { return argb(0xFF64748B); }
inline QColor faint() { return argb(0xFF94A3B8); }
inline QColor line() { return argb(0xFFE2E8F0); }
inline QColor outline() { return argb(0xFFCBD5E1); }
inline QColor page() { return argb(0xFFF8FAFC); }
inline QColor white() { return argb(0xFFFFFFFF); }
inline QColor error() { return argb(0xFFDC2626); }
} // namespace colors

// The roles the kit replaces in the seed's scheme.
ORVAN_UI_EXPORT OrvanColorScheme applyKitOverrides(OrvanColorScheme scheme);

struct ORVAN_UI_EXPORT OrvanTheme {
    OrvanColorScheme scheme;
    std::optional<OrvanPalette> palette;
    std::array<OrvanTextStyle, textRoleCount> text;
    QColor windowBackground;

    const OrvanTextStyle &style(TextRole role) const { return text[static_cast<int>(role)]; }
    bool operator==(const OrvanTheme &) const = default;

    // The kit's one theme.
    static OrvanTheme light();
    // The fifteen styles in the given colour; the small body style stays muted.
    static std::array<OrvanTextStyle, textRoleCount> _text(QColor color);

    // The theme in effect for a view: the one attached to it or to an ancestor, else a
    // plain theme without a palette.
    static const OrvanTheme &of(const QWidget *view);
    static void attach(QWidget *root, std::shared_ptr<const OrvanTheme> theme);

    // Makes the typeface's four weights and the icon font available to Qt (once): from their
    // files in Resources/fonts beside the executable's folder, else from the embedded copies.
    // Gives how many faces it registered from the embedded copies.
    static int loadFonts();
    // The same with the files looked for in `folder`; the first call of either wins.
    static int loadFontsFrom(const QString &folder);
    // Applies the theme to the application: palette, default font and the kit's style
    // (OrvanStyle: its buttons, menus, text fields and tooltips in this theme's colours).
    void applyTo(QApplication *app) const;
};

// The theme of one view, found by walking its parents once (at the first use that finds
// one) and then taken straight from its root, which still follows a theme attached anew.
class ORVAN_UI_EXPORT OrvanThemeLookup {
public:
    const OrvanTheme &of(const QWidget *view);

private:
    const void *m_holder = nullptr;
};

ORVAN_UI_EXPORT QString fontFamily();
ORVAN_UI_EXPORT QString iconFontFamily();
// The outlined icon font, for the "_outlined" glyph names.
ORVAN_UI_EXPORT QString outlinedIconFontFamily();

} // namespace orvan::ui
