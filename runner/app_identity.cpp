#include <runner/app_identity.h>

#include <orvan/build_settings.h>

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

void applyAppIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Orvan Testvale"));
    QApplication::setApplicationVersion(QStringLiteral(ORVAN_APP_VERSION));
    // Wayland's app id and the match with the installed .desktop file.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVAN_APP_ID));
}

namespace {
// Read as PNG alone: an image read the usual way is first offered to every image plugin
// (JPEG, GIF, ICO...), each loaded for good.
QPixmap png(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
} // namespace

void applyAppIcon()
{
    // Only the sizes task bars, docks and window switchers show: every size the icon has is
    // kept and handed to the window system, and a 512 px one alone is 1 MiB.
    static constexpr int sizes[] = {ORVAN_WINDOW_ICON_SIZES}; // the resources' sizes, from the build
    const QIcon themed = QIcon::fromTheme(QStringLiteral(ORVAN_APP_ID));
    QIcon icon;
    for (int s : sizes) {
        if (!themed.isNull())
            icon.addPixmap(themed.pixmap(QSize(s, s)));
        else // scaled from the logo at build time
            icon.addPixmap(png(QStringLiteral(":/runner/icon-%1.png").arg(s)));
    }
    QApplication::setWindowIcon(icon);
}
