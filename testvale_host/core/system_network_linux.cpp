#include <testvale_host/core/system_network.h>

#include <testvale_host/core/off_thread.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace testvale {

namespace {

// A proc table whole: its size is not known beforehand (stat says 0), so it is read to the
// end, up to a cap far above any real table.
QByteArray readProcFile(const QString &path)
{
    constexpr qint64 cap = 64 * 1024 * 1024;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    QByteArray out;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0 || out.size() + n > cap)
            break;
        out.append(buffer, n);
    }
    ::close(fd);
    return out;
}

// The interfaces that carry the default route, from /proc/net/route (IPv4: destination 0
// with the gateway flag).
QSet<QString> defaultRouteInterfaces(const QString &procRoot)
{
    QSet<QString> out;
    const QByteArray table = readProcFile(procRoot + QStringLiteral("/net/route"));
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 4 || f[0] == "Iface")
            continue;
        bool ok = false;
        const uint flags = f[3].toUInt(&ok, 16);
        if (f[1] == "00000000" && ok && (flags & 0x1) && (flags & 0x2)) // up, gateway
            out.insert(QString::fromLatin1(f[0]));
    }
    return out;
}

// The sockets this process holds (the address probe's among them), from its descriptors'
// links alone (no stat of each: this runs at every connection poll).
QSet<quint64> ownSocketInodes(const QString &root)
{
    QSet<quint64> out;
    const QByteArray fdDir = QFile::encodeName(root + QStringLiteral("/self/fd"));
    DIR *dir = ::opendir(fdDir.constData());
    if (!dir)
        return out;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        const QByteArray link = fdDir + '/' + entry->d_name;
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArrayView t(target, n);
        if (t.startsWith("socket:[") && t.endsWith("]")) {
            bool ok = false;
            const quint64 inode = t.sliced(8, t.size() - 9).toULongLong(&ok);
            if (ok)
                out.insert(inode);
        }
    }
    ::closedir(dir);
    return out;
}

// The process with a descriptor on one of the sockets, where its descriptors can be read
// (another user's cannot: then nobody is named).
PortHolder holderOf(const QString &root, const QList<quint64> &inodes)
{
    QSet<QString> links;
    for (quint64 i : inodes)
        links.insert(QStringLiteral("socket:[%1]").arg(i));
    const QDir proc(root);
    const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        const qint64 n = pid.toLongLong(&numeric);
        if (!numeric || n <= 0)
            continue;
        const QString fdDir = root + QLatin1Char('/') + pid + QStringLiteral("/fd");
        const QStringList fds = QDir(fdDir).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            if (!links.contains(QFile::symLinkTarget(fdDir + QLatin1Char('/') + fd).section(QLatin1Char('/'), -1)))
                continue;
            QString name = QString::fromUtf8(readProcFile(root + QLatin1Char('/') + pid + QStringLiteral("/comm"))).trimmed();
            return PortHolder{name, n};
        }
    }
    return PortHolder{};
}

// One TCP socket as the kernel's socket diagnostics report it.
struct DiagSocket {
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress remote;
    quint16 remotePort = 0;
    quint64 inode = 0;
};

QHostAddress diagAddress(int family, const __be32 *words)
{
    if (family == AF_INET) {
        quint32 v4 = 0;
        std::memcpy(&v4, words, 4);
        return QHostAddress(ntohl(v4));
    }
    Q_IPV6ADDR v6;
    std::memcpy(v6.c, words, 16);
    QHostAddress a(v6);
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : a;
}

// One dump of the kernel's socket diagnostics, the port filter run there. `family` 0 asks the
// older request, which walks the kernel's tables once for both families; otherwise one family.
std::optional<QList<DiagSocket>> diagDump(int family, quint32 states, quint16 port, bool remoteToo)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    // A kernel that never answers must not hold the UI thread.
    const timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    // The filter: local port == port, or (remoteToo) remote port == port. A failed compare
    // jumps past the end (rejected); a JMP always takes its `no` offset.
    inet_diag_bc_op code[5] = {};
    int codeLength = 8;
    code[0] = {INET_DIAG_BC_S_EQ, 8, 12};
    code[1] = {0, 0, port};
    if (remoteToo) {
        code[2] = {INET_DIAG_BC_JMP, 4, 12};
        code[3] = {INET_DIAG_BC_D_EQ, 8, 12};
        code[4] = {0, 0, port};
        codeLength = 20;
    }
    // The header, the request of the kind asked, then the filter as an attribute.
    alignas(nlmsghdr) unsigned char message[NLMSG_LENGTH(sizeof(inet_diag_req)) + NLA_HDRLEN + sizeof code] = {};
    auto *header = reinterpret_cast<nlmsghdr *>(message);
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = 1;
    std::size_t requestLength = 0;
    if (family == 0) {
        header->nlmsg_type = TCPDIAG_GETSOCK;
        inet_diag_req request{};
        request.idiag_states = states;
        requestLength = sizeof request;
        std::memcpy(NLMSG_DATA(header), &request, requestLength);
    } else {
        header->nlmsg_type = SOCK_DIAG_BY_FAMILY;
        inet_diag_req_v2 request{};
        request.sdiag_family = quint8(family);
        request.sdiag_protocol = IPPROTO_TCP;
        request.idiag_states = states;
        requestLength = sizeof request;
        std::memcpy(NLMSG_DATA(header), &request, requestLength);
    }
    const std::size_t attributeAt = NLMSG_LENGTH(requestLength); // both lengths are multiples of 4
    nlattr attribute{};
    attribute.nla_type = INET_DIAG_REQ_BYTECODE;
    attribute.nla_len = quint16(NLA_HDRLEN + codeLength);
    std::memcpy(message + attributeAt, &attribute, sizeof attribute);
    std::memcpy(message + attributeAt + NLA_HDRLEN, code, codeLength);
    header->nlmsg_len = quint32(attributeAt + NLA_HDRLEN + codeLength);
    const quint16 answerType = header->nlmsg_type;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, message, header->nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0) {
        ::close(fd);
        return std::nullopt;
    }
    QList<DiagSocket> out;
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        int left = int(n);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                ::close(fd);
                return out;
            }
            if (h->nlmsg_type != answerType || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                ::close(fd); // NLMSG_ERROR among them: a request this kernel does not take
                return std::nullopt;
            }
            const auto *m = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
            if (m->idiag_family != AF_INET && m->idiag_family != AF_INET6)
                continue;
            out << DiagSocket{diagAddress(m->idiag_family, m->id.idiag_src), ntohs(m->id.idiag_sport),
                              diagAddress(m->idiag_family, m->id.idiag_dst), ntohs(m->id.idiag_dport), m->idiag_inode};
        }
    }
}

// The TCP sockets of both families in `states` (a mask of 1 << TCP_*) whose local or remote
// port is `port`, asked of the kernel: a walk of its tables costs a fraction of a millisecond,
// where reading net/tcp costs several on a machine with big tables. Nothing when the kernel
// cannot answer (no socket diagnostics): the caller reads the proc tables.
std::optional<QList<DiagSocket>> diagSockets(quint32 states, quint16 port, bool remoteToo)
{
    if (auto both = diagDump(0, states, port, remoteToo))
        return both;
    QList<DiagSocket> out;
    for (int family : {AF_INET, AF_INET6}) {
        auto part = diagDump(family, states, port, remoteToo);
        if (!part)
            return std::nullopt;
        out << *part;
    }
    return out;
}

// The remote ends of the established connections to `port` on both families, leaving out
// those whose client end is a socket of this process (`root`/self). Nothing: no answer.
std::optional<QList<QHostAddress>> diagPeers(quint16 port, const QString &root)
{
    const auto found = diagSockets(1u << TCP_ESTABLISHED, port, true);
    if (!found)
        return std::nullopt;
    const QList<DiagSocket> &all = *found;
    // A connection is named by its two ends; the client ends this process holds towards
    // the port, as the server's side names them. The descriptors are listed after the
    // answer, and only when a client end is on this machine at all: a socket of ours in the
    // answer is still among them (one closed in between is gone by the next read).
    QSet<QPair<QString, quint16>> ownEnds;
    const bool clientsHere = std::any_of(all.begin(), all.end(), [port](const DiagSocket &s) { return s.remotePort == port; });
    const QSet<quint64> own = clientsHere ? ownSocketInodes(root) : QSet<quint64>();
    for (const DiagSocket &s : all)
        if (s.remotePort == port && own.contains(s.inode))
            ownEnds.insert({s.local.toString(), s.localPort});
    QList<QHostAddress> out;
    for (const DiagSocket &s : all)
        if (s.localPort == port && !ownEnds.contains({s.remote.toString(), s.remotePort}))
            out << s.remote;
    return out;
}

std::optional<QList<quint64>> diagListeners(quint16 port)
{
    const auto found = diagSockets(1u << TCP_LISTEN, port, false);
    if (!found)
        return std::nullopt;
    QList<quint64> out;
    for (const DiagSocket &s : *found)
        if (s.localPort == port && s.inode != 0)
            out << s.inode;
    return out;
}

struct HolderLook {
    QList<quint64> inodes; // the listening sockets on the port
    std::optional<PortHolder> holder;
};

// The holder's search looks at every process's descriptors: several frames on a busy machine,
// so it runs away from the UI thread.
class ProcNetwork final : public SystemNetwork {
public:
    // `askKernel`: the system's own tables, asked through socket diagnostics first (a folder
    // of recorded tables is read as text).
    ProcNetwork(QString root, std::optional<QList<NetworkInterfaceFacts>> interfaces, bool askKernel)
        : m_root(std::move(root))
        , m_interfaces(std::move(interfaces))
        , m_askKernel(askKernel)
    {
    }

    QCoro::Task<QList<QHostAddress>> connectedPeers(quint16 port) override
    {
        // On the UI thread, the tables first and then the panel's own sockets, with nothing of
        // the panel's in between: a probe opened after the listing cannot be in the tables.
        // The kernel's filtered answer takes a fraction of a millisecond.
        if (m_askKernel) {
            if (auto peers = diagPeers(port, m_root))
                co_return *peers;
        }
        const QByteArray v4 = readProcFile(m_root + QStringLiteral("/net/tcp"));
        const QByteArray v6 = readProcFile(m_root + QStringLiteral("/net/tcp6"));
        const QSet<quint64> own = ownSocketInodes(m_root);
        co_return procTcpPeers(v4, port, own) + procTcpPeers(v6, port, own);
    }

    QCoro::Task<std::optional<PortHolder>> portHolder(quint16 port) override
    {
        // The same listening sockets as a process was found for at the last look: the same
        // holder, without walking every process's descriptors again (each poll asks while
        // the server is stopped). One nobody was found for is looked for again: its process
        // may become readable (a server that drops to the user's rights).
        std::function<HolderLook()> look = [root = m_root, port, askKernel = m_askKernel, lastInodes = m_lastInodes,
                                            lastHolder = m_lastHolder] {
            HolderLook out;
            std::optional<QList<quint64>> listening;
            if (askKernel)
                listening = diagListeners(port);
            if (listening) {
                out.inodes = *listening;
            } else {
                out.inodes = procTcpListeners(readProcFile(root + QStringLiteral("/net/tcp")), port);
                out.inodes << procTcpListeners(readProcFile(root + QStringLiteral("/net/tcp6")), port);
            }
            if (out.inodes.isEmpty())
                return out;
            std::sort(out.inodes.begin(), out.inodes.end());
            out.holder = out.inodes == lastInodes ? lastHolder : holderOf(root, out.inodes);
            return out;
        };
        HolderLook found = co_await offThread(std::move(look));
        if (found.holder) {
            m_lastHolder = *found.holder;
            m_lastInodes = m_lastHolder.pid > 0 ? found.inodes : QList<quint64>();
        }
        co_return found.holder;
    }

    QList<NetworkInterfaceFacts> interfaces() override
    {
        if (m_interfaces)
            return *m_interfaces;
        return qtInterfaces(defaultRouteInterfaces(m_root));
    }

private:
    QString m_root;
    std::optional<QList<NetworkInterfaceFacts>> m_interfaces;
    bool m_askKernel = false;
    QList<quint64> m_lastInodes;
    PortHolder m_lastHolder;
};

} // namespace

std::shared_ptr<SystemNetwork> newProcNetwork(QString procRoot, std::optional<QList<NetworkInterfaceFacts>> interfaces)
{
    return std::make_shared<ProcNetwork>(std::move(procRoot), std::move(interfaces), false);
}

std::shared_ptr<SystemNetwork> newSystemNetwork()
{
    return std::make_shared<ProcNetwork>(QStringLiteral("/proc"), std::nullopt, true);
}

} // namespace testvale
