#include <testvale_host/core/http_probe.h>

#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

namespace testvale {

namespace {

// What is read of an answer at most before it counts as not HTTP.
constexpr qsizetype kReadCap = 16 * 1024;

bool isHttps(const QUrl &target)
{
    return target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

quint16 portOf(const QUrl &target)
{
    return quint16(target.port(isHttps(target) ? 443 : 80));
}

// Qt's own lookup. A lookup still waiting for one of Qt's lookup threads is dropped when it
// is cancelled; one already asking the resolver cannot be stopped by anyone, and its answer
// goes nowhere.
NameLookup qtLookup()
{
    return {[](const QString &name, QObject *context, std::function<void(QList<QHostAddress>)> found) {
                return QHostInfo::lookupHost(name, context, [found = std::move(found)](const QHostInfo &info) {
                    found(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
                });
            },
            [](int id) { QHostInfo::abortHostLookup(id); }};
}

// Before any byte is read: what a failed connection attempt says about the address.
ProbeReason reasonOfConnectError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ProbeReason::refused;
    case QAbstractSocket::SocketTimeoutError:
        return ProbeReason::timeout;
    default:
        return ProbeReason::unreachable;
    }
}

} // namespace

HttpProbe::HttpProbe(QUrl target, std::chrono::milliseconds timeout, Done done, QObject *parent, NameLookup lookup)
    : QObject(parent)
    , m_target(std::move(target))
    , m_tls(isHttps(m_target))
    , m_done(std::move(done))
    , m_lookup(lookup.start ? std::move(lookup) : qtLookup())
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeout);
    QObject::connect(&m_deadline, &QTimer::timeout, this, [this] { finish(ProbeOutcome::noAnswer, ProbeReason::timeout); });
}

HttpProbe::~HttpProbe()
{
    m_done = nullptr;
    cancelLookup();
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

std::optional<HttpProbe::Reading> HttpProbe::read(const QByteArray &received)
{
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


void HttpProbe::start()
{
    m_deadline.start();
    // Everything from here on is reported on a later turn, never from inside start().
    QTimer::singleShot(0, this, [this] { begin(); });
}

void HttpProbe::begin()
{
    if (!m_done)
        return;
    const QString host = m_target.host();
    QHostAddress literal;
    if (literal.setAddress(host)) {
        resolved({literal}); // a numeric address needs no resolver
        return;
    }
    m_lookupId = m_lookup.start(host, this, [this](QList<QHostAddress> addresses) {
        // Qt answers a name it has cached even after a cancel: that answer is not waited for.
        if (std::exchange(m_lookupId, -1) < 0)
            return;
        resolved(std::move(addresses));
    });
}

void HttpProbe::resolved(QList<QHostAddress> addresses)
{
    if (!m_done)
        return; // over already (its deadline passed while the name was looked up)
    m_addresses = std::move(addresses);
    m_next = 0;
    if (m_addresses.isEmpty()) {
        finish(ProbeOutcome::noAnswer, ProbeReason::unreachable);
        return;
    }
    connectNext();
}

void HttpProbe::connectNext()
{
    closeSocket();
    if (m_next >= m_addresses.size()) {
        finish(ProbeOutcome::noAnswer, m_lastFailure);
        return;
    }
    const QHostAddress address = m_addresses[m_next++];
    if (m_tls) {
        if (!QSslSocket::supportsSsl()) {
            // Without a TLS library this machine cannot tell whether the address answers.
            finish(ProbeOutcome::noAnswer, ProbeReason::unreachable);
            return;
        }
        auto *tls = new QSslSocket(this);
        m_socket = tls;
        QObject::connect(tls, &QSslSocket::encrypted, this, [this] { onConnected(); });
        // Any fault of the certificate (its issuer, its name, its dates) leaves an answer,
        // marked as one this machine does not trust; faults of the handshake itself end it.
        QObject::connect(tls, &QSslSocket::sslErrors, this, [this, tls](const QList<QSslError> &) {
            m_untrusted = true;
            tls->ignoreSslErrors();
        });
    } else {
        m_socket = new QTcpSocket(this);
        QObject::connect(m_socket, &QTcpSocket::connected, this, [this] { onConnected(); });
    }
    QObject::connect(m_socket, &QTcpSocket::connected, this, [this] { m_reached = true; });
    // Straight to the address: no proxy answers for it.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { onReadable(); });
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { onSocketError(); });
    QObject::connect(m_socket, &QTcpSocket::disconnected, this, [this] { onSocketError(); });
    if (m_tls) {
        // The address's own host name is the name the certificate should carry (and the one
        // sent in the greeting); a numeric address is sent as no name.
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(address.toString(), portOf(m_target), m_target.host());
    } else {
        m_socket->connectToHost(address, portOf(m_target));
    }
}

void HttpProbe::onConnected()
{
    if (m_sent)
        return;
    m_sent = true;
    m_socket->write(request(m_target));
}

void HttpProbe::onReadable()
{
    if (!m_socket)
        return;
    m_received += m_socket->read(kReadCap + 1 - m_received.size());
    if (auto r = read(m_received))
        finish(r->outcome, r->reason, r->httpStatus);
}

void HttpProbe::onSocketError()
{
    if (!m_socket || !m_done)
        return;
    // An answer sent just before the connection closed is still an answer.
    onReadable();
    if (!m_done || !m_socket)
        return;
    if (m_reached) {
        // Something took the connection, then closed it or failed the TLS handshake without
        // a status line: an answer of no web server.
        finish(ProbeOutcome::noAnswer, ProbeReason::notHttp);
        return;
    }
    m_lastFailure = reasonOfConnectError(m_socket->error());
    // The socket is in the middle of its own signal: the next one is made on a later turn.
    closeSocket();
    QTimer::singleShot(0, this, [this] {
        if (m_done)
            connectNext();
    });
}

void HttpProbe::finish(ProbeOutcome outcome, ProbeReason reason, std::optional<int> httpStatus)
{
    const bool untrusted = outcome == ProbeOutcome::answers && m_untrusted;
    cancelLookup();
    closeSocket();
    m_deadline.stop();
    if (auto done = std::exchange(m_done, nullptr))
        done(ProbeResult{outcome, reason, httpStatus, untrusted});
}

void HttpProbe::cancelLookup()
{
    if (const int id = std::exchange(m_lookupId, -1); id >= 0 && m_lookup.cancel)
        m_lookup.cancel(id);
}

void HttpProbe::closeSocket()
{
    // Often called from the socket's own signal: it goes on a later turn, silenced now.
    if (QTcpSocket *s = std::exchange(m_socket, nullptr)) {
        QObject::disconnect(s, nullptr, this, nullptr);
        s->abort();
        s->deleteLater();
    }
    m_reached = false;
    m_sent = false;
    m_untrusted = false;
}

} // namespace testvale
