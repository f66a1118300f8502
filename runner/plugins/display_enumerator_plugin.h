#pragma once

#include <engine/plugin_registry.h>

// Lists the screens; registered like the other plug-ins, the panel never asks.
class DisplayEnumeratorPlugin final : public orvan::engine::DisplayEnumerator {
public:
    static void registerWith(orvan::engine::PluginRegistrar *registrar);
    int displayCount() const override;
};
