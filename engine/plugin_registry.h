#pragma once

#include <engine/engine_export.h>
#include <engine/method_channel.h>

#include <QString>
#include <QStringList>
#include <QWidget>

namespace orvan::engine {

// What a plug-in gets when it registers: the messenger to create its channels on and the
// view it serves.
class ORVAN_ENGINE_EXPORT PluginRegistrar {
public:
    PluginRegistrar(Messenger *messenger, QWidget *view)
        : m_messenger(messenger)
        , m_view(view)
    {
    }
    Messenger *messenger() const { return m_messenger; }
    QWidget *view() const { return m_view; }

private:
    Messenger *m_messenger;
    QWidget *m_view;
};

class ORVAN_ENGINE_EXPORT PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    // One registrar per plug-in key (the plug-in's class name); asking twice is a fault.
    virtual PluginRegistrar *registrarForPlugin(const QString &key) = 0;
};

} // namespace orvan::engine
