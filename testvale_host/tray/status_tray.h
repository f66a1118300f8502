#pragma once

// The status icon: a picture and a tooltip that follow the status card, a menu with the
// panel's own actions, and notifications of what changed while nobody looked. With the
// setting on, closing the window leaves it watching; Quit in its menu ends the application.

#include <testvale_host/app_export.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/core/watch.h>

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace testvale {

class DesktopNotifier;
class Panel;

// Whether the platform has a tray or menu bar for the icon (a seam for tests and pictures).
APP_EXPORT extern const state::Provider<bool> hostTrayAvailableProvider;
// The notifications the icon sends (a seam for tests); empty: the platform's.
APP_EXPORT extern const state::Provider<std::function<std::unique_ptr<DesktopNotifier>(QSystemTrayIcon *)>>
    hostNotifierFactoryProvider;

class APP_EXPORT StatusTray final : public QObject {
    Q_OBJECT
public:
    // `window` is the main window; `panel` gives the panel when one is shown.
    StatusTray(state::ProviderContainer *container, QWidget *window, std::function<Panel *()> panel,
               QObject *parent = nullptr);
    ~StatusTray() override;

    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }
    ServerLook look() const { return m_look; }
    // The state line the tooltip and the menu's first entry carry.
    QString stateText() const;
    // Shows, raises and activates the window.
    void openPanel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStatus(const state::AsyncValue<HostStatus> &status);
    void retranslate();
    void refreshMenu();
    void onNotice(const WatchNotice &notice);
    void runAction(const QString &action);

    state::ProviderContainer *m_container;
    QPointer<QWidget> m_window;
    std::function<Panel *()> m_panel;
    QSystemTrayIcon *m_icon;
    QMenu *m_menu;
    QAction *m_stateEntry;
    QAction *m_open;
    QAction *m_start;
    QAction *m_restart;
    QAction *m_stop;
    QAction *m_project;
    QAction *m_quit;
    std::unique_ptr<DesktopNotifier> m_notifier;
    ServerLook m_look = ServerLook::unknown;
    std::optional<HostStatus> m_status;
    bool m_quitOnLastWindowBefore = true;
    bool m_hiddenByUs = false;
    bool m_quitting = false; // the application's quit is closing the windows
};

} // namespace testvale
