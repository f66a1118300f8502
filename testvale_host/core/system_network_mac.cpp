#include <testvale_host/core/system_network.h>

#include <testvale_host/core/process_run.h>

namespace testvale {

namespace {

// The system's own programs by their absolute paths, never looked up on PATH.
const QString netstatPath = QStringLiteral("/usr/sbin/netstat");
const QString lsofPath = QStringLiteral("/usr/sbin/lsof");

RunOptions quickRun()
{
    RunOptions o;
    o.deadline = std::chrono::milliseconds(5000);
    o.outputCap = 32 * 1024 * 1024;
    return o;
}

class MacNetwork final : public SystemNetwork {
public:
    QCoro::Task<QList<QHostAddress>> connectedPeers(quint16 port) override
    {
        const QStringList args{QStringLiteral("-anv"), QStringLiteral("-p"), QStringLiteral("tcp")};
        CliResult r = co_await runProcess(netstatPath, args, quickRun(), QPointer<QObject>());
        if (r.exitCode != 0)
            co_return QList<QHostAddress>();
        co_return netstatTcpPeers(r.stdoutBytes, port);
    }

    QCoro::Task<std::optional<PortHolder>> portHolder(quint16 port) override
    {
        const QStringList args{QStringLiteral("-nP"), QStringLiteral("-iTCP:") + QString::number(port),
                               QStringLiteral("-sTCP:LISTEN")};
        CliResult r = co_await runProcess(lsofPath, args, quickRun(), QPointer<QObject>());
        // lsof exits 1 when it lists nothing; it lists only what this user may see.
        if (auto holder = lsofListener(r.stdoutBytes))
            co_return holder;
        co_return std::nullopt;
    }

    QList<NetworkInterfaceFacts> interfaces() override
    {
        // The default route is not read here: the criterion is left out.
        return qtInterfaces({});
    }
};

} // namespace

std::shared_ptr<SystemNetwork> newSystemNetwork()
{
    return std::make_shared<MacNetwork>();
}

} // namespace testvale
