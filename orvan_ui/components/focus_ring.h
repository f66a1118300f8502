#pragma once

#include <orvan_ui/export.h>

#include <QWidget>

namespace orvan::ui {

// Where the ring lies: just outside the control (buttons, chips, the switch) or just inside
// its edge (full-width rows, whose outside belongs to the card).
enum class FocusRingPlacement { outside, inside };

// Gives `control` the kit's keyboard focus indicator: a 2 px ring in the primary colour,
// rounded with `radius` (the control's own corner radius). It shows when the control gets
// focus from the keyboard (Tab, Backtab, a shortcut, or focus moved by the program while the
// keyboard is in use), not after a click. A focused button also answers Return and Enter as
// it answers Space.
// `color` replaces the primary colour on dark surfaces (the toast).
ORVAN_UI_EXPORT void enableFocusRing(QWidget *control, qreal radius, FocusRingPlacement placement = FocusRingPlacement::outside,
                                QColor color = QColor());

// True while `control` has focus and shows the ring (keyboard focus).
ORVAN_UI_EXPORT bool hasVisibleFocus(const QWidget *control);

// Whether the last input of the application came from the keyboard rather than the pointer.
ORVAN_UI_EXPORT bool keyboardInUse();

// A widget that sets this property (true) keeps the rings of its descendants inside itself:
// overlays such as dialogs.
inline constexpr const char *focusScopeProperty = "orvanFocusScope";

} // namespace orvan::ui
