#pragma once

#include <testvale_host/core/connected_machines.h>
#include <testvale_host/core/export.h>
#include <testvale_host/core/system_network.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <state/provider_container.h>

namespace testvale {

// What the panel knows of the network around the server, renewed with each status poll:
// while it runs, who is connected; while it does not run or answer, who holds its port.
struct HostNetworkState {
    ConnectedMachines connected;
    std::optional<PortHolder> portHolder;
    qint64 port = 0; // the port both are about
    bool operator==(const HostNetworkState &) const = default;
};

class TESTVALE_CORE_EXPORT HostNetworkController final : public state::Notifier<HostNetworkState> {
public:
    HostNetworkState build() override;
    // Reads again now (after a poll tick, an action); the watchers hear only a change.
    void refresh();

private:
    QCoro::Task<void> _refresh();

    ConnectionTracker m_tracker;
    bool m_reading = false;
    bool m_again = false;
    bool m_readSoon = false;
};

// How soon the connections are read again after a read that met a run of the tool, and after
// one that saw a host of this machine for the first time.
inline constexpr int networkRereadAfterRunMs = 500;
inline constexpr int networkConfirmAfterMs = 1000;

// The system's sockets and interfaces, a seam for tests.
TESTVALE_CORE_EXPORT extern const state::Provider<std::shared_ptr<SystemNetwork>> hostSystemNetworkProvider;
TESTVALE_CORE_EXPORT extern const state::NotifierProvider<HostNetworkController> hostNetworkProvider;

} // namespace testvale
