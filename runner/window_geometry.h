#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Below this content size the panel's cards start to clip their buttons.
inline constexpr QSize minimumContentSize{420, 480};

// The start size of the content: the wanted size, made smaller where the screen's available
// area (less the window frame) cannot hold it, never below the minimum that fits.
QSize fitContentSize(QSize wanted, QRect available, QMargins frame, QSize minimum = minimumContentSize);
// The smallest content size: the minimum, made smaller where the available area cannot hold it.
QSize fitMinimumSize(QRect available, QMargins frame, QSize minimum = minimumContentSize);

// The frame the window manager puts around the content; before the window is first shown it
// is not known yet, so a usual title bar is assumed.
QMargins expectedFrameMargins(QRect geometry, QRect frameGeometry);
