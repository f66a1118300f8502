/*
 * Publishes an object that counts Qt's screens afresh at each call, so screens plugged in later
 * show.
 */
#include <runner/plugins/display_enumerator_plugin.h>

#include <QGuiApplication>

void DisplayEnumeratorPlugin::registerWith(orvan::engine::PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<DisplayEnumeratorPlugin>());
}

int DisplayEnumeratorPlugin::displayCount() const
{
    return int(QGuiApplication::screens().size());
}
