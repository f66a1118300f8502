#pragma once

#include <testvale_host/app_export.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <state/provider_container.h>

namespace orvan::engine {
class UrlOpenerFacility;
}

namespace testvale {

// `from`: the view that asked, where a failure is told (it may be gone by then).
using HostOpenUrl = std::function<void(const QString &url, QPointer<QWidget> from)>;

// The one way App opens a URL with the system's default handler: through the runner's URL
// opener. When nothing opened it, the view that asked says so in a toast and the address
// goes to the clipboard, so it can still be pasted where it is needed.
APP_EXPORT extern const state::Provider<HostOpenUrl> hostOpenUrlProvider;

// What hostOpenUrlProvider holds: `opener` asked, a failure told as above.
APP_EXPORT HostOpenUrl systemOpenUrl(std::shared_ptr<orvan::engine::UrlOpenerFacility> opener);

// Opens `url` through the container that `view` lives in.
APP_EXPORT void openUrlFrom(QWidget *view, const QString &url);

// Shows a folder (given by its path) in the system's file manager, through the same opener
// as a file URL. When nothing opened it, the view that asked says so and the folder's path
// goes to the clipboard.
APP_EXPORT extern const state::Provider<HostOpenUrl> hostOpenFolderProvider;
APP_EXPORT HostOpenUrl systemOpenFolder(std::shared_ptr<orvan::engine::UrlOpenerFacility> opener);
APP_EXPORT void openFolderFrom(QWidget *view, const QString &dir);

} // namespace testvale
