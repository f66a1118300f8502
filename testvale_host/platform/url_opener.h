#pragma once

#include <testvale_host/app_export.h>

#include <QString>

#include <functional>
#include <state/provider_container.h>

namespace testvale {

using HostOpenUrl = std::function<void(const QString &url)>;

// How the views open a URL with the system's default handler.
APP_EXPORT extern const state::Provider<HostOpenUrl> hostOpenUrlProvider;

// Hands URLs to the platform's opener; installed by the application root.
APP_EXPORT void setPlatformUrlOpener(HostOpenUrl opener);
APP_EXPORT void openPlatformUrl(const QString &url);

} // namespace testvale
