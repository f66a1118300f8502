#include <testvale_host/platform/url_opener.h>

#include <QDesktopServices>
#include <QUrl>

namespace testvale {

namespace {
HostOpenUrl &platformOpener()
{
    static HostOpenUrl opener = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
    return opener;
}
} // namespace

void setPlatformUrlOpener(HostOpenUrl opener)
{
    platformOpener() = std::move(opener);
}

void openPlatformUrl(const QString &url)
{
    platformOpener()(url);
}
const state::Provider<HostOpenUrl> hostOpenUrlProvider("hostOpenUrlProvider", [](state::Ref) -> HostOpenUrl {
    return [](const QString &url) { openPlatformUrl(url); };
});

} // namespace testvale
