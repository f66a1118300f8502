#include <orvan_ui/theme.h>

#include <orvan_ui/color/scheme.h>
#include <orvan_ui/color/seed_scheme.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>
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
    names << QStringLiteral("OrvanMaterialIcons-Regular.ttf");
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

namespace {
constexpr int sheetPartCount = int(OrvanTheme::SheetPart::dialog) + 1;
std::array<QString, sheetPartCount> &appliedSheets()
{
    static std::array<QString, sheetPartCount> sheets;
    return sheets;
}

// The application's style: the platform's, with the kit's tooltips (ink, radius 8, 4 by 8
// pixels around the text).
class OrvanStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        if (widget->inherits("QTipLabel"))
            widget->setContentsMargins(7, 3, 7, 3); // and the label's margin of 1
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ToolTipLabelFrameWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override
    {
        if (element != PE_PanelTipLabel) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option->palette.toolTipBase());
        painter->drawRoundedRect(QRectF(option->rect), 8, 8);
        painter->restore();
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *out) const override
    {
        if (hint == SH_ToolTip_Mask && option) {
            if (auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(out)) {
                QPainterPath shape;
                shape.addRoundedRect(QRectF(option->rect), 8, 8);
                mask->region = QRegion(shape.toFillPolygon().toPolygon());
                return 1;
            }
        }
        return QProxyStyle::styleHint(hint, option, widget, out);
    }
};
} // namespace

void OrvanTheme::applyTo(QApplication *app) const
{
    loadFonts();
    // The style first: a new one may bring its own palette.
    if (!dynamic_cast<OrvanStyle *>(app->style()))
        app->setStyle(new OrvanStyle(app->style()->name()));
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
    for (int i = 0; i < sheetPartCount; ++i)
        appliedSheets()[i] = styleSheet(SheetPart(i));
}

QString OrvanTheme::appliedSheet(SheetPart part)
{
    return appliedSheets()[int(part)];
}

} // namespace orvan::ui

namespace orvan::ui {

namespace {
QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}
// A state layer: `over` at `opacity` laid on `base`.
QColor layer(const QColor &base, const QColor &over, qreal opacity)
{
    return QColor::fromRgbF(base.redF() * (1 - opacity) + over.redF() * opacity,
                            base.greenF() * (1 - opacity) + over.greenF() * opacity,
                            base.blueF() * (1 - opacity) + over.blueF() * opacity, base.alphaF());
}
} // namespace

QString OrvanTheme::styleSheet(SheetPart part) const
{
    const QColor ink = scheme.onSurface;
    const QColor disabledFill = withAlpha(ink, 0.12);
    const QColor disabledText = withAlpha(ink, 0.38);
    // Buttons: 64 x 40 at least, radius 8, button text (label large at weight 600).
    const QString common = QStringLiteral("border-radius: 8px; min-height: 40px; max-height: 40px; font-family: \"%1\"; "
                                          "font-size: 14px; font-weight: 600;")
                               .arg(fontFamily());
    const QString noOutline = QStringLiteral("QPushButton:focus, QToolButton:focus { outline: none; }\n");
    QString s;
    switch (part) {
    case SheetPart::filledButton:
        s += QStringLiteral("QPushButton[orvanRole=\"filled\"] { background: %1; color: %2; border: none; padding: 0 16px; min-width: 32px; %3 }\n")
                 .arg(css(scheme.primary), css(scheme.onPrimary), common);
        s += QStringLiteral("QPushButton[orvanRole=\"filled\"]:hover { background: %1; }\n").arg(css(layer(scheme.primary, scheme.onPrimary, 0.08)));
        s += QStringLiteral("QPushButton[orvanRole=\"filled\"]:pressed { background: %1; }\n").arg(css(layer(scheme.primary, scheme.onPrimary, 0.12)));
        s += QStringLiteral("QPushButton[orvanRole=\"filled\"]:disabled { background: %1; color: %2; }\n").arg(css(disabledFill), css(disabledText));
        s += QStringLiteral("QPushButton[orvanRole=\"filled\"][orvanDanger=\"true\"] { background: %1; color: %2; }\n").arg(css(scheme.error), css(scheme.onError));
        s += QStringLiteral("QPushButton[orvanRole=\"filled\"][orvanDanger=\"true\"]:hover { background: %1; }\n").arg(css(layer(scheme.error, scheme.onError, 0.08)));
        return s + noOutline;
    case SheetPart::outlinedButton: {
        // The border is drawn inside the 64 x 40: the content box is 2 smaller each way.
        QString outlinedCommon = common;
        outlinedCommon.replace(QStringLiteral("40px"), QStringLiteral("38px"));
        s += QStringLiteral("QPushButton[orvanRole=\"outlined\"] { background: %1; color: %2; border: 1px solid %3; padding: 0 15px; min-width: 32px; %4 }\n")
                 .arg(css(scheme.surface), css(ink), css(scheme.outline), outlinedCommon);
        s += QStringLiteral("QPushButton[orvanRole=\"outlined\"]:hover { background: %1; }\n").arg(css(layer(scheme.surface, ink, 0.08)));
        s += QStringLiteral("QPushButton[orvanRole=\"outlined\"]:pressed { background: %1; }\n").arg(css(layer(scheme.surface, ink, 0.12)));
        s += QStringLiteral("QPushButton[orvanRole=\"outlined\"]:disabled { color: %1; border-color: %2; }\n").arg(css(disabledText), css(disabledFill));
        return s + noOutline;
    }
    case SheetPart::textButton:
        s += QStringLiteral("QPushButton[orvanRole=\"text\"] { background: transparent; color: %1; border: none; padding: 0 12px; min-width: 40px; %2 }\n")
                 .arg(css(scheme.primary), common);
        s += QStringLiteral("QPushButton[orvanRole=\"text\"]:hover { background: %1; }\n").arg(css(withAlpha(scheme.primary, 0.08)));
        s += QStringLiteral("QPushButton[orvanRole=\"text\"]:pressed { background: %1; }\n").arg(css(withAlpha(scheme.primary, 0.12)));
        s += QStringLiteral("QPushButton[orvanRole=\"text\"]:disabled { color: %1; }\n").arg(css(disabledText));
        return s + noOutline;
    case SheetPart::iconButton:
        s += QStringLiteral("QToolButton[orvanRole=\"icon\"] { background: transparent; border: none; border-radius: 8px; min-width: 40px; min-height: 40px; }\n");
        s += QStringLiteral("QToolButton[orvanRole=\"icon\"]:hover { background: %1; }\n").arg(css(withAlpha(ink, 0.08)));
        s += QStringLiteral("QToolButton[orvanRole=\"icon\"]:pressed { background: %1; }\n").arg(css(withAlpha(ink, 0.12)));
        s += QStringLiteral("QToolButton[orvanRole=\"icon\"]::menu-indicator { image: none; width: 0; }\n");
        return s + noOutline;
    case SheetPart::menu:
        s += QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px 0; }\n")
                 .arg(css(scheme.surface), css(colors::line()));
        s += QStringLiteral("QMenu::item { padding: 10px 16px; color: %1; font-family: \"%2\"; font-size: 14px; }\n")
                 .arg(css(ink), fontFamily());
        s += QStringLiteral("QMenu::item:selected { background: %1; }\n").arg(css(withAlpha(ink, 0.08)));
        return s;
    case SheetPart::dialog:
        // A dialog of Qt's own (the file dialog): its buttons and fields in the kit's look.
        s += noOutline;
        s += styleSheet(SheetPart::menu); // (its tooltips are the kit style's, as everywhere)
        // Text inputs: dense, filled white, outlined with radius 8; 2 pixels in primary when focused.
        s += QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 13px 11px; "
                            "font-family: \"%4\"; font-size: 14px; selection-background-color: %5; }\n")
                 .arg(css(scheme.surface), css(ink), css(scheme.outline), fontFamily(), css(withAlpha(scheme.primary, 0.25)));
        s += QStringLiteral("QLineEdit:focus { border: 2px solid %1; padding: 12px 10px; }\n").arg(css(scheme.primary));
        s += QStringLiteral("QLineEdit[orvanError=\"true\"] { border: 1px solid %1; }\n").arg(css(scheme.error));
        s += QStringLiteral("QLineEdit[orvanError=\"true\"]:focus { border: 2px solid %1; }\n").arg(css(scheme.error));
        s += QStringLiteral("QLineEdit:disabled { border: 1px solid %1; color: %2; }\n").arg(css(colors::line()), css(disabledText));
        return s;
    }
    return s;
}

} // namespace orvan::ui
