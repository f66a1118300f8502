#include "app_delegate.h"
#include "app_run.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvan Testvale"));
    AppDelegate delegate;
    prepareApplication(app, delegate);
    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->awakeFromNib();
    window->show();
    return runUntilClosed(app, std::move(window));
}
