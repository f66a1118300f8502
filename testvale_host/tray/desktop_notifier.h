#pragma once

// Notifications of the platform: the freedesktop service on Linux desktops (the status icon's
// own balloon where no such service answers), the system's notifications on macOS.

#include <testvale_host/app_export.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace testvale {

class APP_EXPORT DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Shows one notification; `openLabel` names its action that opens the panel.
    virtual void notify(const QString &title, const QString &body, const QString &openLabel) = 0;

signals:
    // The user chose the notification (or its action).
    void openRequested();
};

// The status icon's own message (QSystemTrayIcon::showMessage); a click on it opens the panel.
class APP_EXPORT TrayMessageNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    explicit TrayMessageNotifier(QSystemTrayIcon *tray, QObject *parent = nullptr);
    void notify(const QString &title, const QString &body, const QString &openLabel) override;

private:
    QPointer<QSystemTrayIcon> m_tray;
};

// The platform's notifications, with `tray` as the last resort.
APP_EXPORT std::unique_ptr<DesktopNotifier> makeDesktopNotifier(QSystemTrayIcon *tray);

} // namespace testvale
