#include <runner/window_geometry.h>

QSize fitMinimumSize(QRect available, QMargins frame, QSize minimum)
{
    if (!available.isValid())
        return minimum;
    // On a small screen or at a large scale factor even the minimum may not fit: the screen
    // wins, and the page scrolls what it cannot hold.
    return minimum.boundedTo(available.marginsRemoved(frame).size()).expandedTo(QSize(1, 1));
}

QSize fitContentSize(QSize wanted, QRect available, QMargins frame, QSize minimum)
{
    if (!available.isValid())
        return wanted;
    const QSize room = available.marginsRemoved(frame).size();
    return wanted.boundedTo(room).expandedTo(fitMinimumSize(available, frame, minimum));
}

QMargins expectedFrameMargins(QRect geometry, QRect frameGeometry)
{
    const QMargins known(geometry.left() - frameGeometry.left(), geometry.top() - frameGeometry.top(),
                         frameGeometry.right() - geometry.right(), frameGeometry.bottom() - geometry.bottom());
    if (!known.isNull())
        return known;
    return QMargins(2, 32, 2, 2);
}
