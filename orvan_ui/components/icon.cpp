#include <orvan_ui/components/icon.h>

#include <orvan_ui/theme.h>
#include <orvan_ui/components/accessibility.h>

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace orvan::ui {

namespace {
const QHash<QString, char32_t> &codepoints()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        static const struct {
            const char *name;
            char32_t code;
        } entries[] = {
#include "material_icon_codepoints.inc"
        };
        for (const auto &e : entries)
            t.insert(QString::fromLatin1(e.name), e.code);
        return t;
    }();
    return table;
}

void drawGlyph(QPainter &p, const QRectF &rect, char32_t code, QColor color, int size)
{
    QFont f(iconFontFamily());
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
    const auto &t = codepoints();
    if (auto it = t.find(name); it != t.end())
        return it.value();
    for (const char *suffix : {"_outlined", "_rounded", "_sharp"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            const QString base = name.chopped(int(qstrlen(suffix)));
            if (auto it = t.find(base); it != t.end())
                return it.value();
            if (auto it = t.find(base + QStringLiteral("_outline")); it != t.end())
                return it.value();
        }
    }
    return 0;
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
    drawGlyph(p, rect(), materialCodepoint(m_name), isEnabled() ? m_color : withAlpha(m_color, 0.38), m_size);
}

QIcon materialIcon(const QString &name, QColor color, int size)
{
    // The same glyph, colour and size is drawn once and shared: address rows, menus and chips
    // ask for the same few icons again and again. The names and colours come from the code and
    // the theme, so the set stays small.
    // Never freed: its pixmaps would otherwise go after the application object.
    static auto *drawn = new QHash<QString, QIcon>;
    const QString key = QStringLiteral("%1/%2/%3").arg(name).arg(color.rgba(), 0, 16).arg(size);
    if (const auto it = drawn->constFind(key); it != drawn->cend())
        return *it;
    OrvanTheme::loadFonts(); // what is kept is drawn in the icon font, never a stand-in
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(size, size) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        drawGlyph(p, QRectF(0, 0, size, size), materialCodepoint(name), color, size);
        p.end();
        icon.addPixmap(pm, QIcon::Normal);
        QPixmap disabled(pm.size());
        disabled.setDevicePixelRatio(dpr);
        disabled.fill(Qt::transparent);
        QPainter d(&disabled);
        drawGlyph(d, QRectF(0, 0, size, size), materialCodepoint(name), withAlpha(colors::ink(), 0.38), size);
        d.end();
        icon.addPixmap(disabled, QIcon::Disabled);
    }
    drawn->insert(key, icon);
    return icon;
}

} // namespace orvan::ui
