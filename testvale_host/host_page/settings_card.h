#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/providers.h>

#include <QWidget>

#include <functional>

namespace orvan::ui {
class OrvanText;
class OrvanSwitch;
class OrvanListRow;
} // namespace orvan::ui

namespace testvale {

class MachineCheckRow;
class UpdateSection;

// "Start at boot": shows only what the status reports; a press asks for the other value.
class APP_EXPORT AutostartRow final : public QWidget {
    Q_OBJECT
public:
    explicit AutostartRow(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n, bool busy);
    orvan::ui::OrvanSwitch *toggle() const { return m_switch; }

signals:
    void toggleRequested(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *) override;
    bool focusNextPrevChild(bool next) override;

private:
    orvan::ui::OrvanListRow *m_row;
    orvan::ui::OrvanSwitch *m_switch;
    bool m_holdFocus = false;
};

// "Keep watching after the window is closed": the status icon and its notifications stay
// when the window closes. Only where the platform has a tray.
class APP_EXPORT KeepWatchingRow final : public QWidget {
    Q_OBJECT
public:
    explicit KeepWatchingRow(QWidget *parent);
    void retranslate(const HostL10n &l10n);
    orvan::ui::OrvanSwitch *toggle() const { return m_switch; }

protected:
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void set(bool on);
    orvan::ui::OrvanListRow *m_row;
    orvan::ui::OrvanSwitch *m_switch;
    state::ProviderContainer *m_container;
};

// The card that holds the machine-check row, the autostart switch and the update section,
// with a divider between each.
class APP_EXPORT SettingsCard final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent);
    void setAutostartRunner(std::function<void(bool)> runner) { m_autostartRunner = std::move(runner); }
    void apply(const HostStatus &status, const HostL10n &l10n, bool busy);

    MachineCheckRow *machineCheck() const { return m_machineCheck; }
    AutostartRow *autostart() const { return m_autostart; }
    // Null where the platform has no tray.
    KeepWatchingRow *keepWatching() const { return m_keepWatching; }
    UpdateSection *updateSection() const { return m_update; }

private:
    MachineCheckRow *m_machineCheck;
    AutostartRow *m_autostart;
    KeepWatchingRow *m_keepWatching = nullptr;
    UpdateSection *m_update;
    std::function<void(bool)> m_autostartRunner;
};

} // namespace testvale
