#pragma once

// App's side of the runner's plug-ins: each one a value of the state container, filled in by
// the entry point from the engine's registry and empty without the runner (tests give their
// own through overrides).

#include <testvale_host/app_export.h>

#include <QCoro/QCoroTask>

#include <engine/plugin_registry.h>
#include <memory>
#include <state/provider_container.h>
#include <vector>

namespace testvale {

APP_EXPORT extern const state::Provider<std::shared_ptr<orvan::engine::WindowManagerFacility>> hostWindowManagerProvider;
APP_EXPORT extern const state::Provider<std::shared_ptr<orvan::engine::UrlOpenerFacility>> hostUrlOpenerProvider;

// The overrides that hand the registry's plug-ins to a container.
APP_EXPORT std::vector<state::Override> pluginOverrides(const orvan::engine::PluginRegistry &registry);

// The plug-in, or MissingPluginError when there is none.
APP_EXPORT orvan::engine::WindowManagerFacility &requireWindowManager(
    const std::shared_ptr<orvan::engine::WindowManagerFacility> &windowManager);

} // namespace testvale
