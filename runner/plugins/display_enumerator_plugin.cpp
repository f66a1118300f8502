#include <runner/plugins/display_enumerator_plugin.h>

#include <QGuiApplication>
#include <QScreen>

void DisplayEnumeratorPlugin::registerWith(orvan::engine::PluginRegistrar *registrar)
{
    orvan::engine::MethodChannel(registrar->messenger(), QStringLiteral("screen_retriever"))
        .setMethodCallHandler([](const orvan::engine::MethodCall &call, std::shared_ptr<orvan::engine::MethodResult> result) {
            if (call.method != QLatin1String("getAllDisplays"))
                return result->notImplemented();
            QVariantList displays;
            for (QScreen *s : QGuiApplication::screens()) {
                displays << QVariantMap{{QStringLiteral("name"), s->name()},
                                        {QStringLiteral("width"), s->geometry().width()},
                                        {QStringLiteral("height"), s->geometry().height()},
                                        {QStringLiteral("scaleFactor"), s->devicePixelRatio()}};
            }
            result->success(displays);
        });
}
