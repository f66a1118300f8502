#pragma once

#include <engine/plugin_registry.h>

#include <QPointer>
#include <QWidget>

// Binds to the main window and switches it into and out of full screen. It never stands in
// the way of closing.
class WindowManagerPlugin final : public orvan::engine::WindowManagerFacility {
public:
    explicit WindowManagerPlugin(QWidget *view);
    static void registerWith(orvan::engine::PluginRegistrar *registrar);
    QCoro::Task<void> ensureInitialized() override;
    QCoro::Task<void> setFullScreen(bool fullScreen) override;

private:
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;
};
