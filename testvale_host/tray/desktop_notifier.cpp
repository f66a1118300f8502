/*
 * Passes notifications to the tray icon's own message and turns a click on that message into
 * openRequested.
 */
#include <testvale_host/tray/desktop_notifier.h>

#include <QSystemTrayIcon>

namespace testvale {

TrayMessageNotifier::TrayMessageNotifier(QSystemTrayIcon *tray, QObject *parent)
    : DesktopNotifier(parent)
    , m_tray(tray)
{
    if (tray)
        connect(tray, &QSystemTrayIcon::messageClicked, this, &DesktopNotifier::openRequested);
}

void TrayMessageNotifier::notify(const QString &title, const QString &body, const QString &)
{
    // Once the icon is destroyed the QPointer is null; then, or while it is hidden, the
    // notification is dropped.
    if (m_tray && m_tray->isVisible())
        m_tray->showMessage(title, body, m_tray->icon());
}

} // namespace testvale
