#include <testvale_host/core/network_state.h>

#include <testvale_host/core/build_timer.h>
#include <testvale_host/core/process_run.h>
#include <testvale_host/core/providers.h>

#include <QPointer>
#include <QTimer>

namespace testvale {

QList<QHostAddress> SystemNetwork::ownAddresses()
{
    QList<QHostAddress> out;
    for (const NetworkInterfaceFacts &f : interfaces())
        out << f.addresses;
    return out;
}

HostNetworkState HostNetworkController::build()
{
    // Beside the status poll, at its period: the tables change without the status changing.
    // Half a period after the status poll's ticks: a read that meets the poll's run of the
    // tool is made again (see _refresh), so reads in step with the runs would be made twice.
    auto *timer = new QTimer(this);
    const std::chrono::milliseconds interval = ref().read(hostStatusPollIntervalProvider);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, this, [this] { refresh(); });
    QTimer::singleShot(interval / 2, timer, [timer] { timer->start(); });
    stopOnDispose(ref(), timer);
    QTimer::singleShot(0, this, [this] { refresh(); });
    return {};
}

void HostNetworkController::refresh()
{
    if (m_reading) {
        m_again = true; // one more read after this one, not one per call
        return;
    }
    _refresh();
}

QCoro::Task<void> HostNetworkController::_refresh()
{
    QPointer<HostNetworkController> self(this);
    const state::Ref ref = this->ref();
    m_reading = true;
    do {
        m_again = false;
        const auto status = ref.read(hostStatusProvider);
        HostNetworkState next;
        std::shared_ptr<SystemNetwork> network = ref.read(hostSystemNetworkProvider);
        if (status.hasValue() && status.value().installed) {
            const HostStatus s = status.value();
            next.port = s.port;
            const quint16 port = quint16(std::clamp<qint64>(s.port, 0, 65535));
            if (s.running) {
                // The tool checks the server over a connection from here: a read that meets a
                // run of ours adds no host of this machine, and is made again once runs rest.
                const quint64 runsBefore = runsStartedSoFar();
                const bool restedBefore = runsUnderWay() == 0;
                QList<QHostAddress> peers = co_await network->connectedPeers(port);
                if (!self || !ref.exists())
                    co_return;
                const bool rested = restedBefore && runsUnderWay() == 0 && runsStartedSoFar() == runsBefore;
                // The interfaces are asked only when a peer is not on loopback.
                std::optional<QList<QHostAddress>> own;
                const auto fromHere = [&own, &network](const QHostAddress &a) {
                    if (a.isLoopback())
                        return true;
                    if (!own)
                        own = network->ownAddresses();
                    return own->contains(a);
                };
                next.connected = m_tracker.update(peers, fromHere, QDateTime::currentDateTimeUtc(), rested);
                // Read again soon, not at the next poll: after a read that met a run, and to
                // confirm a host of this machine seen once.
                if ((!rested || m_tracker.waitingToConfirm()) && !m_readSoon) {
                    m_readSoon = true;
                    QTimer::singleShot(rested ? networkConfirmAfterMs : networkRereadAfterRunMs, this, [this] {
                        m_readSoon = false;
                        refresh();
                    });
                }
            } else {
                m_tracker.reset();
            }
            if (!s.live()) {
                std::optional<PortHolder> holder = co_await network->portHolder(port);
                if (!self || !ref.exists())
                    co_return;
                next.portHolder = holder;
            }
        } else {
            m_tracker.reset();
        }
        // An unchanged read wakes nobody.
        if (!(state() == next))
            setState(std::move(next));
    } while (m_again);
    m_reading = false;
}

const state::Provider<std::shared_ptr<SystemNetwork>> hostSystemNetworkProvider(
    "hostSystemNetworkProvider", [](state::Ref) { return newSystemNetwork(); });

const state::NotifierProvider<HostNetworkController> hostNetworkProvider(
    "hostNetworkProvider", [] { return std::make_unique<HostNetworkController>(); });

} // namespace testvale
