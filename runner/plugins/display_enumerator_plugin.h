#pragma once

#include <engine/plugin_registry.h>

// Lists the screens; registered for completeness, the panel never asks.
class DisplayEnumeratorPlugin {
public:
    static void registerWith(orvan::engine::PluginRegistrar *registrar);
};
