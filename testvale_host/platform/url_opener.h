#pragma once

#include <testvale_host/app_export.h>

#include <QString>

#include <functional>
#include <state/provider_container.h>

namespace testvale {

using HostOpenUrl = std::function<void(const QString &url)>;

// The one way App opens a URL with the system's default handler: through the runner's URL
// opener, its answer not waited for (a failure is logged).
APP_EXPORT extern const state::Provider<HostOpenUrl> hostOpenUrlProvider;

// Opens `url` through the container that `view` lives in.
APP_EXPORT void openUrlFrom(const QObject *view, const QString &url);

} // namespace testvale
