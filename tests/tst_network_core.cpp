#include <support/test_support.h>

#include <testvale_host/core/address_choice.h>
#include <testvale_host/core/connected_machines.h>
#include <testvale_host/core/l10n/network_l10n.h>
#include <testvale_host/core/system_network.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <QCoro/QCoroTask>

using namespace testvale;

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(FIXTURES_DIR "/network/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return f.readAll();
}

QStringList texts(const QList<QHostAddress> &list)
{
    QStringList out;
    for (const QHostAddress &a : list)
        out << a.toString();
    return out;
}

// Runs a task to its end on this thread's loop.
template<class T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

NetworkInterfaceFacts iface(const char *name, InterfaceKind kind, bool up, const char *address, bool route = false)
{
    return {QString::fromLatin1(name), kind, up, {QHostAddress(QString::fromLatin1(address))}, route};
}

} // namespace

class TestNetworkCore final : public QObject {
    Q_OBJECT
private slots:
    void procTablesGiveThePeersOfThePort()
    {
        // Established only, local port only (not a connection this machine made to 8080),
        // one entry per connection; a mapped IPv4 address comes back as IPv4.
        QCOMPARE(texts(procTcpPeers(fixture("proc_net_tcp"), 8080)),
                 QStringList({"127.0.0.2", "127.0.0.2", "127.0.0.5"}));
        QCOMPARE(texts(procTcpPeers(fixture("proc_net_tcp6"), 8080)), QStringList({"::1", "127.0.0.3"}));
        QCOMPARE(texts(procTcpPeers(fixture("proc_net_tcp"), 8081)), QStringList({"127.0.0.7"}));
        QVERIFY(procTcpPeers(fixture("proc_net_tcp"), 9).isEmpty());
        QCOMPARE(procTcpListeners(fixture("proc_net_tcp"), 8080), QList<quint64>({40001}));
        QCOMPARE(procTcpListeners(fixture("proc_net_tcp6"), 8080), QList<quint64>({40101}));
        QVERIFY(procTcpListeners(fixture("proc_net_tcp"), 8081).isEmpty());
        // Damaged text reads as no sockets, not as a crash or a wrong address.
        QVERIFY(procTcpPeers("   0: 0100007F:1F90 zz00007F:C350 01 0 0 0 0 0 1\n   1: 01:1F90", 8080).isEmpty());
        QVERIFY(procTcpPeers(QByteArray(), 8080).isEmpty());
    }

    void netstatListingGivesThePeersOfThePort()
    {
        QCOMPARE(texts(netstatTcpPeers(fixture("netstat_anv_tcp"), 8080)),
                 QStringList({"127.0.0.2", "127.0.0.2", "127.0.0.5", "::1"}));
        QCOMPARE(texts(netstatTcpPeers(fixture("netstat_anv_tcp"), 8081)), QStringList({"127.0.0.7"}));
        QVERIFY(netstatTcpPeers("tcp4 0 0 127.0.0.1.8080 nonsense ESTABLISHED\n", 8080).isEmpty());
    }

    void lsofNamesTheFirstListener()
    {
        QCOMPARE(lsofListener(fixture("lsof_listen")), std::optional<PortHolder>(PortHolder{"python3", 12345}));
        QCOMPARE(lsofListener("COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n"), std::nullopt);
        QCOMPARE(lsofListener(""), std::nullopt);
    }

    void trackerKeepsFirstSeenAndTellsThisMachineApart()
    {
        ConnectionTracker t;
        const auto fromHere = [](const QHostAddress &a) { return a == QHostAddress(QStringLiteral("127.0.0.1")); };
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        const QDateTime t1 = t0.addSecs(5), t2 = t0.addSecs(10), t3 = t0.addSecs(15);
        const QHostAddress a(QStringLiteral("127.0.0.2")), b(QStringLiteral("127.0.0.5")), self(QStringLiteral("127.0.0.1"));
        ConnectedMachines m = t.update({a, a, self}, fromHere, t0);
        QCOMPARE(m.remote, QList<ConnectedHost>({{a, t0}}));
        QVERIFY(m.local.isEmpty()); // this machine's own: shown from the second poll that sees it
        m = t.update({b, a, self}, fromHere, t1);
        QCOMPARE(m.remote, QList<ConnectedHost>({{a, t0}, {b, t1}})); // a keeps its time and place
        QCOMPARE(m.local, QList<ConnectedHost>({{self, t0}}));          // since the first poll
        m = t.update({b}, fromHere, t2);
        QVERIFY(m.local.isEmpty());
        m = t.update({a, b}, fromHere, t3);
        QCOMPARE(m.remote, QList<ConnectedHost>({{b, t1}, {a, t3}})); // a was gone: seen anew
        t.reset();
        QVERIFY(t.update({}, fromHere, t3).empty());
    }

    void aConnectionOfThisMachineSeenByOnePollShowsNothing()
    {
        // The tool's own check of the server, met by one read, then by none: never shown, and
        // a poll that meets one again later starts afresh.
        ConnectionTracker t;
        const auto fromHere = [](const QHostAddress &a) { return a.isLoopback(); };
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        const QHostAddress self(QStringLiteral("127.0.0.1"));
        QVERIFY(t.update({self}, fromHere, t0).empty());
        QVERIFY(t.update({}, fromHere, t0.addSecs(5)).empty());
        QVERIFY(t.update({self}, fromHere, t0.addSecs(10)).empty());
        QCOMPARE(t.update({self}, fromHere, t0.addSecs(15)).local, QList<ConnectedHost>({{self, t0.addSecs(10)}}));
        t.reset();
        QVERIFY(t.update({self}, fromHere, t0.addSecs(20)).empty());

        // Reads that met a run of the tool add nothing of this machine and confirm nothing;
        // what is shown stays while it is there, and exam machines count at once.
        t.reset();
        const QHostAddress other(QStringLiteral("192.0.2.7"));
        QVERIFY(t.update({self}, fromHere, t0, false).empty());
        QVERIFY(t.update({self}, fromHere, t0.addSecs(1), false).empty());
        QCOMPARE(t.update({self, other}, fromHere, t0.addSecs(2), false).remote, QList<ConnectedHost>({{other, t0.addSecs(2)}}));
        QVERIFY(t.update({self}, fromHere, t0.addSecs(3)).local.isEmpty()); // first rested read
        QCOMPARE(t.update({self}, fromHere, t0.addSecs(4)).local, QList<ConnectedHost>({{self, t0.addSecs(3)}}));
        QCOMPARE(t.update({self}, fromHere, t0.addSecs(5), false).local, QList<ConnectedHost>({{self, t0.addSecs(3)}}));
    }

    void procReaderNamesWhoHoldsThePort()
    {
#ifndef Q_OS_LINUX
        QSKIP("the proc file system is Linux's");
#else
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("net")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("4242/fd")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("self")));
        testsupport::writeWhole(root.filePath("net/tcp"), fixture("proc_net_tcp"));
        testsupport::writeWhole(root.filePath("net/tcp6"), fixture("proc_net_tcp6"));
        testsupport::writeWhole(root.filePath("4242/comm"), "python3\n");
        const std::optional<QList<NetworkInterfaceFacts>> none = QList<NetworkInterfaceFacts>();
        auto net = newProcNetwork(root.path(), none);
        QCOMPARE(texts(await(net->connectedPeers(8080))),
                 QStringList({"127.0.0.2", "127.0.0.2", "127.0.0.5", "::1", "127.0.0.3"}));
        // A listener whose process cannot be found: someone holds it, nobody is named.
        QCOMPARE(await(net->portHolder(8080)), std::optional<PortHolder>(PortHolder{}));
        QVERIFY(QFile::link(QStringLiteral("pipe:[7]"), root.filePath("4242/fd/2")));
        QVERIFY(QFile::link(QStringLiteral("socket:[40101]"), root.filePath("4242/fd/3")));
        QCOMPARE(await(net->portHolder(8080)), std::optional<PortHolder>(PortHolder{"python3", 4242}));
        QCOMPARE(await(net->portHolder(8081)), std::nullopt); // established, nobody listening
        // No table at all: nothing is connected and nobody is known to listen.
        auto empty = newProcNetwork(root.filePath("missing"), none);
        QVERIFY(await(empty->connectedPeers(8080)).isEmpty());
        QCOMPARE(await(empty->portHolder(8080)), std::nullopt);
#endif
    }

    void systemReaderSeesRealConnections_data()
    {
        QTest::addColumn<QString>("listenOn");
        QTest::addColumn<QString>("connectTo");
        QTest::addColumn<QString>("peer");
        QTest::newRow("IPv4") << "127.0.0.1" << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("IPv6") << "::1" << "::1" << "::1";
        // A listener of both families: an IPv4 client arrives mapped into IPv6 and is named
        // as the IPv4 address; the panel's own IPv4 probe is still its own.
        QTest::newRow("both families, IPv4 client") << "::" << "127.0.0.1" << "127.0.0.1";
    }
    void systemReaderSeesRealConnections()
    {
        QFETCH(QString, listenOn);
        QFETCH(QString, connectTo);
        QFETCH(QString, peer);
        QTcpServer server;
        QVERIFY(server.listen(listenOn == "::" ? QHostAddress(QHostAddress::Any) : QHostAddress(listenOn), 0));
        const quint16 port = server.serverPort();
        auto net = newSystemNetwork();
        // Three clients in another process, and one of this process's own (as the panel's
        // address probe is): only the other process's are peers.
        QProcess others;
        others.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import socket,sys\n"
                                     "s=[socket.create_connection(('%1',%2)) for _ in range(3)]\n"
                                     "print('up',flush=True)\nsys.stdin.read()\n")
                          .arg(connectTo)
                          .arg(port)});
        QVERIFY(others.waitForReadyRead(10000));
        QTcpSocket own;
        own.connectToHost(QHostAddress(connectTo), port);
        QVERIFY(own.waitForConnected(5000));
        QTRY_COMPARE(texts(await(net->connectedPeers(port))), QStringList({peer, peer, peer}));
        const auto holder = await(net->portHolder(port));
        QVERIFY(holder);
        QCOMPARE(holder->pid, QCoreApplication::applicationPid());
        QVERIFY(!holder->program.isEmpty());
        others.closeWriteChannel();
        QVERIFY(others.waitForFinished(10000));
        QTRY_VERIFY(await(net->connectedPeers(port)).isEmpty());
        own.abort();
        server.close();
        QCOMPARE(await(net->portHolder(port)), std::nullopt);
        // This machine's own addresses include loopback.
        QVERIFY(net->ownAddresses().contains(QHostAddress(QHostAddress::LocalHost)));
    }

    void interfaceKindFromTypeAndName_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        const int eth = QNetworkInterface::Ethernet, unk = QNetworkInterface::Unknown;
        const struct {
            int type;
            const char *name;
            InterfaceKind kind;
        } rows[] = {
            {eth, "eth0", InterfaceKind::ethernet},        {eth, "en0", InterfaceKind::ethernet},
            {QNetworkInterface::Wifi, "wlan0", InterfaceKind::wifi}, {unk, "wlp2s0", InterfaceKind::wifi},
            {eth, "docker0", InterfaceKind::virtualAdapter}, {eth, "br-1a2b3c", InterfaceKind::virtualAdapter},
            {eth, "virbr0", InterfaceKind::virtualAdapter},  {eth, "vmnet8", InterfaceKind::virtualAdapter},
            {eth, "vboxnet0", InterfaceKind::virtualAdapter}, {eth, "veth12ab", InterfaceKind::virtualAdapter},
            {unk, "tun0", InterfaceKind::virtualAdapter},    {unk, "tap1", InterfaceKind::virtualAdapter},
            {QNetworkInterface::Virtual, "utun3", InterfaceKind::virtualAdapter},
            {unk, "wg0", InterfaceKind::virtualAdapter},     {eth, "bridge100", InterfaceKind::virtualAdapter},
            {QNetworkInterface::Loopback, "lo", InterfaceKind::loopback}, {unk, "lo0", InterfaceKind::loopback},
            {unk, "ppp0", InterfaceKind::other},
        };
        for (const auto &r : rows)
            QTest::newRow(r.name) << r.type << QString::fromLatin1(r.name) << int(r.kind);
    }
    void interfaceKindFromTypeAndName()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(int(interfaceKind(type, name)), kind);
    }

    void addressesAreLabelledAndOneRecommended()
    {
        const QList<NetworkInterfaceFacts> ifaces = {
            iface("docker0", InterfaceKind::virtualAdapter, true, "127.0.0.30"),
            iface("wlan0", InterfaceKind::wifi, true, "127.0.0.20"),
            iface("eth0", InterfaceKind::ethernet, true, "127.0.0.21", /*route=*/true),
            iface("eth1", InterfaceKind::ethernet, false, "127.0.0.22"),
            iface("lo", InterfaceKind::loopback, true, "127.0.0.1"),
        };
        using L = AddressLabel;
        const QString v = QStringLiteral("http://127.0.0.30:8080"), w = QStringLiteral("http://127.0.0.20:8080"),
                      e = QStringLiteral("http://127.0.0.21:8080"), down = QStringLiteral("http://127.0.0.22:8080");
        // The one with the default route first; the rest in the tool's order.
        QCOMPARE(chooseAddresses({v, w, e}, ifaces),
                 QList<LabelledAddress>({{e, L::ethernet, true}, {v, L::virtualAdapter}, {w, L::wifi}}));
        // No route known: the first physical interface that is up, the tool's order deciding.
        QList<NetworkInterfaceFacts> noRoute = ifaces;
        noRoute[2].defaultRoute = false;
        QCOMPARE(chooseAddresses({v, down, e, w}, noRoute),
                 QList<LabelledAddress>({{e, L::ethernet, true}, {v, L::virtualAdapter}, {down, L::ethernet}, {w, L::wifi}}));
        // Nothing physical and up: no recommendation, the tool's order as it is.
        QCOMPARE(chooseAddresses({v, down, QStringLiteral("http://localhost:8080"), QStringLiteral("http://[::1]:8080")}, ifaces),
                 QList<LabelledAddress>({{v, L::virtualAdapter},
                                         {down, L::ethernet},
                                         {QStringLiteral("http://localhost:8080"), L::loopback},
                                         {QStringLiteral("http://[::1]:8080"), L::loopback}}));
        // A name that is not this machine's gets no label; no address, no rows.
        QCOMPARE(chooseAddresses({QStringLiteral("http://exam.invalid:8080")}, ifaces),
                 QList<LabelledAddress>({{QStringLiteral("http://exam.invalid:8080"), L::none}}));
        QVERIFY(chooseAddresses({}, ifaces).isEmpty());
        QVERIFY(!isPrivateNetworkAddress(QHostAddress(QStringLiteral("127.0.0.1"))));
    }

    // The order shown without a copy of the list, labelled only as far as rows show: the same
    // as the whole choice, wherever the recommended address lies.
    void theShownChoiceIsTheWholeChoiceCut_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<int>("labelled");
        const auto at = [](int n) { return QStringLiteral("http://127.0.0.%1:8080").arg(n); };
        const QString e = QStringLiteral("http://127.0.0.21:8080");
        QTest::newRow("recommended first") << QStringList{e, at(5), at(6)} << 20;
        QTest::newRow("recommended inside the labelled") << QStringList{at(5), at(6), e, at(7)} << 3;
        QTest::newRow("recommended past the labelled") << QStringList{at(5), at(6), at(7), at(8), e, at(9)} << 2;
        QTest::newRow("recommended last") << QStringList{at(5), at(6), e} << 2;
        QTest::newRow("none recommended") << QStringList{at(5), at(6), QStringLiteral("http://localhost:8080")} << 2;
        QTest::newRow("fewer than labelled") << QStringList{at(5), e} << 20;
        QTest::newRow("empty") << QStringList{} << 20;
    }
    void theShownChoiceIsTheWholeChoiceCut()
    {
        QFETCH(QStringList, urls);
        QFETCH(int, labelled);
        const QList<NetworkInterfaceFacts> ifaces = {iface("eth0", InterfaceKind::ethernet, true, "127.0.0.21", true),
                                                     iface("lo", InterfaceKind::loopback, true, "127.0.0.1")};
        const QList<LabelledAddress> whole = chooseAddresses(urls, ifaces);
        const ShownAddresses shown = chooseShownAddresses(urls, ifaces, labelled);
        QCOMPARE(shown.first, whole.mid(0, labelled));
        QStringList order;
        for (const LabelledAddress &a : whole)
            order << a.url;
        QCOMPARE(shown.ordered(), order);
        QCOMPARE(shown.size(), urls.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i), order[i]);
    }

    // A long list's choice is made ahead, where its answer is parsed; the view takes it only
    // for the same list under the same interfaces, and chooses itself otherwise.
    void aChoiceMadeAheadIsTakenOnlyForItsOwnList()
    {
        using L = AddressLabel;
        const QList<NetworkInterfaceFacts> ifaces = {iface("eth0", InterfaceKind::ethernet, true, "127.0.0.21", true)};
        const QStringList urls{QStringLiteral("http://127.0.0.5:8080"), QStringLiteral("http://127.0.0.21:8080")};
        const ShownAddresses made = chooseShownAddresses(urls, ifaces);
        QCOMPARE(made.first.first(), (LabelledAddress{urls[1], L::ethernet, true}));
        // Marked so that a kept one is told from one made anew.
        ShownAddresses kept;
        kept.urls = QStringList{QStringLiteral("kept")};
        QVERIFY(!hasChosenAddresses(urls, ifaces));
        keepChosenAddresses(urls, ifaces, kept);
        QVERIFY(hasChosenAddresses(urls, ifaces));
        QCOMPARE(chosenAddresses(urls, ifaces), kept);
        QCOMPARE(chosenAddresses(QStringList(urls.begin(), urls.end()), ifaces), kept); // equal, not shared
        // The interface went down since, or the list is another: chosen again.
        QList<NetworkInterfaceFacts> down = ifaces;
        down[0].up = false;
        QVERIFY(!hasChosenAddresses(urls, down));
        QCOMPARE(chosenAddresses(urls, down), chooseShownAddresses(urls, down));
        QCOMPARE(chosenAddresses(urls.mid(1), ifaces), chooseShownAddresses(urls.mid(1), ifaces));
        // The last two are kept: the one before the newest is still found; once a newer one
        // is taken, the older ones are let go.
        const QStringList second{QStringLiteral("http://127.0.0.6:8080")}, third{QStringLiteral("http://127.0.0.7:8080")};
        keepChosenAddresses(second, ifaces, kept);
        QCOMPARE(chosenAddresses(urls, ifaces), kept);
        keepChosenAddresses(third, ifaces, kept);
        QCOMPARE(chosenAddresses(urls, ifaces), made);
        QCOMPARE(chosenAddresses(second, ifaces), kept);
        QCOMPARE(chosenAddresses(third, ifaces), kept);
        QCOMPARE(chosenAddresses(second, ifaces), chooseShownAddresses(second, ifaces));
    }

    void textsInBothLanguages()
    {
        const auto en = lookupHostL10n(QLocale(QStringLiteral("en")));
        const auto vi = lookupHostL10n(QLocale(QStringLiteral("vi")));
        const QDateTime t;
        auto hosts = [&t](int n) {
            QList<ConnectedHost> out;
            for (int i = 0; i < n; ++i)
                out << ConnectedHost{QHostAddress(quint32(0x7F000002 + i)), t};
            return out;
        };
        const ConnectedMachines twelveAndOne{hosts(12), hosts(1)}, one{hosts(1), {}}, local{{}, hosts(3)};
        QCOMPARE(networkTexts(*en).connectedLine(twelveAndOne), "12 exam machines connected and 1 from this machine");
        QCOMPARE(networkTexts(*en).connectedLine(one), "1 exam machine connected");
        QCOMPARE(networkTexts(*en).connectedLine({}), QString());
        QCOMPARE(networkTexts(*en).connectedLine(local), "3 connections from this machine");
        QCOMPARE(networkTexts(*vi).connectedLine(local), "3 kết nối từ máy này");
        QCOMPARE(networkTexts(*en).willLoseConnection(twelveAndOne),
                 "12 exam machines are connected and will lose their connection, and 1 from this machine.");
        QCOMPARE(networkTexts(*en).willLoseConnection(one), "1 exam machine is connected and will lose its connection.");
        QCOMPARE(networkTexts(*en).willLoseConnection(local), "3 connections from this machine will be closed.");
        QCOMPARE(networkTexts(*vi).connectedLine(twelveAndOne), "12 máy thi đang kết nối và 1 từ máy này");
        QCOMPARE(networkTexts(*vi).willLoseConnection(hostsOnly(hosts(12))), "12 máy thi đang kết nối và sẽ bị mất kết nối.");
        QCOMPARE(networkTexts(*en).portUsedBy(8080, {"python3", 1234}), "Port 8080 is used by python3 (process 1234)");
        QCOMPARE(networkTexts(*en).portUsedBy(8080, {}), "Port 8080 is used by another program");
        QCOMPARE(networkTexts(*vi).portUsedBy(8080, {"python3", 1234}), "Cổng 8080 đang được python3 (tiến trình 1234) sử dụng");
        QCOMPARE(networkTexts(*vi).portUsedBy(8080, {}), "Cổng 8080 đang được một chương trình khác sử dụng");
        QCOMPARE(networkTexts(*vi).label(AddressLabel::virtualAdapter), "Mạng ảo — máy thi có thể không truy cập được");
    }

private:
    static ConnectedMachines hostsOnly(QList<ConnectedHost> remote) { return {std::move(remote), {}}; }
};

QTEST_GUILESS_MAIN(TestNetworkCore)
#include "tst_network_core.moc"
