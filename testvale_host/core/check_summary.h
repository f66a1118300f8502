/*
 * Declares the one-line verdict on the machine check, whose text and outcome are made together by
 * one function so that the two agree.
 */
#pragma once

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_status.h>
#include <testvale_host/core/l10n/host_l10n.h>

#include <QList>
#include <QString>

#include <state/async_value.h>

namespace testvale {

// What the machine check comes to, from the provider's state.
enum class CheckOutcome { checking, failed, problems, warnings, ready };
struct HostCheckSummary {
    QString text;
    CheckOutcome outcome;
    bool operator==(const HostCheckSummary &) const = default;
};
// A pending or failed check comes back as an outcome too, not as an exception.
TESTVALE_CORE_EXPORT HostCheckSummary summarizeChecks(const state::AsyncValue<QList<HostCheck>> &checks,
                                                      const HostL10n &l10n);

} // namespace testvale
