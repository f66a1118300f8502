/*
 * Declares container slots for the window manager and the URL opener, null by default, and builds
 * the overrides that fill them from the engine's registry. Code that needs the window manager goes
 * through requireWindowManager(), which turns a null pointer into an exception.
 */
#include <testvale_host/platform/plugins.h>

namespace testvale {

using namespace orvan::engine;

const state::Provider<std::shared_ptr<WindowManagerFacility>> hostWindowManagerProvider(
    "hostWindowManagerProvider", [](state::Ref) -> std::shared_ptr<WindowManagerFacility> { return nullptr; });

const state::Provider<std::shared_ptr<UrlOpenerFacility>> hostUrlOpenerProvider(
    "hostUrlOpenerProvider", [](state::Ref) -> std::shared_ptr<UrlOpenerFacility> { return nullptr; });

std::vector<state::Override> pluginOverrides(const PluginRegistry &registry)
{
    std::vector<state::Override> overrides;
    overrides.push_back(hostWindowManagerProvider.overrideWithValue(registry.plugin<WindowManagerFacility>()));
    overrides.push_back(hostUrlOpenerProvider.overrideWithValue(registry.plugin<UrlOpenerFacility>()));
    return overrides;
}

WindowManagerFacility &requireWindowManager(const std::shared_ptr<WindowManagerFacility> &windowManager)
{
    // The returned reference shares no ownership, so the caller must keep its shared_ptr alive
    // while using it, also across a co_await.
    if (!windowManager)
        throw MissingPluginError(QStringLiteral("WindowManagerPlugin"));
    return *windowManager;
}

} // namespace testvale
