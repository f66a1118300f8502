/*
 * Builds the plain-text diagnostic report: section functions each turn their part of one
 * DiagnosticInputs into text, and diagnosticReport joins them in a fixed order. Text that comes
 * from the tool goes through field, oneValue or block, which all pass it to clean; a new section
 * has to do the same, or raw control characters and address secrets reach the report. No state is
 * shared between the functions, so the order of the calls decides only the order of the text.
 * Apart from the network section, which may be left out, missing input is written as a word such
 * as none or not known.
 */
#include <testvale_host/core/diagnostic_report.h>
#include <testvale_host/core/l10n/network_l10n.h>

#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/visible_text.h>

#include <QLibraryInfo>
#include <QSysInfo>

namespace testvale {

namespace {

// Times are values, written the same way in both languages.
QString when(const QDateTime &t, bool withMs = false)
{
    // A time that was never set would otherwise format as an empty string and leave a bare " UTC".
    if (!t.isValid())
        return QStringLiteral("?");
    return t.toUTC().toString(withMs ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           + QStringLiteral(" UTC");
}

} // namespace

QString maskUrlCredentials(const QString &text)
{
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype scheme = text.indexOf(QLatin1String("://"), from);
        if (scheme < 0)
            break;
        const qsizetype start = scheme + 3;
        qsizetype end = start;
        while (end < text.size()) {
            const QChar c = text.at(end);
            if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c.isSpace()
                || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('<') || c == QLatin1Char('>'))
                break;
            ++end;
        }
        // The last "@" counts, so a secret that holds one itself is masked whole: "ann:p@w@host"
        // becomes "ann:***@host". The backward search can run past `start`; a hit before it, or
        // -1, means that this address has no credentials.
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'), end - 1);
        out += text.mid(from, start - from);
        if (at >= start) {
            const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
            // "user:secret@" keeps the user; a user alone may itself be a token.
            if (colon >= 0 && colon < at && colon > start)
                out += text.mid(start, colon - start) + QStringLiteral(":***@");
            else
                out += QStringLiteral("***@");
            // Goes on after the "@", so the secret is never copied and each round moves forward in
            // the text.
            from = at + 1;
        } else {
            from = start;
        }
    }
    return out + text.mid(from);
}

namespace {

// What the report copies from the tool is pasted into mails and tickets: control characters
// other than line ends and tabs (terminal escapes, say) become U+FFFD, characters that hide or
// reorder text are written out, and the secret of a "user:secret@" in an address is masked.
QString clean(const QString &text)
{
    const QString masked = maskUrlCredentials(text);
    QString out;
    out.reserve(masked.size());
    for (qsizetype i = 0; i < masked.size(); ++i) {
        const QChar ch = masked.at(i);
        char32_t c = ch.unicode();
        // A surrogate pair is joined to one code point before the tests, since a character above
        // U+FFFF cannot be recognised from one half. The low half is then skipped at the end of
        // the round.
        const bool pair = ch.isHighSurrogate() && i + 1 < masked.size() && masked.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(ch, masked.at(i + 1));
        // Dropped without a replacement, so "\r\n" becomes a plain "\n".
        if (c == U'\r') {
        } else if (c == U'\n' || c == U'\t') {
            out += ch;
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += QChar(0xFFFD);
        } else if (isHiddenCodePoint(c)) {
            out += escapedCodePoint(c);
        } else {
            out += ch;
            if (pair)
                out += masked.at(i + 1);
        }
        if (pair)
            ++i;
    }
    return out;
}

// A value that may run over several lines: the lines after the first are indented, so no
// value can pass for a heading or an entry of its own.
QString oneValue(const QString &text, const QString &indent)
{
    QStringList lines = clean(text).split(QLatin1Char('\n'));
    // One line is kept even when it is empty, so an empty text gives an empty value. With an
    // indent of four spaces "a\nb\n" gives "a\n    b"; the caller adds the final line end.
    while (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n') + indent);
}

// Unlike oneValue, this indents the first line too and ends every line itself, so the result is
// appended as it is. Text that is empty or holds only line ends gives an empty string.
QString block(const QString &text, const QString &indent)
{
    QStringList lines = clean(text).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString out;
    for (const QString &l : lines)
        out += indent + l + QLatin1Char('\n');
    return out;
}

// The line end in front makes the empty line between sections. It counts on the text before it
// having ended its own last line, so every section must finish with a line end.
QString heading(const QString &title)
{
    return QStringLiteral("\n== ") + title + QStringLiteral(" ==\n");
}

// Only the value is cleaned; the label is taken as it is, so text from the tool belongs in the
// value.
QString field(const QString &label, const QString &value)
{
    return label + QStringLiteral(": ") + oneValue(value, QStringLiteral("    ")) + QLatin1Char('\n');
}

QString yesNo(const HostL10n &l, bool v)
{
    return v ? l.reportYes : l.reportNo;
}

// Joins arguments so that their borders stay visible: the three arguments run, a b and an empty
// one give run "a b" "". A quote inside an argument gets a backslash before it.
QString words(const QStringList &args)
{
    QStringList out;
    for (const QString &a : args) {
        if (a.isEmpty() || a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('\t')) || a.contains(QLatin1Char('"')))
            out << QLatin1Char('"') + QString(a).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
        else
            out << a;
    }
    return out.join(QLatin1Char(' '));
}

QString reasonText(const HostL10n &l, ProbeReason r)
{
    switch (r) {
    case ProbeReason::timeout:
        return l.reportReasonTimeout;
    case ProbeReason::refused:
        return l.reportReasonRefused;
    case ProbeReason::notHttp:
        return l.reportReasonNotHttp;
    case ProbeReason::unreachable:
        return l.reportReasonUnreachable;
    case ProbeReason::invalidAddress:
        return l.reportReasonInvalid;
    case ProbeReason::none:
        break;
    }
    return {};
}

// Anything but a clear holds or fails ends as not known, so a criterion is not reported as met or
// missed without a state that says so.
QString stateText(const HostL10n &l, CriterionState s)
{
    switch (s) {
    case CriterionState::holds:
        return l.reportHolds;
    case CriterionState::fails:
        return l.reportFails;
    case CriterionState::unknown:
        break;
    }
    return l.reportNotKnown;
}

QString panelSection(const DiagnosticInputs &in, const HostL10n &l)
{
    QString s = heading(l.reportPanel);
    s += field(l.reportVersion, in.panelVersion);
    s += field(l.reportBuild, in.panelBuild.isEmpty() ? l.reportNone : in.panelBuild);
    s += field(l.reportSystem, in.systemName);
    s += field(l.reportQt, in.qtVersion);
    return s;
}

QString toolSection(const DiagnosticInputs &in, const HostL10n &l)
{
    QString s = heading(l.reportTool);
    s += field(l.reportToolPath, in.tool.path);
    s += field(l.reportToolPresent, yesNo(l, in.tool.present));
    // Starts as not checked, so a check that did not run cannot be read as passed. Once it ran, a
    // problem with text in it means failed, and that text is added in brackets.
    QString trust = l.reportNotChecked;
    if (in.tool.trustChecked) {
        trust = in.tool.trustProblem && !in.tool.trustProblem->isEmpty()
            ? l.reportTrustFailed + QStringLiteral(" (") + *in.tool.trustProblem + QLatin1Char(')')
            : l.reportTrustPassed;
    }
    s += field(l.reportTrustCheck, trust);
    return s;
}

QString statusSection(const DiagnosticInputs &in, const HostL10n &l)
{
    QString s = heading(l.reportStatus);
    // Status text made only of blanks counts as none, as the heading would otherwise stand over
    // empty lines.
    if (!in.statusText || in.statusText->trimmed().isEmpty())
        return s + l.reportNone + QLatin1Char('\n');
    return s + block(*in.statusText, QStringLiteral("    "));
}

QString checksSection(const DiagnosticInputs &in, const HostL10n &l)
{
    QString s = heading(l.reportChecks);
    // The failure is tested first, so a list that is still present beside it is not printed as the
    // current result. After that, no list means not known and an empty list means none.
    if (in.checksFailed)
        return s + l.reportCheckFailed + QLatin1Char('\n');
    if (!in.checks)
        return s + l.reportNotKnown + QLatin1Char('\n');
    if (in.checks->isEmpty())
        return s + l.reportNone + QLatin1Char('\n');
    for (const HostCheck &c : *in.checks) {
        s += QStringLiteral("- [") + oneValue(c.level, QString()) + QStringLiteral("] ")
             + oneValue(c.title, QStringLiteral("    "));
        if (c.detail && !c.detail->isEmpty())
            s += QStringLiteral(": ") + oneValue(*c.detail, QStringLiteral("    "));
        s += QLatin1Char('\n');
        if (c.fix && !c.fix->isEmpty())
            s += QStringLiteral("    ") + field(l.reportFix, *c.fix);
    }
    return s;
}

QString updateSection(const DiagnosticInputs &in, const HostL10n &l)
{
    QString s = heading(l.reportUpdates);
    if (!in.update) {
        s += field(l.reportLatestVersion, l.reportNotKnown);
    } else {
        const HostUpdateInfo &u = *in.update;
        s += field(l.reportInstalledVersion, u.current.value_or(l.reportNone));
        s += field(l.reportLatestVersion, u.latest.value_or(l.reportNone));
        s += field(l.reportUpdateAvailable, yesNo(l, u.available));
        s += field(l.reportError, u.error.value_or(l.reportNone));
    }
    // The end time and the exit code are written even when unknown, the other parts only when they
    // hold something. One known version is enough for the version part: from "1.4" to an empty
    // version reads "1.4 → ?".
    QString run = l.reportNone;
    if (in.lastUpdateRun) {
        const DiagnosticUpdateRun &r = *in.lastUpdateRun;
        QStringList parts{when(r.endedAt)};
        parts << l.reportExitCode + QLatin1Char(' ')
                     + (r.exitCode ? QString::number(*r.exitCode) : l.reportNotKnown);
        if (!r.state.isEmpty())
            parts << l.reportState + QLatin1Char(' ') + r.state;
        if (!r.message.isEmpty())
            parts << l.reportMessage + QStringLiteral(" \"") + r.message + QLatin1Char('"');
        if (!r.fromVersion.isEmpty() || !r.toVersion.isEmpty())
            parts << l.reportVersions + QLatin1Char(' ') + (r.fromVersion.isEmpty() ? QStringLiteral("?") : r.fromVersion)
                         + QStringLiteral(" \u2192 ") + (r.toVersion.isEmpty() ? QStringLiteral("?") : r.toVersion);
        run = parts.join(QStringLiteral(", "));
    }
    s += field(l.reportLastUpdateRun, run);
    if (in.lastUpdateRun && !in.lastUpdateRun->stderrTail.trimmed().isEmpty()) {
        s += QStringLiteral("    ") + l.reportStderr + QStringLiteral(":\n");
        s += block(in.lastUpdateRun->stderrTail, QStringLiteral("      "));
    }
    return s;
}

QString readinessSection(const DiagnosticInputs &in, const HostL10n &l)
{
    QString s = heading(l.reportReadiness);
    if (!in.readiness || in.readiness->criteria.isEmpty()) {
        s += l.reportNotKnown + QLatin1Char('\n');
    } else {
        for (const DiagnosticCriterion &c : in.readiness->criteria) {
            s += QStringLiteral("- [") + stateText(l, c.state) + QStringLiteral("] ") + oneValue(c.name, QStringLiteral("    "))
                 + QLatin1Char('\n');
            if (!c.detail.isEmpty())
                s += block(c.detail, QStringLiteral("    "));
        }
    }
    // The addresses follow whether or not the criteria are known, because the two inputs are
    // tested apart.
    s += l.reportAddresses + QStringLiteral(":\n");
    // No probe results at all (not known) and a result without addresses (none) are told apart
    // here; the loop below adds nothing in either case.
    if (!in.reachability) {
        s += QStringLiteral("    ") + l.reportNotKnown + QLatin1Char('\n');
    } else if (in.reachability->addresses.isEmpty()) {
        s += QStringLiteral("    ") + l.reportNone + QLatin1Char('\n');
    }
    if (in.reachability) {
        for (const AddressProbe &p : in.reachability->addresses) {
            QString line = QStringLiteral("- ") + oneValue(p.url, QStringLiteral("    ")) + QStringLiteral(": ");
            switch (p.outcome) {
            case ProbeOutcome::answers:
            {
                line += l.reportAnswers;
                QStringList notes;
                if (p.httpStatus)
                    notes << QStringLiteral("HTTP ") + QString::number(*p.httpStatus);
                if (p.untrustedCertificate)
                    notes << l.reportUntrustedCertificate;
                if (!notes.isEmpty())
                    line += QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + QLatin1Char(')');
                break;
            }
            case ProbeOutcome::noAnswer:
                line += l.reportNoAnswer + QStringLiteral(" (") + reasonText(l, p.reason) + QLatin1Char(')');
                break;
            case ProbeOutcome::unknown:
                line += p.running ? l.reportProbing : l.reportNotKnown;
                break;
            }
            // A check time is written only beside a result and only when it is valid, so `when`
            // does not give "?" here.
            if (p.outcome != ProbeOutcome::unknown && p.checkedAt.isValid())
                line += QStringLiteral(", ") + l.reportChecked + QLatin1Char(' ') + when(p.checkedAt);
            s += line + QLatin1Char('\n');
        }
    }
    return s;
}

QString runLines(const QList<HostRunRecord> &runs, const HostL10n &l)
{
    QString s;
    for (const HostRunRecord &r : runs) {
        QStringList outcome;
        // The first match wins, so the reason a run was refused, not started or stopped is shown
        // in place of an exit code. A run without a duration counts as under way. Since every run
        // with a duration has it added below, the brackets are never empty.
        if (r.refusedByTrustCheck)
            outcome << l.reportRefused;
        else if (r.startFailed)
            outcome << l.reportStartFailed;
        else if (r.missingLauncher)
            outcome << l.reportNoLauncher;
        else if (r.stopped == HostRunRecord::Stopped::deadline)
            outcome << l.reportTimedOut;
        else if (r.stopped == HostRunRecord::Stopped::outputCap)
            outcome << l.reportTooMuchOutput;
        else if (!r.durationMs)
            outcome << l.reportUnderWay;
        else if (r.exitCode)
            outcome << l.reportExitCode + QLatin1Char(' ') + QString::number(*r.exitCode);
        if (r.durationMs)
            outcome << QString::number(*r.durationMs) + QLatin1Char(' ') + l.reportDuration;
        if (r.elevated)
            outcome << l.reportElevated;
        // Milliseconds are shown here, unlike elsewhere in the report, so runs started within the
        // same second can be told apart.
        s += QStringLiteral("- ") + when(r.startedAt, true) + QStringLiteral("  ") + oneValue(words(r.args), QStringLiteral("    "))
             + QStringLiteral("  (") + outcome.join(QStringLiteral(", ")) + QStringLiteral(")\n");
        if (!r.stderrTail.trimmed().isEmpty()) {
            s += QStringLiteral("    ") + l.reportStderr + QStringLiteral(":\n");
            s += block(r.stderrTail, QStringLiteral("      "));
        }
    }
    return s;
}

QString runsSection(const DiagnosticInputs &in, const HostL10n &l)
{
    QString s = heading(l.reportRuns);
    if (in.polls && in.polls->reads > 0) {
        const QString &text = pluralCategory(l.localeName, in.polls->reads) == QLatin1String("one") ? l.reportStatusReadOne
                                                                                                   : l.reportStatusReads;
        // The three values go in with one call of arg, which fills all the places in one pass;
        // chained calls would search the values already put in for place marks.
        s += QString(text).arg(QString::number(in.polls->reads), when(in.polls->since), QString::number(in.polls->failed))
             + QLatin1Char('\n');
    }
    // Keeps the last `runsShown` runs: with 50 runs and 20 to show, the first 30 are skipped. The
    // inner qMax turns a negative count into none shown, and the outer one keeps the start at 0
    // when there are fewer runs than asked for.
    const QList<HostRunRecord> runs = in.runs.mid(qMax<qsizetype>(0, in.runs.size() - qMax(0, in.runsShown)));
    // Status reads count as activity, so none is written only without them and without runs to
    // show. Earlier runs do not count, as they come under a heading of their own, and all of them
    // are listed.
    if (runs.isEmpty() && !(in.polls && in.polls->reads > 0))
        s += l.reportNone + QLatin1Char('\n');
    s += runLines(runs, l);
    if (!in.earlierRuns.isEmpty()) {
        s += heading(l.reportEarlierRuns);
        s += runLines(in.earlierRuns, l);
    }
    return s;
}

// Who was connected (address, first seen), the exam machines and this machine's own apart,
// and who holds the port; nothing when neither was read.
QString networkSection(const DiagnosticInputs &in, const HostL10n &l)
{
    if (!in.connected && !in.portHolder)
        return {};
    const NetworkTexts &t = networkTexts(l);
    QString s = heading(t.reportConnected);
    const auto list = [&](const QList<ConnectedHost> &hosts) {
        QString out;
        for (const ConnectedHost &h : hosts)
            out += QStringLiteral("- ") + h.address.toString() + QStringLiteral("  (") + t.reportFirstSeen + QLatin1Char(' ')
                   + when(h.firstSeen) + QStringLiteral(")\n");
        return out;
    };
    if (!in.connected || in.connected->remote.isEmpty())
        s += l.reportNone + QLatin1Char('\n');
    else
        s += list(in.connected->remote);
    // Kept under a label of their own, so connections from this machine are not counted as exam
    // machines.
    if (in.connected && !in.connected->local.isEmpty())
        s += t.reportFromThisMachine + QStringLiteral(":\n") + list(in.connected->local);
    if (in.portHolder)
        s += field(t.reportPortHolder, *in.portHolder);
    return s;
}

} // namespace

// Each section brings its own heading and line ends, so a section can be moved or added here
// without touching the others.
QString diagnosticReport(const DiagnosticInputs &in, const HostL10n &l10n)
{
    QString s = l10n.reportTitle + QLatin1Char('\n');
    s += field(l10n.reportCreated, when(in.createdAt));
    s += panelSection(in, l10n);
    s += toolSection(in, l10n);
    s += statusSection(in, l10n);
    s += checksSection(in, l10n);
    s += updateSection(in, l10n);
    s += readinessSection(in, l10n);
    s += networkSection(in, l10n);
    s += runsSection(in, l10n);
    return s;
}

QString diagnosticSystemName()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + QLatin1Char(' ')
           + QSysInfo::kernelVersion() + QStringLiteral(", ") + QSysInfo::currentCpuArchitecture() + QLatin1Char(')');
}

// qVersion gives the Qt library loaded at run time, which can differ from the one the program was
// built with.
QString diagnosticQtVersion()
{
    return QString::fromLatin1(qVersion());
}

// The subject "A & B" gives the query "subject=A%20%26%20B". The encoded bytes are plain ASCII, so
// fromLatin1 loses nothing, even for a subject with other letters.
QUrl supportMailUrl(const QString &address, const QString &subject)
{
    QUrl u;
    u.setScheme(QStringLiteral("mailto"));
    u.setPath(address);
    // Encoded in full, so "&", "=" or "#" in a version cannot start a field of their own.
    u.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)), QUrl::TolerantMode);
    return u;
}

} // namespace testvale
