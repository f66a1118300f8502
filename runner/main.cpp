#include "app_delegate.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvan Testvale"));
    AppDelegate delegate;
    app.setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    MainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.awakeFromNib();
    window.show();
    return app.exec();
}
