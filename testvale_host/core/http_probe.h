#pragma once

// One look at one address: look its host up, connect, ask for the address, read up to the
// status line, close. Nothing else is contacted: no proxy, no redirect, no second request.
//
// What "answers" means:
// - http: a status line comes back (any status; interim 1xx answers are skipped for the final
//   one, 101 counts). Anything else, or the connection closing before a status line, is
//   "not HTTP".
// - https: the TLS handshake completes and then, over TLS, a status line comes back as for
//   http. A certificate this machine does not trust (self-signed, another name, expired) is
//   still an answer: exam machines may have been told to trust it. The result carries that
//   fact (`untrustedCertificate`) so the report can say it. A TLS alert, a handshake that fails
//   or is cut off, or a plain HTTP server on the https address is not an answer ("not HTTP").

#include <testvale_host/core/reachability.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpSocket;

namespace testvale {

class HttpProbe final : public QObject {
public:
    using Done = std::function<void(const ProbeResult &)>;

    // `target` is what probeTarget() gave. `done` is called once, on a later turn of the
    // event loop at the earliest, unless the probe is deleted first: that closes its socket
    // and cancels its name lookup, so nothing it started goes on answering for it.
    // An empty `lookup` is Qt's own (QHostInfo).
    HttpProbe(QUrl target, std::chrono::milliseconds timeout, Done done, QObject *parent = nullptr,
              NameLookup lookup = {});
    ~HttpProbe() override;

    void start();

    // What is sent to the address (over TLS for https).
    static QByteArray request(const QUrl &target);
    // What an answer's first bytes say: nullopt while more are needed.
    struct Reading {
        ProbeOutcome outcome;
        ProbeReason reason;
        std::optional<int> httpStatus;
    };
    static std::optional<Reading> read(const QByteArray &received);

    // Whether a lookup of this probe is under way (tests).
    bool lookingUp() const { return m_lookupId >= 0; }

private:
    void begin();
    void resolved(QList<QHostAddress> addresses);
    void connectNext();
    void onConnected();
    void onReadable();
    void onSocketError();
    void finish(ProbeOutcome outcome, ProbeReason reason, std::optional<int> httpStatus = std::nullopt);
    void cancelLookup();
    void closeSocket();

    QUrl m_target;
    bool m_tls = false;
    Done m_done;
    NameLookup m_lookup;
    int m_lookupId = -1;
    QTimer m_deadline;
    QList<QHostAddress> m_addresses;
    qsizetype m_next = 0;
    QTcpSocket *m_socket = nullptr;
    bool m_reached = false; // the connection was taken: whatever follows is its answer
    bool m_sent = false;
    bool m_untrusted = false;
    ProbeReason m_lastFailure = ProbeReason::unreachable;
    QByteArray m_received;
};

} // namespace testvale
