#include <testvale_host/core/watch.h>

namespace testvale {

ServerLook serverLook(const state::AsyncValue<HostStatus> &status)
{
    // An error keeps the last good value beside it; the failure card is what is shown then.
    if (status.hasError())
        return ServerLook::unreadable;
    if (status.hasValue()) {
        const HostStatus &s = status.value();
        if (s.installed && s.running && s.responding)
            return ServerLook::running;
        if (s.installed && s.running)
            return ServerLook::notResponding;
        return ServerLook::stopped;
    }
    return ServerLook::unknown;
}

bool WatchRule::down(ServerLook look)
{
    return look == ServerLook::stopped || look == ServerLook::notResponding || look == ServerLook::unreadable;
}

std::optional<WatchNotice> WatchRule::observeServer(ServerLook look, bool ownAction)
{
    if (look == ServerLook::unknown || look == m_server)
        return std::nullopt;
    const ServerLook was = m_server;
    m_server = look;
    if (was == ServerLook::unknown || ownAction) {
        // Where the watch starts from, or what the user did themselves: nothing owed.
        return std::nullopt;
    }
    if (was == ServerLook::running && down(look))
        return WatchNotice{WatchEvent::stoppedAnswering, {}};
    if (look == ServerLook::running && down(was)) {
        // Down before the watch saw it up, or after the user stopped it: it answers now all
        // the same, and that is news when the window is closed.
        return WatchNotice{WatchEvent::answersAgain, {}};
    }
    return std::nullopt; // from one kind of down to another: already told
}

std::optional<WatchNotice> WatchRule::observeProjection(ProjectedLook look, const QString &address)
{
    if (look == m_projected && address == m_projectedAddress)
        return std::nullopt;
    const bool sameProblem = look == m_projected;
    m_projected = look;
    m_projectedAddress = address;
    if (sameProblem)
        return std::nullopt; // another address picked with the same warning: nothing new
    switch (look) {
    case ProjectedLook::changed: return WatchNotice{WatchEvent::projectedAddressChanged, address};
    case ProjectedLook::notAnswering: return WatchNotice{WatchEvent::projectedAddressNotAnswering, address};
    case ProjectedLook::fine:
    case ProjectedLook::serverDown: break;
    }
    return std::nullopt;
}

WatchNotice WatchRule::updateEnded(UpdateEnd end, const QString &detail) const
{
    switch (end) {
    case UpdateEnd::installed: return {WatchEvent::updateInstalled, detail};
    case UpdateEnd::rolledBack: return {WatchEvent::updateRolledBack, detail};
    case UpdateEnd::failed: break;
    }
    return {WatchEvent::updateFailed, detail};
}

void HostWatch::observeServer(ServerLook look, bool ownAction)
{
    if (const auto n = m_rule.observeServer(look, ownAction || m_ownWork > 0))
        emit notice(*n);
}

void HostWatch::observeProjection(ProjectedLook look, const QString &address)
{
    if (const auto n = m_rule.observeProjection(look, address))
        emit notice(*n);
}

void HostWatch::updateEnded(UpdateEnd end, const QString &detail)
{
    emit notice(m_rule.updateEnded(end, detail));
}

const state::Provider<std::shared_ptr<HostWatch>> hostWatchProvider(
    "hostWatchProvider", [](state::Ref) { return std::make_shared<HostWatch>(); });

} // namespace testvale
