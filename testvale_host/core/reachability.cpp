/*
 * Turns the addresses of the host status into HTTP probes and publishes what each one found. A
 * changed status enters through follow, which rebuilds the entries, drops work for addresses that
 * are gone and calls probeNow. That fills m_queue, and pump starts queued probes while fewer than
 * the allowed number are in flight. A result comes back through finish, which writes the entry and
 * pumps again, so the queue drains by itself. An address sits in m_queue or in m_probes but not in
 * both, which keeps two probes of it from overlapping.
 */
#include <testvale_host/core/reachability.h>

#include <testvale_host/core/http_probe.h>
#include <testvale_host/core/providers.h>

namespace testvale {

namespace {

// Duplicates do not use up the limit: a, a, b with max 2 gives entries for a and b. Known
// addresses keep their whole entry, so a changed list does not throw earlier results back to
// unknown.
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

// Also empty for an address past maxAddresses, since that one has no entry.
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
    // Strict mode rejects a malformed address instead of repairing it, so the probe cannot end up
    // contacting something the status did not say.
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
    // Single shot, because probeNow restarts it: the wait counts from the last round, whatever
    // caused that round.
    m_renewal.setSingleShot(true);
    QObject::connect(&m_renewal, &QTimer::timeout, this, [this] { probeNow(); });
}

HostReachabilityController::~HostReachabilityController()
{
    // No probe may report into a controller that is going away.
    const auto probes = std::exchange(m_probes, {});
    for (const QPointer<HttpProbe> &p : probes)
        delete p.data();
}

HostReachability HostReachabilityController::build()
{
    m_settings = ref().read(hostReachabilitySettingsProvider);
    if (m_following) {
        // Invalidating the provider asks for a fresh look at every address.
        QTimer::singleShot(0, this, [this] { probeNow(); });
    } else {
        // The listener is registered once in the controller's life; later builds take the branch
        // above, so status news is not handled twice.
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
                    // A status that arrived before this turn is newer than the captured one and
                    // must not be overwritten by it.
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
    // Polls that repeat the same addresses and server state end here, so they cause no extra
    // probing between renewals.
    const bool changed = !m_status || m_status->urls != status.urls || m_status->running != status.running
                         || m_status->responding != status.responding;
    m_status = status;
    if (!changed)
        return;
    HostReachability next;
    next.addresses = entriesFor(status.urls, state().addresses, m_settings.maxAddresses);
    // Addresses the status no longer has are neither waited for nor probed.
    for (auto it = m_probes.begin(); it != m_probes.end();) {
        if (!next.of(it.key())) {
            delete it.value().data(); // closes its connection; it reports nothing
            it = m_probes.erase(it);
        } else {
            ++it;
        }
    }
    m_queue.removeIf([&](const QString &url) { return !next.of(url); });
    // Publishing only a real difference spares watchers a needless notification.
    if (!(next == state()))
        setState(next);
    probeNow();
}

void HostReachabilityController::probeNow()
{
    for (const AddressProbe &p : state().addresses) {
        if (!m_probes.contains(p.url) && !m_queue.contains(p.url))
            m_queue << p.url;
    }
    m_renewal.start(m_settings.renewal);
    pump();
}

void HostReachabilityController::pump()
{
    // At least one slot, or a setting of 0 would leave the queue waiting forever. With 16
    // addresses and a limit of 4, four start and each finish admits another. start can finish at
    // once and re-enter pump, so both conditions are tested afresh on each pass.
    while (m_probes.size() < qMax(1, m_settings.maxConcurrent) && !m_queue.isEmpty())
        start(m_queue.takeFirst());
}

// Does nothing for an address that has no entry, so a result for a dropped one is ignored.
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
        finish(url, {ProbeOutcome::noAnswer, ProbeReason::invalidAddress, std::nullopt, false});
        return;
    }
    // Asked before onRequest, so that hook hears only of addresses that really get a probe.
    if (m_settings.mayContact && !m_settings.mayContact(*target)) {
        finish(url, {ProbeOutcome::noAnswer, ProbeReason::unreachable, std::nullopt, false});
        return;
    }
    if (m_settings.onRequest)
        m_settings.onRequest(*target);
    // Straight to the address: no proxy answers for it, no redirect is followed.
    auto *probe = new HttpProbe(*target, m_settings.timeout,
                                [this, url](const ProbeResult &result) {
                                    // Deleted later, not here, because the probe may still be
                                    // running the code that made this call. It must be looked up
                                    // before finish, which removes it from m_probes.
                                    if (QPointer<HttpProbe> p = m_probes.value(url))
                                        p->deleteLater();
                                    finish(url, result);
                                },
                                this, m_settings.lookup);
    // Registered and marked running before it starts: a result that came at once would otherwise
    // be overwritten by running = true, and its slot would stay taken.
    m_probes.insert(url, probe);
    update(url, [](AddressProbe &p) { p.running = true; });
    probe->start();
}

void HostReachabilityController::finish(const QString &url, const ProbeResult &result)
{
    // Frees the slot first, so the pump below can use it. For an address turned down before a
    // probe was made this removes nothing.
    m_probes.remove(url);
    update(url, [&](AddressProbe &p) {
        p.outcome = result.outcome;
        p.reason = result.reason;
        p.httpStatus = result.httpStatus;
        p.untrustedCertificate = result.untrustedCertificate;
        p.checkedAt = QDateTime::currentDateTimeUtc();
        p.running = false;
    });
    pump();
}

const state::Provider<HostReachabilitySettings> hostReachabilitySettingsProvider(
    "hostReachabilitySettingsProvider", [](state::Ref) { return HostReachabilitySettings{}; });

const state::NotifierProvider<HostReachabilityController> hostReachabilityProvider(
    "hostReachabilityProvider", [] { return std::make_unique<HostReachabilityController>(); }, true);

void probeReachabilityNow(state::ProviderContainer *container)
{
    if (container && container->exists(hostReachabilityProvider))
        container->notifier(hostReachabilityProvider)->probeNow();
}

} // namespace testvale
