#include <runner/plugins/url_launcher_plugin.h>

#include <QDesktopServices>

UrlLauncherPlugin::UrlLauncherPlugin(SystemOpen open)
    : m_open(open ? std::move(open) : SystemOpen([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
{
}

void UrlLauncherPlugin::registerWith(orvan::engine::PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<UrlLauncherPlugin>());
}

QCoro::Task<bool> UrlLauncherPlugin::launch(QString text)
{
    // The plug-in object is held by the registry and by whoever called: it outlives the call.
    co_await orvan::engine::laterTurn();
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        throw orvan::engine::PluginError(QStringLiteral("INVALID_URL"), QStringLiteral("not a valid URL: %1").arg(text));
    co_return m_open(url);
}
