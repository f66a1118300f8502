/*
 * Builds the command that runs the tool behind an administrator prompt, and recovers the tool's
 * exit code from osascript's error text. elevatedCommand picks the builder by the launcher's form:
 * one folds the path and arguments into a single quoted shell line inside an AppleScript string,
 * the other passes them as separate arguments. After an osascript run, takeBackOsascriptExit uses
 * osascriptErrorNumber to rewrite the exit code.
 */
#include <testvale_host/core/elevation.h>

#include <orvan/build_settings.h>

namespace testvale {

QString findElevationLauncher()
{
    return QStringLiteral(ORVAN_ELEVATION_LAUNCHER);
}

ElevationForm platformElevationForm()
{
#if ORVAN_ELEVATION_FORM_OSASCRIPT
    return ElevationForm::osascript;
#else
    return ElevationForm::pkexec;
#endif
}

QString quote(const QString &word)
{
    QString inner = word;
    // Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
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
    // This shell line goes inside an AppleScript string literal, so it needs a second layer of
    // escaping: 'it'\''s' is written 'it'\\''s' in the script.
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

std::optional<qint64> osascriptErrorNumber(const QString &stderrText)
{
    static const QLatin1String marker("execution error: ");
    QStringView text(stderrText);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    if (!text.endsWith(QLatin1Char(')')))
        return std::nullopt;
    // The last "(" is taken, so parentheses within the message do no harm. The test for open < 1
    // must come first, as it keeps at(open - 1) within the text.
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    // "MESSAGE (N)": a space before the number, and the words osascript puts before the message.
    if (open < 1 || text.at(open - 1) != QLatin1Char(' ') || text.left(open).lastIndexOf(marker) < 0)
        return std::nullopt;
    const QStringView number = text.sliced(open + 1, text.size() - open - 2);
    const QStringView digits = number.startsWith(QLatin1Char('-')) ? number.sliced(1) : number;
    // Eighteen digits always fit in a qint64; longer numbers are turned down before conversion.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = number.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

CliResult takeBackOsascriptExit(CliResult result)
{
    if (result.exitCode != 1)
        return result;
    const std::optional<qint64> n = osascriptErrorNumber(result.stderrText);
    if (!n)
        return result;
    // A number outside these cases, such as 0, 256 or another negative one, leaves the exit code
    // at 1.
    if (*n == -128)
        result.exitCode = cliPromptDismissedExitCode;
    else if (*n >= 1 && *n <= 255)
        result.exitCode = *n;
    return result;
}

} // namespace testvale
