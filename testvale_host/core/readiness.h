#pragma once

// Ready for the exam? Each criterion with its state, the first one that stands in the way,
// and the sentence that says so. Widget-free: the readiness line shows it, the diagnostic
// report lists it.

#include <testvale_host/core/diagnostic_report.h>
#include <testvale_host/core/export.h>
#include <testvale_host/core/host_status.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/reachability.h>

#include <QList>
#include <QString>

#include <optional>
#include <state/async_value.h>

namespace testvale {

enum class ReadinessCriterionId { serverLive, hasAdministrator, machineCheck, freeDisk, hasAddress, addressAnswers };

enum class ReadinessTone { success, warning, danger };

struct ReadinessCriterion {
    ReadinessCriterionId id;
    DiagnosticCriterion shown; // name, state and detail as listed
    bool operator==(const ReadinessCriterion &o) const
    {
        return id == o.id && shown.name == o.shown.name && shown.state == o.shown.state && shown.detail == o.shown.detail;
    }
};

struct HostReadiness {
    ReadinessTone tone = ReadinessTone::warning;
    QString line;                    // one sentence
    std::optional<QString> readyUrl; // the first address that answers, when everything holds
    QList<ReadinessCriterion> criteria;

    bool ready() const { return tone == ReadinessTone::success; }
    DiagnosticReadiness forReport() const;
    bool operator==(const HostReadiness &) const = default;
};

// From the status, the machine check's state and the probe. Every criterion that fails comes
// before one whose answer is not known yet: the line names the first failure, else the first
// unknown, else it says that exam machines can open the first address that answers.
TESTVALE_CORE_EXPORT HostReadiness assessReadiness(const HostStatus &status,
                                                   const state::AsyncValue<QList<HostCheck>> &checks,
                                                   const HostReachability &reachability, const HostL10n &l10n);

} // namespace testvale
