#include <runner/single_instance.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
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

bool isOwnPeer(const QLocalSocket &socket)
{
    return peerUid(socket.socketDescriptor()) == long(::getuid());
}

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
    delete m_server; // removes the socket file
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
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(int(m_timing.answer.count()))) {
        const auto error = socket.error();
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
            ? Ask::NoListener
            : Ask::NoAnswer;
    }
    if (!isOwnPeer(socket))
        return Ask::Foreign;
    socket.write(requestLine);
    const QDeadlineTimer deadline(m_timing.answer);
    QByteArray reply;
    while (!reply.contains('\n') && !deadline.hasExpired()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(deadline.remainingTime()));
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break; // no answer, or the panel went away while ending
        reply += socket.readAll();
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
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        qWarning("Orvan Testvale: cannot listen on %s: %s", path.constData(), qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isOwnPeer(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            if (socket->readLine() == requestLine) {
                emit activationRequested();
                socket->write(answerLine);
            }
            socket->disconnectFromServer(); // after the answer is written
        });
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
