#pragma once

#include "../host_controller.h"

#include <QWidget>

class QHBoxLayout;

namespace orvan::ui {
class OrvanIcon;
class OrvanText;
} // namespace orvan::ui

namespace testvale {

// The server's state at the top of the panel: icon, title and detail, and the actions the
// state allows.
class StatusCard final : public QWidget {
    Q_OBJECT
public:
    enum class State { notInstalled, running, notResponding, notRunning };
    static State stateOf(const HostStatus &status);

    explicit StatusCard(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n, bool busy);
    State state() const { return m_state; }

private:
    State m_state = State::notInstalled;
    orvan::ui::OrvanIcon *m_icon;
    orvan::ui::OrvanText *m_title;
    orvan::ui::OrvanText *m_detail;
    QWidget *m_actions;
};

} // namespace testvale
