#pragma once

// The update run without its view: the tool's `update` (again elevated when it asks for
// administrator rights), then the wait for the status file to reach an end state.

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/run_history.h>

#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>
#include <state/provider_container.h>

namespace testvale {

// Period of the progress timer and of the wait between two reads at the end.
constexpr std::chrono::milliseconds updatePollEvery{2000};
// Most reads of the status file while waiting for an end state (about ten minutes).
constexpr int updateReadLimit = 300;
// File clocks may be this coarse: a file written this long before the run began may be its own.
constexpr std::chrono::seconds statusFileClockSlack{2};

// Seams for tests: the progress timer's period and the wait between the end reads.
TESTVALE_CORE_EXPORT extern const state::Provider<std::chrono::milliseconds> hostUpdateProgressEveryProvider;
TESTVALE_CORE_EXPORT extern const state::Provider<std::chrono::milliseconds> hostUpdateEndWaitEveryProvider;
// How long the section waits for the updater before it says it is still waiting (a seam for tests).
TESTVALE_CORE_EXPORT extern const state::Provider<std::chrono::milliseconds> hostUpdateStillWaitingAfterProvider;
constexpr std::chrono::milliseconds updateStillWaitingAfter{120000};
// Status reads that may still show the old version before an update's end counts as not confirmed.
constexpr int updateConfirmReads = 5;

// The installed server's version as a fresh status read gives it; nothing when it cannot be read.
TESTVALE_CORE_EXPORT QCoro::Task<std::optional<QString>> readServerVersion(std::shared_ptr<HostCli> cli);

// "waited 45 s", "waited 2 min 5 s".
TESTVALE_CORE_EXPORT QString updateWaitedText(const HostL10n &l10n, qint64 ms);

// One read of the status file.
struct UpdateStatusRead {
    bool object = false; // the file held a JSON object written during this run
    bool broken = false; // JSON that is not an object, or a "state" that is not a text
    std::optional<QString> state;
};
TESTVALE_CORE_EXPORT QCoro::Task<UpdateStatusRead> readUpdateState(std::shared_ptr<HostCli> cli, QString logDir, QDateTime notBefore);

// The progress line for one tick: nothing unless the file held an object.
TESTVALE_CORE_EXPORT QCoro::Task<std::optional<QString>> readProgressLine(std::shared_ptr<HostCli> cli,
                                                                std::shared_ptr<const HostL10n> l10n, QString logDir,
                                                                QDateTime notBefore);

struct UpdateRunSettings {
    QString logDir;
    QDateTime notBefore; // status files older than this belong to an earlier update
    std::chrono::milliseconds waitEvery = updatePollEvery;
    int readLimit = updateReadLimit;
    // Where the run's end is kept for the report (nowhere when null), and the versions it
    // goes from and to.
    std::shared_ptr<HostRunHistory> history;
    QString fromVersion;
    QString toVersion;
};

// Runs `update` and waits for its end; gives the message to show, none on success. A tool
// that cannot be started or a status file that makes no sense ends it with the did-not-run
// message instead of waiting for ever.
TESTVALE_CORE_EXPORT QCoro::Task<std::optional<QString>> runUpdateToEnd(std::shared_ptr<HostCli> cli,
                                                              std::shared_ptr<const HostL10n> l10n,
                                                              UpdateRunSettings settings);

} // namespace testvale
