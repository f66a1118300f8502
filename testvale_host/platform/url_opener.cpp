/*
 * Opens links and folders through the URL opener plug-in and tells the user when that fails. Both
 * kinds end in the launch() coroutine, which tries the opener, then falls back to the clipboard
 * and a toast. The providers bind the current opener into a callable, and the two ...From()
 * helpers find it through the container of the asking view.
 */
#include <testvale_host/platform/url_opener.h>

#include <testvale_host/platform/plugins.h>

#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/links.h>

#include <orvan_ui/components/feedback.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QtGlobal>

namespace testvale {

namespace {

// What a view says when nothing opened what it asked for.
enum class Asked { link, folder };

// Parameters are taken by value since the callers do not await the task, and their references may
// be gone when it resumes.
QCoro::Task<void> launch(std::shared_ptr<orvan::engine::UrlOpenerFacility> opener, QString url, QPointer<QWidget> from,
                         Asked asked, QString shown)
{
    bool opened = false;
    try {
        // Thrown inside the try, so a missing plug-in ends in the same log line and fallback as a
        // failed launch.
        if (!opener)
            throw orvan::engine::MissingPluginError(QStringLiteral("UrlLauncherPlugin"));
        opened = co_await opener->launch(url);
    } catch (const std::exception &e) {
        qWarning("could not open %s: %s", qPrintable(url), e.what());
    }
    // The view may have been destroyed during the await; then neither the clipboard nor a toast is
    // touched.
    if (opened || !from)
        co_return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(asked == Asked::link ? url : shown);
    // A folder is named by its absolute path in native separators, not by the file URL that was
    // sent to the opener.
    const auto l10n = HostL10n::of(from);
    const QString message = asked == Asked::link ? l10n->linkNotOpened
                                                 : l10n->folderNotOpenedPrefix + shown + l10n->folderNotOpenedSuffix;
    orvan::ui::showOrvanToast(from, message, orvan::ui::OrvanTone::danger);
}

} // namespace

HostOpenUrl systemOpenUrl(std::shared_ptr<orvan::engine::UrlOpenerFacility> opener)
{
    return [opener](const QString &url, QPointer<QWidget> from) { launch(opener, url, from, Asked::link, QString()); };
}

HostOpenUrl systemOpenFolder(std::shared_ptr<orvan::engine::UrlOpenerFacility> opener)
{
    return [opener](const QString &dir, QPointer<QWidget> from) {
        // fromLocalFile escapes "#", "?" and "%" as a path in a URL needs.
        launch(opener, folderUrl(dir), from, Asked::folder, QDir::toNativeSeparators(QDir(dir).absolutePath()));
    };
}

const state::Provider<HostOpenUrl> hostOpenFolderProvider("hostOpenFolderProvider", [](state::Ref ref) -> HostOpenUrl {
    return systemOpenFolder(ref.read(hostUrlOpenerProvider));
});

void openFolderFrom(QWidget *view, const QString &dir)
{
    // A view outside any container has no opener to ask, so the request is dropped without a
    // message.
    if (auto *container = state::ProviderContainer::of(view))
        container->read(hostOpenFolderProvider)(dir, view);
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
