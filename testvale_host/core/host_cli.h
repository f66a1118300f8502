#pragma once

#include <testvale_host/core/export.h>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testvale {

// One finished run of the tool. A non-zero exit code is data, never an error. Two codes are
// not the tool's own: a run ended by signal N gives 128 + N (as a shell reports it), and a
// run the panel ended (past its deadline or output cap) gives cliStoppedExitCode with no
// output, like a tool that could not answer. Neither is ever 0.
inline constexpr qint64 cliStoppedExitCode = -1;
struct CliResult {
    qint64 exitCode = 0;
    QString stdoutText;
    QString stderrText;
    // Set when the trust check refused to run the tool with administrator rights (nothing
    // was started); holds the tool's path as it was checked.
    std::optional<QString> refusedTool;
    // Set when the administrator prompt's launcher is not there to be started (nothing was
    // started); holds the launcher's path.
    std::optional<QString> missingLauncher;
    // The standard output as the tool wrote it, for parsing without a round trip through text.
    QByteArray stdoutBytes;
};

// The tool file does not exist (raised by the status read).
class TESTVALE_CORE_EXPORT CliUnavailableException : public std::runtime_error {
public:
    CliUnavailableException();
};

// The status command ended with a non-zero exit code.
class TESTVALE_CORE_EXPORT CliFailedException : public std::runtime_error {
public:
    CliFailedException();
};

// The child could not be started at all (missing, not executable, ...).
class TESTVALE_CORE_EXPORT ProcessStartException : public std::runtime_error {
public:
    explicit ProcessStartException(const QString &message);
};

using UpdateStatusMap = QMap<QString, QJsonValue>;

// Runs are started at the call and may outlive the object: an implementation touches
// nothing of itself once a run is under way, so callers need not keep it alive.
class TESTVALE_CORE_EXPORT HostCli {
public:
    virtual ~HostCli() = default;
    virtual bool available() const = 0;
    // A read-only run (status, doctor, update check): bounded in time and output, and ended
    // with the panel.
    virtual QCoro::Task<CliResult> run(QStringList args) = 0;
    // A run that changes something (a control action, the update): no deadline, since a
    // password prompt may wait for a person, and never cut short when the window closes.
    virtual QCoro::Task<CliResult> runAction(QStringList args) { return run(std::move(args)); }
    // Always a run that changes something, like runAction.
    virtual QCoro::Task<CliResult> runElevated(QStringList args) = 0;
    // A file last modified before `notBefore` (when valid) is left from an earlier update and
    // reads as nothing.
    virtual QCoro::Task<std::optional<UpdateStatusMap>> readUpdateStatus(QString logDir, QDateTime notBefore = {}) = 0;
    // Starts a new instance and ends this one; comes back only by throwing.
    virtual void relaunchApp() = 0;
};

// The language code passed after "--lang", shared by the tool bridge and the language
// controller, which alone writes it. Each run reads it as it starts, so a change reaches only
// the runs after it.
class HostCliLanguage {
public:
    explicit HostCliLanguage(QString code = QStringLiteral("vi"))
        : m_code(std::move(code))
    {
    }
    const QString &code() const { return m_code; }
    void set(const QString &code) { m_code = code; }

private:
    QString m_code;
};

TESTVALE_CORE_EXPORT QString findCliPath();
// The absolute path of the administrator prompt launcher ("/usr/bin/osascript" on macOS,
// "/usr/bin/pkexec" elsewhere), fixed at build time like the tool's path and never looked up
// on PATH.
TESTVALE_CORE_EXPORT QString findElevationLauncher();

// How the launcher is told what to run: macOS's osascript takes one "do shell script" line,
// polkit's pkexec takes the tool and its arguments as they are (no shell in between).
enum class ElevationForm { osascript, pkexec };
// The form of the platform the panel was built for.
TESTVALE_CORE_EXPORT ElevationForm platformElevationForm();

// A launcher by its absolute path and the form it speaks; a path alone speaks the platform's.
struct ElevationLauncher {
    ElevationLauncher(QString path = findElevationLauncher(), ElevationForm f = platformElevationForm())
        : program(std::move(path))
        , form(f)
    {
    }
    QString program;
    ElevationForm form;
    friend bool operator==(const ElevationLauncher &, const ElevationLauncher &) = default;
};

// The AppleScript single-quote form of one shell word.
TESTVALE_CORE_EXPORT QString quote(const QString &word);
// A launcher by its absolute path and the arguments that make it run the tool after the
// password prompt.
struct ElevatedCommand {
    QString program;
    QStringList arguments;
};
// osascript (by its absolute path) with "-e" and the "do shell script" line that runs `path`
// with `args`.
TESTVALE_CORE_EXPORT ElevatedCommand macElevatedCommand(const QString &path, const QStringList &args,
                                              const QString &launcher = findElevationLauncher());
// pkexec by its absolute path, without its text-mode agent (with no graphical agent the run
// fails at once instead of waiting for a password on a terminal nobody watches), then the
// tool's absolute path and `args`, each one argument.
TESTVALE_CORE_EXPORT ElevatedCommand linuxElevatedCommand(const QString &launcher, const QString &path, const QStringList &args);
// The command of `launcher`'s form.
TESTVALE_CORE_EXPORT ElevatedCommand elevatedCommand(const ElevationLauncher &launcher, const QString &path, const QStringList &args);

// Gives an explanation when `path` must not be run with administrator rights. The path must
// be absolute and already in its real form (no "." or ".." component, no empty component);
// the file must be a regular file; neither it nor any folder above it may be a symbolic
// link, be owned by anyone but root, or be writable by group or others. Nothing when safe.
TESTVALE_CORE_EXPORT std::optional<QString> untrustedToolReason(const QString &path);

// The content of `path` when it is a regular file of at most `maxBytes` bytes, else
// nothing. Never blocks: a FIFO, a device or a folder reads as nothing, unopened.
TESTVALE_CORE_EXPORT std::optional<QByteArray> readSmallRegularFile(const QString &path, qint64 maxBytes,
                                                         QDateTime *modified = nullptr);

// The folder part of a path under POSIX rules ("/x/y/logs" gives "/x/y").
TESTVALE_CORE_EXPORT QString posixDirname(const QString &path);

// What a run may take before the panel ends it.
struct RunLimits {
    // Read-only runs end after this long.
    std::chrono::milliseconds deadline{30000};
    // Each output stream of any run may hold this many bytes; past that the run is ended.
    qint64 outputCap = 4 * 1024 * 1024;
};

struct RunOptions {
    // Nothing: the run takes as long as it takes.
    std::optional<std::chrono::milliseconds> deadline;
    qint64 outputCap = RunLimits().outputCap;
    // Read-only: the run's process group is ended once it has answered, and when `group`
    // goes while it is still under way. Other runs are left to finish.
    bool readOnly = true;
};

// Runs a program to completion: no shell, no terminal, standard input closed, both streams
// collected and decoded as UTF-8, in a process group of its own so that ending it leaves no
// grandchild behind. Past the deadline or the output cap the whole group is killed and the
// run gives cliStoppedExitCode.
TESTVALE_CORE_EXPORT QCoro::Task<CliResult> runProcess(QString program, QStringList arguments, RunOptions options,
                                             QPointer<QObject> group);
// A run that changes something: no deadline, left to finish when `group` goes.
TESTVALE_CORE_EXPORT QCoro::Task<CliResult> runProcess(QString program, QStringList arguments, QPointer<QObject> group);
// How many runs have started and not yet come back. Kept for the whole process because runs
// outlive their bridge; read-only, for tests that wait until every run is over.
TESTVALE_CORE_EXPORT int runsUnderWay();
// Told +1 when a run starts and -1 when it has come back; the entry point ties it to the
// engine, which keeps the process until every run has come back.
TESTVALE_CORE_EXPORT void setRunObserver(std::function<void(int delta)> observer);

class TESTVALE_CORE_EXPORT SystemHostCli final : public HostCli {
public:
    using TrustCheck = std::function<std::optional<QString>(const QString &path)>;
    struct Relaunch {
        QString program;
        QStringList arguments;
        std::function<void(int)> exit;
    };

    explicit SystemHostCli(QString path = findCliPath(), TrustCheck trust = &untrustedToolReason,
                           ElevationLauncher launcher = ElevationLauncher(), std::optional<Relaunch> relaunch = std::nullopt,
                           std::shared_ptr<const HostCliLanguage> language = std::make_shared<HostCliLanguage>());
    ~SystemHostCli() override;

    const QString &path() const { return m_path; }
    const QString &launcher() const { return m_launcher.program; }
    ElevationForm elevationForm() const { return m_launcher.form; }
    bool available() const override;
    QCoro::Task<CliResult> run(QStringList args) override;
    QCoro::Task<CliResult> runAction(QStringList args) override;
    QCoro::Task<CliResult> runElevated(QStringList args) override;
    QCoro::Task<std::optional<UpdateStatusMap>> readUpdateStatus(QString logDir, QDateTime notBefore = {}) override;
    void relaunchApp() override;

    static Relaunch defaultRelaunch();
    // For tests: shorter limits.
    void setLimits(RunLimits limits) { m_limits = limits; }
    const RunLimits &limits() const { return m_limits; }

private:
    QStringList fullArguments(const QStringList &args) const;

    QString m_path;
    TrustCheck m_trust;
    ElevationLauncher m_launcher;
    Relaunch m_relaunch;
    std::shared_ptr<const HostCliLanguage> m_language;
    RunLimits m_limits;
    QObject *m_group;
};

} // namespace testvale
