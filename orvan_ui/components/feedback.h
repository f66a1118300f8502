#pragma once

#include <orvan_ui/export.h>
#include <orvan_ui/tokens.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace orvan::ui {

class OrvanText;
class OrvanIcon;

// The glyph of each tone, shared by alerts and toasts.
ORVAN_UI_EXPORT QString toneGlyph(OrvanTone tone);

// A tinted box in a tone that stays in place inside a card.
class ORVAN_UI_EXPORT OrvanAlert final : public QWidget {
    Q_OBJECT
public:
    OrvanAlert(OrvanTone tone, const QString &message, QWidget *parent = nullptr);
    OrvanTone tone() const { return m_tone; }
    OrvanIcon *icon() const { return m_icon; }
    OrvanText *messageText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    OrvanTone m_tone;
    OrvanIcon *m_icon;
    OrvanText *m_text;
};

// What a toast may offer besides its message: a text button before the close button.
// Pressing it runs `onPressed` and the toast goes.
struct OrvanToastAction {
    QString label;
    std::function<void()> onPressed;
};

// The dark floating message of showOrvanToast. Its time runs only while the pointer is not
// over it and none of its buttons has focus; when it goes while focus is inside it, focus
// goes back to the control that had it when the toast came.
class ORVAN_UI_EXPORT OrvanToast final : public QWidget {
    Q_OBJECT
public:
    OrvanToast(const QString &message, OrvanTone tone, const OrvanPalette &palette, QWidget *parent = nullptr,
               std::optional<OrvanToastAction> action = std::nullopt);
    OrvanTone tone() const { return m_tone; }
    QString message() const;
    OrvanIcon *icon() const { return m_icon; }
    QToolButton *closeButton() const { return m_close; }
    // The action's button; null when the toast offers none.
    QPushButton *actionButton() const { return m_action; }
    bool wideForm() const { return m_wide; }
    // Hides with the exit animation, then goes away.
    void dismiss();
    // Places itself at the bottom of a window area of `size`.
    Q_INVOKABLE void placeIn(QSize size);

    // How long a toast stays (4 s), changeable for tests. One with an action stays longer
    // (10 s), so that it can be reached from the keyboard after its message was heard.
    static int displayMs();
    static void setDisplayMs(int ms);
    static int actionDisplayMs();
    static void setActionDisplayMs(int ms);
    static constexpr int wideFrom = 640;
    static constexpr int wideWidth = 420;

    // Puts the toast's buttons (its action, then its close button) in the tab order right
    // after `control` and returns focus there when the toast goes.
    void followFocusOf(QWidget *control);
    // Whether its time runs at the moment (not held by the pointer or by focus).
    bool timerRunning() const { return m_life.isActive(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OrvanTone m_tone;
    OrvanIcon *m_icon;
    OrvanText *m_text;
    QToolButton *m_close;
    QPushButton *m_action = nullptr;
    std::function<void()> m_onAction;
    void hold();
    void release();
    void act();
    bool buttonHasFocus() const;

    QTimer m_life;
    int m_remaining = 0;
    bool m_hovered = false;
    QPointer<QWidget> m_returnFocus;
    bool m_wide = false;
    bool m_leaving = false;
};

// The window's message area: the host of toasts, lying over everything. The application
// root makes one; showOrvanToast finds it from the view.
class ORVAN_UI_EXPORT MessageArea final : public QWidget {
    Q_OBJECT
public:
    explicit MessageArea(QWidget *parent);
    // Takes `toast` and shows it; the toast shown before is removed at once.
    void showToast(QWidget *toast);
    QWidget *currentToast() const { return m_current; }
    // Removes the shown toast at once, without its exit animation.
    void removeCurrent();
    void relayout();
    static MessageArea *of(const QWidget *view);

signals:
    void toastChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_current;
};

// Shows `message` as a toast in the window that holds `context`; the toast shown before is
// removed at once. Returns at once. The message is announced to assistive technology once
// (at once for the danger and warning tones), and the toast's buttons (`action`'s, when
// given, then the close button) come next in the tab order after the control that has focus
// in that window.
ORVAN_UI_EXPORT void showOrvanToast(QWidget *context, const QString &message, OrvanTone tone = OrvanTone::success,
                                    std::optional<OrvanToastAction> action = std::nullopt);

} // namespace orvan::ui
