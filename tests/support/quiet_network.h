#pragma once

// A machine with no connections, no listener and no interfaces: the panel's suites see
// nothing of the sockets other programs on this machine hold (a server of another suite on
// port 8080 would otherwise count as connected exam machines).

#include <testvale_host/core/system_network.h>

namespace testsupport {

class QuietNetwork final : public testvale::SystemNetwork {
public:
    QCoro::Task<QList<QHostAddress>> connectedPeers(quint16) override { co_return QList<QHostAddress>(); }
    QCoro::Task<std::optional<testvale::PortHolder>> portHolder(quint16) override
    {
        co_return std::optional<testvale::PortHolder>();
    }
    QList<testvale::NetworkInterfaceFacts> interfaces() override { return {}; }
};

} // namespace testsupport
