/*
 * Asks the registry for a registrar under each plug-in's class name and hands it to that plug-in's
 * registerWith, which publishes one shared object through it.
 */
#include <runner/plugin_registrant.h>

#include <runner/plugins/display_enumerator_plugin.h>
#include <runner/plugins/url_launcher_plugin.h>
#include <runner/plugins/window_manager_plugin.h>

#include <engine/plugin_registry.h>

void RegisterGeneratedPlugins(orvan::engine::PluginRegistry *registry)
{
    DisplayEnumeratorPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("DisplayEnumeratorPlugin")));
    UrlLauncherPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("UrlLauncherPlugin")));
    WindowManagerPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("WindowManagerPlugin")));
}
