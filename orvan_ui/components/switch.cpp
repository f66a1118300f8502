#include <orvan_ui/components/switch.h>

#include <orvan_ui/theme.h>
#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/focus_ring.h>

#include <QPainter>
#include <QStyleOption>

namespace orvan::ui {

OrvanSwitch::OrvanSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    installKitAccessibility();
    setCheckable(true); // the press never changes it (nextCheckState does nothing)
    setFixedSize(52, 32);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] { emit toggleRequested(!isChecked()); });
    enableFocusRing(this, 16);
}

void OrvanSwitch::setValue(bool on)
{
    setChecked(on); // reports the state change to assistive technology
}

void OrvanSwitch::paintEvent(QPaintEvent *)
{
    const auto &s = OrvanTheme::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool enabled = isEnabled();
    const bool on = isChecked();
    // Off, the outline and handle are drawn in onSurfaceVariant: at least 3:1 against the
    // card, as a control's state must be (the outline role is too light for that).
    const QColor offInk = enabled ? s.onSurfaceVariant : withAlpha(s.outline, 0.38);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? s.primary : withAlpha(s.onSurface, 0.12));
    } else {
        p.setPen(QPen(offInk, 2));
        p.setBrush(enabled ? s.surfaceContainerHighest : withAlpha(s.surfaceContainerHighest, 0.12));
    }
    p.drawRoundedRect(track.adjusted(on ? 0 : 1, on ? 0 : 1, on ? 0 : -1, on ? 0 : -1), 15, 15);
    // The handle: 24 when on, 16 when off, 28 while pressed.
    const qreal d = isDown() ? 28 : (on ? 24 : 16);
    const qreal cx = on ? width() - 16 : 16;
    const QRectF handle(cx - d / 2, height() / 2.0 - d / 2, d, d);
    if (underMouse() && enabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(on ? s.primary : s.onSurface, 0.08));
        p.drawEllipse(QPointF(cx, height() / 2.0), 20, 20);
    }
    p.setPen(Qt::NoPen);
    if (on)
        p.setBrush(enabled ? s.onPrimary : s.surface);
    else
        p.setBrush(enabled ? s.onSurfaceVariant : withAlpha(s.onSurface, 0.38));
    p.drawEllipse(handle);
}

} // namespace orvan::ui
