/*
 * Paints a turning arc whose length swells and shrinks. Each paint works the angles out from
 * elapsed time, so the timer merely asks for repaints and a late tick does not slow the motion. It
 * runs only while the widget is shown and not frozen.
 */
#include <orvan_ui/components/progress.h>

#include <orvan_ui/theme.h>

#include <QPainter>

#include <cmath>

namespace orvan::ui {

OrvanCircularProgress::OrvanCircularProgress(int size, qreal stroke, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_stroke(stroke)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("progress"));
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
}

void OrvanCircularProgress::freezeAt(qreal phase)
{
    m_frozen = phase;
    m_tick.stop();
    update();
}

void OrvanCircularProgress::showEvent(QShowEvent *)
{
    // A negative m_frozen means the animation is live.
    if (m_frozen < 0)
        m_tick.start();
}

void OrvanCircularProgress::hideEvent(QHideEvent *)
{
    m_tick.stop();
}

void OrvanCircularProgress::paintEvent(QPaintEvent *)
{
    // One turn every 1.333 s while the arc grows and shrinks between 10 and 270 degrees.
    const qreal t = m_frozen >= 0 ? m_frozen : std::fmod(m_clock.elapsed() / 1333.0, 1.0);
    const qreal sweep = 10 + 260 * (0.5 - 0.5 * std::cos(2 * M_PI * t));
    // The clock's extra turn is left out when frozen, so the picture depends on the phase alone.
    const qreal start = 360 * t * 1.5 + (m_frozen >= 0 ? 0 : std::fmod(m_clock.elapsed() / 4.0, 360.0));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(OrvanTheme::of(this).scheme.primary, m_stroke, Qt::SolidLine, Qt::SquareCap);
    p.setPen(pen);
    const qreal inset = m_stroke / 2;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts sixteenths of a degree anticlockwise; the minus signs make it clockwise.
    p.drawArc(r, static_cast<int>(-start * 16), static_cast<int>(-sweep * 16));
}

} // namespace orvan::ui
