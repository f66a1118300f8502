/*
 * Checks a text as a URL, then returns what the system's opener says of it.
 */
#include <runner/plugins/url_launcher_plugin.h>

#include <QDesktopServices>

// An empty `open`, as registerWith passes, falls back to QDesktopServices.
UrlLauncherPlugin::UrlLauncherPlugin(SystemOpen open, QWidget *view)
    : m_open(open ? std::move(open) : SystemOpen([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
    , m_view(view)
{
}

void UrlLauncherPlugin::registerWith(orvan::engine::PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<UrlLauncherPlugin>(UrlLauncherPlugin::SystemOpen(), registrar->view()));
}

QCoro::Task<bool> UrlLauncherPlugin::launch(QString text)
{
    co_await orvan::engine::laterTurn(m_view);
    const QUrl url(text, QUrl::StrictMode);
    // The scheme has its own test because "docs/page" is a valid, relative QUrl.
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        throw orvan::engine::PluginError(QStringLiteral("INVALID_URL"), QStringLiteral("not a valid URL: %1").arg(text));
    co_return m_open(url);
}
