#include "host_cli.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TESTVALE_CLI_PATH
#define TESTVALE_CLI_PATH "/usr/local/orvan-testvale/bin/orvan-testvale"
#endif
#ifndef ORVAN_ELEVATION_LAUNCHER
#ifdef Q_OS_MACOS
#define ORVAN_ELEVATION_LAUNCHER "/usr/bin/osascript"
#else
#define ORVAN_ELEVATION_LAUNCHER "/usr/bin/pkexec"
#endif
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

QString findElevationLauncher()
{
    return QStringLiteral(ORVAN_ELEVATION_LAUNCHER);
}

ElevationForm platformElevationForm()
{
#ifdef Q_OS_MACOS
    return ElevationForm::osascript;
#else
    return ElevationForm::pkexec;
#endif
}

QString quote(const QString &word)
{
    QString inner = word;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

ElevatedCommand macElevatedCommand(const QString &path, const QStringList &args, const QString &launcher)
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
    return ElevatedCommand{launcher, {QStringLiteral("-e"), script}};
}

ElevatedCommand linuxElevatedCommand(const QString &launcher, const QString &path, const QStringList &args)
{
    // pkexec reads options only up to the program; the absolute path (it starts with "/")
    // cannot be taken for one, and everything after it goes to the tool untouched.
    QStringList arguments{QStringLiteral("--disable-internal-agent"), path};
    arguments << args;
    return ElevatedCommand{launcher, arguments};
}

ElevatedCommand elevatedCommand(const ElevationLauncher &launcher, const QString &path, const QStringList &args)
{
    switch (launcher.form) {
    case ElevationForm::osascript:
        return macElevatedCommand(path, args, launcher.program);
    case ElevationForm::pkexec:
        break;
    }
    return linuxElevatedCommand(launcher.program, path, args);
}

std::optional<QString> untrustedToolReason(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("The exam server tool path is not absolute: %1").arg(path);
    // The path that is checked is the path that runs, so it must already be the real one:
    // a cleaned-up spelling could name another file than the one the shell opens.
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("%1 is not a plain absolute path; refusing to run it with administrator rights").arg(path);
    }
    // From the root down: each step inspects the very entry that the next one lies in.
    const auto inspect = [](const QString &entry, bool last) -> std::optional<QString> {
        struct stat st {};
        const QByteArray native = QFile::encodeName(entry);
        if (::lstat(native.constData(), &st) != 0)
            return QStringLiteral("Cannot inspect %1").arg(entry);
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("%1 is a symbolic link; refusing to run it with administrator rights").arg(entry);
        if (st.st_uid != 0)
            return QStringLiteral("%1 is not owned by root; refusing to run it with administrator rights").arg(entry);
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return QStringLiteral("%1 is writable by others; refusing to run it with administrator rights").arg(entry);
        if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
            return QStringLiteral("%1 is not a regular file or folder; refusing to run it with administrator rights").arg(entry);
        return std::nullopt;
    };
    if (auto reason = inspect(QStringLiteral("/"), false))
        return reason;
    QString current;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts[i];
        if (auto reason = inspect(current, i == parts.size() - 1))
            return reason;
    }
    return std::nullopt;
}

std::optional<QByteArray> readSmallRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || maxBytes < 0)
        return std::nullopt;
    // Anything but a regular file is left unopened: opening a FIFO or a device may block or
    // act on it.
    struct stat before {};
    if (::stat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size > maxBytes)
        return std::nullopt;
    // Non-blocking all the same, in case the entry was swapped for a FIFO in between.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;
    // One byte more than allowed tells a file that grew while it was read.
    QByteArray bytes(maxBytes + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxBytes)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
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

SystemHostCli::SystemHostCli(QString path, TrustCheck trust, ElevationLauncher launcher, std::optional<Relaunch> relaunch)
    : m_path(std::move(path))
    , m_trust(std::move(trust))
    , m_launcher(std::move(launcher))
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
    // A folder (or a link to one) at the tool's path is no tool.
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_path);
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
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
            refused.refusedTool = m_path;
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
    co_return r;
}

QCoro::Task<std::optional<UpdateStatusMap>> SystemHostCli::readUpdateStatus(QString logDir)
{
    const QString file = posixDirname(logDir) + QStringLiteral("/update-status.json");
    // A progress report is a few hundred bytes; anything larger is not one.
    const std::optional<QByteArray> bytes = readSmallRegularFile(file, 64 * 1024);
    if (!bytes)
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

#include "host_cli.moc"
