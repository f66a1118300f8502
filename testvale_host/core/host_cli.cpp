#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/bundle_path.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QBasicTimer>
#include <QTimerEvent>

#include <state/signal_wait.h>

#include <orvan/build_settings.h>

#include <csignal>
#include <memory>

#include <cerrno>
#include <fcntl.h>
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

ProcessStartException::ProcessStartException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

// Ends a run's whole process group (the run is its leader) and the run itself, should it have
// left the group. A group outlives its leader while members are left, and its number is not
// given to another process meanwhile, so this is safe just after the leader ended too.
void endProcessGroup(qint64 pid)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

// The tools' standard input: the null device, opened once for every run (each opening is a
// path lookup in the kernel, every five seconds). -1 when it cannot be opened.
int nullInput()
{
    static const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd;
}

// The read-only runs of one tool object: their groups are ended when it goes. The waiting
// coroutines keep their processes and come back once the loop reports the ends.
class RunGroup final : public QObject {
public:
    void add(QProcess *p, qint64 pid) { m_runs.append({QPointer<QProcess>(p), pid}); }
    void remove(QProcess *p)
    {
        m_runs.removeIf([p](const auto &run) { return run.first == p || !run.first; });
    }
    ~RunGroup() override
    {
        for (const auto &[proc, pid] : std::as_const(m_runs)) {
            if (proc && proc->state() != QProcess::NotRunning) {
                endProcessGroup(pid);
                proc->kill();
            }
        }
    }

private:
    QList<std::pair<QPointer<QProcess>, qint64>> m_runs;
};
} // namespace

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

std::optional<QByteArray> readSmallRegularFile(const QString &path, qint64 maxBytes, QDateTime *modified)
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
    if (modified)
        *modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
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
std::function<void(int)> &runObserver()
{
    static std::function<void(int)> observer;
    return observer;
}
struct RunCount {
    RunCount()
    {
        ++g_runsUnderWay;
        if (runObserver())
            runObserver()(+1);
    }
    ~RunCount()
    {
        --g_runsUnderWay;
        if (runObserver())
            runObserver()(-1);
    }
};

// Gathers one output stream up to the cap; past it the run is ended and the rest ignored.
struct Stream {
    QByteArray bytes;
    bool overflowed = false;
    // Gives false when the cap was passed by this chunk.
    bool take(const QByteArray &chunk, qint64 cap)
    {
        if (overflowed)
            return true;
        if (bytes.size() + chunk.size() > cap) {
            overflowed = true;
            bytes.clear();
            return false;
        }
        bytes += chunk;
        return true;
    }
};

struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

// What a run's frame listens with: its connections end with the frame, and its timer is the
// run's deadline (a basic timer: no timer object to make and destroy on every poll).
template<class OnDeadline>
class RunWatch final : public QObject {
public:
    explicit RunWatch(const OnDeadline &onDeadline)
        : m_onDeadline(onDeadline)
    {
    }
    void startDeadline(std::chrono::milliseconds after) { m_deadline.start(int(after.count()), this); }
    void stopDeadline() { m_deadline.stop(); }

protected:
    void timerEvent(QTimerEvent *e) override
    {
        if (e->timerId() != m_deadline.timerId())
            return QObject::timerEvent(e);
        m_deadline.stop();
        m_onDeadline();
    }

private:
    const OnDeadline &m_onDeadline; // lives in the same frame, declared before the watch
    QBasicTimer m_deadline;
};
} // namespace

int runsUnderWay()
{
    return g_runsUnderWay;
}

void setRunObserver(std::function<void(int delta)> observer)
{
    runObserver() = std::move(observer);
}

QCoro::Task<CliResult> runProcess(QString program, QStringList arguments, QPointer<QObject> group)
{
    RunOptions action;
    action.readOnly = false;
    CliResult r = co_await runProcess(std::move(program), std::move(arguments), action, group);
    co_return r;
}

QCoro::Task<CliResult> runProcess(QString program, QStringList arguments, RunOptions options, QPointer<QObject> group)
{
    const RunCount counting;
    // The process belongs to this frame, not to the tool object: a run that must finish does,
    // whoever goes meanwhile. Deleted later, since its end is reported from inside it.
    std::unique_ptr<QProcess, DeleteLater> proc(new QProcess);
    proc->setProgram(program);
    proc->setArguments(arguments);
    proc->setProcessChannelMode(QProcess::SeparateChannels);
    // The child takes the null device opened once as its input (Qt then leaves descriptor 0
    // alone), and a session of its own: its own process group, and no terminal.
    const int input = nullInput();
    if (input >= 0)
        proc->setInputChannelMode(QProcess::ForwardedInputChannel);
    else
        proc->setStandardInputFile(QProcess::nullDevice());
    proc->setChildProcessModifier([input] {
        if (input > STDIN_FILENO)
            ::dup2(input, STDIN_FILENO);
        else if (input == STDIN_FILENO)
            ::fcntl(STDIN_FILENO, F_SETFD, 0); // the panel had no input: it is ours, kept open
        ::setsid();
    });

    Stream out;
    Stream err;
    bool stopped = false;
    qint64 pid = 0;
    const auto stop = [&] {
        if (stopped)
            return;
        stopped = true;
        endProcessGroup(pid);
        proc->kill();
    };
    RunWatch<decltype(stop)> connections(stop); // every connection below ends with this frame
    QObject::connect(proc.get(), &QProcess::readyReadStandardOutput, &connections, [&] {
        if (!out.take(proc->readAllStandardOutput(), options.outputCap))
            stop();
    });
    QObject::connect(proc.get(), &QProcess::readyReadStandardError, &connections, [&] {
        if (!err.take(proc->readAllStandardError(), options.outputCap))
            stop();
    });

    QProcess *const p = proc.get();
    state::SignalWait ended(p, &QProcess::stateChanged, [p] { return p->state() == QProcess::NotRunning; });
    proc->start(QIODevice::ReadOnly);
    pid = proc->processId();
    QPointer<RunGroup> owner(dynamic_cast<RunGroup *>(group.data()));
    if (options.readOnly && owner && pid > 0)
        owner->add(p, pid);
    if (options.deadline && proc->state() != QProcess::NotRunning)
        connections.startDeadline(*options.deadline);
    co_await ended;
    connections.stopDeadline();
    if (owner)
        owner->remove(p);

    if (proc->error() == QProcess::FailedToStart) {
        const QString message = proc->errorString();
        throw ProcessStartException(message);
    }
    // What is left in the pipes, then nothing of a read-only run outlives its answer.
    if (proc->bytesAvailable() > 0) // the standard output, the read channel
        out.take(proc->readAllStandardOutput(), options.outputCap);
    err.take(proc->readAllStandardError(), options.outputCap);
    if (options.readOnly)
        endProcessGroup(pid);
    if (out.overflowed || err.overflowed)
        stopped = true;

    CliResult result;
    if (stopped) {
        result.exitCode = cliStoppedExitCode;
        result.stderrText = out.overflowed || err.overflowed ? QStringLiteral("the tool wrote more than the panel reads")
                                                             : QStringLiteral("the tool did not answer in time");
        co_return result;
    }
    if (proc->exitStatus() == QProcess::NormalExit)
        result.exitCode = proc->exitCode();
    else
        result.exitCode = proc->exitCode() > 0 ? 128 + proc->exitCode() : cliStoppedExitCode;
    result.stdoutText = QString::fromUtf8(out.bytes);
    result.stdoutBytes = std::move(out.bytes);
    result.stderrText = QString::fromUtf8(err.bytes);
    co_return result;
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
    , m_group(new RunGroup)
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

