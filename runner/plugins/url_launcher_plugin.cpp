#include <runner/plugins/url_launcher_plugin.h>

#include <QDesktopServices>

std::function<bool(const QUrl &)> &UrlLauncherPlugin::opener()
{
    static std::function<bool(const QUrl &)> open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return open;
}

void UrlLauncherPlugin::registerWith(orvan::engine::PluginRegistrar *registrar)
{
    orvan::engine::MethodChannel(registrar->messenger(), QStringLiteral("url_launcher"))
        .setMethodCallHandler([](const orvan::engine::MethodCall &call, std::shared_ptr<orvan::engine::MethodResult> result) {
            if (call.method != QLatin1String("launch"))
                return result->notImplemented();
            const QString text = call.arguments.toMap().value(QStringLiteral("url")).toString();
            const QUrl url(text, QUrl::StrictMode);
            if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
                return result->error(QStringLiteral("INVALID_URL"), QStringLiteral("not a valid URL: %1").arg(text));
            result->success(opener()(url));
        });
}
