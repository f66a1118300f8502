#pragma once

#include <testvale_host/core/cli_result.h>
#include <testvale_host/core/export.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace testvale {

// The absolute path of the administrator prompt launcher ("/usr/bin/osascript" on macOS,
// "/usr/bin/pkexec" elsewhere), fixed at build time like the tool's path and never looked up
// on PATH.
TESTVALE_CORE_EXPORT QString findElevationLauncher();

// How the launcher is told what to run: macOS's osascript takes one "do shell script" line,
// polkit's pkexec takes the tool and its arguments as they are (no shell in between).
enum class ElevationForm { osascript, pkexec };
// The form this build speaks: its platform's (osascript on macOS, pkexec elsewhere) unless
// the build chose the other (ORVAN_ELEVATION_FORM: the macOS form shown on Linux).
TESTVALE_CORE_EXPORT ElevationForm platformElevationForm();

// A launcher by its absolute path and the form it speaks; a path alone speaks the platform's.
struct ElevationLauncher {
    ElevationLauncher(QString path = findElevationLauncher(), ElevationForm f = platformElevationForm())
        : program(std::move(path))
        , form(f)
    {
    }
    QString program;
    ElevationForm form;
    friend bool operator==(const ElevationLauncher &, const ElevationLauncher &) = default;
};

// The AppleScript single-quote form of one shell word.
TESTVALE_CORE_EXPORT QString quote(const QString &word);
// A launcher by its absolute path and the arguments that make it run the tool after the
// password prompt.
struct ElevatedCommand {
    QString program;
    QStringList arguments;
};
// osascript (by its absolute path) with "-e" and the "do shell script" line that runs `path`
// with `args`.
TESTVALE_CORE_EXPORT ElevatedCommand macElevatedCommand(const QString &path, const QStringList &args,
                                              const QString &launcher = findElevationLauncher());
// pkexec by its absolute path, without its text-mode agent (with no graphical agent the run
// fails at once instead of waiting for a password on a terminal nobody watches), then the
// tool's absolute path and `args`, each one argument.
TESTVALE_CORE_EXPORT ElevatedCommand linuxElevatedCommand(const QString &launcher, const QString &path, const QStringList &args);
// The command of `launcher`'s form.
TESTVALE_CORE_EXPORT ElevatedCommand elevatedCommand(const ElevationLauncher &launcher, const QString &path, const QStringList &args);

// osascript ends with its own exit code 1 whenever the script fails, the tool's failure
// included, and says why at the end of its standard error: "… execution error: MESSAGE (N)",
// where N is the tool's exit code ("do shell script" raises the command's non-zero status as
// the error number) or AppleScript's own negative number (-128: the prompt was dismissed).
// The number at the very end of `stderrText` when it reads so, else nothing.
TESTVALE_CORE_EXPORT std::optional<qint64> osascriptErrorNumber(const QString &stderrText);
// The result of an osascript run with the tool's exit code taken back: an exit 1 that names
// a code 1 to 255 gives that code, a dismissed prompt gives cliPromptDismissedExitCode.
// Anything else (success, AppleScript's other failures, a run the panel ended) is left as it
// is; the output is never changed.
TESTVALE_CORE_EXPORT CliResult takeBackOsascriptExit(CliResult result);

} // namespace testvale
