#pragma once

#include "../host_controller.h"

#include <QWidget>

namespace orvan::ui {
class OrvanText;
}

namespace testvale {

// The card that holds the machine-check row, the autostart switch and the update section,
// with a divider between each.
class SettingsCard final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n, bool busy);

    QWidget *machineCheckSlot() const { return m_machineCheck; }
    QWidget *autostartSlot() const { return m_autostart; }
    QWidget *updateSlot() const { return m_update; }

private:
    QWidget *m_machineCheck;
    QWidget *m_autostart;
    QWidget *m_update;
    orvan::ui::OrvanText *m_checkTitle;
    orvan::ui::OrvanText *m_checkSubtitle;
    orvan::ui::OrvanText *m_autostartTitle;
    orvan::ui::OrvanText *m_autostartSubtitle;
    orvan::ui::OrvanText *m_version;
};

// A hairline across the full width, taking 1 pixel of height.
QWidget *makeDivider(QWidget *parent);

} // namespace testvale
