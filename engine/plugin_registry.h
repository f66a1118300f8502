#pragma once

#include <engine/engine_export.h>
#include <engine/plugins.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

namespace orvan::engine {

// What a plug-in gets when it registers: the view it serves, and the place to publish its
// interface under its key.
class ORVAN_ENGINE_EXPORT PluginRegistrar {
public:
    PluginRegistrar(QString key, QWidget *view);
    const QString &key() const { return m_key; }
    QWidget *view() const { return m_view; }
    void publish(std::shared_ptr<Plugin> plugin) { m_plugin = std::move(plugin); }
    const std::shared_ptr<Plugin> &plugin() const { return m_plugin; }

private:
    QString m_key;
    QPointer<QWidget> m_view;
    std::shared_ptr<Plugin> m_plugin;
};

class ORVAN_ENGINE_EXPORT PluginRegistry {
public:
    explicit PluginRegistry(QWidget *view = nullptr);
    virtual ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    // One registrar per plug-in key (the plug-in's class name), in the order asked; asking
    // twice for one key is a fault.
    PluginRegistrar *registrarForPlugin(const QString &key);
    QStringList registeredPlugins() const;

    // The first plug-in, in registration order, that offers `Interface`; null when none does.
    template<class Interface>
    std::shared_ptr<Interface> plugin() const
    {
        for (const auto &r : m_registrars) {
            if (auto p = std::dynamic_pointer_cast<Interface>(r->plugin()))
                return p;
        }
        return nullptr;
    }

private:
    QWidget *m_view;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
};

} // namespace orvan::engine
