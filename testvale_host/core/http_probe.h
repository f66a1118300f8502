#pragma once

// One look at one address over a plain socket: connect, ask for the address, read up to the
// status line (for https, up to the first TLS record), close. Nothing else is contacted: no
// proxy, no redirect, no second request.

#include <testvale_host/core/reachability.h>

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <sys/socket.h>
#include <vector>

class QSocketNotifier;

namespace testvale {

class HttpProbe final : public QObject {
public:
    using Done = std::function<void(ProbeOutcome, ProbeReason, std::optional<int> httpStatus)>;

    // `target` is what probeTarget() gave. `done` is called once, on a later turn of the
    // event loop at the earliest, unless the probe is deleted first (which closes its socket).
    HttpProbe(QUrl target, std::chrono::milliseconds timeout, Done done, QObject *parent = nullptr);
    ~HttpProbe() override;

    void start();

    // What is sent to an http address, and the TLS greeting sent to an https one.
    static QByteArray request(const QUrl &target);
    static QByteArray tlsHello(const QUrl &target);
    // What an answer's first bytes say: nullopt while more are needed.
    struct Reading {
        ProbeOutcome outcome;
        ProbeReason reason;
        std::optional<int> httpStatus;
    };
    static std::optional<Reading> read(const QByteArray &received, bool tls);

private:
    struct Address {
        sockaddr_storage addr;
        socklen_t len;
    };
    void resolved(std::vector<Address> addresses);
    void connectNext();
    void onWritable();
    void onReadable();
    void finish(ProbeOutcome outcome, ProbeReason reason, std::optional<int> httpStatus = std::nullopt);
    void closeSocket();

    QUrl m_target;
    bool m_tls = false;
    Done m_done;
    QTimer m_deadline;
    std::vector<Address> m_addresses;
    std::size_t m_next = 0;
    int m_fd = -1;
    bool m_connected = false;
    ProbeReason m_lastFailure = ProbeReason::unreachable;
    QByteArray m_outgoing;
    QByteArray m_received;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
};

} // namespace testvale
