#pragma once

namespace orvan::engine {
class PluginRegistry;
}

// Registers the display enumerator, the URL opener and the window manager facility, in
// that order.
void RegisterGeneratedPlugins(orvan::engine::PluginRegistry *registry);
