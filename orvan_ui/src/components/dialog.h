#pragma once

#include "../../../testvale_host/app_export.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace orvan::ui {

class OrvanText;

// A modal dialog over the window: a scrim, and a white card of radius 16 with a title,
// content and actions. A click on the scrim or Escape dismisses it without an answer.
class APP_EXPORT OrvanDialog final : public QDialog {
    Q_OBJECT
public:
    OrvanDialog(QWidget *over, const QString &title, QWidget *parent = nullptr);

    void addContentText(const QString &text, const QString &name = QString());
    void addContent(QWidget *content);
    // An action that closes the dialog with `answer` (1 or more).
    void addAction(QPushButton *button, int answer);
    QWidget *card() const { return m_card; }

    static constexpr int dismissed = -1;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QPointer<QWidget> m_over;
    QWidget *m_card;
    QVBoxLayout *m_content;
    QHBoxLayout *m_actions;
};

// Opens the dialog (never exec) and waits for it: the answer of the action pressed, or
// nothing when it was dismissed or destroyed.
APP_EXPORT QCoro::Task<std::optional<int>> awaitDialog(QPointer<OrvanDialog> dialog);

} // namespace orvan::ui
