#include <orvan_ui/components/icon.h>

#include <orvan_ui/theme.h>
#include <orvan_ui/components/accessibility.h>

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <string_view>

namespace orvan::ui {

namespace {
struct Codepoint {
    std::string_view name;
    char32_t code;
};
// Sorted by name at build time: looked up without building a table at run time.
constexpr Codepoint kCodepoints[] = {
#include "material_icon_codepoints.inc"
};
static_assert(std::ranges::is_sorted(kCodepoints, {}, &Codepoint::name));
// The outlined font's glyphs, by their base names.
constexpr Codepoint kOutlinedCodepoints[] = {
#include "material_icon_outlined_codepoints.inc"
};
static_assert(std::ranges::is_sorted(kOutlinedCodepoints, {}, &Codepoint::name));

template <std::size_t N>
char32_t lookUpIn(const Codepoint (&table)[N], QStringView name)
{
    const auto *end = std::end(table);
    const auto *it = std::lower_bound(std::begin(table), end, name, [](const Codepoint &e, QStringView n) {
        return n.compare(QLatin1String(e.name.data(), qsizetype(e.name.size()))) > 0;
    });
    if (it != end && name.compare(QLatin1String(it->name.data(), qsizetype(it->name.size()))) == 0)
        return it->code;
    return 0;
}

char32_t lookUp(QStringView name)
{
    return lookUpIn(kCodepoints, name);
}

void drawGlyph(QPainter &p, const QRectF &rect, const MaterialGlyph &glyph, QColor color, int size)
{
    const char32_t code = glyph.code;
    QFont f(glyph.family);
    f.setPixelSize(size);
    f.setStyleStrategy(QFont::NoFontMerging);
    p.setFont(f);
    p.setPen(color);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&code, 1));
}
} // namespace

char32_t materialCodepoint(const QString &name)
{
    if (const char32_t code = lookUp(name))
        return code;
    for (const char *suffix : {"_outlined", "_rounded", "_sharp"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            const QStringView base = QStringView(name).chopped(qsizetype(qstrlen(suffix)));
            if (const char32_t code = lookUp(base))
                return code;
            if (const char32_t code = lookUp(base.toString() + QStringLiteral("_outline")))
                return code;
        }
    }
    return 0;
}

MaterialGlyph materialGlyph(const QString &name)
{
    static const QLatin1String outlined("_outlined");
    if (name.endsWith(outlined)) {
        if (const char32_t code = lookUpIn(kOutlinedCodepoints, QStringView(name).chopped(outlined.size())))
            return {outlinedIconFontFamily(), code};
    }
    return {iconFontFamily(), materialCodepoint(name)};
}

OrvanIcon::OrvanIcon(const QString &name, int size, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    installKitAccessibility();
}

void OrvanIcon::setDecorative(bool decorative)
{
    setAccessibilityHidden(this, decorative);
}

void OrvanIcon::setGlyph(const QString &name)
{
    if (name != m_name) {
        m_name = name;
        update();
    }
}

void OrvanIcon::setColor(QColor color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void OrvanIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawGlyph(p, rect(), materialGlyph(m_name), isEnabled() ? m_color : withAlpha(m_color, 0.38), m_size);
}

namespace {

// One glyph as an icon, drawn only at the sizes and in the modes something paints: a panel
// start would otherwise draw every icon four times (two scales, enabled and disabled), most
// of them never shown. What it gives is what a pixmap icon holding those four would give:
// the glyph drawn at 1x or 2x, the smaller of the two that covers the request, scaled down
// smoothly when the request is smaller still.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(MaterialGlyph glyph, QColor color, int size)
        : m_glyph(std::move(glyph))
        , m_color(color)
        , m_size(size)
    {
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("orvan-glyph"); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * dpr, mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int drawn = m_size * (covering(size) == 1 ? 1 : 2);
        QSize actual(drawn, drawn);
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        // The modes and the state it draws itself; the others are derived when asked.
        if ((mode != QIcon::Normal && mode != QIcon::Disabled) || state != QIcon::Off)
            return {};
        return {QSize(m_size, m_size), QSize(m_size, m_size) * 2};
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        const bool disabled = mode == QIcon::Disabled;
        const int scale = covering(size);
        QPixmap &pm = m_drawn[(scale - 1) * 2 + (disabled ? 1 : 0)];
        if (pm.isNull()) {
            pm = QPixmap(QSize(m_size, m_size) * scale);
            pm.setDevicePixelRatio(scale);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            drawGlyph(p, QRectF(0, 0, m_size, m_size), m_glyph, disabled ? withAlpha(colors::ink(), 0.38) : m_color,
                      m_size);
        }
        QPixmap out = pm;
        const QSize actual = actualSize(size, mode, QIcon::Off);
        if (out.size() != actual)
            out = out.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Active || mode == QIcon::Selected) {
            // As Qt derives these modes from the normal pixmap (Active stays as it is).
            QStyleOption opt(0);
            opt.palette = QGuiApplication::palette();
            if (QStyle *style = QApplication::style())
                out = style->generatedIconPixmap(mode, out, &opt);
        }
        return out;
    }

private:
    // 1 when the 1x drawing covers the request, else 2.
    int covering(const QSize &size) const { return size.width() * size.height() <= m_size * m_size ? 1 : 2; }

    MaterialGlyph m_glyph;
    QColor m_color;
    int m_size;
    QPixmap m_drawn[4]; // 1x, 1x disabled, 2x, 2x disabled
};

} // namespace

QIcon materialIcon(const QString &name, QColor color, int size)
{
    // The same glyph, colour and size is one icon, shared: address rows, menus and chips ask
    // for the same few icons again and again. The names and colours come from the code and
    // the theme, so the set stays small.
    // Never freed: its pixmaps would otherwise go after the application object.
    static auto *made = new QHash<QString, QIcon>;
    const QString key = QStringLiteral("%1/%2/%3").arg(name).arg(color.rgba(), 0, 16).arg(size);
    if (const auto it = made->constFind(key); it != made->cend())
        return *it;
    OrvanTheme::loadFonts(); // what is shown is drawn in the icon font, never a stand-in
    const QIcon icon(new GlyphIconEngine(materialGlyph(name), color, size));
    made->insert(key, icon);
    return icon;
}

QPixmap pngPixmap(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace orvan::ui
