/*
 * Runs a small loopback HTTP server in one poll loop, a second kind of process that merely
 * occupies a port, and the calls that probe and stop both. The processes meet through files in the
 * home directory: a lock held by the living server, pid files naming the current owners, and a
 * state file saying whether the service runs. The server takes the lock, writes its pid, then
 * looks at the files about once a second and leaves when they no longer name it or want it.
 * Stopping it goes by signal to the recorded pid, with the lock telling when it is gone.
 */
#include "serve.h"
#include "caller_env.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace sim {

namespace {

// Many exam machines at once; a request for "/hold" keeps its connection open until the client
// closes it, as a browser's would.
constexpr int kMaxClients = 1000;
// A request that reaches this size without a blank line is answered as if complete, so a client's
// buffer stays bounded.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;

QString pidFile(const QString &home) { return home + QStringLiteral("/server.pid"); }
QString lockFile(const QString &home) { return home + QStringLiteral("/server.lock"); }
QString stateFile(const QString &home) { return home + QStringLiteral("/state.json"); }

// A socket address for a numeric loopback host; false for anything else.
bool loopbackAddress(const QString &host, int port, sockaddr_storage *out, socklen_t *len)
{
    const QByteArray h = host.toLatin1();
    *out = {};
    auto *v4 = reinterpret_cast<sockaddr_in *>(out);
    if (::inet_pton(AF_INET, h.constData(), &v4->sin_addr) == 1) {
        if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127)
            return false;
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        *len = sizeof(sockaddr_in);
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(out);
    if (::inet_pton(AF_INET6, h.constData(), &v6->sin6_addr) == 1) {
        if (!IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr))
            return false;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        *len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// A stream socket, non-blocking and closed on exec. The flags are set apart from socket() and
// accept(), the form every platform has; the simulator runs no other thread that could start
// a program in between.
bool prepared(int fd)
{
    // Takes over the descriptor: on failure it is already closed here, so callers just return -1.
    // A negative fd from a failed socket() or accept() passes straight through as false.
    if (fd < 0)
        return false;
    const int status = ::fcntl(fd, F_GETFL);
    const int descriptor = ::fcntl(fd, F_GETFD);
    if (status < 0 || descriptor < 0 || ::fcntl(fd, F_SETFL, status | O_NONBLOCK) != 0
        || ::fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
#ifdef SO_NOSIGPIPE
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    return true;
}

int streamSocket(int family)
{
    const int fd = ::socket(family, SOCK_STREAM, 0);
    return prepared(fd) ? fd : -1;
}

int acceptClient(int listener)
{
    // The listener does not block, so a client that left between poll() and here gives -1 rather
    // than stalling the loop.
    const int fd = ::accept(listener, nullptr, nullptr);
    return prepared(fd) ? fd : -1;
}

// A peer that has gone must not end us: SIGPIPE is ignored while we write.
ssize_t sendNoSignal(int fd, const QByteArray &data)
{
    // The signal disposition belongs to the whole process, so the earlier one is put back after
    // the send. That matters for answersHttp(), whose caller need not have ignored SIGPIPE as
    // serve() does.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &before);
    const ssize_t n = ::send(fd, data.constData(), static_cast<size_t>(data.size()), 0);
    ::sigaction(SIGPIPE, &before, nullptr);
    return n;
}

int listenOn(const Endpoint &e)
{
    sockaddr_storage addr;
    socklen_t len = 0;
    // Port 0 is refused because the kernel would then pick a free port itself, and nobody would
    // know where to connect.
    if (e.port <= 0 || e.port > 65535 || !loopbackAddress(e.host, e.port, &addr, &len))
        return -1;
    const int fd = streamSocket(addr.ss_family);
    if (fd < 0)
        return -1;
    // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Keeps the IPv6 socket out of the IPv4 port space, so both families can listen on the same
    // port number.
    if (addr.ss_family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connects with a deadline; gives the connected socket or -1.
int connectTo(const QString &host, int port, int timeoutMs)
{
    sockaddr_storage addr;
    socklen_t len = 0;
    if (!loopbackAddress(host, port, &addr, &len))
        return -1;
    const int fd = streamSocket(addr.ss_family);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    // The socket turns writable when the attempt ends, whether it worked or not; SO_ERROR tells
    // which. A timeout or an interrupted poll counts as failure too.
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t errLen = sizeof err;
    if (::poll(&p, 1, timeoutMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The server still belongs to its home: the pid file names it and the service runs.
bool stillWanted(const QString &home, const QByteArray &ownPid)
{
    // A missing or rewritten pid file, or a missing state file, ends the server.
    QFile pid(pidFile(home));
    if (!pid.open(QIODevice::ReadOnly) || pid.readAll().trimmed() != ownPid)
        return false;
    QFile state(stateFile(home));
    if (!state.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(state.readAll()).object();
    // A state file caught half-written reads as empty: keep running until the next look.
    return o.isEmpty() || o.value(QStringLiteral("running")).toBool();
}

QByteArray response(bool head)
{
    const QByteArray body =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orvan Testvale</title></head>"
        "<body><h1>Orvan Testvale</h1><p>Exam server (simulator)</p></body></html>\n";
    // The length is that of the full body for HEAD as well, as HTTP allows, though the body is
    // then left out.
    QByteArray r = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!head)
        r += body;
    return r;
}

// The descriptor is a plain number with no owner in the type: whoever erases a client from the
// list must also close it. The timer starts at accept and is not restarted by later bytes.
struct Client {
    int fd;
    QByteArray request;
    QElapsedTimer since;
    bool held = false;
};

} // namespace

bool isLoopbackHost(const QString &host)
{
    sockaddr_storage addr;
    socklen_t len = 0;
    // The port plays no part in the answer; 1 merely fills the parameter.
    return loopbackAddress(host, 1, &addr, &len);
}

QList<Endpoint> serverEndpoints(int port, const QJsonArray &urls, bool withUrls)
{
    QList<Endpoint> out{{QStringLiteral("127.0.0.1"), port}};
    if (!withUrls)
        return out;
    for (const QJsonValue &v : urls) {
        const QUrl u(v.toString(), QUrl::StrictMode);
        if (!u.isValid() || u.scheme() != QLatin1String("http") || !isLoopbackHost(u.host()))
            continue;
        const Endpoint e{u.host(), u.port(80)};
        if (!out.contains(e))
            out << e;
    }
    return out;
}

// Returns 0 after a normal end and also when another server holds the lock, 1 when the pid file
// cannot be written. With hang set, connections are accepted and read but get no answer.
int serve(const QString &home, const QList<Endpoint> &endpoints, bool hang)
{
    ::setsid();
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);

    // One server per home: the lock is held for the server's whole life.
    const QByteArray lockPath = QFile::encodeName(lockFile(home));
    // This descriptor is kept open on purpose: closing it would drop the lock and make
    // serverAlive() report false. The kernel releases it when the process ends, even after
    // SIGKILL.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return 0;
    const QByteArray ownPid = QByteArray::number(static_cast<qint64>(::getpid()));
    {
        // Commit renames a finished temporary file into place, so a reader does not find half a
        // pid.
        QSaveFile f(pidFile(home));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(ownPid + '\n');
        if (!f.commit())
            return 1;
    }

    // A descriptor of -1 marks an address not bound yet; it is left out of polling until
    // listenOn() succeeds.
    std::vector<std::pair<Endpoint, int>> listeners;
    for (const Endpoint &e : endpoints) {
        if (isLoopbackHost(e.host))
            listeners.emplace_back(e, -1);
    }
    std::vector<Client> clients;
    QElapsedTimer lastLook;
    lastLook.start();
    // Makes the first round bind the listeners at once rather than after a second.
    bool first = true;

    for (;;) {
        if (first || lastLook.elapsed() >= 1000) {
            if (!stillWanted(home, ownPid))
                break;
            // An address still held by someone else (a server that is about to end) is
            // tried again every second.
            for (auto &[e, fd] : listeners) {
                if (fd < 0)
                    fd = listenOn(e);
            }
            // A client that keeps a connection open without finishing its request goes.
            const qint64 idleMs = hang ? 300000 : 10000;
            // The limit runs from accept, so sending a byte now and then does not extend it: 10
            // seconds normally, 300 in hang mode. Held connections are exempt.
            std::erase_if(clients, [idleMs](Client &c) {
                if (c.held || c.since.elapsed() < idleMs)
                    return false;
                ::close(c.fd);
                return true;
            });
            lastLook.restart();
            first = false;
        }

        std::vector<pollfd> fds;
        for (const auto &l : listeners) {
            if (l.second >= 0)
                fds.push_back({l.second, POLLIN, 0});
        }
        // Listeners come first in the array and clients after them; this index separates the two
        // loops below.
        const size_t firstClient = fds.size();
        for (const Client &c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        // Sleeps no longer than until the next look: 300 ms after the last one, the wait is 700
        // ms. A look already due gives 0, not a negative value, which poll() would take as
        // forever.
        const int wait = static_cast<int>(qMax<qint64>(0, 1000 - lastLook.elapsed()));
        if (::poll(fds.data(), fds.size(), wait) <= 0)
            continue;

        for (size_t i = 0; i < firstClient; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const int c = acceptClient(fds[i].fd);
            if (c < 0)
                continue;
            // Clients are appended in order of arrival, so the front one is the oldest. It makes
            // room for the newcomer even if it is held.
            if (clients.size() >= static_cast<size_t>(kMaxClients)) {
                ::close(clients.front().fd);
                clients.erase(clients.begin());
            }
            Client client{c, {}, {}};
            client.since.start();
            clients.push_back(std::move(client));
        }
        // Clients accepted just now were not polled; only the polled ones are looked at.
        std::vector<int> done;
        for (size_t i = firstClient; i < fds.size(); ++i) {
            // Hang-ups and errors count here too, not just POLLIN: the read then gives 0 or -1 and
            // the client is dropped.
            if (!fds[i].revents)
                continue;
            // Searched by descriptor because an eviction above shifts the positions in the list,
            // so indexes no longer match the polled array.
            auto it = std::find_if(clients.begin(), clients.end(), [&](const Client &c) { return c.fd == fds[i].fd; });
            if (it == clients.end())
                continue;
            char buf[4096];
            const ssize_t n = ::read(it->fd, buf, sizeof buf);
            if (n <= 0) {
                done.push_back(it->fd);
                continue;
            }
            if (hang || it->held)
                continue; // a held connection's further bytes are read and dropped
            it->request.append(buf, n);
            // The headers end at a blank line, with CRLF or bare LF; a body is not waited for.
            // Four full reads of 4096 bytes without a blank line reach 16384 and are answered as
            // well.
            if (it->request.contains("\r\n\r\n") || it->request.contains("\n\n") || it->request.size() >= kMaxRequestBytes) {
                const QByteArray r = response(it->request.startsWith("HEAD "));
                [[maybe_unused]] const ssize_t w = sendNoSignal(it->fd, r);
                // The space after the path keeps "/holder" from matching. The page has been sent
                // by now; the connection merely stays open, and HEAD requests are not held.
                if (it->request.startsWith("GET /hold ")) {
                    it->held = true;
                    it->request.clear();
                } else {
                    done.push_back(it->fd);
                }
            }
        }
        // Removal waits until the loop over the polled descriptors is finished, so no client
        // disappears while it is being handled.
        for (int fd : done) {
            ::close(fd);
            std::erase_if(clients, [fd](const Client &c) { return c.fd == fd; });
        }
    }

    for (const Client &c : clients)
        ::close(c.fd);
    for (const auto &l : listeners) {
        if (l.second >= 0)
            ::close(l.second);
    }
    // The pid file stays if it already names a newer server.
    QFile pid(pidFile(home));
    if (pid.open(QIODevice::ReadOnly) && pid.readAll().trimmed() == ownPid) {
        pid.close();
        pid.remove();
    }
    return 0;
}

namespace {
QString holderPidFile(const QString &home)
{
    return home + QStringLiteral("/holder.pid");
}
} // namespace

int holdPort(const QString &home, int port)
{
    ::setsid();
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    setProcessName("sim-holder");
    const QByteArray ownPid = QByteArray::number(static_cast<qint64>(::getpid()));
    {
        QSaveFile f(holderPidFile(home));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(ownPid + '\n');
        if (!f.commit())
            return 1;
    }
    const int fd = listenOn({QStringLiteral("127.0.0.1"), port});
    if (fd < 0)
        return 1;
    // Connections stay open and unread, so canConnect() succeeds against this process while
    // answersHttp() runs into its timeout.
    std::vector<int> accepted;
    QElapsedTimer life;
    life.start();
    while (life.elapsed() < 30 * 60 * 1000) {
        QFile pid(holderPidFile(home));
        if (!pid.open(QIODevice::ReadOnly) || pid.readAll().trimmed() != ownPid || !QFile::exists(stateFile(home)))
            break;
        pollfd p{fd, POLLIN, 0};
        // The 500 ms limit is what brings the loop back to the pid file check when nobody
        // connects.
        if (::poll(&p, 1, 500) > 0 && (p.revents & POLLIN)) {
            const int c = acceptClient(fd);
            if (c >= 0)
                accepted.push_back(c);
            // The 65th connection pushes out the oldest, which keeps 64 open.
            if (accepted.size() > 64) {
                ::close(accepted.front());
                accepted.erase(accepted.begin());
            }
        }
    }
    for (int c : accepted)
        ::close(c);
    ::close(fd);
    QFile pid(holderPidFile(home));
    if (pid.open(QIODevice::ReadOnly) && pid.readAll().trimmed() == ownPid) {
        pid.close();
        pid.remove();
    }
    return 0;
}

bool holderAlive(const QString &home)
{
    QFile pid(holderPidFile(home));
    if (!pid.open(QIODevice::ReadOnly))
        return false;
    const qint64 n = pid.readAll().trimmed().toLongLong();
    // Signal 0 tests for the process without disturbing it. Unreadable text parses as 0 and must
    // not reach kill(), where 0 means the caller's whole process group.
    return n > 0 && ::kill(static_cast<pid_t>(n), 0) == 0;
}

void stopHolder(const QString &home)
{
    QFile::remove(holderPidFile(home)); // it sees its pid file gone within half a second
}

bool serverAlive(const QString &home)
{
    const QByteArray path = QFile::encodeName(lockFile(home));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The server holds an exclusive lock, so a shared request is refused while it lives. Shared,
    // so that two probes at once do not mistake each other for a server. A lock gained here goes
    // with the close below.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void stopServer(const QString &home)
{
    if (!serverAlive(home))
        return;
    QFile f(pidFile(home));
    const qint64 pid = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    // Only a pid the living server wrote; never a guess.
    if (pid <= 1)
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QElapsedTimer t;
    t.start();
    // Waits for the lock to be released, not for the pid to vanish, so a new server can take the
    // lock as soon as this returns.
    while (serverAlive(home) && t.elapsed() < 3000)
        QThread::msleep(10);
    if (serverAlive(home)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        // The timer still counts from SIGTERM, so this leaves about two seconds after the three
        // already spent.
        while (serverAlive(home) && t.elapsed() < 5000)
            QThread::msleep(10);
    }
}

bool canConnect(const QString &host, int port, int timeoutMs)
{
    // Proves just that something accepts connections; a hanging server or a port holder passes
    // too.
    const int fd = connectTo(host, port, timeoutMs);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool answersHttp(const QString &host, int port, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Connecting and reading share one time budget: with 1000 ms, a connect that takes 300 leaves
    // 700 for the answer.
    const int fd = connectTo(host, port, timeoutMs);
    if (fd < 0)
        return false;
    // An IPv6 address needs brackets in the Host header to set its colons apart from the port:
    // "::1" becomes "[::1]".
    const QByteArray hostHeader = host.contains(QLatin1Char(':')) ? "[" + host.toLatin1() + "]" : host.toLatin1();
    const QByteArray req = "GET / HTTP/1.0\r\nHost: " + hostHeader + ":" + QByteArray::number(port) + "\r\n\r\n";
    sendNoSignal(fd, req);
    QByteArray got;
    // Five bytes are enough to compare with "HTTP/", and they may arrive in pieces. The status
    // code is not looked at, so an error page counts as an answer.
    while (got.size() < 5) {
        const int left = timeoutMs - static_cast<int>(t.elapsed());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) != 1)
            break;
        char buf[16];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    ::close(fd);
    return got.startsWith("HTTP/");
}

} // namespace sim
