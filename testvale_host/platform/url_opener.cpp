#include <testvale_host/platform/url_opener.h>

#include <testvale_host/platform/plugins.h>

#include <testvale_host/core/l10n/host_l10n.h>

#include <orvan_ui/components/feedback.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QtGlobal>

namespace testvale {

namespace {

QCoro::Task<void> launch(std::shared_ptr<orvan::engine::UrlOpenerFacility> opener, QString url, QPointer<QWidget> from)
{
    bool opened = false;
    try {
        if (!opener)
            throw orvan::engine::MissingPluginError(QStringLiteral("UrlLauncherPlugin"));
        opened = co_await opener->launch(url);
    } catch (const std::exception &e) {
        qWarning("could not open %s: %s", qPrintable(url), e.what());
    }
    if (opened || !from)
        co_return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(url);
    orvan::ui::showOrvanToast(from, HostL10n::of(from)->linkNotOpened, orvan::ui::OrvanTone::danger);
}

} // namespace

HostOpenUrl systemOpenUrl(std::shared_ptr<orvan::engine::UrlOpenerFacility> opener)
{
    return [opener](const QString &url, QPointer<QWidget> from) { launch(opener, url, from); };
}

const state::Provider<HostOpenUrl> hostOpenUrlProvider("hostOpenUrlProvider", [](state::Ref ref) -> HostOpenUrl {
    return systemOpenUrl(ref.read(hostUrlOpenerProvider));
});

void openUrlFrom(QWidget *view, const QString &url)
{
    if (auto *container = state::ProviderContainer::of(view))
        container->read(hostOpenUrlProvider)(url, view);
}

} // namespace testvale
