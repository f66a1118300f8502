#include <runner/app_identity.h>

#include <orvan/build_settings.h>

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <iterator>

void applyAppIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Orvan Testvale"));
    QApplication::setApplicationVersion(QStringLiteral(ORVAN_APP_VERSION));
    // Wayland's app id and the match with the installed .desktop file.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVAN_APP_ID));
}

namespace {
// Only the sizes task bars, docks and window switchers show, scaled from the logo at build time
// (a 512 px one alone is 1 MiB).
constexpr int iconSizes[] = {ORVAN_WINDOW_ICON_SIZES};

// Read as PNG alone: an image read the usual way is first offered to every image plugin
// (JPEG, GIF, ICO...), each loaded for good.
QPixmap png(int size)
{
    QImageReader reader(QStringLiteral(":/runner/icon-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// The window icon hands each size over when the window system asks for it and keeps none:
// the window system keeps its own copy (X11's window property, the Dock's image), while a
// QIcon of pixmaps would hold every size decoded for as long as the application runs.
class BuiltInIconEngine final : public QIconEngine {
public:
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int s : iconSizes)
            sizes << QSize(s, s);
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int s = std::min({size.width(), size.height(), bestSize(size)});
        return QSize(s, s);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return {};
        QPixmap pm = png(bestSize(size));
        // Never larger than asked for, as with any icon.
        if (pm.width() > size.width() || pm.height() > size.height())
            pm = pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal && !pm.isNull()) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        const QSize shown = pm.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                          (rect.height() - shown.height()) / 2),
                                  shown),
                            pm);
    }

    QIconEngine *clone() const override { return new BuiltInIconEngine; }
    QString key() const override { return QStringLiteral("orvan-built-in-app-icon"); }
    bool isNull() override { return false; }

private:
    // The smallest size at least as big as asked for, else the biggest.
    static int bestSize(const QSize &size)
    {
        const int wanted = std::max(size.width(), size.height());
        const auto *it = std::find_if(std::begin(iconSizes), std::end(iconSizes), [wanted](int s) { return s >= wanted; });
        return it != std::end(iconSizes) ? *it : *std::max_element(std::begin(iconSizes), std::end(iconSizes));
    }
};
} // namespace

void applyAppIcon()
{
    // The build's own pictures, which are also the ones the package installs in the hicolor
    // theme: a theme lookup found the same images at the cost of the theme's whole index,
    // read and kept for the process's life.
    QApplication::setWindowIcon(QIcon(new BuiltInIconEngine));
}
