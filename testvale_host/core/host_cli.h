#pragma once

#include <testvale_host/core/cli_result.h>
#include <testvale_host/core/elevation.h>
#include <testvale_host/core/export.h>
#include <testvale_host/core/process_run.h>
#include <testvale_host/core/small_file.h>
#include <testvale_host/core/tool_trust.h>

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
// The folder part of a path under POSIX rules ("/x/y/logs" gives "/x/y").
TESTVALE_CORE_EXPORT QString posixDirname(const QString &path);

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
