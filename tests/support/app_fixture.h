#pragma once

// Runs the real application root against a fixture tool, on the offscreen platform.

#include <support/quiet_network.h>
#include <support/test_support.h>

#include <testvale_host/platform/url_opener.h>
#include <testvale_host/core/network_state.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/host_page/host_page.h>
#include <testvale_host/host_page/panel.h>
#include <testvale_host/main.h>

#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>

#include <QWidget>

namespace testsupport {

struct AppFixture {
    // Shared by the fixture's tool bridge and the container's language controller.
    std::shared_ptr<testvale::HostCliLanguage> language = std::make_shared<testvale::HostCliLanguage>();
    std::shared_ptr<testvale::SystemHostCli> cli;
    std::shared_ptr<testvale::MemoryHostLangStore> store = std::make_shared<testvale::MemoryHostLangStore>(QStringLiteral("en"));
    std::unique_ptr<QWidget> window;
    testvale::TestvaleHostApp *app = nullptr;
    QStringList opened;
    QStringList openedFolders;

    explicit AppFixture(const QString &toolPath, const QString &lang = QStringLiteral("en"),
                        std::chrono::milliseconds poll = std::chrono::hours(1),
                        state::RetryPolicy retry = state::RetryPolicy::none(), std::vector<state::Override> more = {})
    {
        cli = std::make_shared<testvale::SystemHostCli>(toolPath, trustAll, standinLauncher(), std::nullopt, language);
        store->stored = lang;
        auto c = cli;
        auto s = store;
        std::vector<state::Override> given = std::move(more);
        more.clear();
        more.push_back(testvale::hostCliLanguageProvider.overrideWithValue(language));
        more.push_back(testvale::hostCliProvider.overrideWith([c](state::Ref) -> std::shared_ptr<testvale::HostCli> { return c; }));
        more.push_back(testvale::hostLangStoreProvider.overrideWith([s](state::Ref) -> std::shared_ptr<testvale::HostLangStore> { return s; }));
        more.push_back(testvale::hostStatusPollIntervalProvider.overrideWithValue(poll));
        more.push_back(testvale::hostReachabilitySettingsProvider.overrideWithValue(loopbackProbe()));
        more.push_back(testvale::hostSystemNetworkProvider.overrideWith(
            [](state::Ref) -> std::shared_ptr<testvale::SystemNetwork> { return std::make_shared<QuietNetwork>(); }));
        more.push_back(testvale::hostOpenUrlProvider.overrideWith([this](state::Ref) -> testvale::HostOpenUrl {
            return [this](const QString &url, QPointer<QWidget>) { opened << url; };
        }));
        more.push_back(testvale::hostOpenFolderProvider.overrideWith([this](state::Ref) -> testvale::HostOpenUrl {
            return [this](const QString &dir, QPointer<QWidget>) { openedFolders << dir; };
        }));
        for (auto &o : given) // the caller's overrides replace the defaults above
            more.push_back(std::move(o));
        window = std::make_unique<QWidget>();
        window->resize(760, 820);
        app = new testvale::TestvaleHostApp(std::make_unique<state::ProviderContainer>(std::move(more), std::move(retry)),
                                            window.get());
        app->setGeometry(0, 0, 760, 820);
        window->show();
    }

    state::ProviderContainer *container() const { return app->container(); }
    testvale::HostPage *page() const { return app->hostPage(); }
    testvale::Panel *panel() const { return page()->panel(); }
    // Nothing while a new panel is still being made over its turns: its widgets exist before
    // they are shown, and the page gives the focus once it is whole.
    template<class T = QWidget>
    T *find(const QString &name) const
    {
        if (page() && page()->panel() && page()->shown() != testvale::HostPage::Shown::panel)
            return nullptr;
        return window->findChild<T *>(name);
    }
};

// The toasts on screen, oldest first.
inline QList<orvan::ui::OrvanToast *> toasts(const AppFixture &f)
{
    QList<orvan::ui::OrvanToast *> shown;
    for (auto *t : f.app->findChildren<orvan::ui::OrvanToast *>())
        if (t->isVisible())
            shown << t;
    return shown;
}

// The text of the kit text view named `name`; empty when there is none.
inline QString textOf(const AppFixture &f, const QString &name)
{
    auto *t = f.find<orvan::ui::OrvanText>(name);
    return t ? t->text() : QString();
}

// A tool whose status answer is `json`; doctor and update checks answer plainly.
inline QString statusTool(const QString &dir, const QString &json)
{
    return writeScript(dir, QStringLiteral("tool"),
                       recordLine(dir)
                           + QStringLiteral("case \"$3\" in\nstatus) printf '%s' %1 ;;\n"
                                            "doctor) printf '{\"checks\": []}' ;;\n"
                                            "update) printf '{\"available\": false}' ;;\nesac\n")
                                 .arg(sh(json)));
}

} // namespace testsupport
