#pragma once

#include "app_export.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace testvale {

// One finished run of the tool. A non-zero exit code is data, never an error.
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
};

// The tool file does not exist (raised by the status read).
class APP_EXPORT CliUnavailableException : public std::runtime_error {
public:
    CliUnavailableException();
};

// The status command ended with a non-zero exit code.
class APP_EXPORT CliFailedException : public std::runtime_error {
public:
    CliFailedException();
};

// The child could not be started at all (missing, not executable, ...).
class APP_EXPORT ProcessStartException : public std::runtime_error {
public:
    explicit ProcessStartException(const QString &message);
};

using UpdateStatusMap = QMap<QString, QJsonValue>;

// Runs are started at the call and may outlive the object: an implementation touches
// nothing of itself once a run is under way, so callers need not keep it alive.
class APP_EXPORT HostCli {
public:
    virtual ~HostCli() = default;
    virtual bool available() const = 0;
    virtual QCoro::Task<CliResult> run(QStringList args) = 0;
    virtual QCoro::Task<CliResult> runElevated(QStringList args) = 0;
    virtual QCoro::Task<std::optional<UpdateStatusMap>> readUpdateStatus(QString logDir) = 0;
    // Starts a new instance and ends this one; comes back only by throwing.
    virtual void relaunchApp() = 0;
};

// The language code passed after "--lang"; written only by the language controller.
APP_EXPORT QString hostCliLanguage();
APP_EXPORT void setHostCliLanguage(const QString &code);

APP_EXPORT QString findCliPath();
// The absolute path of the administrator prompt launcher ("/usr/bin/osascript" on macOS,
// "/usr/bin/pkexec" elsewhere), fixed at build time like the tool's path and never looked up
// on PATH.
APP_EXPORT QString findElevationLauncher();

// How the launcher is told what to run: macOS's osascript takes one "do shell script" line,
// polkit's pkexec takes the tool and its arguments as they are (no shell in between).
enum class ElevationForm { osascript, pkexec };
// The form of the platform the panel was built for.
APP_EXPORT ElevationForm platformElevationForm();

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
APP_EXPORT QString quote(const QString &word);
// A launcher by its absolute path and the arguments that make it run the tool after the
// password prompt.
struct ElevatedCommand {
    QString program;
    QStringList arguments;
};
// osascript (by its absolute path) with "-e" and the "do shell script" line that runs `path`
// with `args`.
APP_EXPORT ElevatedCommand macElevatedCommand(const QString &path, const QStringList &args,
                                              const QString &launcher = findElevationLauncher());
// pkexec by its absolute path, without its text-mode agent (with no graphical agent the run
// fails at once instead of waiting for a password on a terminal nobody watches), then the
// tool's absolute path and `args`, each one argument.
APP_EXPORT ElevatedCommand linuxElevatedCommand(const QString &launcher, const QString &path, const QStringList &args);
// The command of `launcher`'s form.
APP_EXPORT ElevatedCommand elevatedCommand(const ElevationLauncher &launcher, const QString &path, const QStringList &args);

// Gives an explanation when `path` must not be run with administrator rights. The path must
// be absolute and already in its real form (no "." or ".." component, no empty component);
// the file must be a regular file; neither it nor any folder above it may be a symbolic
// link, be owned by anyone but root, or be writable by group or others. Nothing when safe.
APP_EXPORT std::optional<QString> untrustedToolReason(const QString &path);

// The content of `path` when it is a regular file of at most `maxBytes` bytes, else
// nothing. Never blocks: a FIFO, a device or a folder reads as nothing, unopened.
APP_EXPORT std::optional<QByteArray> readSmallRegularFile(const QString &path, qint64 maxBytes);

// The folder part of a path under POSIX rules ("/x/y/logs" gives "/x/y").
APP_EXPORT QString posixDirname(const QString &path);

// Runs a program to completion: no shell, standard input closed, both streams collected
// and decoded as UTF-8. Children still running when `group` goes are killed.
APP_EXPORT QCoro::Task<CliResult> runProcess(QString program, QStringList arguments, QPointer<QObject> group);
// How many runs have started and not yet come back (for tests that must let them end).
APP_EXPORT int runsUnderWay();

class APP_EXPORT SystemHostCli final : public HostCli {
public:
    using TrustCheck = std::function<std::optional<QString>(const QString &path)>;
    struct Relaunch {
        QString program;
        QStringList arguments;
        std::function<void(int)> exit;
    };

    explicit SystemHostCli(QString path = findCliPath(), TrustCheck trust = &untrustedToolReason,
                           ElevationLauncher launcher = ElevationLauncher(), std::optional<Relaunch> relaunch = std::nullopt);
    ~SystemHostCli() override;

    const QString &path() const { return m_path; }
    const QString &launcher() const { return m_launcher.program; }
    ElevationForm elevationForm() const { return m_launcher.form; }
    bool available() const override;
    QCoro::Task<CliResult> run(QStringList args) override;
    QCoro::Task<CliResult> runElevated(QStringList args) override;
    QCoro::Task<std::optional<UpdateStatusMap>> readUpdateStatus(QString logDir) override;
    void relaunchApp() override;

    static Relaunch defaultRelaunch();

private:
    QStringList fullArguments(const QStringList &args) const;

    QString m_path;
    TrustCheck m_trust;
    ElevationLauncher m_launcher;
    Relaunch m_relaunch;
    QObject *m_group;
};

} // namespace testvale
