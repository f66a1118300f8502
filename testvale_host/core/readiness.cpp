#include <testvale_host/core/readiness.h>

#include <testvale_host/core/check_summary.h>
#include <testvale_host/core/tool_text.h>
#include <testvale_host/core/update_text.h>

#include <QHash>

#include <algorithm>
#include <vector>

namespace testvale {

namespace {

struct Assessed {
    ReadinessCriterion criterion;
    QString line; // what the line says when this criterion is the first one in the way
    ReadinessTone tone = ReadinessTone::danger;
};

Assessed make(ReadinessCriterionId id, const QString &name, CriterionState state, const QString &detail,
              const QString &line = {}, ReadinessTone tone = ReadinessTone::danger)
{
    Assessed a{{id, {name, state, detail}}, line, tone};
    if (state == CriterionState::unknown)
        a.tone = ReadinessTone::warning; // not known is never the alarm of a known failure
    return a;
}

QString reasonWords(const HostL10n &l, ProbeReason r)
{
    switch (r) {
    case ProbeReason::timeout: return l.reportReasonTimeout;
    case ProbeReason::refused: return l.reportReasonRefused;
    case ProbeReason::notHttp: return l.reportReasonNotHttp;
    case ProbeReason::unreachable: return l.reportReasonUnreachable;
    case ProbeReason::invalidAddress: return l.reportReasonInvalid;
    case ProbeReason::none: break;
    }
    return {};
}

QString probeLine(const HostL10n &l, const AddressProbe &p)
{
    switch (p.outcome) {
    case ProbeOutcome::answers:
        return p.url + QStringLiteral(": ") + l.reportAnswers
               + (p.untrustedCertificate ? QStringLiteral(" (") + l.reportUntrustedCertificate + QLatin1Char(')') : QString());
    case ProbeOutcome::noAnswer:
        return p.url + QStringLiteral(": ") + l.reportNoAnswer + QStringLiteral(" (") + reasonWords(l, p.reason)
               + QLatin1Char(')');
    case ProbeOutcome::unknown:
        break;
    }
    return p.url + QStringLiteral(": ") + (p.running ? l.reportProbing : l.readinessUnknown);
}

} // namespace

DiagnosticReadiness HostReadiness::forReport() const
{
    DiagnosticReadiness r;
    for (const ReadinessCriterion &c : criteria)
        r.criteria << c.shown;
    return r;
}

HostReadiness assessReadiness(const HostStatus &status, const state::AsyncValue<QList<HostCheck>> &checks,
                              const HostReachability &reachability, const HostL10n &l)
{
    QList<Assessed> all;

    // The server runs and responds.
    if (status.live()) {
        all << make(ReadinessCriterionId::serverLive, l.readinessServerCriterion, CriterionState::holds, l.runningTitle);
    } else if (status.running) {
        all << make(ReadinessCriterionId::serverLive, l.readinessServerCriterion, CriterionState::fails,
                    l.notRespondingTitle, l.readinessNotResponding);
    } else {
        all << make(ReadinessCriterionId::serverLive, l.readinessServerCriterion, CriterionState::fails,
                    status.installed ? l.notRunningTitle : l.notInstalledTitle, l.readinessNotRunning);
    }

    // An administrator exists. A tool that does not say is not taken to say no (nor yes):
    // the criterion is then left out, as the first-administrator card is.
    if (status.rootExists) {
        if (*status.rootExists)
            all << make(ReadinessCriterionId::hasAdministrator, l.readinessRootCriterion, CriterionState::holds, QString());
        else
            all << make(ReadinessCriterionId::hasAdministrator, l.readinessRootCriterion, CriterionState::fails,
                        l.setupRootTitle, l.readinessNoRoot);
    }

    // The machine check has no failure (warnings do not stand in the way).
    const HostCheckSummary summary = summarizeChecks(checks, l);
    switch (summary.outcome) {
    case CheckOutcome::checking:
        all << make(ReadinessCriterionId::machineCheck, l.readinessChecksCriterion, CriterionState::unknown, summary.text,
                    l.readinessChecking);
        break;
    case CheckOutcome::failed:
        all << make(ReadinessCriterionId::machineCheck, l.readinessChecksCriterion, CriterionState::unknown, summary.text,
                    l.readinessCheckFailed);
        break;
    case CheckOutcome::problems:
        all << make(ReadinessCriterionId::machineCheck, l.readinessChecksCriterion, CriterionState::fails, summary.text,
                    l.readinessProblemsPrefix + summary.text + l.readinessProblemsSuffix);
        break;
    case CheckOutcome::warnings:
        // Says that the warnings do not stand in the way: "Yes" beside "1 warning" alone reads
        // as a contradiction.
        all << make(ReadinessCriterionId::machineCheck, l.readinessChecksCriterion, CriterionState::holds,
                    summary.text + l.readinessWarningsSuffix);
        break;
    case CheckOutcome::ready:
        all << make(ReadinessCriterionId::machineCheck, l.readinessChecksCriterion, CriterionState::holds, summary.text);
        break;
    }

    // Free disk is not low.
    if (!status.diskFreeBytes) {
        all << make(ReadinessCriterionId::freeDisk, l.readinessDiskCriterion, CriterionState::unknown, QString(),
                    l.readinessDiskUnknown);
    } else {
        const qint64 bytes = *status.diskFreeBytes;
        const QString detail = l.freeDiskPrefix + hostBytes(bytes, l.localeName == QLatin1String("vi"));
        const DiskLevel level = diskLevel(bytes);
        if (level == DiskLevel::plenty)
            all << make(ReadinessCriterionId::freeDisk, l.readinessDiskCriterion, CriterionState::holds, detail);
        else
            all << make(ReadinessCriterionId::freeDisk, l.readinessDiskCriterion, CriterionState::fails, detail,
                        l.readinessDiskLow, level == DiskLevel::nearlyFull ? ReadinessTone::danger : ReadinessTone::warning);
    }

    // At least one address. The details list what can be read: the first addresses and a
    // count of the rest (a status may list thousands, and this runs on every probe's news).
    const qsizetype listed = std::min(status.urls.size(), maxShownAddresses);
    const QString moreLine = status.urls.size() > listed ? l.moreItems(status.urls.size() - listed) : QString();
    const auto listedLines = [&](const auto &lineOf) {
        QStringList lines;
        lines.reserve(listed + 1);
        for (qsizetype i = 0; i < listed; ++i)
            lines << lineOf(status.urls[i]);
        if (!moreLine.isEmpty())
            lines << moreLine;
        return lines.join(QLatin1Char('\n'));
    };
    if (status.urls.isEmpty()) {
        all << make(ReadinessCriterionId::hasAddress, l.readinessAddressCriterion, CriterionState::fails, l.noAddress,
                    l.readinessNoAddress);
    } else {
        all << make(ReadinessCriterionId::hasAddress, l.readinessAddressCriterion, CriterionState::holds,
                    listedLines([](const QString &url) { return url; }));
    }

    // An address answers from this machine; only the probe's own answers count. The probe
    // covers the first few addresses, so every address past them is still unknown.
    QHash<QString, qsizetype> probes; // url -> its entry
    probes.reserve(reachability.addresses.size());
    for (qsizetype i = 0; i < reachability.addresses.size(); ++i)
        probes.insert(reachability.addresses[i].url, i);
    std::vector<bool> met(std::size_t(reachability.addresses.size()), false);
    qsizetype metCount = 0;
    std::optional<QString> answering;
    bool pending = false;
    const bool anyAnswers = std::any_of(reachability.addresses.cbegin(), reachability.addresses.cend(),
                                        [](const AddressProbe &p) { return p.outcome == ProbeOutcome::answers; });
    // The first address (in the status's order) that answers; else whether any is not known.
    // Once every probed address has come by and one that is not known too, the rest of a long
    // list can tell nothing more: only probed addresses answer. Nor can it once one is not
    // known while no probe answers at all (the probe of a list just replaced, whose
    // addresses the new list may not have).
    for (const QString &url : status.urls) {
        if (pending && !anyAnswers)
            break;
        const auto it = probes.constFind(url);
        if (it == probes.cend()) {
            pending = true;
        } else {
            const AddressProbe &p = reachability.addresses[*it];
            if (!met[std::size_t(*it)]) {
                met[std::size_t(*it)] = true;
                ++metCount;
            }
            if (p.outcome == ProbeOutcome::answers) {
                answering = url;
                break;
            }
            if (p.outcome == ProbeOutcome::unknown)
                pending = true;
        }
        if (pending && metCount == probes.size())
            break;
    }
    const QString probeLines = listedLines([&](const QString &url) {
        const auto it = probes.constFind(url);
        return it != probes.cend() ? probeLine(l, reachability.addresses[*it])
                                   : url + QStringLiteral(": ") + l.readinessUnknown;
    });
    if (status.urls.isEmpty()) {
        all << make(ReadinessCriterionId::addressAnswers, l.readinessAnswersCriterion, CriterionState::unknown,
                    l.readinessNoAddressToCheck, l.readinessNoAddress);
    } else if (answering) {
        all << make(ReadinessCriterionId::addressAnswers, l.readinessAnswersCriterion, CriterionState::holds,
                    probeLines);
    } else if (pending) {
        all << make(ReadinessCriterionId::addressAnswers, l.readinessAnswersCriterion, CriterionState::unknown,
                    probeLines, l.readinessProbing);
    } else {
        all << make(ReadinessCriterionId::addressAnswers, l.readinessAnswersCriterion, CriterionState::fails,
                    probeLines, l.readinessNoAnswer);
    }

    HostReadiness out;
    for (const Assessed &a : all)
        out.criteria << a.criterion;
    const auto first = [&](CriterionState s) -> const Assessed * {
        for (const Assessed &a : all) {
            if (a.criterion.shown.state == s)
                return &a;
        }
        return nullptr;
    };
    if (const Assessed *a = first(CriterionState::fails)) {
        out.tone = a->tone;
        out.line = a->line;
    } else if (const Assessed *u = first(CriterionState::unknown)) {
        out.tone = ReadinessTone::warning;
        out.line = u->line;
    } else {
        out.tone = ReadinessTone::success;
        out.readyUrl = answering;
        out.line = l.readyPrefix + answering.value_or(QString());
    }
    return out;
}

} // namespace testvale
