#pragma once

// App's side of the runner's plug-ins: thin clients over the engine's method channels.

#include <testvale_host/app_export.h>

#include <QCoro/QCoroTask>
#include <QPointer>

#include <engine/method_channel.h>

namespace testvale {

// The messenger App was started with; empty when App runs without the runner (tests).
APP_EXPORT void setPlatformMessenger(orvan::engine::Messenger *messenger);
APP_EXPORT orvan::engine::Messenger *platformMessenger();

class APP_EXPORT WindowManager {
public:
    static QCoro::Task<void> ensureInitialized();
    // Completes when the window is in (or out of) full screen. Throws MissingPluginError
    // without the runner and ChannelError when the plug-in fails; the caller decides.
    static QCoro::Task<void> setFullScreen(bool fullScreen);
};

class APP_EXPORT UrlOpener {
public:
    // True when the system opened the URL. Throws ChannelError for an invalid URL and
    // MissingPluginError without the runner.
    static QCoro::Task<bool> launch(QString url);
    // Hands the URL over and ignores whatever comes back.
    static void open(const QString &url);
};

} // namespace testvale
