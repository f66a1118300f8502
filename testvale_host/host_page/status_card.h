#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/providers.h>

#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;
class QMenu;
class QAction;

namespace orvan::ui {
class OrvanIcon;
class OrvanText;
} // namespace orvan::ui

namespace testvale {

// The server's state at the top of the panel: icon, title and detail, and the actions the
// state allows (Start; or Restart and the "More actions" menu with its stop entry).
class APP_EXPORT StatusCard final : public QWidget {
    Q_OBJECT
public:
    enum class State { notInstalled, running, notResponding, notRunning };
    static State stateOf(const HostStatus &status);

    using ActionRunner = std::function<void(const QString &action)>;
    using StopRunner = std::function<void()>;

    explicit StatusCard(QWidget *parent);
    void setRunners(ActionRunner action, StopRunner stop);
    void apply(const HostStatus &status, const HostL10n &l10n, bool busy);
    State state() const { return m_state; }
    // The first action shown (Start, or Restart), where keyboard focus starts.
    QWidget *firstControl() const;
    // What a screen reader is told when the state changes: the title and the detail.
    QString spokenStatus() const;
    // "12 exam machines connected" under the detail; empty: the line is not shown.
    void setConnectedLine(const QString &line);
    QString connectedLine() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    State m_state = State::notInstalled;
    bool m_holdFocus = false;
    ActionRunner m_runAction;
    StopRunner m_runStop;
    orvan::ui::OrvanIcon *m_icon;
    orvan::ui::OrvanText *m_title;
    orvan::ui::OrvanText *m_detail;
    orvan::ui::OrvanText *m_connected;
    QWidget *m_actions;
    QPushButton *m_start;
    QPushButton *m_restart;
    QToolButton *m_more;
    QMenu *m_menu;
    QAction *m_stopEntry;
    QAction *m_copyReportEntry;
};

} // namespace testvale
