#include <runner/plugins/window_manager_plugin.h>

#include <QEvent>
#include <QWidget>

WindowManagerPlugin::WindowManagerPlugin(orvan::engine::PluginRegistrar *registrar)
    : QObject(registrar->view())
    , m_messenger(registrar->messenger())
    , m_view(registrar->view())
{
}

void WindowManagerPlugin::registerWith(orvan::engine::PluginRegistrar *registrar)
{
    auto *plugin = new WindowManagerPlugin(registrar);
    QPointer<WindowManagerPlugin> guard(plugin);
    orvan::engine::MethodChannel(registrar->messenger(), QStringLiteral("window_manager"))
        .setMethodCallHandler([guard](const orvan::engine::MethodCall &call, std::shared_ptr<orvan::engine::MethodResult> result) {
            if (!guard)
                return result->notImplemented();
            guard->handle(call, std::move(result));
        });
}

void WindowManagerPlugin::handle(const orvan::engine::MethodCall &call, std::shared_ptr<orvan::engine::MethodResult> result)
{
    if (call.method == QLatin1String("ensureInitialized")) {
        if (!m_window && m_view) {
            m_window = m_view->window();
            m_window->installEventFilter(this);
        }
        return result->success();
    }
    if (call.method == QLatin1String("setFullScreen")) {
        QWidget *w = m_window ? m_window.data() : (m_view ? m_view->window() : nullptr);
        if (!w)
            return result->error(QStringLiteral("NO_WINDOW"), QStringLiteral("no main window"));
        const bool wanted = call.arguments.toMap().value(QStringLiteral("isFullScreen")).toBool();
        if (wanted != w->isFullScreen()) // asking for the mode in force changes nothing
            wanted ? w->showFullScreen() : w->showNormal();
        return result->success();
    }
    if (call.method == QLatin1String("isFullScreen")) {
        QWidget *w = m_window ? m_window.data() : nullptr;
        return result->success(w && w->isFullScreen());
    }
    result->notImplemented();
}

bool WindowManagerPlugin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowActivate: emitEvent(QStringLiteral("focus")); break;
        case QEvent::WindowDeactivate: emitEvent(QStringLiteral("blur")); break;
        case QEvent::Move: emitEvent(QStringLiteral("move")); break;
        case QEvent::Resize: emitEvent(QStringLiteral("resize")); break;
        case QEvent::WindowStateChange:
            emitEvent(m_window->isFullScreen() ? QStringLiteral("enter-full-screen") : QStringLiteral("leave-full-screen"));
            break;
        default: break;
        }
    }
    return false; // never stops closing or anything else
}

void WindowManagerPlugin::emitEvent(const QString &name)
{
    // App registers no listener for these; the call is dropped on its side.
    m_messenger->send(QStringLiteral("window_manager/events"), {QStringLiteral("onEvent"), QVariantMap{{QStringLiteral("eventName"), name}}},
                      [](orvan::engine::Messenger::Reply) {});
}
