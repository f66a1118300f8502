#pragma once

#include <testvale_host/core/export.h>
#include <testvale_host/core/tool_trust.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace testvale {

// One finished run of the tool. A non-zero exit code is data, never an error. Two codes are
// not the tool's own: a run ended by signal N gives 128 + N (as a shell reports it), and a
// run the panel ended (past its deadline or output cap) gives cliStoppedExitCode with no
// output, like a tool that could not answer. Neither is ever 0.
inline constexpr qint64 cliStoppedExitCode = -1;
// A password prompt the person dismissed, on every platform: pkexec's own code for it, and
// what osascript's "User canceled. (-128)" is taken back as. No tool is run then.
inline constexpr qint64 cliPromptDismissedExitCode = 126;
struct CliResult {
    qint64 exitCode = 0;
    QString stdoutText;
    QString stderrText;
    // Set when the trust check refused to run the tool with administrator rights (nothing
    // was started); holds the tool's path as it was checked.
    std::optional<QString> refusedTool;
    // What the trust check found unsafe, when the refusal was its own.
    std::optional<ToolTrustProblem> trustProblem;
    // Set when the administrator prompt's launcher is not there to be started (nothing was
    // started); holds the launcher's path.
    std::optional<QString> missingLauncher;
    // The standard output as the tool wrote it, for parsing without a round trip through text.
    QByteArray stdoutBytes;
};

// The child could not be started at all (missing, not executable, ...).
class TESTVALE_CORE_EXPORT ProcessStartException : public std::runtime_error {
public:
    explicit ProcessStartException(const QString &message);
};

} // namespace testvale
