/*
 * Sends a notification as an asynchronous Notify call on the bus, and hands it to the fallback
 * when the bus is not connected or the call returns an error. The id in a successful reply goes
 * into m_shown, which decides whether a later ActionInvoked becomes openRequested;
 * NotificationClosed takes the id out again. Clicks on the fallback's messages leave through the
 * same openRequested, so a listener connects once.
 */
#include <testvale_host/tray/freedesktop_notifier_linux.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace testvale {

namespace {
constexpr const char *interfaceName = "org.freedesktop.Notifications";
} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, std::unique_ptr<DesktopNotifier> fallback, QObject *parent)
    : DesktopNotifier(parent)
    , m_bus(std::move(bus))
    , m_fallback(std::move(fallback))
{
    if (m_fallback)
        connect(m_fallback.get(), &DesktopNotifier::openRequested, this, &DesktopNotifier::openRequested);
    if (m_bus.isConnected()) {
        // A bus signal is bound by its slot's name: Qt D-Bus has no other form for it.
        m_bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interfaceName),
                      QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interfaceName),
                      QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
    }
}

void FreedesktopNotifier::notify(const QString &title, const QString &body, const QString &openLabel)
{
    if (!m_bus.isConnected()) {
        if (m_fallback)
            m_fallback->notify(title, body, openLabel);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interfaceName), QStringLiteral("Notify"));
    // "default" is what a click on the notification itself invokes; the label is for servers
    // that show actions as buttons.
    const QStringList actions{QStringLiteral("default"), openLabel};
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vn.orvan.testvale"));
    // The order and the D-Bus types must match Notify's signature, hence the explicit casts:
    // uint(0) replaces no earlier notification, int(-1) leaves the expiry time to the server.
    call << QStringLiteral("Orvan Testvale") << uint(0) << QStringLiteral("vn.orvan.testvale") << title << body << actions
         << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The texts are captured by value because the reply arrives after notify has returned, and the
    // fallback may still need them.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title, body, openLabel](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qWarning("notification service: %s", qPrintable(reply.error().message()));
            if (m_fallback)
                m_fallback->notify(title, body, openLabel);
            return;
        }
        m_shown.insert(reply.value());
    });
}

// The action key is ignored, since the one action offered is "default".
void FreedesktopNotifier::onActionInvoked(uint id, const QString &)
{
    // Every program's notifications come through the same signal: only ours count.
    if (m_shown.contains(id))
        emit openRequested();
}

void FreedesktopNotifier::onClosed(uint id, uint)
{
    // Closings of other programs' notifications arrive here too; removing an id that is not in the
    // set does nothing.
    m_shown.remove(id);
}

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(QSystemTrayIcon *tray)
{
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus(), std::make_unique<TrayMessageNotifier>(tray));
}

} // namespace testvale
