#include <runner/app_run.h>

#include <runner/app_delegate.h>

#include <engine/pending_work.h>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes a byte to one end; the loop reads the other.
int g_signalPipe[2] = {-1, -1};

bool closeOnExecNonBlocking(int fd)
{
    const int fdFlags = ::fcntl(fd, F_GETFD);
    const int flFlags = ::fcntl(fd, F_GETFL);
    return fdFlags >= 0 && flFlags >= 0 && ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0
           && ::fcntl(fd, F_SETFL, flFlags | O_NONBLOCK) == 0;
}

void onTerminationSignal(int sig)
{
    // Once is a request; twice ends the process the usual way.
    ::signal(sig, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void quitOnTerminationSignals()
{
    if (g_signalPipe[0] >= 0)
        return;
    // A socket pair made close-on-exec and non-blocking by hand: the one-call forms are not
    // on every platform. No run is started this early, so none inherits it meanwhile.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    if (!closeOnExecNonBlocking(g_signalPipe[0]) || !closeOnExecNonBlocking(g_signalPipe[1])) {
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char buf[16];
        while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

void prepareApplication(QApplication &app, const AppDelegate &delegate)
{
    app.setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    quitOnTerminationSignals();
}

int runUntilClosed(QApplication &app, std::unique_ptr<QWidget> window, const std::function<void()> &windowGone,
                   std::chrono::milliseconds patience)
{
    const int code = app.exec();
    window.reset();
    if (windowGone)
        windowGone();
    if (!orvan::engine::PendingWork::waitUntilDone(patience))
        std::fprintf(stderr, "Orvan Testvale: %d run(s) of the tool still under way; they go on by themselves\n",
                     orvan::engine::PendingWork::count());
    return code;
}
