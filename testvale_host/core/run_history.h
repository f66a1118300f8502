#pragma once

// The panel's own tool runs of this session, oldest first, kept in memory for support: what
// was run, when, how long it took, how it ended and the end of what it said on standard error.

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_cli.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <state/provider_container.h>

namespace testvale {

struct TESTVALE_CORE_EXPORT HostRunRecord {
    quint64 id = 0;
    QStringList args; // as the caller gave them, after "--lang" and its code
    bool elevated = false;
    QDateTime startedAt; // UTC
    std::optional<qint64> durationMs; // nothing while the run is under way
    QElapsedTimer clock; // the duration from a monotonic clock: a clock change does not bend it
    std::optional<qint64> exitCode;   // nothing while under way or when nothing ran
    bool startFailed = false;         // the tool could not be started at all
    bool refusedByTrustCheck = false; // the elevated run was refused before anything started
    QString stderrTail;               // the last lines of standard error, bounded

    bool operator==(const HostRunRecord &) const = default;
};

class TESTVALE_CORE_EXPORT HostRunHistory {
public:
    static constexpr int kept = 50;
    static constexpr int stderrLines = 8;
    static constexpr int stderrChars = 2000;
    static constexpr int statusChars = 64 * 1024;

    // Records the start of a run; gives its id.
    quint64 begin(const QStringList &args, bool elevated);
    void end(quint64 id, const CliResult &result);
    void startFailed(quint64 id);

    // Oldest first; at most `kept`, the newest `last` when given.
    QList<HostRunRecord> records(int last = kept) const;
    // The standard output of the latest status run that ended with 0, as it was printed
    // (nothing before the first one, or when it was longer than `statusChars`).
    std::optional<QString> lastStatusText() const { return m_lastStatusText; }

    // The last `lines` lines of `text`, each line and the whole bounded.
    static QString tail(const QString &text, int lines = stderrLines, int chars = stderrChars);

private:
    HostRunRecord *find(quint64 id);
    void finish(HostRunRecord &r);

    std::deque<HostRunRecord> m_records;
    quint64 m_next = 1;
    std::optional<QString> m_lastStatusText;
};

// Wraps another HostCli and records each run and elevated run in a history.
class TESTVALE_CORE_EXPORT RecordingHostCli final : public HostCli {
public:
    RecordingHostCli(std::shared_ptr<HostCli> inner, std::shared_ptr<HostRunHistory> history);

    const std::shared_ptr<HostCli> &inner() const { return m_inner; }
    bool available() const override { return m_inner->available(); }
    QCoro::Task<CliResult> run(QStringList args) override;
    // Actions keep the inner tool's own kind of run (no deadline), so it is forwarded as such.
    QCoro::Task<CliResult> runAction(QStringList args) override;
    QCoro::Task<CliResult> runElevated(QStringList args) override;
    QCoro::Task<std::optional<UpdateStatusMap>> readUpdateStatus(QString logDir, QDateTime notBefore) override
    {
        return m_inner->readUpdateStatus(std::move(logDir), std::move(notBefore));
    }
    void relaunchApp() override { m_inner->relaunchApp(); }

private:
    std::shared_ptr<HostCli> m_inner;
    std::shared_ptr<HostRunHistory> m_history;
};

// The history of this run of the panel (kept for the whole process).
TESTVALE_CORE_EXPORT extern const state::Provider<std::shared_ptr<HostRunHistory>> hostRunHistoryProvider;

} // namespace testvale
