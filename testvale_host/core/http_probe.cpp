#include <testvale_host/core/http_probe.h>

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThreadPool>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace testvale {

namespace {

// What is read of an answer at most before it counts as not HTTP.
constexpr qsizetype kReadCap = 16 * 1024;

ProbeReason reasonOfErrno(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return ProbeReason::refused;
    case ETIMEDOUT:
        return ProbeReason::timeout;
    case ECONNRESET:
    case EPIPE:
        return ProbeReason::notHttp;
    default:
        return ProbeReason::unreachable;
    }
}

int portOf(const QUrl &target)
{
    return target.port(target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// A numeric address needs no resolver.
std::optional<sockaddr_storage> literal(const QString &host, int port, socklen_t &len)
{
    sockaddr_storage ss{};
    const QByteArray h = host.toLatin1();
    auto *v4 = reinterpret_cast<sockaddr_in *>(&ss);
    if (::inet_pton(AF_INET, h.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(quint16(port));
        len = sizeof(sockaddr_in);
        return ss;
    }
    ss = {};
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&ss);
    if (::inet_pton(AF_INET6, h.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(quint16(port));
        len = sizeof(sockaddr_in6);
        return ss;
    }
    return std::nullopt;
}

void appendU16(QByteArray &b, int v)
{
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
}

void appendU24(QByteArray &b, int v)
{
    b.append(char((v >> 16) & 0xff));
    appendU16(b, v);
}

// A TLS extension: its type, then its body with a 16-bit length.
QByteArray extension(int type, const QByteArray &body)
{
    QByteArray e;
    appendU16(e, type);
    appendU16(e, int(body.size()));
    return e + body;
}

} // namespace

HttpProbe::HttpProbe(QUrl target, std::chrono::milliseconds timeout, Done done, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
    , m_tls(m_target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
    , m_done(std::move(done))
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeout);
    QObject::connect(&m_deadline, &QTimer::timeout, this, [this] { finish(ProbeOutcome::noAnswer, ProbeReason::timeout); });
}

HttpProbe::~HttpProbe()
{
    m_done = nullptr;
    closeSocket();
}

QByteArray HttpProbe::request(const QUrl &target)
{
    QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (target.hasQuery())
        path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (target.port() >= 0)
        host += ':' + QByteArray::number(target.port());
    // One request per connection: nothing stays open to the address afterwards.
    return "GET " + path + " HTTP/1.1\r\nHost: " + host
           + "\r\nUser-Agent: OrvanTestvalePanel\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

QByteArray HttpProbe::tlsHello(const QUrl &target)
{
    // A TLS 1.2 greeting with the usual suites, groups and signatures: any TLS server answers
    // it with a handshake record or an alert, and either is an answer.
    QByteArray body;
    appendU16(body, 0x0303);
    for (int i = 0; i < 8; ++i) {
        const quint32 r = QRandomGenerator::global()->generate();
        body.append(reinterpret_cast<const char *>(&r), 4);
    }
    body.append('\0'); // no session
    const int suites[] = {0xc02b, 0xc02f, 0xc02c, 0xc030, 0xcca9, 0xcca8, 0x009e, 0x009f, 0xc013, 0xc014, 0x009c, 0x009d, 0x002f, 0x0035};
    appendU16(body, int(std::size(suites)) * 2);
    for (int s : suites)
        appendU16(body, s);
    body.append('\1');
    body.append('\0'); // no compression
    QByteArray extensions;
    const QString host = target.host();
    socklen_t len = 0;
    if (!literal(host, 0, len)) {
        const QByteArray name = QUrl::toAce(host);
        QByteArray list;
        list.append('\0'); // a host name
        appendU16(list, int(name.size()));
        list += name;
        QByteArray sni;
        appendU16(sni, int(list.size()));
        extensions += extension(0x0000, sni + list);
    }
    QByteArray groups;
    appendU16(groups, 6);
    appendU16(groups, 0x001d);
    appendU16(groups, 0x0017);
    appendU16(groups, 0x0018);
    extensions += extension(0x000a, groups);
    extensions += extension(0x000b, QByteArray("\x01\x00", 2));
    const int signatures[] = {0x0403, 0x0503, 0x0603, 0x0804, 0x0805, 0x0806, 0x0401, 0x0501, 0x0601, 0x0201};
    QByteArray sigs;
    appendU16(sigs, int(std::size(signatures)) * 2);
    for (int s : signatures)
        appendU16(sigs, s);
    extensions += extension(0x000d, sigs);
    appendU16(body, int(extensions.size()));
    body += extensions;

    QByteArray handshake;
    handshake.append('\x01');
    appendU24(handshake, int(body.size()));
    handshake += body;
    QByteArray record;
    record.append('\x16');
    appendU16(record, 0x0301);
    appendU16(record, int(handshake.size()));
    return record + handshake;
}

namespace {
// The code of a status line "HTTP/d[.d] ddd" followed by its end or a space, or -1.
// Read by hand: a regular expression engine costs far more memory than this line is worth.
int statusOf(QByteArrayView line)
{
    const auto digit = [&](qsizetype i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    if (!line.startsWith("HTTP/") || !digit(5))
        return -1;
    qsizetype i = 6;
    if (i + 1 < line.size() && line[i] == '.' && digit(i + 1))
        i += 2;
    if (i >= line.size() || line[i] != ' ' || !digit(i + 1) || line[i + 1] == '0' || !digit(i + 2) || !digit(i + 3))
        return -1;
    const qsizetype after = i + 4;
    if (after < line.size()) {
        const char c = line[after];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
            return -1;
    }
    return (line[i + 1] - '0') * 100 + (line[i + 2] - '0') * 10 + (line[i + 3] - '0');
}
} // namespace

std::optional<HttpProbe::Reading> HttpProbe::read(const QByteArray &received, bool tls)
{
    if (tls) {
        if (received.size() < 3)
            return std::nullopt;
        const auto type = quint8(received[0]);
        const bool record = (type == 0x16 || type == 0x15) && received[1] == '\x03';
        if (record)
            return Reading{ProbeOutcome::answers, ProbeReason::none, std::nullopt};
        return Reading{ProbeOutcome::noAnswer, ProbeReason::notHttp, std::nullopt};
    }
    const auto notHttp = Reading{ProbeOutcome::noAnswer, ProbeReason::notHttp, std::nullopt};
    if (received.size() > kReadCap)
        return notHttp;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = received.indexOf('\n', at);
        if (end < 0) {
            // Not HTTP as soon as the bytes cannot begin a status line.
            const QByteArray start = received.mid(at, 5);
            if (!QByteArray("HTTP/").startsWith(start) || received.size() >= kReadCap)
                return notHttp;
            return std::nullopt;
        }
        const int status = statusOf(QByteArrayView(received).sliced(at, end - at));
        if (status < 0)
            return notHttp;
        if (status >= 200 || status == 101)
            return Reading{ProbeOutcome::answers, ProbeReason::none, status};
        // An interim answer (100 Continue, 103 Early Hints): the final one follows its headers.
        qsizetype blank = received.indexOf("\r\n\r\n", end - 1);
        qsizetype skip = 4;
        const qsizetype bare = received.indexOf("\n\n", end);
        if (bare >= 0 && (blank < 0 || bare < blank)) {
            blank = bare;
            skip = 2;
        }
        if (blank < 0)
            return received.size() >= kReadCap ? std::optional(notHttp) : std::nullopt;
        at = blank + skip;
    }
}

namespace {
// Name lookups have threads of their own: one may block for the resolver's whole timeout, and
// the shared pool, kept to a thread, also fills what is painted. Never destroyed: at exit no
// one waits for a lookup that hangs.
QThreadPool &lookups()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(8);
        return p;
    }();
    return *pool;
}
} // namespace

void HttpProbe::start()
{
    m_outgoing = m_tls ? tlsHello(m_target) : request(m_target);
    m_deadline.start();
    const QString host = m_target.host();
    const int port = portOf(m_target);
    socklen_t len = 0;
    if (auto ss = literal(host, port, len)) {
        Address a{*ss, len};
        // Reported on a later turn, like every other outcome.
        QTimer::singleShot(0, this, [this, a] { resolved({a}); });
        return;
    }
    // Names are looked up off the UI thread; the answer comes back only if the probe is still there.
    QPointer<HttpProbe> self(this);
    const QByteArray name = QUrl::toAce(host);
    lookups().start([self, name, port] {
        std::vector<Address> found;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo *list = nullptr;
        if (::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &list) == 0) {
            for (addrinfo *ai = list; ai; ai = ai->ai_next) {
                if (ai->ai_addrlen > sizeof(sockaddr_storage))
                    continue;
                Address a{};
                std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
                a.len = socklen_t(ai->ai_addrlen);
                found.push_back(a);
            }
            ::freeaddrinfo(list);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, found = std::move(found)]() mutable {
            if (self)
                self->resolved(std::move(found));
        }, Qt::QueuedConnection);
    });
}

void HttpProbe::resolved(std::vector<Address> addresses)
{
    if (!m_done)
        return; // over already (its deadline passed while the name was looked up)
    m_addresses = std::move(addresses);
    m_next = 0;
    if (m_addresses.empty()) {
        finish(ProbeOutcome::noAnswer, ProbeReason::unreachable);
        return;
    }
    connectNext();
}

void HttpProbe::connectNext()
{
    closeSocket();
    while (m_next < m_addresses.size()) {
        const Address &a = m_addresses[m_next++];
        m_fd = ::socket(a.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            m_lastFailure = reasonOfErrno(errno);
            continue;
        }
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&a.addr), a.len) == 0 || errno == EINPROGRESS) {
            m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
            QObject::connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { onWritable(); });
            return;
        }
        m_lastFailure = reasonOfErrno(errno);
        closeSocket();
    }
    finish(ProbeOutcome::noAnswer, m_lastFailure);
}

void HttpProbe::onWritable()
{
    if (!m_connected) {
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            error = errno;
        if (error != 0) {
            m_lastFailure = reasonOfErrno(error);
            connectNext();
            return;
        }
        m_connected = true;
        m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        QObject::connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    }
    while (!m_outgoing.isEmpty()) {
        const ssize_t n = ::send(m_fd, m_outgoing.constData(), size_t(m_outgoing.size()), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return; // the notifier calls again
            // The server may have answered and closed before it took the request.
            onReadable();
            if (m_done)
                finish(ProbeOutcome::noAnswer, ProbeReason::notHttp);
            return;
        }
        m_outgoing.remove(0, n);
    }
    m_writeNotifier->setEnabled(false);
}

void HttpProbe::onReadable()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n > 0) {
            m_received.append(buf, n);
            if (auto r = read(m_received, m_tls)) {
                finish(r->outcome, r->reason, r->httpStatus);
                return;
            }
            continue;
        }
        if (n == 0) { // closed before a whole answer
            finish(ProbeOutcome::noAnswer, ProbeReason::notHttp);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            finish(ProbeOutcome::noAnswer, errno == ECONNREFUSED ? ProbeReason::refused : ProbeReason::notHttp);
        return;
    }
}

void HttpProbe::finish(ProbeOutcome outcome, ProbeReason reason, std::optional<int> httpStatus)
{
    closeSocket();
    m_deadline.stop();
    if (auto done = std::exchange(m_done, nullptr))
        done(outcome, reason, httpStatus);
}

void HttpProbe::closeSocket()
{
    // Often called from a notifier's own signal: they go later, switched off now.
    for (QSocketNotifier *n : {std::exchange(m_readNotifier, nullptr), std::exchange(m_writeNotifier, nullptr)}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_connected = false;
}

} // namespace testvale
