#pragma once

#include <engine/app_host.h>
#include <engine/engine_export.h>
#include <engine/plugin_registry.h>

#include <QLibrary>
#include <QMap>
#include <QWidget>

#include <memory>

namespace orvan::engine {

// Where the engine finds App: by default the folder "Frameworks" beside the folder that
// holds the executable.
struct Project {
    QString frameworksDir;
    QString appLibraryName = QStringLiteral("App");
    static Project defaultProject();
};

// The widget a window takes as its content. It loads App and runs its entry point on the
// next turn of the event loop, after the window has registered its plug-ins.
class ORVAN_ENGINE_EXPORT ViewController final : public QWidget, public PluginRegistry {
    Q_OBJECT
public:
    explicit ViewController(Project project = Project::defaultProject(), QWidget *parent = nullptr);
    ~ViewController() override;

    QString loadError() const { return m_loadError; }
    // Handed to App as AppHost::systemFontsRead; set before the loop's first turn.
    void setSystemFontsRead(std::function<void()> wait) { m_host.systemFontsRead = std::move(wait); }

signals:
    void appStarted();
    void appFailed(const QString &error);

private:
    void startApp();

    Project m_project;
    QWidget *m_appView;
    AppHost m_host;
    QLibrary m_library;
    bool m_loaded = false;
    QString m_loadError;
};

} // namespace orvan::engine
