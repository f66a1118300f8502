#pragma once

// Who is connected to the exam server: the remote ends of the established TCP connections to
// its port, as the system's socket table lists them. The parsers read recorded text (the
// Linux proc tables, the macOS netstat and lsof listings) and build no object for a socket
// that is not one of the server's, so a poll stays cheap on a machine with many sockets.

#include <testvale_host/core/export.h>

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace testvale {

// The remote addresses of ESTABLISHED sockets whose local port is `port`, one entry per
// socket (a host with two connections is there twice), from the proc tables net/tcp or net/tcp6.
// An IPv4 address mapped into IPv6 comes back as the IPv4 address.
// Connections whose other end is a socket of `ownInodes` (this process's own, such as the
// panel's address probe) are not peers: the panel does not count itself.
TESTVALE_CORE_EXPORT QList<QHostAddress> procTcpPeers(QByteArrayView table, quint16 port,
                                                      const QSet<quint64> &ownInodes = {});
// The inodes of LISTEN sockets on `port` in the same text (a listener on each family, or
// several with SO_REUSEPORT).
TESTVALE_CORE_EXPORT QList<quint64> procTcpListeners(QByteArrayView table, quint16 port);

// The same peers from the output of macOS `netstat -anv -p tcp`, whose addresses end in
// ".port" ("192.0.2.1.8080", "fe80::1%en0.8080", "*.8080").
TESTVALE_CORE_EXPORT QList<QHostAddress> netstatTcpPeers(QByteArrayView output, quint16 port);

// Who holds a port, when the system says.
struct PortHolder {
    QString program; // empty: not known (another user's process, no permission to look)
    qint64 pid = 0;  // 0: not known
    bool operator==(const PortHolder &) const = default;
};

// The first process of `lsof -nP -iTCP:<port> -sTCP:LISTEN` output; nothing without one.
TESTVALE_CORE_EXPORT std::optional<PortHolder> lsofListener(QByteArrayView output);

struct ConnectedHost {
    QHostAddress address;
    QDateTime firstSeen; // UTC, the first poll that saw it since it was last gone
    bool operator==(const ConnectedHost &) const = default;
};

// What the panel shows: the exam machines, and apart from them the connections from this
// machine's own addresses (the demo and the tests connect over loopback).
struct ConnectedMachines {
    QList<ConnectedHost> remote; // in the order first seen
    QList<ConnectedHost> local;
    bool empty() const { return remote.isEmpty() && local.isEmpty(); }
    bool operator==(const ConnectedMachines &) const = default;
};

// Keeps "first seen" across polls: a host seen in every poll keeps its first time; one that
// was gone for a poll starts again. A host of this machine's own is shown from the second poll
// that sees it: a connection of a few milliseconds that one read meets (the panel's address
// probe) is not a machine connected.
class TESTVALE_CORE_EXPORT ConnectionTracker {
public:
    // `fromHere` tells this machine's own addresses (the panel: any loopback address and
    // every interface's) from the exam machines'. `mayAddHere` false: the read met a run of
    // the tool, whose own check of the server connects from here, so no host of this machine
    // is added or confirmed by it (those shown and still there stay).
    ConnectedMachines update(const QList<QHostAddress> &peers, const std::function<bool(const QHostAddress &)> &fromHere,
                             const QDateTime &now, bool mayAddHere = true);
    void reset()
    {
        m_last = {};
        m_pendingLocal.clear();
    }
    const ConnectedMachines &last() const { return m_last; }
    // Hosts of this machine seen by the last read, to be shown if the next one sees them too.
    bool waitingToConfirm() const { return !m_pendingLocal.isEmpty(); }

private:
    ConnectedMachines m_last;
    QHash<QHostAddress, QDateTime> m_pendingLocal; // seen once, by the last poll
};

} // namespace testvale
