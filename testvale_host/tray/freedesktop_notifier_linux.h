#pragma once

#include <testvale_host/tray/desktop_notifier.h>

#include <QDBusConnection>
#include <QSet>

#include <memory>

namespace testvale {

// org.freedesktop.Notifications on the session bus: Notify with a default action that opens
// the panel, answered through ActionInvoked for the ids this panel was given. A call that
// fails (no service on the bus) goes to `fallback` instead. Nothing here waits for the bus.
class APP_EXPORT FreedesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    FreedesktopNotifier(QDBusConnection bus, std::unique_ptr<DesktopNotifier> fallback, QObject *parent = nullptr);
    void notify(const QString &title, const QString &body, const QString &openLabel) override;

    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    std::unique_ptr<DesktopNotifier> m_fallback;
    QSet<uint> m_shown; // ids of this panel's notifications still on screen
};

} // namespace testvale
