#pragma once

// The plain-text report that support asks for, built only from what it is given: nothing is
// read from the environment, the clock or the disk here, so the same inputs give the same
// text, and nothing secret can slip in. Labels come from the catalogue; values stay as
// they are, so the report has the same structure in both languages.

#include <testvale_host/core/connected_machines.h>
#include <testvale_host/core/export.h>
#include <testvale_host/core/reachability.h>
#include <testvale_host/core/run_history.h>
#include <testvale_host/core/host_status.h>
#include <testvale_host/core/l10n/host_l10n.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace testvale {

struct DiagnosticToolFacts {
    QString path;
    bool present = false;
    // Nothing when the trust check was not run; else the reason it refused (empty: passed).
    std::optional<QString> trustProblem;
    bool trustChecked = false;
};

enum class CriterionState { holds, fails, unknown };

struct DiagnosticCriterion {
    QString name; // in the report's language, as the readiness line words it
    CriterionState state = CriterionState::unknown;
    QString detail; // optional, as shown
};

struct DiagnosticReadiness {
    QList<DiagnosticCriterion> criteria;
};

struct DiagnosticInputs {
    QDateTime createdAt; // UTC
    QString panelVersion;
    QString panelBuild;
    QString systemName; // the operating system's name and version
    QString qtVersion;
    DiagnosticToolFacts tool;
    std::optional<QString> statusText; // exactly as printed; nothing before the first read
    std::optional<QList<HostCheck>> checks;
    bool checksFailed = false; // the machine check could not be run or read
    std::optional<HostUpdateInfo> update;
    std::optional<DiagnosticUpdateRun> lastUpdateRun;
    std::optional<DiagnosticReadiness> readiness;
    std::optional<HostReachability> reachability;
    QList<HostRunRecord> runs; // oldest first; the report takes the last `runsShown`
    int runsShown = 20;
    std::optional<HostPollSummary> polls;  // the status reads, when they are counted apart
    QList<HostRunRecord> earlierRuns;      // of earlier sessions, oldest first
    // The network around the server: who was connected at the last poll (nothing: not read),
    // and the sentence naming who holds its port, when that was looked up.
    std::optional<ConnectedMachines> connected;
    std::optional<QString> portHolder;
};

constexpr int reportedRuns = 20;

TESTVALE_CORE_EXPORT QString diagnosticReport(const DiagnosticInputs &in, const HostL10n &l10n);

// `text` with the secret of every "scheme://user:secret@" written "user:***@", and a user
// alone before "@" (often a token itself) written "***@".
TESTVALE_CORE_EXPORT QString maskUrlCredentials(const QString &text);

// The operating system's name and Qt's version, as this process sees them (the only inputs
// of the report that are read from the system, and deliberately outside it).
TESTVALE_CORE_EXPORT QString diagnosticSystemName();
TESTVALE_CORE_EXPORT QString diagnosticQtVersion();

// The footer's support link with its subject filled in: "mailto:" the address, "?subject=".
TESTVALE_CORE_EXPORT QUrl supportMailUrl(const QString &address, const QString &subject);

} // namespace testvale
