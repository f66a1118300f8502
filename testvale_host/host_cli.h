#pragma once

#include "app_export.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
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
    // A file last modified before `notBefore` (when valid) is left from an earlier update and
    // reads as nothing.
    virtual QCoro::Task<std::optional<UpdateStatusMap>> readUpdateStatus(QString logDir, QDateTime notBefore = {}) = 0;
    // Starts a new instance and ends this one; comes back only by throwing.
    virtual void relaunchApp() = 0;
};

// The language code passed after "--lang"; written only by the language controller.
APP_EXPORT QString hostCliLanguage();
APP_EXPORT void setHostCliLanguage(const QString &code);

APP_EXPORT QString findCliPath();

// The AppleScript single-quote form of one shell word.
APP_EXPORT QString quote(const QString &word);
// "osascript" and its two arguments that run `path` with `args` after the password prompt.
struct ElevatedCommand {
    QString program;
    QStringList arguments;
};
APP_EXPORT ElevatedCommand macElevatedCommand(const QString &path, const QStringList &args);

// Gives an explanation when `path` must not be run with administrator rights: a symbolic
// link, an owner other than root, or write access for group or others, on the file or on
// any folder above it. Nothing when it is safe.
APP_EXPORT std::optional<QString> untrustedToolReason(const QString &path);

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
                           std::optional<Relaunch> relaunch = std::nullopt);
    ~SystemHostCli() override;

    const QString &path() const { return m_path; }
    bool available() const override;
    QCoro::Task<CliResult> run(QStringList args) override;
    QCoro::Task<CliResult> runElevated(QStringList args) override;
    QCoro::Task<std::optional<UpdateStatusMap>> readUpdateStatus(QString logDir, QDateTime notBefore = {}) override;
    void relaunchApp() override;

    static Relaunch defaultRelaunch();

private:
    QStringList fullArguments(const QStringList &args) const;

    QString m_path;
    TrustCheck m_trust;
    Relaunch m_relaunch;
    QObject *m_group;
};

} // namespace testvale
