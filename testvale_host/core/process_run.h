#pragma once

#include <testvale_host/core/cli_result.h>
#include <testvale_host/core/export.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace testvale {

// What a run may take before the panel ends it.
struct RunLimits {
    // Read-only runs end after this long.
    std::chrono::milliseconds deadline{30000};
    // Each output stream of any run may hold this many bytes; past that the run is ended.
    qint64 outputCap = 4 * 1024 * 1024;
};

struct RunOptions {
    // Nothing: the run takes as long as it takes.
    std::optional<std::chrono::milliseconds> deadline;
    qint64 outputCap = RunLimits().outputCap;
    // Read-only: the run's process group is ended once it has answered, and when `group`
    // goes while it is still under way. Other runs are left to finish.
    bool readOnly = true;
};

// Runs a program to completion: no shell, no terminal, standard input closed, both streams
// collected and decoded as UTF-8, in a process group of its own so that ending it leaves no
// grandchild behind. Past the deadline or the output cap the whole group is killed and the
// run gives cliStoppedExitCode.
TESTVALE_CORE_EXPORT QCoro::Task<CliResult> runProcess(QString program, QStringList arguments, RunOptions options,
                                             QPointer<QObject> group);
// A run that changes something: no deadline, left to finish when `group` goes.
TESTVALE_CORE_EXPORT QCoro::Task<CliResult> runProcess(QString program, QStringList arguments, QPointer<QObject> group);
// How many runs have started and not yet come back. Kept for the whole process because runs
// outlive their bridge; read-only, for tests that wait until every run is over.
TESTVALE_CORE_EXPORT int runsUnderWay();
// How many runs have started since the process began: with runsUnderWay, tells whether a run
// of ours came and went between two moments.
TESTVALE_CORE_EXPORT quint64 runsStartedSoFar();
// Told +1 when a run starts and -1 when it has come back; the entry point ties it to the
// engine, which keeps the process until every run has come back.
TESTVALE_CORE_EXPORT void setRunObserver(std::function<void(int delta)> observer);

// The owner of a tool object's read-only runs: when it is deleted, the process groups of
// those still under way are ended. Runs started with it as their `group` register with it.
TESTVALE_CORE_EXPORT QObject *newRunGroup();

} // namespace testvale
