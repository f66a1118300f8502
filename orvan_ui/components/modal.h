#pragma once

#include <orvan_ui/export.h>

#include <QList>
#include <QPointer>
#include <QWidget>

namespace orvan::ui {

// Whether `w` can take keyboard focus from Tab now (shown, enabled, a tab stop).
ORVAN_UI_EXPORT bool isTabStop(const QWidget *w);
// The tab stops below `root` in the order they are laid out (by layout, then the children
// outside any layout), which is the order the eye reads them. `keep` counts even while it
// cannot take focus (an action under way keeps the focus on its disabled control).
ORVAN_UI_EXPORT QList<QWidget *> tabStopsIn(QWidget *root, const QWidget *keep = nullptr);

// Gives `w` focus and scrolls every scroll area that holds it until it is in view.
ORVAN_UI_EXPORT void focusAndReveal(QWidget *w, Qt::FocusReason reason = Qt::OtherFocusReason);

// Where focus goes back to when a layer over the content (a page, a dialog) goes: the control
// that had it; when that one is gone or can no longer take focus, the nearest control after it
// in the part of the window that is still there, else the first one of that part.
class ORVAN_UI_EXPORT FocusReturn {
public:
    // `focus` is the control that had focus (may be null); `anchor` is the view that opened the
    // layer, used when nothing had focus.
    void capture(QWidget *focus, QWidget *anchor);
    // Places focus; false when nothing of the recorded part can take it.
    bool restore() const;
    bool isEmpty() const { return m_chain.isEmpty(); }

private:
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_chain; // the target (or anchor) and its ancestors, nearest first
    QList<QPointer<QWidget>> m_after; // the tab stops after the target when it was captured
};

// Takes the widgets behind a modal layer out of the focus chain while it shows: every sibling
// of `layer` (and of each of its ancestors up to the window) that is enabled now is disabled,
// and enabled again by release(). Controls disabled for reasons of their own stay disabled.
class ORVAN_UI_EXPORT ModalBarrier {
public:
    void raise(QWidget *layer);
    void release();
    bool isRaised() const { return m_raised; }

private:
    QList<QPointer<QWidget>> m_disabled;
    bool m_raised = false;
};

} // namespace orvan::ui
