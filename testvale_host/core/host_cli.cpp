#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/bundle_path.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <orvan/build_settings.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace testvale {

CliUnavailableException::CliUnavailableException()
    : std::runtime_error("the exam server tool is not installed")
{
}

CliFailedException::CliFailedException()
    : std::runtime_error("the exam server tool reported a failure")
{
}

QString findCliPath()
{
    return QStringLiteral(TESTVALE_CLI_PATH);
}

QString posixDirname(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    QString dir = p.left(slash);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir.isEmpty() ? QStringLiteral("/") : dir;
}

SystemHostCli::Relaunch SystemHostCli::defaultRelaunch()
{
#ifdef Q_OS_MACOS
    // The running bundle, wherever it was started from (else the installed one).
    return Relaunch{QStringLiteral("open"), {QStringLiteral("-n"), runningBundlePath(QCoreApplication::applicationDirPath())},
                    [](int code) { ::exit(code); }};
#else
    // Elsewhere the same executable stands for the bundle.
    return Relaunch{QCoreApplication::applicationFilePath(), {}, [](int code) { ::exit(code); }};
#endif
}

SystemHostCli::SystemHostCli(QString path, TrustCheck trust, ElevationLauncher launcher, std::optional<Relaunch> relaunch,
                             std::shared_ptr<const HostCliLanguage> language)
    : m_path(std::move(path))
    , m_trust(std::move(trust))
    , m_launcher(std::move(launcher))
    , m_relaunch(relaunch ? std::move(*relaunch) : defaultRelaunch())
    , m_language(language ? std::move(language) : std::make_shared<HostCliLanguage>())
    , m_group(newRunGroup())
{
}

SystemHostCli::~SystemHostCli()
{
    delete m_group;
}

bool SystemHostCli::available() const
{
    // A folder (or a link to one) at the tool's path is no tool.
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_path);
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QStringList SystemHostCli::fullArguments(const QStringList &args) const
{
    QStringList full{QStringLiteral("--lang"), m_language->code()};
    full << args;
    return full;
}

QCoro::Task<CliResult> SystemHostCli::run(QStringList args)
{
    const QStringList full = fullArguments(args);
    const QString program = m_path;
    RunOptions options;
    options.deadline = m_limits.deadline;
    options.outputCap = m_limits.outputCap;
    QPointer<QObject> group(m_group);
    CliResult r = co_await runProcess(program, full, options, group);
    co_return r;
}

QCoro::Task<CliResult> SystemHostCli::runAction(QStringList args)
{
    const QStringList full = fullArguments(args);
    const QString program = m_path;
    RunOptions options;
    options.readOnly = false;
    options.outputCap = m_limits.outputCap;
    QPointer<QObject> group(m_group);
    CliResult r = co_await runProcess(program, full, options, group);
    co_return r;
}

QCoro::Task<CliResult> SystemHostCli::runElevated(QStringList args)
{
    const QStringList full = fullArguments(args);
    if (m_trust) {
        if (auto reason = m_trust(m_path)) {
            CliResult refused;
            refused.exitCode = 1;
            refused.stderrText = *reason;
            refused.refusedTool = m_path;
            refused.trustProblem = toolTrustProblem(m_path);
            co_return refused;
        }
    }
    // A launcher that is not there (pkexec is a package of its own on Linux) is said so
    // plainly, without starting anything: no prompt can appear.
    struct stat st {};
    const QByteArray launcherNative = QFile::encodeName(m_launcher.program);
    if (!m_launcher.program.startsWith(QLatin1Char('/')) || ::stat(launcherNative.constData(), &st) != 0
        || !S_ISREG(st.st_mode) || ::access(launcherNative.constData(), X_OK) != 0) {
        CliResult missing;
        missing.exitCode = 127;
        missing.stderrText = QStringLiteral("The administrator prompt cannot be shown: %1 is missing or not executable")
                                 .arg(m_launcher.program);
        missing.missingLauncher = m_launcher.program;
        co_return missing;
    }
    // Exactly the path that passed the check, through the launcher's fixed absolute path.
    const ElevatedCommand cmd = elevatedCommand(m_launcher, m_path, full);
    QPointer<QObject> group(m_group);
    CliResult r = co_await runProcess(cmd.program, cmd.arguments, group);
    // osascript reports the tool's failure as its own: the callers need the tool's code (an
    // exam that is open, rights that are still missing), so it is taken back.
    if (m_launcher.form == ElevationForm::osascript)
        r = takeBackOsascriptExit(std::move(r));
    co_return r;
}

QCoro::Task<std::optional<UpdateStatusMap>> SystemHostCli::readUpdateStatus(QString logDir, QDateTime notBefore)
{
    // A missing or relative log folder would name a file in the panel's own working folder.
    if (!logDir.startsWith(QLatin1Char('/')))
        co_return std::nullopt;
    const QString file = posixDirname(logDir) + QStringLiteral("/update-status.json");
    // A progress report is a few hundred bytes; anything larger is not one.
    QDateTime modified;
    const std::optional<QByteArray> bytes = readSmallRegularFile(file, 64 * 1024, &modified);
    if (!bytes)
        co_return std::nullopt;
    if (notBefore.isValid() && !(modified.isValid() && modified >= notBefore))
        co_return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
    if (err.error != QJsonParseError::NoError)
        co_return std::nullopt; // covers text that is not UTF-8 as well
    if (!doc.isObject())
        throw std::runtime_error("update-status.json does not hold a JSON object");
    UpdateStatusMap map;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        map.insert(it.key(), it.value());
    co_return map;
}

void SystemHostCli::relaunchApp()
{
    if (!QProcess::startDetached(m_relaunch.program, m_relaunch.arguments))
        throw ProcessStartException(QStringLiteral("could not start %1").arg(m_relaunch.program));
    m_relaunch.exit(0);
}

} // namespace testvale

