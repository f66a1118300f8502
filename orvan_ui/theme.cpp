#include <orvan_ui/theme.h>

#include <orvan_ui/color/scheme.h>
#include <orvan_ui/color/seed_scheme.h>
#include <orvan_ui/style.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPalette>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

// The kit is a static library: its resources are registered by hand.
static void initFontResources()
{
    Q_INIT_RESOURCE(orvan_ui_fonts);
}

namespace orvan::ui {

OrvanColorScheme applyKitOverrides(OrvanColorScheme s)
{
    s.primary = colors::brand();
    s.surface = colors::white();
    s.onSurface = colors::ink();
    s.onSurfaceVariant = colors::muted();
    s.surfaceContainerLowest = colors::white();
    s.surfaceContainerLow = colors::page();
    s.surfaceContainer = argb(0xFFF1F5F9);
    s.surfaceContainerHigh = argb(0xFFF1F5F9);
    s.surfaceContainerHighest = colors::line();
    s.outline = colors::outline();
    s.outlineVariant = colors::line();
    s.error = colors::error();
    s.onError = colors::white();
    return s;
}

namespace {
constexpr const char *themeProperty = "_orvan_theme";

struct ThemeHolder {
    std::shared_ptr<const OrvanTheme> theme;
};

OrvanColorScheme lightScheme()
{
    // The seed's fidelity scheme (a build-time table for the kit's seed), then the roles the kit fixes.
    const auto r = color::fidelityRoles(colors::brand().rgba());
    const auto role = [&r](const char *name) { return QColor::fromRgba(r.value(QString::fromLatin1(name))); };
    OrvanColorScheme s;
    s.primary = role("primary");
    s.onPrimary = role("onPrimary");
    s.primaryContainer = role("primaryContainer");
    s.onPrimaryContainer = role("onPrimaryContainer");
    s.secondary = role("secondary");
    s.onSecondary = role("onSecondary");
    s.secondaryContainer = role("secondaryContainer");
    s.onSecondaryContainer = role("onSecondaryContainer");
    s.tertiary = role("tertiary");
    s.onTertiary = role("onTertiary");
    s.tertiaryContainer = role("tertiaryContainer");
    s.onTertiaryContainer = role("onTertiaryContainer");
    s.error = role("error");
    s.onError = role("onError");
    s.errorContainer = role("errorContainer");
    s.onErrorContainer = role("onErrorContainer");
    s.surface = role("surface");
    s.onSurface = role("onSurface");
    s.onSurfaceVariant = role("onSurfaceVariant");
    s.surfaceContainerLowest = role("surfaceContainerLowest");
    s.surfaceContainerLow = role("surfaceContainerLow");
    s.surfaceContainer = role("surfaceContainer");
    s.surfaceContainerHigh = role("surfaceContainerHigh");
    s.surfaceContainerHighest = role("surfaceContainerHighest");
    s.outline = role("outline");
    s.outlineVariant = role("outlineVariant");
    s.inverseSurface = role("inverseSurface");
    s.inverseOnSurface = role("inverseOnSurface");
    s.inversePrimary = role("inversePrimary");
    s.shadow = role("shadow");
    s.scrim = role("scrim");
    s.surfaceTint = role("surfaceTint");
    return applyKitOverrides(s);
}

const OrvanTheme &plainTheme()
{
    static const OrvanTheme plain = [] {
        OrvanTheme t;
        const QPalette p = QGuiApplication::palette();
        t.scheme.primary = p.color(QPalette::Highlight);
        t.scheme.surface = p.color(QPalette::Base);
        t.scheme.onSurface = p.color(QPalette::Text);
        t.text = OrvanTheme::_text(p.color(QPalette::Text));
        t.windowBackground = p.color(QPalette::Window);
        return t;
    }();
    return plain;
}
} // namespace

QString fontFamily()
{
    return QStringLiteral(ORVAN_FONT_FAMILY);
}

QString iconFontFamily()
{
    return QStringLiteral("Material Icons");
}

QString outlinedIconFontFamily()
{
    return QStringLiteral("Orvan Material Icons Outlined");
}

QFont OrvanTextStyle::font() const
{
    QFont f(fontFamily());
    f.setPixelSize(qRound(size));
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::array<OrvanTextStyle, textRoleCount> OrvanTheme::_text(QColor c)
{
    std::array<OrvanTextStyle, textRoleCount> t{{
        {48, 700, -1.0, 56, c}, {36, 700, -0.8, 44, c}, {30, 700, -0.6, 36, c},
        {28, 700, -0.5, 36, c}, {24, 700, -0.4, 32, c}, {20, 600, -0.2, 28, c},
        {18, 600, 0, 28, c},    {16, 600, 0, 24, c},    {14, 600, 0, 20, c},
        {16, 400, 0, 24, c},    {14, 400, 0, 20, c},    {12, 400, 0, 16, colors::muted()},
        {14, 500, 0, 20, c},    {12, 500, 0, 16, c},    {11, 500, 0, 16, c},
    }};
    return t;
}

OrvanTheme OrvanTheme::light()
{
    OrvanTheme t;
    t.scheme = lightScheme();
    t.palette = OrvanPalette::light(colors::brand());
    t.text = _text(t.scheme.onSurface);
    t.windowBackground = colors::page();
    return t;
}

namespace {
const ThemeHolder *holderOf(const QWidget *view)
{
    for (const QWidget *w = view; w; w = w->parentWidget()) {
        const QVariant v = w->property(themeProperty);
        if (v.isValid())
            return static_cast<const ThemeHolder *>(v.value<void *>());
    }
    return nullptr;
}
} // namespace

const OrvanTheme &OrvanTheme::of(const QWidget *view)
{
    const ThemeHolder *holder = holderOf(view);
    return holder ? *holder->theme : plainTheme();
}

const OrvanTheme &OrvanThemeLookup::of(const QWidget *view)
{
    if (!m_holder)
        m_holder = holderOf(view); // the root's holder lives longer than any view below it
    return m_holder ? *static_cast<const ThemeHolder *>(m_holder)->theme : plainTheme();
}

void OrvanTheme::attach(QWidget *root, std::shared_ptr<const OrvanTheme> theme)
{
    // One holder per root, freed with the root once its children are gone (the destroyed
    // signal comes after them), so a child that looks the theme up while it goes still finds it.
    const QVariant v = root->property(themeProperty);
    if (!v.isValid()) {
        auto *holder = new ThemeHolder{std::move(theme)};
        root->setProperty(themeProperty, QVariant::fromValue(static_cast<void *>(holder)));
        QObject::connect(root, &QObject::destroyed, [holder] { delete holder; });
        return;
    }
    auto *holder = static_cast<ThemeHolder *>(v.value<void *>());
    // A view may still hold a reference from of() for the event under way: the old theme
    // lives until the event loop comes round again (or until the root goes).
    std::shared_ptr<const OrvanTheme> old = std::exchange(holder->theme, std::move(theme));
    QMetaObject::invokeMethod(root, [old = std::move(old)] {}, Qt::QueuedConnection);
}

int OrvanTheme::loadFonts()
{
    return loadFontsFrom(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/fonts"));
}

int OrvanTheme::loadFontsFrom(const QString &folder)
{
    static int embedded = -1;
    if (embedded >= 0)
        return embedded;
    embedded = 0;
    initFontResources();
    // Both are the build's cut-down copies. A file is mapped and shared between panels; an
    // embedded copy is read into the process's own memory, so it only stands in.
    QStringList names;
    const QString prefix = QString(fontFamily()).remove(QLatin1Char(' ')) + QLatin1Char('-');
    for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold"})
        names << prefix + QLatin1String(weight) + QStringLiteral(".otf");
    names << QStringLiteral("OrvanMaterialIcons-Regular.ttf") << QStringLiteral("OrvanMaterialIconsOutlined-Regular.otf");
    // The system's list is read first: a face of the same name read after ours (the whole
    // icon font, or its WOFF2 copy, which is unpacked into the process's own memory at the
    // first icon drawn) would take its place.
    QFontDatabase::families(); // (not hasFamily, which also runs a fontconfig substitution)
    for (const QString &name : std::as_const(names)) {
        const QString file = folder + QLatin1Char('/') + name;
        if (QFileInfo(file).isFile() && QFontDatabase::addApplicationFont(file) >= 0)
            continue;
        ++embedded;
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/orvan_ui/fonts/") + name) < 0)
            qWarning("orvan_ui: could not load font %s", qPrintable(name));
    }
    return embedded;
}

void OrvanTheme::applyTo(QApplication *app) const
{
    loadFonts();
    // The style first: a new one may bring its own palette.
    if (auto *kitStyle = dynamic_cast<OrvanStyle *>(app->style())) {
        kitStyle->setScheme(scheme);
    } else {
        kitStyle = new OrvanStyle(app->style()->name());
        kitStyle->setScheme(scheme);
        app->setStyle(kitStyle);
    }
    QPalette p;
    p.setColor(QPalette::Window, windowBackground);
    p.setColor(QPalette::WindowText, scheme.onSurface);
    p.setColor(QPalette::Base, scheme.surface);
    p.setColor(QPalette::AlternateBase, scheme.surfaceContainer);
    p.setColor(QPalette::Text, scheme.onSurface);
    p.setColor(QPalette::Button, scheme.surface);
    p.setColor(QPalette::ButtonText, scheme.onSurface);
    p.setColor(QPalette::Highlight, scheme.primary);
    p.setColor(QPalette::HighlightedText, scheme.onPrimary);
    p.setColor(QPalette::ToolTipBase, colors::ink());
    p.setColor(QPalette::ToolTipText, colors::white());
    p.setColor(QPalette::PlaceholderText, colors::faint());
    p.setColor(QPalette::Link, scheme.primary);
    p.setColor(QPalette::Disabled, QPalette::WindowText, colors::faint());
    p.setColor(QPalette::Disabled, QPalette::Text, colors::faint());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, colors::faint());
    app->setPalette(p);
    app->setFont(style(TextRole::bodyMedium).font());
    QToolTip::setPalette(p);
    QToolTip::setFont(style(TextRole::labelMedium).font());
    // Qt posts these changes to the widgets that exist. Delivered now, the widgets made next
    // inherit the kit's font and palette at once instead of being changed, measured and laid out
    // again on a later turn (and sized meanwhile with the platform's font).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
}

} // namespace orvan::ui
