#include <runner/single_instance.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char requestLine[] = "activate\n";
constexpr char answerLine[] = "ok\n";

// A folder that only this user can enter, and not a link to somewhere else.
bool isPrivateFolder(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The uid of the process at the other end of a connected local socket, or -1.
long peerUid(qintptr fd)
{
#ifdef SO_PEERCRED
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0)
        return long(cred.uid);
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(fd), &uid, &gid) == 0)
        return long(uid);
#endif
    return -1;
}

bool isOwnPeer(int fd)
{
    return peerUid(fd) == long(::getuid());
}

bool addressOf(const QString &path, sockaddr_un &addr)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof addr.sun_path))
        return false;
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits for `events` on `fd` until the deadline; false when it passed first.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ms = int(std::clamp<qint64>(deadline.remainingTime(), 0, 60000));
        const int n = ::poll(&p, 1, ms);
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// One later start talking to the running panel: a line asked, a line answered, then closed.
class Visitor final : public QObject {
public:
    Visitor(int fd, std::function<void()> activate, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_activate(std::move(activate))
        , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readable(); });
        QTimer::singleShot(5000, this, [this] { end(); }); // one that says nothing does not stay
    }
    ~Visitor() override { ::close(m_fd); }

private:
    void readable()
    {
        char buf[128];
        bool over = false; // closed (perhaps right after its line), or an error
        while (m_line.size() <= 64) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n > 0) {
                m_line.append(buf, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            over = true;
            break;
        }
        if (!m_line.contains('\n')) {
            if (over || m_line.size() > 64)
                end();
            return;
        }
        if (m_line.left(m_line.indexOf('\n') + 1) == requestLine) {
            m_activate();
            // The answer is a few bytes into an empty socket: it goes at once or not at all.
            [[maybe_unused]] const ssize_t sent = ::send(m_fd, answerLine, sizeof answerLine - 1, MSG_NOSIGNAL);
        }
        end();
    }
    void end()
    {
        m_notifier->setEnabled(false);
        deleteLater();
    }

    int m_fd;
    std::function<void()> m_activate;
    QSocketNotifier *m_notifier;
    QByteArray m_line;
};

} // namespace

QString SingleInstance::defaultSocketPath()
{
    const QString name = QStringLiteral("orvan-testvale-panel-%1.sock").arg(::getuid());
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!isPrivateFolder(folder)) {
        folder = QDir::tempPath() + QStringLiteral("/orvan-testvale-%1").arg(::getuid());
        ::mkdir(QFile::encodeName(folder).constData(), 0700); // may exist already: checked next
        if (!isPrivateFolder(folder))
            return {};
    }
    const QString path = folder + QLatin1Char('/') + name;
    if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return {};
    return path;
}

SingleInstance::SingleInstance(QString socketPath, Timing timing, QObject *parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
    , m_timing(timing)
{
}

SingleInstance::~SingleInstance()
{
    if (m_listenFd >= 0) {
        delete m_listening;
        ::close(m_listenFd);
        ::unlink(QFile::encodeName(m_path).constData());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock; the file stays, so no one locks a stale name
}

bool SingleInstance::tryLock()
{
    if (m_lockFd < 0) {
        const QByteArray lockPath = QFile::encodeName(m_path + QStringLiteral(".lock"));
        m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st {};
        if (m_lockFd < 0 || ::fstat(m_lockFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            if (m_lockFd >= 0)
                ::close(m_lockFd);
            m_lockFd = -1;
            m_lockUnusable = true;
            return false;
        }
    }
    return ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Outcome SingleInstance::claim()
{
    if (m_path.isEmpty()) {
        qWarning("Orvan Testvale: no private folder for the single-instance socket; starting anyway");
        return Outcome::Unguarded;
    }
    const QDeadlineTimer deadline(m_timing.patience);
    for (;;) {
        // Whoever holds the lock is the panel; the lock goes with its process, crashed or not.
        if (tryLock())
            return listen() ? Outcome::First : Outcome::Unguarded;
        if (m_lockUnusable) {
            qWarning("Orvan Testvale: the single-instance lock is not this user's; starting anyway");
            return Outcome::Unguarded;
        }
        switch (askRunningPanel()) {
        case Ask::Answered:
            return Outcome::AlreadyRuns;
        case Ask::Foreign:
            qWarning("Orvan Testvale: the single-instance socket is not this user's; starting anyway");
            return Outcome::Unguarded;
        case Ask::NoListener:
        case Ask::NoAnswer:
            break; // starting or ending: try again
        }
        if (deadline.hasExpired())
            return Outcome::TimedOut;
        QThread::msleep(std::chrono::milliseconds(m_timing.retryDelay).count());
    }
}

SingleInstance::Ask SingleInstance::askRunningPanel()
{
    sockaddr_un addr{};
    if (!addressOf(m_path, addr))
        return Ask::NoListener;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Ask::NoAnswer;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED)
            return Ask::NoListener;
        return Ask::NoAnswer; // its queue is full, or it is going away
    }
    if (!isOwnPeer(fd))
        return Ask::Foreign;
    const QDeadlineTimer deadline(m_timing.answer);
    QByteArray request(requestLine);
    while (!request.isEmpty()) {
        const ssize_t n = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        if (n > 0) {
            request.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return Ask::NoAnswer;
        } else {
            return Ask::NoAnswer;
        }
    }
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= 64) {
        if (!waitFor(fd, POLLIN, deadline))
            break; // no answer in time
        char buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0)
            reply.append(buf, n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break; // the panel went away while ending
    }
    return reply == answerLine ? Ask::Answered : Ask::NoAnswer;
}

bool SingleInstance::listen()
{
    // A socket file left by a crashed panel of this user goes; anything else at that name
    // (another owner, not a socket) is left alone and the panel runs without the guard.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) {
            qWarning("Orvan Testvale: %s is not this user's socket; starting without the guard", path.constData());
            return false;
        }
        ::unlink(path.constData());
    }
    sockaddr_un addr{};
    const int fd = addressOf(m_path, addr) ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
    // Only this user may talk to it (the folder is this user's alone as well).
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0
        || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 16) != 0) {
        qWarning("Orvan Testvale: cannot listen on %s: %s", path.constData(), std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.constData());
        }
        return false;
    }
    m_listenFd = fd;
    m_listening = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listening, &QSocketNotifier::activated, this, &SingleInstance::answer);
    return true;
}

void SingleInstance::answer()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: the waiting start would wake this at once, again and
                // again. Listen again a little later.
                m_listening->setEnabled(false);
                QTimer::singleShot(200, this, [this] {
                    if (m_listening)
                        m_listening->setEnabled(true);
                });
            }
            return; // none left
        }
        if (!isOwnPeer(fd)) {
            ::close(fd);
            continue;
        }
        new Visitor(fd, [this] { emit activationRequested(); }, this);
    }
}

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
}
