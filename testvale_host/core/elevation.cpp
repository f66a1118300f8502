#include <testvale_host/core/elevation.h>

#include <orvan/build_settings.h>

namespace testvale {

QString findElevationLauncher()
{
    return QStringLiteral(ORVAN_ELEVATION_LAUNCHER);
}

ElevationForm platformElevationForm()
{
#ifdef Q_OS_MACOS
    return ElevationForm::osascript;
#else
    return ElevationForm::pkexec;
#endif
}

QString quote(const QString &word)
{
    QString inner = word;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

ElevatedCommand macElevatedCommand(const QString &path, const QStringList &args, const QString &launcher)
{
    QStringList words;
    words.reserve(args.size() + 1);
    words << quote(path);
    for (const QString &a : args)
        words << quote(a);
    QString joined = words.join(QLatin1Char(' '));
    // Backslashes first, so the ones added for double quotes are not doubled.
    joined.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    joined.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QString script = QStringLiteral("do shell script \"") + joined + QStringLiteral("\" with administrator privileges");
    return ElevatedCommand{launcher, {QStringLiteral("-e"), script}};
}

ElevatedCommand linuxElevatedCommand(const QString &launcher, const QString &path, const QStringList &args)
{
    // pkexec reads options only up to the program; the absolute path (it starts with "/")
    // cannot be taken for one, and everything after it goes to the tool untouched.
    QStringList arguments{QStringLiteral("--disable-internal-agent"), path};
    arguments << args;
    return ElevatedCommand{launcher, arguments};
}

ElevatedCommand elevatedCommand(const ElevationLauncher &launcher, const QString &path, const QStringList &args)
{
    switch (launcher.form) {
    case ElevationForm::osascript:
        return macElevatedCommand(path, args, launcher.program);
    case ElevationForm::pkexec:
        break;
    }
    return linuxElevatedCommand(launcher.program, path, args);
}

} // namespace testvale
