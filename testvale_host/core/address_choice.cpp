#include <testvale_host/core/address_choice.h>

#include <QMutex>
#include <QNetworkInterface>
#include <QUrl>

namespace testvale {

InterfaceKind interfaceKind(int qtInterfaceType, const QString &name)
{
    // Names first: a Docker bridge or a VPN tunnel often reports itself as Ethernet.
    static const char *const virtualPrefixes[] = {"docker", "br-", "virbr", "vmnet", "vboxnet", "veth",
                                                  "tun",    "tap", "utun",  "wg",    "bridge", "vnic",
                                                  "lxc",    "lxd", "cni",   "flannel", "podman", "zt",
                                                  "awdl",   "llw", "anpi",  "ap"};
    const QString lower = name.toLower();
    if (lower == QLatin1String("lo") || (lower.startsWith(QLatin1String("lo")) && lower.size() > 2 && lower.at(2).isDigit()))
        return InterfaceKind::loopback;
    for (const char *p : virtualPrefixes) {
        const QLatin1String prefix(p);
        // "ap" alone would catch too much: only "ap" followed by a digit (Apple's access point).
        if (prefix == QLatin1String("ap")) {
            if (lower.size() > 2 && lower.startsWith(prefix) && lower.at(2).isDigit())
                return InterfaceKind::virtualAdapter;
            continue;
        }
        if (lower.startsWith(prefix))
            return InterfaceKind::virtualAdapter;
    }
    switch (QNetworkInterface::InterfaceType(qtInterfaceType)) {
    case QNetworkInterface::Loopback: return InterfaceKind::loopback;
    case QNetworkInterface::Ethernet: return InterfaceKind::ethernet;
    case QNetworkInterface::Wifi: return InterfaceKind::wifi;
    case QNetworkInterface::Virtual: return InterfaceKind::virtualAdapter;
    default: break;
    }
    // Linux names Wi-Fi "wl…"; macOS gives en0 and en1 type Ethernet whether Wi-Fi or wired.
    if (lower.startsWith(QLatin1String("wl")))
        return InterfaceKind::wifi;
    if (lower.startsWith(QLatin1String("en")) || lower.startsWith(QLatin1String("eth")))
        return InterfaceKind::ethernet;
    return InterfaceKind::other;
}

QList<NetworkInterfaceFacts> qtInterfaces(const QSet<QString> &defaultRoute)
{
    QList<NetworkInterfaceFacts> out;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : all) {
        NetworkInterfaceFacts f;
        f.name = i.name();
        f.kind = interfaceKind(int(i.type()), i.name());
        f.up = i.flags().testFlag(QNetworkInterface::IsUp) && i.flags().testFlag(QNetworkInterface::IsRunning);
        for (const QNetworkAddressEntry &e : i.addressEntries())
            f.addresses << e.ip();
        f.defaultRoute = defaultRoute.contains(i.name());
        out << f;
    }
    return out;
}

bool isPrivateNetworkAddress(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 a = address.toIPv4Address(&v4);
    if (v4)
        return (a >> 24) == 10 || (a >> 20) == (172u << 4 | 1) || (a >> 16) == (192u << 8 | 168);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return (address.toIPv6Address()[0] & 0xFE) == 0xFC; // fc00::/7
    return false;
}

namespace {

AddressLabel labelOf(InterfaceKind kind)
{
    switch (kind) {
    case InterfaceKind::wifi: return AddressLabel::wifi;
    case InterfaceKind::ethernet: return AddressLabel::ethernet;
    case InterfaceKind::virtualAdapter: return AddressLabel::virtualAdapter;
    case InterfaceKind::loopback: return AddressLabel::loopback;
    case InterfaceKind::other: return AddressLabel::none;
    }
    return AddressLabel::none;
}

// The host of an address as a number; nothing for a name.
std::optional<QHostAddress> hostNumber(const QString &url)
{
    QUrl u(url);
    QString host = u.isValid() && !u.host().isEmpty() ? u.host() : url;
    QHostAddress a;
    if (!a.setAddress(host))
        return std::nullopt;
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4);
    a.setScopeId(QString()); // fe80::1%en0 matches the interface's own fe80::1
    return a;
}

} // namespace

namespace {

// This machine's interfaces as a long list compares each address with them: their addresses
// without a scope, made once.
class OwnAddresses {
public:
    explicit OwnAddresses(const QList<NetworkInterfaceFacts> &interfaces)
    {
        for (const NetworkInterfaceFacts &f : interfaces)
            for (QHostAddress a : f.addresses) {
                a.setScopeId(QString());
                m_own.append({a, &f});
            }
        m_routeKnown = std::any_of(interfaces.begin(), interfaces.end(),
                                   [](const NetworkInterfaceFacts &f) { return f.defaultRoute; });
    }

    // The label of `url`; `rank` gets how good a recommendation it makes (-1: none).
    AddressLabel label(const QString &url, int *rank = nullptr) const
    {
        if (rank)
            *rank = -1;
        const auto host = hostNumber(url);
        if (!host) {
            if (QUrl(url).host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
                return AddressLabel::loopback;
            return AddressLabel::none;
        }
        const NetworkInterfaceFacts *owner = nullptr;
        for (const Own &o : m_own)
            if (o.address.isEqual(*host, QHostAddress::ConvertV4MappedToIPv4)) {
                owner = o.owner;
                break;
            }
        if (!owner)
            return host->isLoopback() ? AddressLabel::loopback : AddressLabel::notThisComputer;
        // A physical interface that is up is a candidate; the default route, then a private
        // network, make it a better one.
        if (rank && owner->up && (owner->kind == InterfaceKind::ethernet || owner->kind == InterfaceKind::wifi))
            *rank = (m_routeKnown && owner->defaultRoute ? 2 : 0) + (isPrivateNetworkAddress(*host) ? 1 : 0);
        return labelOf(owner->kind);
    }

private:
    struct Own {
        QHostAddress address;
        const NetworkInterfaceFacts *owner;
    };
    QList<Own> m_own;
    bool m_routeKnown = false;
};

} // namespace

QList<LabelledAddress> chooseAddresses(const QStringList &urls, const QList<NetworkInterfaceFacts> &interfaces)
{
    const OwnAddresses own(interfaces);
    QList<LabelledAddress> out;
    int best = -1;
    int bestRank = -1;
    out.reserve(urls.size());
    for (const QString &url : urls) {
        int rank = -1;
        const AddressLabel label = own.label(url, &rank);
        // The first of equals wins, so the tool's order decides.
        if (rank > bestRank) {
            bestRank = rank;
            best = int(out.size());
        }
        out.append({url, label});
    }
    if (best > 0)
        out.move(best, 0);
    if (best >= 0)
        out[0].recommended = true;
    return out;
}

QString ShownAddresses::at(qsizetype i) const
{
    if (recommended < 0 || i > recommended)
        return urls.at(i);
    return i == 0 ? urls.at(recommended) : urls.at(i - 1);
}

QStringList ShownAddresses::ordered() const
{
    if (recommended <= 0)
        return urls; // shared, not copied
    QStringList out;
    out.reserve(urls.size());
    out << urls.at(recommended);
    out.append(urls.mid(0, recommended));
    out.append(urls.mid(recommended + 1));
    return out;
}

ShownAddresses chooseShownAddresses(const QStringList &urls, const QList<NetworkInterfaceFacts> &interfaces,
                                    qsizetype labelled)
{
    const OwnAddresses own(interfaces);
    ShownAddresses out;
    out.urls = urls;
    int bestRank = -1;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        int rank = -1;
        own.label(urls[i], &rank);
        if (rank > bestRank) {
            bestRank = rank;
            out.recommended = i;
        }
    }
    // Labels only for the first ones: only they are shown with one.
    const qsizetype n = std::min(labelled, urls.size());
    out.first.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QString url = out.at(i);
        out.first.append({url, own.label(url), i == 0 && out.recommended >= 0});
    }
    return out;
}

namespace {

struct KeptChoice {
    QStringList urls;
    QList<NetworkInterfaceFacts> interfaces;
    ShownAddresses chosen;
};

// Made on the parsing thread, taken on the UI thread. Two: a poll's answer may be parsed
// while the one before it is still to be shown.
struct KeptChoices {
    QMutex mutex;
    QList<KeptChoice> kept;
};

KeptChoices &keptChoices()
{
    static KeptChoices k;
    return k;
}

} // namespace

bool hasChosenAddresses(const QStringList &urls, const QList<NetworkInterfaceFacts> &interfaces)
{
    KeptChoices &k = keptChoices();
    QMutexLocker lock(&k.mutex);
    return std::any_of(k.kept.cbegin(), k.kept.cend(),
                       [&](const KeptChoice &c) { return c.urls == urls && c.interfaces == interfaces; });
}

void keepChosenAddresses(const QStringList &urls, const QList<NetworkInterfaceFacts> &interfaces, ShownAddresses chosen)
{
    KeptChoices &k = keptChoices();
    KeptChoice gone;
    QMutexLocker lock(&k.mutex);
    if (k.kept.size() >= 2)
        gone = k.kept.takeFirst();
    k.kept.append({urls, interfaces, std::move(chosen)});
    lock.unlock(); // what goes is let go of outside the lock
}

ShownAddresses chosenAddresses(const QStringList &urls, const QList<NetworkInterfaceFacts> &interfaces)
{
    QList<KeptChoice> gone;
    {
        KeptChoices &k = keptChoices();
        QMutexLocker lock(&k.mutex);
        // Newest first; a status and its copies share their list, so the usual match is quick.
        for (qsizetype i = k.kept.size() - 1; i >= 0; --i)
            if (k.kept[i].urls == urls && k.kept[i].interfaces == interfaces) {
                gone = k.kept.mid(0, i); // those before it are of older answers: let them go
                k.kept.remove(0, i);
                ShownAddresses found = k.kept.first().chosen;
                lock.unlock();
                return found;
            }
    }
    return chooseShownAddresses(urls, interfaces);
}

} // namespace testvale
