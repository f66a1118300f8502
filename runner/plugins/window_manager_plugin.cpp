/*
 * Switches the window around the view; setFullScreen also works before ensureInitialized has kept
 * that window.
 */
#include <runner/plugins/window_manager_plugin.h>

WindowManagerPlugin::WindowManagerPlugin(QWidget *view)
    : m_view(view)
{
}

void WindowManagerPlugin::registerWith(orvan::engine::PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<WindowManagerPlugin>(registrar->view()));
}

QCoro::Task<void> WindowManagerPlugin::ensureInitialized()
{
    co_await orvan::engine::laterTurn(m_view);
    // Binds once; a destroyed window reads as null here and is looked up again.
    if (!m_window && m_view)
        m_window = m_view->window();
}

QCoro::Task<void> WindowManagerPlugin::setFullScreen(bool wanted)
{
    co_await orvan::engine::laterTurn(m_view);
    // Looked up after the wait, since the view may go meanwhile.
    QWidget *w = m_window ? m_window.data() : (m_view ? m_view->window() : nullptr);
    if (!w)
        throw orvan::engine::PluginError(QStringLiteral("NO_WINDOW"), QStringLiteral("no main window"));
    // Without this test, false would also restore a maximised window, as showNormal does.
    if (wanted != w->isFullScreen()) // asking for the mode in force changes nothing
        wanted ? w->showFullScreen() : w->showNormal();
}
