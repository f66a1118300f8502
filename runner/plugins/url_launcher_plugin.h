#pragma once

#include <engine/plugin_registry.h>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

// Opens http, https, mailto and file URLs with the system's default handler.
class UrlLauncherPlugin final : public orvan::engine::UrlOpenerFacility {
public:
    using SystemOpen = std::function<bool(const QUrl &)>;
    // `open` is the system call, given by tests to see what would open.
    explicit UrlLauncherPlugin(SystemOpen open = {}, QWidget *view = nullptr);
    static void registerWith(orvan::engine::PluginRegistrar *registrar);
    QCoro::Task<bool> launch(QString url) override;

private:
    SystemOpen m_open;
    QPointer<QWidget> m_view;
};
