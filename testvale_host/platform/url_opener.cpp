#include <testvale_host/platform/url_opener.h>

#include <testvale_host/platform/plugins.h>

#include <QtGlobal>

namespace testvale {

namespace {

QCoro::Task<void> launchIgnoringAnswer(std::shared_ptr<orvan::engine::UrlOpenerFacility> opener, QString url)
{
    try {
        if (!opener)
            throw orvan::engine::MissingPluginError(QStringLiteral("UrlLauncherPlugin"));
        const bool opened = co_await opener->launch(url);
        Q_UNUSED(opened);
    } catch (const std::exception &e) {
        qWarning("could not open %s: %s", qPrintable(url), e.what());
    }
}

} // namespace

const state::Provider<HostOpenUrl> hostOpenUrlProvider("hostOpenUrlProvider", [](state::Ref ref) -> HostOpenUrl {
    std::shared_ptr<orvan::engine::UrlOpenerFacility> opener = ref.read(hostUrlOpenerProvider);
    return [opener](const QString &url) { launchIgnoringAnswer(opener, url); };
});

void openUrlFrom(const QObject *view, const QString &url)
{
    if (auto *container = state::ProviderContainer::of(view))
        container->read(hostOpenUrlProvider)(url);
}

} // namespace testvale
