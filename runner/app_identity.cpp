#include <runner/app_identity.h>

#include <orvan/build_settings.h>

#include <QApplication>
#include <QIcon>

void applyAppIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Orvan Testvale"));
    QApplication::setApplicationVersion(QStringLiteral(ORVAN_APP_VERSION));
    // Wayland's app id and the match with the installed .desktop file.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVAN_APP_ID));
}

void applyAppIcon()
{
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(ORVAN_APP_ID),
                                                 QIcon(QStringLiteral(":/runner/testvale.png"))));
}
