/*
 * Reduces the state of the machine check to one line of text and an outcome, testing for loading
 * first, then for an error, and reading the results only after both.
 */
#include <testvale_host/core/check_summary.h>

namespace testvale {

HostCheckSummary summarizeChecks(const state::AsyncValue<QList<HostCheck>> &checks, const HostL10n &l10n)
{
    if (checks.isLoading()) // a first run, a re-run, or a retry that is pending
        return {l10n.checking, CheckOutcome::checking};
    if (checks.hasError())
        return {l10n.checkFailed, CheckOutcome::failed};
    qint64 fails = 0, warns = 0;
    for (const HostCheck &c : checks.value()) {
        fails += c.level == QLatin1String("fail");
        warns += c.level == QLatin1String("warn");
    }
    // Failures hide warnings: one fail with three warnings gives problems(1).
    if (fails > 0)
        return {l10n.problems(fails), CheckOutcome::problems};
    if (warns > 0)
        return {l10n.warnings(warns), CheckOutcome::warnings};
    // An empty list, or one with only other levels, also ends here.
    return {l10n.checkReady, CheckOutcome::ready};
}

} // namespace testvale
