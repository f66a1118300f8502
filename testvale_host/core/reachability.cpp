#include <testvale_host/core/reachability.h>

#include <testvale_host/core/providers.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace testvale {

namespace {

// What is read of an answer at most; the probe stops at the headers anyway.
constexpr qint64 kReadCap = 16 * 1024;

ProbeReason reasonOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return ProbeReason::refused;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return ProbeReason::timeout;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::SslHandshakeFailedError:
        return ProbeReason::notHttp;
    default:
        return ProbeReason::unreachable;
    }
}

QList<AddressProbe> entriesFor(const QStringList &urls, const QList<AddressProbe> &previous, int max)
{
    QList<AddressProbe> out;
    for (const QString &url : urls) {
        if (out.size() >= max)
            break;
        if (std::any_of(out.begin(), out.end(), [&](const AddressProbe &p) { return p.url == url; }))
            continue;
        auto it = std::find_if(previous.begin(), previous.end(), [&](const AddressProbe &p) { return p.url == url; });
        if (it != previous.end()) {
            out << *it;
        } else {
            AddressProbe p;
            p.url = url;
            out << p;
        }
    }
    return out;
}

} // namespace

std::optional<AddressProbe> HostReachability::of(const QString &url) const
{
    for (const AddressProbe &p : addresses) {
        if (p.url == url)
            return p;
    }
    return std::nullopt;
}

QString probeReasonCode(ProbeReason reason)
{
    switch (reason) {
    case ProbeReason::none:
        return {};
    case ProbeReason::timeout:
        return QStringLiteral("timeout");
    case ProbeReason::refused:
        return QStringLiteral("refused");
    case ProbeReason::notHttp:
        return QStringLiteral("not HTTP");
    case ProbeReason::unreachable:
        return QStringLiteral("unreachable");
    case ProbeReason::invalidAddress:
        return QStringLiteral("invalid address");
    }
    return {};
}

std::optional<QUrl> probeTarget(const QString &url)
{
    QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return std::nullopt;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // A user name or password in an address is not ours to send anywhere.
    u.setUserInfo(QString());
    u.setFragment(QString());
    return u;
}

HostReachabilityController::HostReachabilityController()
{
    m_renewal.setSingleShot(true);
    QObject::connect(&m_renewal, &QTimer::timeout, this, [this] { probeNow(); });
}

HostReachabilityController::~HostReachabilityController()
{
    // No reply may report into a controller that is going away.
    const auto replies = m_replies;
    m_replies.clear();
    for (const QPointer<QNetworkReply> &r : replies) {
        if (r) {
            QObject::disconnect(r, nullptr, this, nullptr);
            r->abort();
        }
    }
    delete m_network;
}

HostReachability HostReachabilityController::build()
{
    m_settings = ref().read(hostReachabilitySettingsProvider);
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // Straight to the address: a proxy would answer for it (and see where we go).
        m_network->setProxy(QNetworkProxy::NoProxy);
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_network->setStrictTransportSecurityEnabled(false);
    }
    if (m_following) {
        // Invalidating the provider asks for a fresh look at every address.
        QTimer::singleShot(0, this, [this] { probeNow(); });
    } else {
        m_following = true;
        if (auto *container = ref().container()) {
            container->listen(hostStatusProvider, this, [this](const state::AsyncValue<HostStatus> &s) {
                if (s.hasValue() && !s.hasError())
                    follow(s.value());
            });
            const auto now = container->read(hostStatusProvider);
            if (now.hasValue() && !now.hasError()) {
                // The state can be set only once this build has given its own.
                QTimer::singleShot(0, this, [this, status = now.value()] {
                    if (!m_status)
                        follow(status);
                });
            }
        }
    }
    HostReachability r;
    if (m_status)
        r.addresses = entriesFor(m_status->urls, {}, m_settings.maxAddresses);
    return r;
}

void HostReachabilityController::follow(const HostStatus &status)
{
    const bool changed = !m_status || m_status->urls != status.urls || m_status->running != status.running
                         || m_status->responding != status.responding;
    m_status = status;
    if (!changed)
        return;
    HostReachability next;
    next.addresses = entriesFor(status.urls, state().addresses, m_settings.maxAddresses);
    // Addresses the status no longer has are neither waited for nor probed.
    for (auto it = m_replies.begin(); it != m_replies.end();) {
        if (!next.of(it.key())) {
            if (QPointer<QNetworkReply> r = it.value()) {
                QObject::disconnect(r, nullptr, this, nullptr);
                r->abort();
                r->deleteLater();
            }
            it = m_replies.erase(it);
        } else {
            ++it;
        }
    }
    m_queue.removeIf([&](const QString &url) { return !next.of(url); });
    if (!(next == state()))
        setState(next);
    probeNow();
}

void HostReachabilityController::probeNow()
{
    for (const AddressProbe &p : state().addresses) {
        if (!m_replies.contains(p.url) && !m_queue.contains(p.url))
            m_queue << p.url;
    }
    m_renewal.start(m_settings.renewal);
    pump();
}

void HostReachabilityController::pump()
{
    while (m_replies.size() < qMax(1, m_settings.maxConcurrent) && !m_queue.isEmpty())
        start(m_queue.takeFirst());
}

void HostReachabilityController::update(const QString &url, const std::function<void(AddressProbe &)> &change)
{
    HostReachability next = state();
    for (AddressProbe &p : next.addresses) {
        if (p.url == url)
            change(p);
    }
    if (!(next == state()))
        setState(next);
}

void HostReachabilityController::start(const QString &url)
{
    const std::optional<QUrl> target = probeTarget(url);
    if (!target) {
        finish(url, ProbeOutcome::noAnswer, ProbeReason::invalidAddress, std::nullopt);
        return;
    }
    if (m_settings.mayContact && !m_settings.mayContact(*target)) {
        finish(url, ProbeOutcome::noAnswer, ProbeReason::unreachable, std::nullopt);
        return;
    }
    QNetworkRequest req(*target);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setMaximumRedirectsAllowed(0);
    req.setTransferTimeout(0); // the probe's own deadline covers connect and headers together
    req.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("OrvanTestvalePanel"));
    // One request per connection: no idle connection stays open to the address afterwards.
    req.setRawHeader("Connection", "close");
    if (m_settings.onRequest)
        m_settings.onRequest(*target);

    QNetworkReply *reply = m_network->get(req);
    reply->setReadBufferSize(kReadCap);
    m_replies.insert(url, reply);
    update(url, [](AddressProbe &p) { p.running = true; });

    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, this, [this, url, reply] {
        if (m_replies.value(url) != reply)
            return;
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
        finish(url, ProbeOutcome::noAnswer, ProbeReason::timeout, std::nullopt);
    });
    deadline->start(m_settings.timeout);

    // The headers are the answer; nothing of the body is wanted.
    const auto settle = [this, url, reply] {
        if (m_replies.value(url) != reply)
            return;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool answered = code.isValid() && code.toInt() > 0;
        if (!answered && !reply->isFinished())
            return;
        QObject::disconnect(reply, nullptr, this, nullptr);
        const QNetworkReply::NetworkError error = reply->error();
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
        if (answered)
            finish(url, ProbeOutcome::answers, ProbeReason::none, code.toInt());
        else
            finish(url, ProbeOutcome::noAnswer, reasonOf(error), std::nullopt);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, settle);
    QObject::connect(reply, &QNetworkReply::finished, this, settle);
}

void HostReachabilityController::finish(const QString &url, ProbeOutcome outcome, ProbeReason reason,
                                        std::optional<int> httpStatus)
{
    m_replies.remove(url);
    update(url, [&](AddressProbe &p) {
        p.outcome = outcome;
        p.reason = reason;
        p.httpStatus = httpStatus;
        p.checkedAt = QDateTime::currentDateTimeUtc();
        p.running = false;
    });
    pump();
    // A server that keeps the connection open after answering would keep it open for good:
    // once no probe runs, the idle connections go (later, never from inside a reply's signal).
    if (m_replies.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            if (m_replies.isEmpty() && m_network)
                m_network->clearConnectionCache();
        });
    }
}

const state::Provider<HostReachabilitySettings> hostReachabilitySettingsProvider(
    "hostReachabilitySettingsProvider", [](state::Ref) { return HostReachabilitySettings{}; });

const state::NotifierProvider<HostReachabilityController> hostReachabilityProvider(
    "hostReachabilityProvider", [] { return std::make_unique<HostReachabilityController>(); });

} // namespace testvale
