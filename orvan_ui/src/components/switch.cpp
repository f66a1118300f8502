/*
 * Draws a 52 by 32 switch and reports clicks without changing itself. A click emits
 * toggleRequested with the opposite of m_on, and the shown state moves only through setValue, so
 * the receiver can refuse or delay the change. paintEvent works out the track, handle and focus
 * ring from m_on, the button state and the theme's scheme.
 */
#include "switch.h"

#include "../theme.h"

#include <QPainter>
#include <QStyleOption>

namespace orvan::ui {

OrvanSwitch::OrvanSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    // Keeps QAbstractButton from flipping a checked state of its own beside m_on.
    setCheckable(false);
    setFixedSize(52, 32);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] { emit toggleRequested(!m_on); });
}

void OrvanSwitch::setValue(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

void OrvanSwitch::paintEvent(QPaintEvent *)
{
    const auto &s = OrvanTheme::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool enabled = isEnabled();
    const qreal alpha = enabled ? 1.0 : 0.38;
    if (m_on) {
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? s.primary : withAlpha(s.onSurface, 0.12));
    } else {
        p.setPen(QPen(withAlpha(s.outline, alpha), 2));
        p.setBrush(enabled ? s.surfaceContainerHighest : withAlpha(s.surfaceContainerHighest, 0.12));
    }
    // The off track is inset by 1 more because its 2 wide pen is centred on the path: 48 by 28
    // plus the stroke covers the same 50 by 30 as the filled on track.
    p.drawRoundedRect(track.adjusted(m_on ? 0 : 1, m_on ? 0 : 1, m_on ? 0 : -1, m_on ? 0 : -1), 15, 15);
    // The handle: 24 when on, 16 when off, 28 while pressed.
    const qreal d = isDown() ? 28 : (m_on ? 24 : 16);
    const qreal cx = m_on ? width() - 16 : 16;
    const QRectF handle(cx - d / 2, height() / 2.0 - d / 2, d, d);
    if (underMouse() && enabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_on ? s.primary : s.onSurface, 0.08));
        p.drawEllipse(QPointF(cx, height() / 2.0), 20, 20);
    }
    p.setPen(Qt::NoPen);
    if (m_on)
        p.setBrush(enabled ? s.onPrimary : s.surface);
    else
        p.setBrush(enabled ? s.outline : withAlpha(s.onSurface, 0.38));
    p.drawEllipse(handle);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(s.primary, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, -0.5, -0.5), 16, 16);
    }
}

} // namespace orvan::ui
