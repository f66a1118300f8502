/*
 * Hands each plug-in key its own registrar, all given the registry's view, and keeps them in the
 * order asked.
 */
#include <engine/plugin_registry.h>

namespace orvan::engine {

PluginRegistrar::PluginRegistrar(QString key, QWidget *view)
    : m_key(std::move(key))
    , m_view(view)
{
}

PluginRegistry::PluginRegistry(QWidget *view)
    : m_view(view)
{
}

PluginRegistry::~PluginRegistry() = default;

PluginRegistrar *PluginRegistry::registrarForPlugin(const QString &key)
{
    for (const auto &r : m_registrars) {
        if (r->key() == key)
            qFatal("plug-in %s registered twice", qPrintable(key));
    }
    // Held through unique_ptr, so pointers returned earlier stay valid when the vector grows; the
    // registry owns them.
    m_registrars.push_back(std::make_unique<PluginRegistrar>(key, m_view));
    return m_registrars.back().get();
}

QStringList PluginRegistry::registeredPlugins() const
{
    // Includes keys whose registrar has published nothing yet.
    QStringList keys;
    for (const auto &r : m_registrars)
        keys << r->key();
    return keys;
}

} // namespace orvan::engine
