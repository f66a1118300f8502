/*
 * Builds the web, mail and file addresses the panel opens, keeping nothing between calls. Composed
 * addresses go through the plain getters, so a changed build setting reaches both.
 */
#include <testvale_host/core/links.h>

#include <orvan/build_settings.h>

#include <QDir>
#include <QUrl>

namespace testvale {

QString makerDomain()
{
    return QStringLiteral(ORVAN_MAKER_DOMAIN);
}

QString supportEmail()
{
    return QStringLiteral(ORVAN_SUPPORT_EMAIL);
}

QString onlineGuideHost()
{
    return QStringLiteral(ORVAN_GUIDE_HOST);
}

QString userGuideUrl(const HostStatus &status)
{
    // A server that answers serves the guide itself, on its own port; otherwise the online copy
    // stands in.
    if (status.responding)
        return QStringLiteral("http://localhost:") + QString::number(status.port) + QStringLiteral("/huong-dan/");
    return QStringLiteral("https://") + onlineGuideHost() + QStringLiteral("/huong-dan/");
}

QString logFolderUrl(const QString &logDir)
{
    return folderUrl(logDir);
}

QString folderUrl(const QString &dir)
{
    QString path = QDir(dir).absolutePath();
    // Only a root still ends in a slash here: "/var/log/" comes out of absolutePath as "/var/log"
    // and gets its slash back, while "/" must not become "//".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // fromLocalFile escapes "#", "?", "%" and the rest as a path requires.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString websiteUrl()
{
    return QStringLiteral("https://") + makerDomain();
}

QString supportMailUrl()
{
    return QStringLiteral("mailto:") + supportEmail();
}

} // namespace testvale
