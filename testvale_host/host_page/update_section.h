#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/providers.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QPushButton;

namespace orvan::ui {
class OrvanText;
class OrvanCircularProgress;
} // namespace orvan::ui

namespace testvale {

class HostNavigator;

// The last block of the settings card: the version, the free disk, and one of four blocks
// (installed, updating, check, new version). Offers a new version once per run on its own.
// Its run state lives as long as it does.
class APP_EXPORT UpdateSection final : public QWidget {
    Q_OBJECT
public:
    enum class Block { installed, updating, check, available };

    explicit UpdateSection(QWidget *parent);
    ~UpdateSection() override;
    void apply(const HostStatus &status, const HostL10n &l10n);

    Block block() const { return m_block; }
    bool updating() const { return m_updating; }
    std::optional<QString> progressText() const { return m_progressText; }
    std::optional<QString> installedVersion() const { return m_installedVersion; }
    bool polling() const { return m_pollTimer && m_pollTimer->isActive(); }
    // Past the wait after which the section says it is still waiting for the updater.
    bool stillWaiting() const;
    // The updater's end was read; a fresh status must show the new version before it counts.
    bool confirming() const { return m_confirming; }

private:
    // Asks first; runs the update only on an explicit yes.
    QCoro::Task<void> _confirmAndUpdate(HostUpdateInfo info);
    QCoro::Task<void> _update(HostUpdateInfo info);
    void render();
    QWidget *blockWidget(Block block) const;
    void scheduleAskOnce(const HostUpdateInfo &result);
    void _askOnce(HostUpdateInfo result);
    void tick();
    QCoro::Task<void> _tick();
    void relaunch();

    std::optional<HostStatus> m_status;
    std::shared_ptr<const HostL10n> m_l10n;

    // Run state
    bool m_updating = false;
    std::optional<QString> m_progressText;
    std::optional<QString> m_installedVersion;
    QPointer<QTimer> m_pollTimer;
    // What the ticks of the current run read with.
    std::shared_ptr<HostCli> m_runCli;
    std::shared_ptr<const HostL10n> m_runL10n;
    QString m_runLogDir;
    QDateTime m_runNotBefore;
    bool m_tickReading = false;
    QElapsedTimer m_runClock;
    std::chrono::milliseconds m_stillWaitingAfter = std::chrono::milliseconds(120000);
    bool m_confirming = false;

    std::optional<HostUpdateInfo> m_askPending;
    QPointer<HostNavigator> m_navigator;
    Block m_block = Block::check;
    QString m_spoken; // the step or outcome last announced

    orvan::ui::OrvanText *m_version;
    orvan::ui::OrvanText *m_disk;
    QWidget *m_installed;
    orvan::ui::OrvanText *m_installedText;
    QPushButton *m_reopen;
    QWidget *m_progress;
    orvan::ui::OrvanCircularProgress *m_spinner;
    orvan::ui::OrvanText *m_progressLine;
    QWidget *m_stillWaiting;
    orvan::ui::OrvanText *m_stillWaitingText;
    QPushButton *m_stillWaitingReport;
    QWidget *m_check;
    orvan::ui::OrvanText *m_checkLine;
    QPushButton *m_checkButton;
    QWidget *m_available;
    orvan::ui::OrvanText *m_availableText;
    QPushButton *m_updateButton;
};

} // namespace testvale
