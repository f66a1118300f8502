#include <testvale_host/tray/desktop_notifier.h>

// On macOS Qt hands the status item's message to the system's notification centre, which
// shows it in the application's name and reports a click back: that is the whole layer.

namespace testvale {

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(QSystemTrayIcon *tray)
{
    return std::make_unique<TrayMessageNotifier>(tray);
}

} // namespace testvale
