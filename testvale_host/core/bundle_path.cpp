#include <testvale_host/core/bundle_path.h>

#include <QDir>

namespace testvale {

QString runningBundlePath(const QString &executableDir)
{
    QString dir = QDir::cleanPath(QDir::fromNativeSeparators(executableDir));
    const QString tail = QStringLiteral("/Contents/MacOS");
    if (!dir.startsWith(QLatin1Char('/')) || !dir.endsWith(tail))
        return QString::fromUtf16(installedBundlePath);
    dir.chop(tail.size());
    // The bundle itself: a folder named "<something>.app" (not a folder that is only ".app").
    const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
    const QString name = dir.mid(slash + 1);
    if (!name.endsWith(QLatin1String(".app")) || name.size() <= 4)
        return QString::fromUtf16(installedBundlePath);
    return dir;
}

} // namespace testvale
