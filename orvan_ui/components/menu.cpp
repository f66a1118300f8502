#include <orvan_ui/components/menu.h>

#include <orvan_ui/theme.h>

#include <orvan_ui/components/accessibility.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace orvan::ui {

namespace {
constexpr int shadowRoom = 6; // room around the panel for its shadow, when there is one
}

bool OrvanMenu::translucencyAvailable()
{
    // Qt cannot tell whether an X11 window manager composites; only these always do.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("cocoa") || platform == QLatin1String("windows")
        || platform.startsWith(QLatin1String("wayland"));
}

OrvanMenu::OrvanMenu(QWidget *parent)
    : QMenu(parent)
    , m_shadow(translucencyAvailable() ? shadowRoom : 0)
{
    installKitAccessibility();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    if (m_shadow > 0) {
        // The kit's style draws the panel inside the margins, and this menu its shadow there.
        setAttribute(Qt::WA_TranslucentBackground);
        setContentsMargins(m_shadow, m_shadow - 2, m_shadow, m_shadow + 2);
    }
}

void OrvanMenu::showEvent(QShowEvent *e)
{
    // Named after its button (in the language shown now) unless given a name of its own.
    if (accessibleName().isEmpty() || accessibleName() == property("_orvan_auto_name").toString()) {
        if (auto *owner = qobject_cast<QWidget *>(parent())) {
            const QString name = owner->accessibleName().isEmpty() ? owner->toolTip() : owner->accessibleName();
            setAccessibleName(name);
            setProperty("_orvan_auto_name", name);
        }
    }
    QMenu::showEvent(e);
    // Opens with its first entry active, so the keyboard and a screen reader start there.
    for (QAction *a : actions()) {
        if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
            setActiveAction(a);
            break;
        }
    }
}

void OrvanMenu::resizeEvent(QResizeEvent *e)
{
    QMenu::resizeEvent(e);
    if (m_shadow == 0) {
        // Cut to the rounded shape: what lies outside is not painted by anyone.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

void OrvanMenu::paintEvent(QPaintEvent *e)
{
    if (m_shadow > 0) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF panel = QRectF(rect()).adjusted(m_shadow, m_shadow - 2, -m_shadow, -m_shadow - 2);
        // Soft layers, a little lower than the panel, fading outwards.
        for (int i = m_shadow; i >= 1; --i) {
            p.setBrush(QColor(15, 23, 42, 6));
            p.drawRoundedRect(panel.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
        }
    }
    QMenu::paintEvent(e);
}

} // namespace orvan::ui
