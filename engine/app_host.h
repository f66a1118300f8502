#pragma once

// The contract between the engine and the App library it loads.

#include <engine/plugin_registry.h>

#include <QWidget>

namespace orvan::engine {

// Handed to App's entry point: the widget to build the application in and the registry
// through which App reaches the runner's plug-ins.
struct AppHost {
    QWidget *view = nullptr;
    PluginRegistry *plugins = nullptr;
};

// The symbol App exports: extern "C" void orvan_app_main(orvan::engine::AppHost *host);
using AppEntryPoint = void (*)(AppHost *host);
inline constexpr const char *appEntryPointName = "orvan_app_main";

} // namespace orvan::engine
