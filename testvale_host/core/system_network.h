#pragma once

// What the system says about the network around the exam server: who is connected to its
// port, who listens on it, and which interfaces this machine has. One implementation per
// platform (system_network_linux.cpp, system_network_mac.cpp); tests give their own.

#include <testvale_host/core/address_choice.h>
#include <testvale_host/core/connected_machines.h>
#include <testvale_host/core/export.h>

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>

#include <memory>
#include <optional>

namespace testvale {

class TESTVALE_CORE_EXPORT SystemNetwork {
public:
    virtual ~SystemNetwork() = default;
    // The remote ends of the established connections to `port`, one per connection; empty
    // when the table cannot be read.
    virtual QCoro::Task<QList<QHostAddress>> connectedPeers(quint16 port) = 0;
    // Who listens on `port`: nothing when nobody does; a holder without name or process when
    // someone does and the system does not say who.
    virtual QCoro::Task<std::optional<PortHolder>> portHolder(quint16 port) = 0;
    virtual QList<NetworkInterfaceFacts> interfaces() = 0;
    // This machine's own addresses (every interface's, loopback included).
    virtual QList<QHostAddress> ownAddresses();
};

// The platform's own.
TESTVALE_CORE_EXPORT std::shared_ptr<SystemNetwork> newSystemNetwork();

#ifdef Q_OS_LINUX
// The Linux form reading a proc file system at `procRoot` ("/proc" for the system's; tests
// give a folder of recorded tables), with the given interfaces (nothing: QNetworkInterface's).
TESTVALE_CORE_EXPORT std::shared_ptr<SystemNetwork>
newProcNetwork(QString procRoot, std::optional<QList<NetworkInterfaceFacts>> interfaces = std::nullopt);
#endif

} // namespace testvale
