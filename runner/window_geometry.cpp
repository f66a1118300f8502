#include <runner/window_geometry.h>

QSize fitContentSize(QSize wanted, QRect available, QMargins frame, QSize minimum)
{
    if (!available.isValid())
        return wanted;
    const QSize room = available.marginsRemoved(frame).size();
    return wanted.boundedTo(room).expandedTo(minimum);
}

QMargins expectedFrameMargins(QRect geometry, QRect frameGeometry)
{
    const QMargins known(geometry.left() - frameGeometry.left(), geometry.top() - frameGeometry.top(),
                         frameGeometry.right() - geometry.right(), frameGeometry.bottom() - geometry.bottom());
    if (!known.isNull())
        return known;
    return QMargins(2, 32, 2, 2);
}
