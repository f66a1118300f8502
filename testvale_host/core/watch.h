#pragma once

// What the status icon tells the user while nobody looks at the window: the changes worth a
// notification, each once, never on a poll that brings the same picture again.

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_status.h>

#include <QObject>
#include <QString>

#include <optional>
#include <state/async_value.h>
#include <state/provider_container.h>

namespace testvale {

// The server as the status card shows it, with the failure card's case as a fourth look.
enum class ServerLook {
    unknown,       // no status read has ended yet
    running,       // installed, running and responding
    stopped,       // installed and not running, or not installed
    notResponding, // running but not responding
    unreadable,    // the status could not be read
};
TESTVALE_CORE_EXPORT ServerLook serverLook(const state::AsyncValue<HostStatus> &status);

// What the projection page warns about, as the watch sees it.
enum class ProjectedLook {
    fine,         // shown and answering, or not shown at all
    serverDown,   // the server itself is down: the server's own notice says so
    changed,      // the server no longer lists the projected address
    notAnswering, // listed, but it does not answer from this machine
};

enum class UpdateEnd { installed, rolledBack, failed };

enum class WatchEvent {
    stoppedAnswering,
    answersAgain,
    projectedAddressChanged,
    projectedAddressNotAnswering,
    updateInstalled,
    updateRolledBack,
    updateFailed,
};

struct WatchNotice {
    WatchEvent event;
    QString detail; // the address, the version or the update's message; may be empty
    bool operator==(const WatchNotice &) const = default;
};

// The once-per-change rule, without timers or widgets. The first look only sets where the
// watch starts from; a change the user asked for in the panel (their own stop, say) moves the
// starting point without a notice, since the panel already shows and says it.
class TESTVALE_CORE_EXPORT WatchRule {
public:
    std::optional<WatchNotice> observeServer(ServerLook look, bool ownAction = false);
    std::optional<WatchNotice> observeProjection(ProjectedLook look, const QString &address);
    WatchNotice updateEnded(UpdateEnd end, const QString &detail) const;

private:
    static bool down(ServerLook look);
    ServerLook m_server = ServerLook::unknown;
    ProjectedLook m_projected = ProjectedLook::fine;
    QString m_projectedAddress;
};

// The rule as a shared object the views feed: the status icon the server's looks, the
// projection page its warnings, the update section its ends. Each notice is sent once.
class TESTVALE_CORE_EXPORT HostWatch final : public QObject {
    Q_OBJECT
public:
    void observeServer(ServerLook look, bool ownAction = false);
    void observeProjection(ProjectedLook look, const QString &address);
    void updateEnded(UpdateEnd end, const QString &detail);
    // An update run under way: the server it stops and starts again is the user's doing too.
    void ownWorkBegins() { ++m_ownWork; }
    void ownWorkEnds() { m_ownWork = std::max(0, m_ownWork - 1); }

signals:
    void notice(const testvale::WatchNotice &notice);

private:
    WatchRule m_rule;
    int m_ownWork = 0;
};

TESTVALE_CORE_EXPORT extern const state::Provider<std::shared_ptr<HostWatch>> hostWatchProvider;

} // namespace testvale
