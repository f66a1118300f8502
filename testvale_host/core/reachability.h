#pragma once

// Whether the addresses of the status answer from this machine: one small HTTP request per
// address, no redirect followed, no body kept. The exam machines open these addresses, so an
// address that does not answer here is the first thing to know before an exam.

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_status.h>

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <state/provider_container.h>


namespace testvale {

class HttpProbe;

enum class ProbeOutcome {
    unknown,  // not probed yet (or the first probe still runs)
    answers,  // an HTTP response came, whatever its status (a redirect counts); for https,
              // over a completed TLS handshake (see http_probe.h)
    noAnswer, // see the reason
};

enum class ProbeReason {
    none,
    timeout,        // connected or not, no response within the timeout
    refused,        // nothing listens there
    notHttp,        // something answered, but not HTTP (or closed without a response); for
                    // https also a TLS alert or a failed handshake
    unreachable,    // no route to the host, name unknown, network down
    invalidAddress, // not an http(s) address with a host
};

struct TESTVALE_CORE_EXPORT AddressProbe {
    QString url; // as the status gave it
    ProbeOutcome outcome = ProbeOutcome::unknown;
    ProbeReason reason = ProbeReason::none;
    std::optional<int> httpStatus; // of an answer
    bool untrustedCertificate = false; // an https answer whose certificate this machine does not trust
    QDateTime checkedAt;           // when the last probe of this address ended (UTC)
    bool running = false;          // a probe of this address is under way

    bool operator==(const AddressProbe &) const = default;
};

// What one probe found.
struct ProbeResult {
    ProbeOutcome outcome = ProbeOutcome::unknown;
    ProbeReason reason = ProbeReason::none;
    std::optional<int> httpStatus;
    bool untrustedCertificate = false;
};

// Looks host names up for the probe. `start` calls `found` once, on a later turn, with the
// name's addresses (none: not found), unless `cancel` gets its id first or `context` goes.
// Empty: Qt's own lookup (QHostInfo). Tests put a stand-in here.
struct NameLookup {
    std::function<int(const QString &name, QObject *context, std::function<void(QList<QHostAddress>)> found)> start;
    std::function<void(int id)> cancel;
};

// One entry per address of the status, in the status's order.
struct TESTVALE_CORE_EXPORT HostReachability {
    QList<AddressProbe> addresses;

    // The entry of `url`, if the status has it.
    std::optional<AddressProbe> of(const QString &url) const;
    bool operator==(const HostReachability &) const = default;
};

// The short English name of a reason ("timeout", "refused", "not HTTP", ...), for logs and
// tests; views and the report use the catalogue's words.
TESTVALE_CORE_EXPORT QString probeReasonCode(ProbeReason reason);

// What a probe of `url` would contact: the address itself (scheme, host, port and path), or
// nothing when it is not an http(s) address with a host. The probe contacts nothing else.
TESTVALE_CORE_EXPORT std::optional<QUrl> probeTarget(const QString &url);

struct HostReachabilitySettings {
    std::chrono::milliseconds timeout{3000};  // per probe, connect to headers
    // Probe again this long after the last round began: with the timeout, no result shown is
    // older than 15 s.
    std::chrono::milliseconds renewal{12000};
    // Probes in flight at once, all addresses together; a name lookup counts as its probe's,
    // so lookups are bounded alike, and a probe that goes cancels its own.
    int maxConcurrent = 4;
    int maxAddresses = 16;                    // addresses probed per status; the rest stay unknown
    // Told of every request before it is sent (tests: nothing but loopback is contacted).
    std::function<void(const QUrl &)> onRequest;
    // When set, an address it refuses is never contacted and reads as unreachable: tests and
    // snapshots keep their traffic on this machine whatever addresses their fixtures hold.
    std::function<bool(const QUrl &)> mayContact;
    NameLookup lookup;
};

// Owns the probe state. It follows the status provider itself: a new list of addresses, or
// the server starting, stopping or responding again, probes again at once; otherwise every
// `renewal`. A probe of an address never overlaps another of the same address. Invalidating
// the provider probes every address again. It lives only while something watches it: the
// last view to go stops the renewal and every probe in flight.
class TESTVALE_CORE_EXPORT HostReachabilityController final : public state::Notifier<HostReachability> {
public:
    HostReachabilityController();
    ~HostReachabilityController() override;

    HostReachability build() override;
    // Probes every address of the current status again (those not already being probed).
    void probeNow();
    // Takes this status now rather than on the next turn, as a view just made asks: its
    // addresses are probed while the view is built, not after its first frame.
    void follow(const HostStatus &status);

    int probesInFlight() const { return static_cast<int>(m_probes.size()); }

private:
    void pump();
    void start(const QString &url);
    void finish(const QString &url, const ProbeResult &result);
    void update(const QString &url, const std::function<void(AddressProbe &)> &change);

    HostReachabilitySettings m_settings;
    QTimer m_renewal;
    bool m_following = false;
    std::optional<HostStatus> m_status;
    QStringList m_queue;
    QHash<QString, QPointer<HttpProbe>> m_probes;
};

TESTVALE_CORE_EXPORT extern const state::Provider<HostReachabilitySettings> hostReachabilitySettingsProvider;
TESTVALE_CORE_EXPORT extern const state::NotifierProvider<HostReachabilityController> hostReachabilityProvider;

// A fresh look at every address now (a retry, an action ended, a view shown again), when
// something watches the probe; nothing is started otherwise.
TESTVALE_CORE_EXPORT void probeReachabilityNow(state::ProviderContainer *container);

} // namespace testvale
