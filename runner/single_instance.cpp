#include <runner/single_instance.h>

#include <runner/peer_uid.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr char requestWord[] = "activate";
constexpr char answerLine[] = "ok\n";
// A request is one short line; a visitor that sends more, or nothing for this long, is cut off.
constexpr qsizetype maxRequest = 320;
constexpr qsizetype maxToken = 255;
constexpr std::chrono::milliseconds visitorPatience{5000};

constexpr QFileDevice::Permissions groupOrOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A folder that only this user can enter, and not a link to somewhere else.
bool isPrivateFolder(const QString &path)
{
    const QFileInfo fi(path);
    return !path.isEmpty() && !fi.isSymLink() && fi.isDir() && fi.ownerId() == currentUid()
           && (fi.permissions() & groupOrOthers) == 0;
}

// Nothing at `path`, or a file of this user's that is no link; `regular` asks for a regular
// file (the lock), else for anything but a folder (the socket). Whatever else is there is
// somebody else's doing: neither used nor removed.
bool isAbsentOrOurs(const QString &path, bool regular)
{
    const QFileInfo fi(path);
    if (fi.isSymLink())
        return false;
    if (!fi.exists())
        return true;
    return fi.ownerId() == currentUid() && (regular ? fi.isFile() : !fi.isFile() && !fi.isDir());
}

// Activation tokens are short printable words (a UUID, "host-pid-n_TIMEnnn"): anything else is
// not passed on.
bool isPlainToken(const QByteArray &token)
{
    if (token.isEmpty() || token.size() > maxToken)
        return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

bool isOwnPeer(const QLocalSocket &socket)
{
    return localPeerUid(socket.socketDescriptor()) == currentUid();
}

} // namespace

QString SingleInstance::defaultFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/orvan-testvale-%1").arg(currentUid());
    // May exist already: checked next, whoever made it.
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return isPrivateFolder(folder) ? folder : QString();
}

QByteArray SingleInstance::startupActivationToken()
{
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(name);
        if (!token.isEmpty())
            return isPlainToken(token) ? token : QByteArray();
    }
    return {};
}

SingleInstance::SingleInstance(QString folder, Timing timing, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_timing(timing)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::socketPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QStringLiteral("/panel.socket");
}

QString SingleInstance::lockPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QStringLiteral("/panel.lock");
}

void SingleInstance::release()
{
    delete m_server; // closing removes its socket file; its visitors go with it
    m_server = nullptr;
    if (m_lock)
        m_lock->unlock();
}

SingleInstance::Outcome SingleInstance::claim(const QByteArray &activationToken)
{
    if (!isPrivateFolder(m_folder)) {
        qWarning("Orvan Testvale: no private folder for the single-instance lock; starting anyway");
        return Outcome::Unguarded;
    }
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(lockPath());
        // A panel holds its lock for days: only a holder that is gone makes it stale, never
        // its age (QLockFile checks the process and takes the lock file's own lock first).
        m_lock->setStaleLockTime(0);
    }
    const QDeadlineTimer deadline(m_timing.patience);
    for (;;) {
        if (!isAbsentOrOurs(lockPath(), true)) {
            qWarning("Orvan Testvale: the single-instance lock is not this user's; starting anyway");
            return Outcome::Unguarded;
        }
        if (m_lock->tryLock(0)) {
            if (listen())
                return Outcome::First;
            m_lock->unlock(); // later starts would wait for an answer that never comes
            return Outcome::Unguarded;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            qWarning("Orvan Testvale: cannot make the single-instance lock; starting anyway");
            return Outcome::Unguarded;
        }
        switch (askRunningPanel(activationToken)) {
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
        QThread::msleep(static_cast<unsigned long>(m_timing.retryDelay.count()));
    }
}

SingleInstance::Ask SingleInstance::askRunningPanel(const QByteArray &activationToken)
{
    const QDeadlineTimer deadline(m_timing.answer);
    const auto left = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 1)); };
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(left())) {
        const auto e = socket.error();
        return e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError ? Ask::NoListener
                                                                                                   : Ask::NoAnswer;
    }
    if (!isOwnPeer(socket))
        return Ask::Foreign;
    QByteArray request(requestWord);
    if (isPlainToken(activationToken))
        request += ' ' + activationToken;
    socket.write(request + '\n');
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(left()))
            return Ask::NoAnswer;
    }
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= 64 && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left()))
            break; // no answer in time, or the panel went away while ending
        reply += socket.readAll();
    }
    reply += socket.readAll();
    return reply == answerLine ? Ask::Answered : Ask::NoAnswer;
}

bool SingleInstance::listen()
{
    // A socket left by a panel of this user that is gone goes (this process holds the lock);
    // anything else at that name is left alone and the panel runs without the guard.
    const QString path = socketPath();
    if (!isAbsentOrOurs(path, false)) {
        qWarning("Orvan Testvale: %s is not this user's socket; starting without the guard", qPrintable(path));
        return false;
    }
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>(this);
    // Only this user may talk to it (the folder is this user's alone as well).
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qWarning("Orvan Testvale: cannot listen on %s: %s", qPrintable(path), qPrintable(server->errorString()));
        return false;
    }
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptVisitors);
    return true;
}

void SingleInstance::acceptVisitors()
{
    while (QLocalSocket *visitor = m_server->nextPendingConnection()) {
        // Another user's process never raises this user's window.
        if (!isOwnPeer(*visitor)) {
            visitor->abort();
            visitor->deleteLater();
            continue;
        }
        visit(visitor);
    }
}

// One later start: a line asked, a line answered, then closed. The socket belongs to the
// server, so whatever is still talking goes when the panel lets go.
void SingleInstance::visit(QLocalSocket *visitor)
{
    const auto end = [visitor] {
        visitor->disconnect();
        visitor->abort();
        visitor->deleteLater();
    };
    visitor->setReadBufferSize(maxRequest + 1); // a flood stays in the kernel's buffers
    QTimer::singleShot(visitorPatience, visitor, end); // one that says nothing does not stay
    const auto readable = [this, visitor, end] {
        QByteArray line = visitor->peek(maxRequest + 1);
        const qsizetype newline = line.indexOf('\n');
        if (newline < 0) {
            if (line.size() > maxRequest || visitor->state() != QLocalSocket::ConnectedState)
                end();
            return;
        }
        line.truncate(newline);
        const qsizetype space = line.indexOf(' ');
        const QByteArray word = space < 0 ? line : line.left(space);
        const QByteArray token = space < 0 ? QByteArray() : line.mid(space + 1);
        if (word != requestWord || (space >= 0 && !isPlainToken(token)))
            return end();
        emit activationRequested(token);
        visitor->disconnect(); // the answer is all that is left
        visitor->write(answerLine);
        visitor->disconnectFromServer(); // after the answer has gone
        connect(visitor, &QLocalSocket::disconnected, visitor, &QObject::deleteLater);
        if (visitor->state() == QLocalSocket::UnconnectedState)
            visitor->deleteLater();
    };
    connect(visitor, &QLocalSocket::readyRead, visitor, readable);
    connect(visitor, &QLocalSocket::disconnected, visitor, readable); // a part, then its end
    if (visitor->bytesAvailable() > 0)
        readable();
}

void bringToFront(QWidget *window, const QByteArray &activationToken)
{
    if (!window)
        return;
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
}
