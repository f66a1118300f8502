#include "menu.h"

#include <QPainter>
#include <QPainterPath>

namespace orvan::ui {

OrvanMenu::OrvanMenu(QWidget *parent)
    : QMenu(parent)
{
    // Rounded corners and a shadow need a frameless, see-through window.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(shadow, shadow - 2, shadow, shadow + 2);
    setStyleSheet(QStringLiteral("QMenu { margin: %1px %2px %3px %2px; }").arg(shadow - 2).arg(shadow).arg(shadow + 2));
}

void OrvanMenu::paintEvent(QPaintEvent *e)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF panel = QRectF(rect()).adjusted(shadow, shadow - 2, -shadow, -shadow - 2);
        // Soft layers, a little lower than the panel, fading outwards.
        for (int i = shadow; i >= 1; --i) {
            p.setBrush(QColor(15, 23, 42, 6));
            p.drawRoundedRect(panel.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
        }
    }
    QMenu::paintEvent(e);
}

} // namespace orvan::ui
