/*
 * Turns a failed run into the message shown to the user. describeActionFailure goes from the most
 * specific cause to the least: a refused tool, a missing launcher, the prompt's own codes, then
 * the first usable line of error output from firstErrorLine, and last the bare sentence.
 */
#include <testvale_host/core/failure_text.h>

#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/visible_text.h>

#include <QStringList>

namespace testvale {

namespace {
constexpr qsizetype maxErrorLine = 160;

// osascript wraps what the tool wrote: "0:123: execution error: MESSAGE (N)", and gives a
// sentence of its own when the tool wrote nothing. Only the tool's words are worth showing.
QString unwrapOsascript(const QString &line)
{
    static const QLatin1String marker("execution error: ");
    const qsizetype at = line.indexOf(marker);
    // The last " (" marks the number, so "execution error: disk (a) full (5)" yields "disk (a)
    // full".
    const qsizetype open = line.lastIndexOf(QLatin1String(" ("));
    if (at < 0 || open < at || !line.endsWith(QLatin1Char(')')))
        return line;
    const QString message = line.mid(at + marker.size(), open - at - marker.size()).trimmed();
    // An empty result makes firstErrorLine move on to the next line.
    if (message == QLatin1String("The command exited with a non-zero status."))
        return QString();
    return message;
}
} // namespace

QString firstErrorLine(const QString &stderrText)
{
    for (const QString &raw : stderrText.split(QLatin1Char('\n'))) {
        QString line = visibleText(unwrapOsascript(raw.trimmed())).trimmed();
        if (line.isEmpty())
            continue;
        if (line.size() > maxErrorLine) {
            line.truncate(maxErrorLine);
            // The cut counts UTF-16 units and may split a surrogate pair; the orphaned half is
            // dropped before the ellipsis is added.
            if (line.back().isHighSurrogate())
                line.chop(1);
            line += QChar(0x2026);
        }
        return line;
    }
    return QString();
}

std::optional<QString> describeActionFailure(const HostL10n &l10n, const CliResult &result, bool throughPrompt,
                                             const QString &sentence)
{
    if (result.exitCode == 0)
        return std::nullopt;
    // Checked before the error output, because runElevated also puts the refusal reason in
    // stderrText and it would otherwise be shown as the tool's own words.
    if (result.refusedTool) {
        QString text = l10n.untrustedTool(*result.refusedTool);
        if (result.trustProblem)
            text += QLatin1Char(' ') + l10n.toolTrustReason(*result.trustProblem);
        return text;
    }
    if (result.missingLauncher)
        return l10n.promptUnavailable(*result.missingLauncher);
    // Without the prompt, the same code would be the tool's own, hence the throughPrompt
    // condition.
    if (throughPrompt && result.exitCode == cliPromptDismissedExitCode)
        return sentence + QLatin1Char(' ') + l10n.promptDismissed;
    // pkexec with nobody to ask: no prompt appeared, so nothing was cancelled.
    if (throughPrompt && result.exitCode == 127
        && result.stderrText.contains(QLatin1String("No authentication agent found")))
        return l10n.promptNoAgent;
    const QString said = firstErrorLine(result.stderrText);
    if (!said.isEmpty())
        return sentence + QLatin1Char(' ') + l10n.toolSaid(said);
    return sentence;
}

} // namespace testvale
