// The cost of one connection poll: the socket tables of a busy machine (10,000 sockets, a
// hundred of them exam machines on the server's port) parsed and tracked, as a poll does where
// the kernel cannot be asked; and the system's own reader on this machine, as each poll does.
// The goal is at most 1 ms per poll.

#include <testvale_host/core/connected_machines.h>
#include <testvale_host/core/system_network.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <QByteArray>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

using namespace testvale;

namespace {

// A proc table as the kernel writes it: mostly other ports and states, `atPort` established
// connections to port 8080 from `hosts` distinct loopback addresses.
QByteArray procTable(int sockets, int atPort, int hosts)
{
    QByteArray out = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    char line[200];
    for (int i = 0; i < sockets; ++i) {
        const bool ours = i < atPort;
        const unsigned remote = 0x7F000002u + unsigned(ours ? i % hosts : i % 200);
        // The table writes each address's bytes in the machine's order: 127.0.0.x as 0x..00007F.
        const unsigned r = (remote & 0xFF) << 24 | 0x7F;
        const int n = std::snprintf(line, sizeof line,
                                    "%5d: 0100007F:%04X %08X:%04X %s 00000000:00000000 00:00000000 00000000  1000        0 %d 1 "
                                    "0000000000000000 20 4 30 10 -1\n",
                                    i, ours ? 8080 : 30000 + i % 20000, r, 40000 + i % 20000, ours ? "01" : (i % 3 ? "01" : "06"),
                                    100000 + i);
        out.append(line, n);
    }
    return out;
}

void BM_ConnectionPoll10k(benchmark::State &state)
{
    const QByteArray table = procTable(10000, 100, 40);
    ConnectionTracker tracker;
    const auto fromHere = [](const QHostAddress &a) { return a == QHostAddress(QHostAddress::LocalHost); };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        const QList<QHostAddress> peers = procTcpPeers(table, 8080);
        ConnectedMachines m = tracker.update(peers, fromHere, now);
        benchmark::DoNotOptimize(m);
    }
    if (tracker.last().remote.size() != 40)
        state.SkipWithError("wrong count");
}
BENCHMARK(BM_ConnectionPoll10k)->Unit(benchmark::kMicrosecond);

// The system's reader against this machine's tables, with a listener and two connections of
// this process: what the kernel's walk of its tables costs here, the panel's own sockets listed.
void BM_SystemConnectionPoll(benchmark::State &state)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no listener");
        return;
    }
    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, server.serverPort());
    b.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!a.waitForConnected(5000) || !b.waitForConnected(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    const auto net = newSystemNetwork();
    for (auto _ : state) {
        QList<QHostAddress> peers = QCoro::waitFor(net->connectedPeers(server.serverPort()));
        benchmark::DoNotOptimize(peers);
    }
}
BENCHMARK(BM_SystemConnectionPoll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the reader's tasks run on a loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
