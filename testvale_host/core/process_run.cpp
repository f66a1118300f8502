#include <testvale_host/core/process_run.h>

#include <QBasicTimer>
#include <QProcess>
#include <QTimerEvent>

#include <state/signal_wait.h>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace testvale {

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

QObject *newRunGroup()
{
    return new RunGroup;
}

namespace {
int g_runsUnderWay = 0;
quint64 g_runsStarted = 0;
std::function<void(int)> &runObserver()
{
    static std::function<void(int)> observer;
    return observer;
}
struct RunCount {
    RunCount()
    {
        ++g_runsUnderWay;
        ++g_runsStarted;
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

quint64 runsStartedSoFar()
{
    return g_runsStarted;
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

} // namespace testvale
