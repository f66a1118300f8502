#include <testvale_host/tray/status_tray.h>

#include <testvale_host/core/keep_watching.h>
#include <testvale_host/core/l10n/watch_l10n.h>
#include <testvale_host/host_page/address_card.h>
#include <testvale_host/host_page/panel.h>
#include <testvale_host/tray/desktop_notifier.h>

#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/menu.h>
#include <orvan_ui/theme.h>
#include <orvan_ui/tokens.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace testvale {

using namespace orvan::ui;

const state::Provider<bool> hostTrayAvailableProvider(
    "hostTrayAvailableProvider", [](state::Ref) { return QSystemTrayIcon::isSystemTrayAvailable(); });

const state::Provider<std::function<std::unique_ptr<DesktopNotifier>(QSystemTrayIcon *)>> hostNotifierFactoryProvider(
    "hostNotifierFactoryProvider", [](state::Ref) {
        return std::function<std::unique_ptr<DesktopNotifier>(QSystemTrayIcon *)>(&makeDesktopNotifier);
    });

namespace {

// The status card's glyph and colour for each look, at the sizes trays ask for.
QIcon lookIcon(ServerLook look, const OrvanColorScheme &scheme)
{
    const char *glyph = "pause_circle";
    QColor color = scheme.outline;
    switch (look) {
    case ServerLook::running: glyph = "check_circle", color = scheme.primary; break;
    case ServerLook::notResponding: glyph = "error", color = scheme.error; break;
    case ServerLook::unreadable: glyph = "sync_problem", color = OrvanPalette::light(scheme.primary).tone(OrvanTone::warning).foreground; break;
    case ServerLook::stopped:
    case ServerLook::unknown: break;
    }
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(materialIcon(QString::fromLatin1(glyph), color, size).pixmap(size, size));
    return icon;
}

} // namespace

StatusTray::StatusTray(state::ProviderContainer *container, QWidget *window, std::function<Panel *()> panel, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_window(window)
    , m_panel(std::move(panel))
    , m_icon(new QSystemTrayIcon(this))
    , m_menu(new OrvanMenu)
{
    m_menu->setObjectName(QStringLiteral("host-tray-menu"));
    m_stateEntry = m_menu->addAction(QString());
    m_stateEntry->setObjectName(QStringLiteral("host-tray-state"));
    m_stateEntry->setEnabled(false); // a heading: what the icon shows, in words
    m_menu->addSeparator();
    m_open = m_menu->addAction(QString());
    m_open->setObjectName(QStringLiteral("host-tray-open"));
    m_start = m_menu->addAction(QString());
    m_start->setObjectName(QStringLiteral("host-tray-start"));
    m_restart = m_menu->addAction(QString());
    m_restart->setObjectName(QStringLiteral("host-tray-restart"));
    m_stop = m_menu->addAction(QString());
    m_stop->setObjectName(QStringLiteral("host-tray-stop"));
    m_project = m_menu->addAction(QString());
    m_project->setObjectName(QStringLiteral("host-tray-project"));
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QString());
    m_quit->setObjectName(QStringLiteral("host-tray-quit"));
    m_icon->setContextMenu(m_menu);

    connect(m_menu, &QMenu::aboutToShow, this, &StatusTray::refreshMenu);
    connect(m_open, &QAction::triggered, this, &StatusTray::openPanel);
    connect(m_start, &QAction::triggered, this, [this] { runAction(QStringLiteral("start")); });
    connect(m_restart, &QAction::triggered, this, [this] { runAction(QStringLiteral("restart")); });
    connect(m_stop, &QAction::triggered, this, [this] { runAction(QStringLiteral("stop")); });
    connect(m_project, &QAction::triggered, this, [this] { runAction(QStringLiteral("project")); });
    // Ends the application the way a closed window does: the loop ends, the last runs finish.
    connect(m_quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
#ifdef Q_OS_MACOS
        // A click on a menu-bar item opens its menu there; the menu's first entry opens the panel.
        const bool opens = reason == QSystemTrayIcon::DoubleClick;
#else
        const bool opens = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick;
#endif
        if (opens)
            openPanel();
    });

    const auto make = m_container->read(hostNotifierFactoryProvider);
    m_notifier = make ? make(m_icon) : makeDesktopNotifier(m_icon);
    connect(m_notifier.get(), &DesktopNotifier::openRequested, this, &StatusTray::openPanel);
    connect(m_container->read(hostWatchProvider).get(), &HostWatch::notice, this, &StatusTray::onNotice);

    m_container->listen(hostStatusProvider, this, [this](const state::AsyncValue<HostStatus> &s) { applyStatus(s); });
    m_container->listen(hostL10nProvider, this, [this](const auto &) { retranslate(); });
    // On the application: it sees the window's events and, before them, a quit (Quit here, the
    // system's logout, a termination signal), which first closes every window. That close must
    // go through, or the window only hides and the application stays.
    qApp->installEventFilter(this);
    m_icon->setIcon(lookIcon(ServerLook::unknown, OrvanTheme::light().scheme)); // until the first answer
    applyStatus(m_container->read(hostStatusProvider));
    retranslate();
    m_icon->show();
}

StatusTray::~StatusTray()
{
    qApp->removeEventFilter(this);
    delete m_menu;
}

void StatusTray::applyStatus(const state::AsyncValue<HostStatus> &status)
{
    const ServerLook look = serverLook(status);
    if (status.hasValue() && !status.hasError())
        m_status = status.value();
    const bool own = m_container->notifier(hostStatusProvider)->actionsUnderway() > 0;
    m_container->read(hostWatchProvider)->observeServer(look, own);
    if (look == m_look || look == ServerLook::unknown)
        return; // an unchanged poll changes nothing here
    m_look = look;
    m_icon->setIcon(lookIcon(look, OrvanTheme::light().scheme));
    retranslate();
}

QString StatusTray::stateText() const
{
    const auto l10n = m_container->read(hostL10nProvider);
    switch (m_look) {
    case ServerLook::running: return l10n->runningTitle;
    case ServerLook::notResponding: return l10n->notRespondingTitle;
    case ServerLook::unreadable: return l10n->failureTitle;
    case ServerLook::stopped: return m_status && !m_status->installed ? l10n->notInstalledTitle : l10n->notRunningTitle;
    case ServerLook::unknown: break;
    }
    return l10n->appTitle;
}

void StatusTray::retranslate()
{
    const auto l10n = m_container->read(hostL10nProvider);
    const WatchTexts &t = watchTexts(*l10n);
    const QString state = stateText();
    // The tooltip is the icon's name for assistive technology too: the application, then its state.
    const QString tip = state == l10n->appTitle ? state : l10n->appTitle + QStringLiteral(" — ") + state;
    if (m_icon->toolTip() != tip)
        m_icon->setToolTip(tip);
    m_menu->setTitle(l10n->appTitle);
    m_menu->setAccessibleName(tip);
    m_stateEntry->setText(state);
    m_open->setText(t.openPanel);
    m_start->setText(l10n->startButton);
    m_restart->setText(l10n->restartButton);
    m_stop->setText(l10n->stopMenuEntry);
    m_project->setText(t.projectAddress);
    m_quit->setText(t.quit);
    refreshMenu();
}

void StatusTray::refreshMenu()
{
    Panel *panel = m_panel ? m_panel() : nullptr;
    const bool ready = panel && !panel->busy() && m_status && m_look != ServerLook::unreadable;
    const bool installed = m_status && m_status->installed;
    const bool running = m_status && m_status->running;
    m_start->setVisible(installed && !running);
    m_restart->setVisible(installed && running);
    m_stop->setVisible(installed && running);
    m_start->setEnabled(ready);
    m_restart->setEnabled(ready);
    m_stop->setEnabled(ready);
    m_project->setEnabled(ready && m_look == ServerLook::running && panel->addressCard() && panel->addressCard()->projectButton());
}

void StatusTray::openPanel()
{
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void StatusTray::runAction(const QString &action)
{
    // The same confirmations and prompts as the card's: they are the panel's, in the window.
    openPanel();
    Panel *panel = m_panel ? m_panel() : nullptr;
    if (!panel || panel->busy())
        return;
    if (action == QLatin1String("project")) {
        if (AddressCard *card = panel->addressCard())
            card->project();
        return;
    }
    panel->requestAction(action);
}

void StatusTray::onNotice(const WatchNotice &notice)
{
    const WatchTexts &t = watchTexts(*m_container->read(hostL10nProvider));
    // The window, when it is open, says the same through its own announcements.
    m_notifier->notify(t.title(notice.event), t.body(notice), t.openPanel);
}

bool StatusTray::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        m_quitting = true;
        // Still here on the next turn: the quit was turned down elsewhere, closing hides again.
        QTimer::singleShot(0, this, [this] { m_quitting = false; });
        return false;
    }
    if (watched == m_window && event->type() == QEvent::Close && !m_quitting && m_icon->isVisible()
        && m_container->read(hostKeepWatchingProvider)) {
        // Keeps watching: the window goes out of sight, the application and its polls stay.
        event->ignore();
        if (!m_hiddenByUs) {
            m_quitOnLastWindowBefore = qApp->quitOnLastWindowClosed();
            // A menu of the icon closing with no window shown must not end the application.
            qApp->setQuitOnLastWindowClosed(false);
            m_hiddenByUs = true;
        }
        m_window->hide();
        return true;
    }
    if (watched == m_window && event->type() == QEvent::Show)
        m_quitting = false; // shown again: any quit has been turned down or is over
    if (watched == m_window && event->type() == QEvent::Show && m_hiddenByUs) {
        m_hiddenByUs = false;
        qApp->setQuitOnLastWindowClosed(m_quitOnLastWindowBefore);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace testvale
