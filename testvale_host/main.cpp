#include <testvale_host/main.h>

#include <testvale_host/core/providers.h>
#include <testvale_host/core/run_history.h>
#include <testvale_host/host_page/host_page.h>
#include <testvale_host/l10n/builtin_vi.h>
#include <testvale_host/navigator.h>
#include <testvale_host/platform/plugins.h>
#include <testvale_host/tray/status_tray.h>

#include <orvan_ui/theme.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QVBoxLayout>

#include <engine/app_host.h>
#include <engine/pending_work.h>

namespace testvale {

TestvaleHostApp::TestvaleHostApp(std::unique_ptr<state::ProviderContainer> container, QWidget *parent)
    : QWidget(parent)
    , m_container(std::move(container))
{
    setObjectName(QStringLiteral("host-app"));
    state::ProviderContainer::attach(this, m_container.get());
    auto theme = std::make_shared<const orvan::ui::OrvanTheme>(orvan::ui::OrvanTheme::light());
    orvan::ui::OrvanTheme::attach(this, theme);
    theme->applyTo(qApp);

    // Settles the start-up language (and the tool's --lang) before any page exists.
    m_container->listen(hostLocaleProvider, this, [this](const QLocale &l) { applyLocale(l); });
    applyLocale(m_container->read(hostLocaleProvider));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new HostNavigator(this);
    layout->addWidget(m_navigator);
    m_page = new HostPage(m_navigator);
    m_navigator->setHome(m_page);
    m_messages = new orvan::ui::MessageArea(this);
}

TestvaleHostApp::~TestvaleHostApp()
{
    // Views go first: they hold subscriptions into the container.
    delete m_tray;
    m_tray = nullptr;
    const auto kids = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : kids)
        delete w;
    m_container.reset();
    if (m_builtinVi)
        QCoreApplication::removeTranslator(m_builtinVi.get());
    if (m_qtTexts)
        QCoreApplication::removeTranslator(m_qtTexts.get());
}

void TestvaleHostApp::applyLocale(const QLocale &locale)
{
    // Qt's own controls follow too, through the root's own translator while it is Vietnamese.
    const bool vietnamese = hostLanguageCode(locale) == QLatin1String("vi");
    if (vietnamese && !m_builtinVi) {
        m_builtinVi = std::make_unique<BuiltinVietnamese>();
        QCoreApplication::installTranslator(m_builtinVi.get());
    } else if (!vietnamese && m_builtinVi) {
        QCoreApplication::removeTranslator(m_builtinVi.get());
        m_builtinVi.reset();
    }
    if (m_qtTexts) {
        QCoreApplication::removeTranslator(m_qtTexts.get());
        m_qtTexts.reset();
    }
    if (!vietnamese) {
        auto qt = std::make_unique<QTranslator>();
        if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt.get());
            m_qtTexts = std::move(qt);
        }
    }
    QLocale::setDefault(locale);
    setLocale(locale);
    if (isWindow() || window())
        window()->setWindowTitle(m_container->read(hostL10nProvider)->appTitle);
}

void TestvaleHostApp::showEvent(QShowEvent *)
{
    window()->setWindowTitle(m_container->read(hostL10nProvider)->appTitle);
    if (m_framed != window()) {
        if (m_framed)
            m_framed->removeEventFilter(this);
        m_framed = window();
        m_framed->installEventFilter(this);
    }
    // Where the platform has no tray, nothing of the icon exists.
    if (!m_tray && m_container->read(hostTrayAvailableProvider)) {
        QPointer<HostPage> page = m_page;
        m_tray = new StatusTray(m_container.get(), window(), [page] { return page ? page->panel() : nullptr; }, this);
    }
}

bool TestvaleHostApp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && watched == m_framed) {
        // Each frame shows the window laid out to the end. A layout may ask for another (a
        // text's height at the width it got, the scroll bar that height calls for, a row an
        // answer filled); left for later, each would come after this frame and need one more.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    return QWidget::eventFilter(watched, event);
}

void TestvaleHostApp::resizeEvent(QResizeEvent *)
{
    if (m_messages)
        m_messages->relayout();
}

void keepProcessWhileRunsAreUnderWay()
{
    setRunObserver([](int delta) {
        if (delta > 0)
            orvan::engine::PendingWork::begin();
        else
            orvan::engine::PendingWork::end();
    });
}

void startEarlyRuns(state::ProviderContainer &container, QObject *holder)
{
    container.read(hostLocaleProvider);
    container.listen(hostStatusProvider, holder, [](const auto &) {});
    container.listen(hostDoctorProvider, holder, [](const auto &) {});
    // The update check is for an installed server only; when the last status said so, it
    // runs beside the first read too rather than after it, and the section finds it under
    // way or answered. Kept once made, whatever this start's status says.
    if (container.read(hostRunHistoryProvider)->lastInstalled().value_or(false))
        container.listen(hostUpdateProvider, holder, [](const auto &) {});
}

namespace {

QCoro::Task<> startApp(QPointer<QWidget> view, std::vector<state::Override> plugins,
                       std::shared_ptr<orvan::engine::WindowManagerFacility> windowManager,
                       std::function<void()> systemFontsRead)
{
    keepProcessWhileRunsAreUnderWay();
    // The tool's runs go first; the fonts, the window manager and the views are made while
    // the tool answers.
    auto container = std::make_unique<state::ProviderContainer>(std::move(plugins));
    auto early = std::make_unique<QObject>();
    startEarlyRuns(*container, early.get());
    // The runner reads the system's font configuration meanwhile: the kit's fonts join it.
    if (systemFontsRead)
        systemFontsRead();
    orvan::ui::OrvanTheme::loadFonts();
    try {
        co_await requireWindowManager(windowManager).ensureInitialized();
    } catch (const std::exception &e) {
        qWarning("window manager not ready: %s", e.what());
    }
    if (!view)
        co_return;
    auto *root = new TestvaleHostApp(std::move(container), view);
    early.reset();
    auto *layout = view->layout() ? view->layout() : new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    root->show();
}

} // namespace

} // namespace testvale

extern "C" void orvan_app_main(orvan::engine::AppHost *host)
{
    std::vector<state::Override> plugins;
    std::shared_ptr<orvan::engine::WindowManagerFacility> windowManager;
    if (host->plugins) {
        plugins = testvale::pluginOverrides(*host->plugins);
        windowManager = host->plugins->plugin<orvan::engine::WindowManagerFacility>();
    }
    testvale::startApp(host->view, std::move(plugins), std::move(windowManager), host->systemFontsRead);
}
