#pragma once

// The contract between the engine and the App library it loads.

#include <engine/plugin_registry.h>

#include <QWidget>

#include <functional>

namespace orvan::engine {

// Handed to App's entry point: the widget to build the application in and the registry
// through which App reaches the runner's plug-ins.
struct AppHost {
    QWidget *view = nullptr;
    PluginRegistry *plugins = nullptr;
    // Comes back once the system's font configuration has been read (the runner reads it on a
    // thread of its own while the start goes on); App calls it before it registers its fonts
    // or draws text, after it has started what need not wait for it. Empty: nothing to wait for.
    std::function<void()> systemFontsRead;
};

// The symbol App exports: extern "C" void orvan_app_main(orvan::engine::AppHost *host);
using AppEntryPoint = void (*)(AppHost *host);
inline constexpr const char *appEntryPointName = "orvan_app_main";

} // namespace orvan::engine
