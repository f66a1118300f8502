#include <testvale_host/core/connected_machines.h>

#include <QHash>
#include <QSet>

#include <cstring>

namespace testvale {

namespace {

// One line at a time, split at blanks, without copying.
class Fields {
public:
    explicit Fields(QByteArrayView line)
        : m_line(line)
    {
    }
    // The next field; empty at the end of the line.
    QByteArrayView next()
    {
        qsizetype i = m_at;
        while (i < m_line.size() && (m_line[i] == ' ' || m_line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < m_line.size() && m_line[i] != ' ' && m_line[i] != '\t')
            ++i;
        m_at = i;
        return m_line.sliced(start, i - start);
    }

private:
    QByteArrayView m_line;
    qsizetype m_at = 0;
};

template<class Each>
void eachLine(QByteArrayView text, Each each)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        each(text.sliced(start, end - start));
        start = end + 1;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A hexadecimal number of at most 16 digits; nothing for anything else.
std::optional<quint64> hexNumber(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    quint64 v = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = (v << 4) | quint64(d);
    }
    return v;
}

std::optional<quint64> decimalNumber(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 19)
        return std::nullopt;
    quint64 v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + quint64(c - '0');
    }
    return v;
}

// The port of "ADDR:PORT" as the proc table writes it (hexadecimal).
std::optional<quint16> procPort(QByteArrayView endpoint)
{
    const qsizetype colon = endpoint.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    const auto port = hexNumber(endpoint.sliced(colon + 1));
    if (!port || *port > 0xFFFF)
        return std::nullopt;
    return quint16(*port);
}

// The address of "ADDR:PORT": 8 hex digits for IPv4, 32 for IPv6, each group of 8 the bytes
// of one 32-bit word of the address in the kernel's own byte order.
std::optional<QHostAddress> procAddress(QByteArrayView endpoint)
{
    const qsizetype colon = endpoint.indexOf(':');
    if (colon != 8 && colon != 32)
        return std::nullopt;
    quint8 bytes[16];
    for (qsizetype word = 0; word * 8 < colon; ++word) {
        const auto v = hexNumber(endpoint.sliced(word * 8, 8));
        if (!v)
            return std::nullopt;
        const quint32 w = quint32(*v);
        std::memcpy(bytes + word * 4, &w, 4);
    }
    if (colon == 8)
        return QHostAddress(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3]);
    QHostAddress a(bytes);
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4);
    return a;
}

// The fields of a proc line that matter here: local, remote, state and inode.
struct ProcLine {
    QByteArrayView local, remote, state, inode;
};

// The inode is read only when asked: the fields before it are most of the line, and a poll
// reads only the first four of each.
std::optional<ProcLine> procLine(QByteArrayView line, bool withInode)
{
    Fields f(line);
    const QByteArrayView slot = f.next();
    if (!slot.endsWith(':'))
        return std::nullopt; // the header
    ProcLine p;
    p.local = f.next();
    p.remote = f.next();
    p.state = f.next();
    if (withInode) {
        for (int skip = 0; skip < 5; ++skip) // tx:rx, tr:when, retransmits, uid, timeout
            f.next();
        p.inode = f.next();
    }
    return p;
}

} // namespace

QList<QHostAddress> procTcpPeers(QByteArrayView table, quint16 port, const QSet<quint64> &ownInodes)
{
    // The client ends this process holds towards the port, as the server's side names them.
    QSet<QByteArray> ownEnds;
    if (!ownInodes.isEmpty()) {
        eachLine(table, [&](QByteArrayView line) {
            const auto p = procLine(line, false);
            if (!p || p->state != "01" || procPort(p->remote) != port)
                return;
            const auto full = procLine(line, true); // the inode only for these few lines
            if (auto inode = decimalNumber(full->inode); inode && ownInodes.contains(*inode))
                ownEnds.insert(p->local.toByteArray());
        });
    }
    QList<QHostAddress> out;
    eachLine(table, [&](QByteArrayView line) {
        const auto p = procLine(line, false);
        if (!p || p->state != "01") // TCP_ESTABLISHED
            return;
        if (procPort(p->local) != port)
            return;
        if (!ownEnds.isEmpty() && ownEnds.contains(p->remote.toByteArray()))
            return;
        if (auto a = procAddress(p->remote))
            out << *a;
    });
    return out;
}

QList<quint64> procTcpListeners(QByteArrayView table, quint16 port)
{
    QList<quint64> out;
    eachLine(table, [&](QByteArrayView line) {
        const auto p = procLine(line, true);
        if (!p || p->state != "0A") // TCP_LISTEN
            return;
        if (procPort(p->local) != port)
            return;
        if (auto inode = decimalNumber(p->inode); inode && *inode != 0)
            out << *inode;
    });
    return out;
}

QList<QHostAddress> netstatTcpPeers(QByteArrayView output, quint16 port)
{
    QList<QHostAddress> out;
    eachLine(output, [&](QByteArrayView line) {
        Fields f(line);
        if (!f.next().startsWith("tcp"))
            return; // headers, other protocols
        f.next(); // Recv-Q
        f.next(); // Send-Q
        const QByteArrayView local = f.next();
        const QByteArrayView remote = f.next();
        if (f.next() != "ESTABLISHED")
            return;
        const qsizetype localDot = local.lastIndexOf('.');
        const qsizetype remoteDot = remote.lastIndexOf('.');
        if (localDot < 0 || remoteDot <= 0)
            return;
        if (decimalNumber(local.sliced(localDot + 1)) != quint64(port))
            return;
        QHostAddress a;
        if (!a.setAddress(QString::fromLatin1(remote.first(remoteDot))))
            return;
        bool mapped = false;
        const quint32 v4 = a.toIPv4Address(&mapped);
        out << (mapped ? QHostAddress(v4) : a);
    });
    return out;
}

std::optional<PortHolder> lsofListener(QByteArrayView output)
{
    std::optional<PortHolder> found;
    eachLine(output, [&](QByteArrayView line) {
        if (found)
            return;
        Fields f(line);
        const QByteArrayView command = f.next();
        const auto pid = decimalNumber(f.next());
        if (command.isEmpty() || !pid || *pid == 0)
            return; // the header ("COMMAND PID ...") or an empty line
        found = PortHolder{QString::fromUtf8(command), qint64(*pid)};
    });
    return found;
}

ConnectedMachines ConnectionTracker::update(const QList<QHostAddress> &peers,
                                            const std::function<bool(const QHostAddress &)> &fromHere, const QDateTime &now,
                                            bool mayAddHere)
{
    QHash<QHostAddress, QDateTime> before;
    for (const auto *list : {&m_last.remote, &m_last.local})
        for (const ConnectedHost &h : *list)
            before.insert(h.address, h.firstSeen);
    ConnectedMachines next;
    QHash<QHostAddress, bool> seen;
    // Those seen before keep their order and time; new ones follow in the order listed.
    const QSet<QHostAddress> present(peers.begin(), peers.end());
    QList<QHostAddress> ordered;
    for (const auto *list : {&m_last.remote, &m_last.local})
        for (const ConnectedHost &h : *list)
            if (present.contains(h.address))
                ordered << h.address;
    for (const QHostAddress &p : peers)
        if (!before.contains(p))
            ordered << p;
    QHash<QHostAddress, QDateTime> pending;
    for (const QHostAddress &a : std::as_const(ordered)) {
        if (seen.contains(a))
            continue;
        seen.insert(a, true);
        if (!fromHere(a)) {
            next.remote << ConnectedHost{a, before.value(a, now)};
        } else if (before.contains(a)) {
            next.local << ConnectedHost{a, before.value(a)};
        } else if (!mayAddHere) {
            continue;
        } else if (m_pendingLocal.contains(a)) {
            next.local << ConnectedHost{a, m_pendingLocal.value(a)};
        } else {
            pending.insert(a, now);
        }
    }
    m_last = next;
    if (mayAddHere)
        m_pendingLocal = std::move(pending);
    return next;
}

} // namespace testvale
