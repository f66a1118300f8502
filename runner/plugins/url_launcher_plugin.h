#pragma once

#include <engine/plugin_registry.h>

#include <QUrl>

#include <functional>

// Opens http, https, mailto and file URLs with the system's default handler.
class UrlLauncherPlugin {
public:
    static void registerWith(orvan::engine::PluginRegistrar *registrar);
    // The system call, replaceable so tests can see what would open.
    static std::function<bool(const QUrl &)> &opener();
};
