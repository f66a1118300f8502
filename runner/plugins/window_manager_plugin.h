#pragma once

#include <engine/plugin_registry.h>

#include <QObject>
#include <QPointer>

// Binds to the main window: reports its events to App (which drops them) and switches it
// into and out of full screen.
class WindowManagerPlugin final : public QObject {
    Q_OBJECT
public:
    static void registerWith(orvan::engine::PluginRegistrar *registrar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowManagerPlugin(orvan::engine::PluginRegistrar *registrar);
    void handle(const orvan::engine::MethodCall &call, std::shared_ptr<orvan::engine::MethodResult> result);
    void emitEvent(const QString &name);

    orvan::engine::Messenger *m_messenger;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;
};
