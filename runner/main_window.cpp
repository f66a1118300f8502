#include <runner/main_window.h>

#include <runner/plugin_registrant.h>
#include <runner/window_geometry.h>

#include <QGuiApplication>
#include <QScreen>

#include <engine/view_controller.h>

MainWindow::MainWindow(const QRect &frame, QWidget *parent)
    : QMainWindow(parent)
{
    setGeometry(frame);
}

void MainWindow::awakeFromNib()
{
    // 1. The engine's view controller with the default project (finds App, starts it).
    m_controller = new orvan::engine::ViewController(orvan::engine::Project::defaultProject());
    // 2. Remember the frame as loaded.
    const QRect remembered = geometry();
    // 3. The controller becomes the content.
    setCentralWidget(m_controller);
    // 4. Back to the remembered frame.
    setGeometry(remembered);
    update();
    // 5. The content area is 760 x 820 whatever the description said, or what a small
    // screen has room for. No menu, tool or status bar: the window's client area is the content.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect avail = availableArea ? *availableArea : screen ? screen->availableGeometry() : QRect();
    const QMargins frameMargins = expectedFrameMargins(geometry(), frameGeometry());
    setMinimumSize(fitMinimumSize(avail, frameMargins));
    resize(fitContentSize(contentSize, avail, frameMargins));
    // 6. Centred horizontally, somewhat above the vertical centre, as the system centres.
    if (avail.isValid()) {
        const QSize frameSize = frameGeometry().size().expandedTo(size());
        const int x = avail.left() + (avail.width() - frameSize.width()) / 2;
        const int y = avail.top() + std::max(0, (avail.height() - frameSize.height()) * 2 / 5);
        move(x, y);
    }
    // 7. Plug-ins, with the view controller as the registry.
    RegisterGeneratedPlugins(m_controller);
    // 8. Nothing else of the base window to wake.
}
