#include <testvale_host/core/system_network.h>

#include <testvale_host/core/off_thread.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>

#include <fcntl.h>
#include <sys/stat.h>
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

// The sockets this process holds (the address probe's among them), from its descriptors.
QSet<quint64> ownSocketInodes(const QString &root)
{
    QSet<quint64> out;
    const QString fdDir = root + QStringLiteral("/self/fd");
    for (const QString &fd : QDir(fdDir).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fdDir + QLatin1Char('/') + fd).section(QLatin1Char('/'), -1);
        if (target.startsWith(QLatin1String("socket:[")) && target.endsWith(QLatin1Char(']'))) {
            bool ok = false;
            const quint64 inode = target.mid(8, target.size() - 9).toULongLong(&ok);
            if (ok)
                out.insert(inode);
        }
    }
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

struct HolderLook {
    QList<quint64> inodes; // the listening sockets on the port
    std::optional<PortHolder> holder;
};

// The holder's search looks at every process's descriptors: several frames on a busy machine,
// so it runs away from the UI thread.
class ProcNetwork final : public SystemNetwork {
public:
    ProcNetwork(QString root, std::optional<QList<NetworkInterfaceFacts>> interfaces)
        : m_root(std::move(root))
        , m_interfaces(std::move(interfaces))
    {
    }

    QCoro::Task<QList<QHostAddress>> connectedPeers(quint16 port) override
    {
        // Read here, not on the parsing thread, although the kernel's walk of its tables takes
        // a few ms on a big machine: the panel's own sockets must be listed at the same moment
        // as the tables, and a read on another thread was seen to count one of them.
        const QSet<quint64> own = ownSocketInodes(m_root);
        QList<QHostAddress> out = procTcpPeers(readProcFile(m_root + QStringLiteral("/net/tcp")), port, own);
        out << procTcpPeers(readProcFile(m_root + QStringLiteral("/net/tcp6")), port, own);
        co_return out;
    }

    QCoro::Task<std::optional<PortHolder>> portHolder(quint16 port) override
    {
        // The same listening sockets as a process was found for at the last look: the same
        // holder, without walking every process's descriptors again (each poll asks while
        // the server is stopped). One nobody was found for is looked for again: its process
        // may become readable (a server that drops to the user's rights).
        std::function<HolderLook()> look = [root = m_root, port, lastInodes = m_lastInodes, lastHolder = m_lastHolder] {
            HolderLook out;
            out.inodes = procTcpListeners(readProcFile(root + QStringLiteral("/net/tcp")), port);
            out.inodes << procTcpListeners(readProcFile(root + QStringLiteral("/net/tcp6")), port);
            if (out.inodes.isEmpty())
                return out;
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
    QList<quint64> m_lastInodes;
    PortHolder m_lastHolder;
};

} // namespace

std::shared_ptr<SystemNetwork> newProcNetwork(QString procRoot, std::optional<QList<NetworkInterfaceFacts>> interfaces)
{
    return std::make_shared<ProcNetwork>(std::move(procRoot), std::move(interfaces));
}

std::shared_ptr<SystemNetwork> newSystemNetwork()
{
    return newProcNetwork(QStringLiteral("/proc"));
}

} // namespace testvale
