#pragma once

#include <orvan_ui/export.h>

#include <QAccessible>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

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

// Gives a plain widget a role of its own on the accessibility tree (a page that covers the
// window is a dialog; `modal` says nothing behind it can be reached while it shows).
ORVAN_UI_EXPORT void setAccessibleRole(QWidget *widget, QAccessible::Role role, bool modal = false);

// Tells assistive technology that `control` is busy (an action it started is under way) or no
// longer is.
ORVAN_UI_EXPORT void setAccessibleBusy(QWidget *control, bool busy);

// Gives a kit button (one that carries its "orvanRole") the kit's interface, which also reports
// the busy state; makeButton calls it.
ORVAN_UI_EXPORT void adoptKitButtonAccessibility(QPushButton *button);

// Removes what the window still says from an earlier state: the announcement object goes off
// the tree, so an object review does not find an outcome that no longer holds.
ORVAN_UI_EXPORT void clearAnnouncement(QWidget *source);

// Installs the kit's accessibility interfaces (once; the components call it themselves).
ORVAN_UI_EXPORT void installKitAccessibility();

} // namespace orvan::ui
