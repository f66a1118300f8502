#include "host_cli.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>

#ifndef TESTVALE_CLI_PATH
#define TESTVALE_CLI_PATH "/usr/local/orvan-testvale/bin/orvan-testvale"
#endif

namespace testvale {

CliUnavailableException::CliUnavailableException()
    : std::runtime_error("the exam server tool is not installed")
{
}

CliFailedException::CliFailedException()
    : std::runtime_error("the exam server tool reported a failure")
{
}

ProcessStartException::ProcessStartException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {
QString &languageSlot()
{
    static QString code = QStringLiteral("vi");
    return code;
}

class ProcessRelay final : public QObject {
    Q_OBJECT
signals:
    void settled();
};

// Kills what is still running when the owner of the runs goes away. The waiting coroutine
// keeps its process and finishes (and frees it) once the event loop reports the end.
class ProcessGroup final : public QObject {
public:
    ~ProcessGroup() override
    {
        const auto children = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
        for (QProcess *p : children) {
            if (p->state() != QProcess::NotRunning) {
                p->setParent(nullptr);
                p->kill();
            }
        }
    }
};
} // namespace

QString hostCliLanguage()
{
    return languageSlot();
}

void setHostCliLanguage(const QString &code)
{
    languageSlot() = code;
}

QString findCliPath()
{
    return QStringLiteral(TESTVALE_CLI_PATH);
}

QString quote(const QString &word)
{
    QString inner = word;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

ElevatedCommand macElevatedCommand(const QString &path, const QStringList &args)
{
    QStringList words;
    words.reserve(args.size() + 1);
    words << quote(path);
    for (const QString &a : args)
        words << quote(a);
    QString joined = words.join(QLatin1Char(' '));
    // Backslashes first, so the ones added for double quotes are not doubled.
    joined.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    joined.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QString script = QStringLiteral("do shell script \"") + joined + QStringLiteral("\" with administrator privileges");
    return ElevatedCommand{QStringLiteral("osascript"), {QStringLiteral("-e"), script}};
}

std::optional<QString> untrustedToolReason(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute())
        return QStringLiteral("The exam server tool path is not absolute: %1").arg(path);
    QString current = QFileInfo(path).absoluteFilePath();
    while (true) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(current);
        if (::lstat(native.constData(), &st) != 0)
            return QStringLiteral("Cannot inspect %1").arg(current);
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("%1 is a symbolic link; refusing to run it with administrator rights").arg(current);
        if (st.st_uid != 0)
            return QStringLiteral("%1 is not owned by root; refusing to run it with administrator rights").arg(current);
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return QStringLiteral("%1 is writable by others; refusing to run it with administrator rights").arg(current);
        if (current == QLatin1String("/"))
            break;
        current = posixDirname(current);
    }
    return std::nullopt;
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

namespace {
int g_runsUnderWay = 0;
struct RunCount {
    RunCount() { ++g_runsUnderWay; }
    ~RunCount() { --g_runsUnderWay; }
};
} // namespace

int runsUnderWay()
{
    return g_runsUnderWay;
}

QCoro::Task<CliResult> runProcess(QString program, QStringList arguments, QPointer<QObject> group)
{
    const RunCount counting;
    QPointer<QProcess> proc = new QProcess(group.data());
    proc->setProgram(program);
    proc->setArguments(arguments);
    proc->setStandardInputFile(QProcess::nullDevice());
    proc->setProcessChannelMode(QProcess::SeparateChannels);

    // The relay hears every change of state from before the start on, so no end is missed;
    // the one-second wake-up is a second line of defence, never the normal path.
    ProcessRelay relay;
    bool finished = false;
    QObject::connect(proc.data(), &QProcess::stateChanged, &relay, [r = &relay](QProcess::ProcessState) { emit r->settled(); });
    QObject::connect(proc.data(), &QProcess::finished, &relay, [r = &relay, f = &finished] {
        *f = true;
        emit r->settled();
    });
    proc->start(QIODevice::ReadOnly);
    while (proc && proc->state() == QProcess::Starting) {
        auto settled = co_await qCoro(&relay, &ProcessRelay::settled, std::chrono::seconds(1));
        Q_UNUSED(settled);
    }
    if (!proc)
        throw ProcessStartException(QStringLiteral("process owner went away"));
    if (proc->error() == QProcess::FailedToStart) {
        const QString message = proc->errorString();
        proc->deleteLater();
        throw ProcessStartException(message);
    }
    while (proc && !finished && proc->state() != QProcess::NotRunning) {
        auto settled = co_await qCoro(&relay, &ProcessRelay::settled, std::chrono::seconds(1));
        Q_UNUSED(settled);
    }
    if (!proc)
        throw ProcessStartException(QStringLiteral("process owner went away"));
    CliResult result;
    result.exitCode = proc->exitStatus() == QProcess::NormalExit ? proc->exitCode() : -1;
    result.stdoutText = QString::fromUtf8(proc->readAllStandardOutput());
    result.stderrText = QString::fromUtf8(proc->readAllStandardError());
    proc->deleteLater();
    co_return result;
}

SystemHostCli::Relaunch SystemHostCli::defaultRelaunch()
{
#ifdef Q_OS_MACOS
    return Relaunch{QStringLiteral("open"), {QStringLiteral("-n"), QStringLiteral("/Applications/Orvan Testvale.app")},
                    [](int code) { ::exit(code); }};
#else
    // Elsewhere the same executable stands for the bundle.
    return Relaunch{QCoreApplication::applicationFilePath(), {}, [](int code) { ::exit(code); }};
#endif
}

SystemHostCli::SystemHostCli(QString path, TrustCheck trust, std::optional<Relaunch> relaunch)
    : m_path(std::move(path))
    , m_trust(std::move(trust))
    , m_relaunch(relaunch ? std::move(*relaunch) : defaultRelaunch())
    , m_group(new ProcessGroup)
{
}

SystemHostCli::~SystemHostCli()
{
    delete m_group;
}

bool SystemHostCli::available() const
{
    return QFileInfo::exists(m_path);
}

QStringList SystemHostCli::fullArguments(const QStringList &args) const
{
    QStringList full{QStringLiteral("--lang"), hostCliLanguage()};
    full << args;
    return full;
}

QCoro::Task<CliResult> SystemHostCli::run(QStringList args)
{
    const QStringList full = fullArguments(args);
    const QString program = m_path;
    QPointer<QObject> group(m_group);
    CliResult r = co_await runProcess(program, full, group);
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
            co_return refused;
        }
    }
    const ElevatedCommand cmd = macElevatedCommand(m_path, full);
    QPointer<QObject> group(m_group);
    CliResult r = co_await runProcess(cmd.program, cmd.arguments, group);
    co_return r;
}

QCoro::Task<std::optional<UpdateStatusMap>> SystemHostCli::readUpdateStatus(QString logDir, QDateTime notBefore)
{
    const QString file = posixDirname(logDir) + QStringLiteral("/update-status.json");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    if (notBefore.isValid() && !(f.fileTime(QFileDevice::FileModificationTime) >= notBefore))
        co_return std::nullopt; // an unknown time counts as old too
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        co_return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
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

#include "host_cli.moc"
