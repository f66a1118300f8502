#pragma once

// The panel's own tool runs, oldest first, kept for support: what was run, when, how long it
// took, how it ended and the end of what it said on standard error. Status reads (a poll every
// few seconds) are counted rather than kept, unless they failed; every other run is kept, and
// with a history file the runs of the session before and the last update run survive a restart.

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_cli.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>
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
    // The panel ended the run itself: past its deadline or its output cap (what it says about
    // it is the panel's own, in the report's language, not the tool's).
    enum class Stopped { no, deadline, outputCap } stopped = Stopped::no;
    bool missingLauncher = false; // the administrator prompt's launcher is not there

    bool failed() const;
    bool operator==(const HostRunRecord &) const = default;
};

// The status reads of this session, counted.
struct HostPollSummary {
    qint64 reads = 0;
    qint64 failed = 0;
    QDateTime since; // UTC; the start of the first one
    bool operator==(const HostPollSummary &) const = default;
};

// How the last update ended.
struct DiagnosticUpdateRun {
    QDateTime endedAt; // UTC
    std::optional<qint64> exitCode;
    QString state;   // the last state of the progress file, as the tool wrote it
    QString message; // what the panel showed at the end, if anything
    QString fromVersion; // the version installed before, and the one offered
    QString toVersion;
    QString stderrTail;  // the end of the update command's standard error
    bool operator==(const DiagnosticUpdateRun &) const = default;
};

class TESTVALE_CORE_EXPORT HostRunHistory {
public:
    static constexpr int kept = 50;
    static constexpr int keptRuns = 200; // runs other than successful status reads, this session
    static constexpr int fileRuns = 200; // runs in the history file, all sessions together
    static constexpr qint64 fileBytes = 2 * 1024 * 1024;
    static constexpr int stderrLines = 8;
    static constexpr int stderrChars = 2000;
    static constexpr int statusChars = 64 * 1024;

    // In memory only.
    HostRunHistory() = default;
    // Kept in `file` as well: its runs of earlier sessions and its last update run are read
    // now, and this session's are written back as they end and when the history goes.
    explicit HostRunHistory(QString file);
    ~HostRunHistory();
    HostRunHistory(const HostRunHistory &) = delete;
    HostRunHistory &operator=(const HostRunHistory &) = delete;

    // Records the start of a run; gives its id.
    quint64 begin(const QStringList &args, bool elevated);
    void end(quint64 id, const CliResult &result);
    void startFailed(quint64 id);

    // Oldest first; at most `kept`, the newest `last` when given.
    QList<HostRunRecord> records(int last = kept) const;
    // The standard output of the latest status run that ended with 0, as it was printed
    // (nothing before the first one, or when it was longer than `statusChars`).
    std::optional<QString> lastStatusText() const { return m_lastStatusText; }

    // This session's runs other than the status reads that succeeded, oldest first, the
    // newest `keptRuns`; runs under way among them.
    QList<HostRunRecord> keptRecords() const;
    HostPollSummary polls() const { return m_polls; }
    // The runs of earlier sessions read from the history file, oldest first.
    QList<HostRunRecord> earlierRecords() const { return m_earlier; }

    void endUpdate(const DiagnosticUpdateRun &run);
    // This session's, else the last one in the history file.
    std::optional<DiagnosticUpdateRun> lastUpdateRun() const { return m_lastUpdate; }

    // Whether the exam server was installed at the last status read (of this session, else as
    // the session before left it); nothing before any. The start uses it to begin what only an
    // installed server needs beside the first status read.
    std::optional<bool> lastInstalled() const { return m_installed; }
    // Kept with the next write of the file (the end of a run other than a status read, or the
    // history's end): not worth a write of its own at the start.
    void noteInstalled(bool installed);

    // Writes the history file now (nothing without one); gives whether it was written whole.
    bool save();
    QString file() const { return m_file; }

    // The last `lines` lines of `text`, each line and the whole bounded.
    static QString tail(const QString &text, int lines = stderrLines, int chars = stderrChars);

private:
    HostRunRecord *find(quint64 id);
    HostRunRecord *findKept(quint64 id);
    void finish(HostRunRecord &r);
    void keep(const HostRunRecord &r);
    void load();

    std::deque<HostRunRecord> m_records;
    std::deque<HostRunRecord> m_kept;
    std::vector<quint64> m_pollsUnderWay; // ids of the status reads not ended yet
    bool takePoll(quint64 id);
    QList<HostRunRecord> m_earlier;
    HostPollSummary m_polls;
    std::optional<DiagnosticUpdateRun> m_lastUpdate;
    quint64 m_next = 1;
    std::optional<QString> m_lastStatusText;
    std::optional<bool> m_installed;
    QString m_file;
    QElapsedTimer m_sinceSave;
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

// Where the history file goes: "history.json" in the user's state folder
// ($XDG_STATE_HOME/orvan-testvale, else ~/.local/state/orvan-testvale; on macOS
// ~/Library/Application Support/Orvan Testvale). Nothing without a home folder.
TESTVALE_CORE_EXPORT std::optional<QString> defaultRunHistoryFile();
// The file the panel's history is kept in; nothing keeps it in memory only.
TESTVALE_CORE_EXPORT extern const state::Provider<std::optional<QString>> hostRunHistoryFileProvider;

// The history of this run of the panel (kept for the whole process).
TESTVALE_CORE_EXPORT extern const state::Provider<std::shared_ptr<HostRunHistory>> hostRunHistoryProvider;

} // namespace testvale
