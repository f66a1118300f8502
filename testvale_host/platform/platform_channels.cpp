/*
 * Sends window and URL requests over named method channels, all through one process-wide messenger
 * that must be set before the first call. Each call builds its own channel and awaits the reply,
 * so errors reach the awaiting caller, except in open(), which logs them.
 */
#include <testvale_host/platform/platform_channels.h>

namespace testvale {

namespace {
QPointer<orvan::engine::Messenger> &messengerSlot()
{
    // A weak pointer: it does not own the messenger and reads as null once that is destroyed.
    static QPointer<orvan::engine::Messenger> m;
    return m;
}

// Takes the URL by value, because the coroutine can outlive the caller's string. Nobody awaits it,
// so exceptions have to end here.
QCoro::Task<void> openIgnoringResult(QString url)
{
    try {
        bool opened = co_await UrlOpener::launch(url);
        Q_UNUSED(opened);
    } catch (const std::exception &e) {
        qWarning("could not open %s: %s", qPrintable(url), e.what());
    }
}
} // namespace

void setPlatformMessenger(orvan::engine::Messenger *messenger)
{
    messengerSlot() = messenger;
}

orvan::engine::Messenger *platformMessenger()
{
    return messengerSlot();
}

QCoro::Task<void> WindowManager::ensureInitialized()
{
    orvan::engine::MethodChannel channel(platformMessenger(), QStringLiteral("window_manager"));
    QVariant r = co_await channel.invokeMethod(QStringLiteral("ensureInitialized"));
    Q_UNUSED(r);
}

QCoro::Task<void> WindowManager::setFullScreen(bool fullScreen)
{
    orvan::engine::MethodChannel channel(platformMessenger(), QStringLiteral("window_manager"));
    QVariantMap args{{QStringLiteral("isFullScreen"), fullScreen}};
    QVariant r = co_await channel.invokeMethod(QStringLiteral("setFullScreen"), args);
    Q_UNUSED(r);
}

QCoro::Task<bool> UrlOpener::launch(QString url)
{
    orvan::engine::MethodChannel channel(platformMessenger(), QStringLiteral("url_launcher"));
    QVariantMap args{{QStringLiteral("url"), url}};
    QVariant r = co_await channel.invokeMethod(QStringLiteral("launch"), args);
    co_return r.toBool();
}

void UrlOpener::open(const QString &url)
{
    openIgnoringResult(url);
}

} // namespace testvale
