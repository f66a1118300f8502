#include <engine/view_controller.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace orvan::engine {

Project Project::defaultProject()
{
    Project p;
    p.frameworksDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../Frameworks")).absolutePath();
    return p;
}

ViewController::ViewController(Project project, QWidget *parent)
    : QWidget(parent)
    , PluginRegistry(this)
    , m_project(std::move(project))
    , m_appView(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_appView);
    m_host.view = m_appView;
    m_host.plugins = this;
    // App is mapped now, before the window's first frame; its entry point runs on the next
    // turn, once the window has registered its plug-ins.
    m_library.setFileName(m_project.frameworksDir + QLatin1Char('/') + m_project.appLibraryName);
    m_loaded = m_library.load();
    QTimer::singleShot(0, this, &ViewController::startApp);
}

ViewController::~ViewController()
{
    // App's widgets must go before App's code is unloaded; the library stays mapped until
    // the process ends, as plug-in code usually does.
    delete m_appView;
    m_appView = nullptr;
}

void ViewController::startApp()
{
    if (!m_loaded) {
        m_loadError = m_library.errorString();
    } else if (auto entry = reinterpret_cast<AppEntryPoint>(m_library.resolve(appEntryPointName))) {
        entry(&m_host);
        emit appStarted();
        return;
    } else {
        m_loadError = QStringLiteral("%1 has no entry point %2").arg(m_library.fileName(), QLatin1String(appEntryPointName));
    }
    qWarning("Orvan engine: %s", qPrintable(m_loadError));
    if (m_host.systemFontsRead)
        m_host.systemFontsRead(); // the message is text
    auto *label = new QLabel(m_loadError, m_appView);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    (new QVBoxLayout(m_appView))->addWidget(label);
    emit appFailed(m_loadError);
}

} // namespace orvan::engine
