#pragma once

#include <orvan_ui/export.h>
#include <orvan_ui/components/modal.h>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>
#include <type_traits>

class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace orvan::ui {

class OrvanText;

// A modal dialog over the window: a scrim, and a white card of radius 16 with a title,
// content and actions. A click on the scrim or Escape dismisses it without an answer.
// It is a child of the window's content lying over all of it (not a window of its own), so
// the scrim needs no compositor. Its content texts are its accessible description; focus
// starts on the first action (the safe one, the default for Return), Tab and Backtab stay
// inside it, nothing behind it takes focus while it shows, and on closing focus goes back to
// the control that had it before (or the nearest one after it, when that one is gone).
class ORVAN_UI_EXPORT OrvanDialog final : public QDialog {
    Q_OBJECT
public:
    OrvanDialog(QWidget *over, const QString &title, QWidget *parent = nullptr);
    ~OrvanDialog() override;

    void addContentText(const QString &text, const QString &name = QString());
    void addContent(QWidget *content);
    // An action that closes the dialog with `answer` (1 or more).
    void addAction(QPushButton *button, int answer);
    template<class Answer>
        requires std::is_enum_v<Answer>
    void addAction(QPushButton *button, Answer answer)
    {
        addAction(button, static_cast<int>(answer));
    }
    // The action Return presses when focus is on none of them (the first one by default).
    void setDefaultAction(QPushButton *button);
    QWidget *card() const { return m_card; }

    static constexpr int dismissed = -1;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_over;
    QWidget *m_card;
    QVBoxLayout *m_content;
    QHBoxLayout *m_actions;
    QStringList m_body;
    FocusReturn m_returnFocus;
    ModalBarrier m_barrier;
};

// Opens the dialog (never exec) and waits for it: the answer of the action pressed, or
// nothing when it was dismissed or destroyed.
ORVAN_UI_EXPORT QCoro::Task<std::optional<int>> awaitDialog(QPointer<OrvanDialog> dialog);

// The same with named answers: `Answer` is an enumeration whose values are 1 or more, given
// to addAction as they are.
template<class Answer>
QCoro::Task<std::optional<Answer>> awaitAnswer(QPointer<OrvanDialog> dialog)
{
    static_assert(std::is_enum_v<Answer>);
    const std::optional<int> code = co_await awaitDialog(dialog);
    if (!code)
        co_return std::nullopt;
    co_return static_cast<Answer>(*code);
}

} // namespace orvan::ui
