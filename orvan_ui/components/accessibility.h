#pragma once

#include <orvan_ui/export.h>

#include <QString>
#include <QWidget>

#include <functional>

namespace orvan::ui {

// How urgently assistive technology should read an announcement: after what it is saying
// (polite), or at once (assertive: failures).
enum class Politeness { polite, assertive };

// Tells assistive technology `text` once, as a live region would, without moving focus. Qt
// versions with announcement events use them; older ones get an alert object of the kit in
// the window of `source` whose name change and showing are reported.
ORVAN_UI_EXPORT void announce(QWidget *source, const QString &text, Politeness politeness = Politeness::polite);

// Makes `control` a disclosure on the accessibility tree: a button with an expanded or
// collapsed state and a press action. `press` is what the press action does (by default the
// Space key is sent to the control). Call on a widget subclass of the view, before or after
// it was first queried.
ORVAN_UI_EXPORT void makeDisclosure(QWidget *control, std::function<void()> press = {});
// Reports the disclosure's new state (a state change event when it changed).
ORVAN_UI_EXPORT void setDisclosureExpanded(QWidget *control, bool expanded);

// Leaves a decorative widget (an image that repeats what a text beside it says) out of what
// assistive technology reads: it stays on the tree only as an invisible graphic.
ORVAN_UI_EXPORT void setAccessibilityHidden(QWidget *widget, bool hidden = true);
ORVAN_UI_EXPORT bool isAccessibilityHidden(const QWidget *widget);

// Installs the kit's accessibility interfaces (once; the components call it themselves).
ORVAN_UI_EXPORT void installKitAccessibility();

} // namespace orvan::ui
