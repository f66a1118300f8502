/*
 * Runs the server update through the command line tool, then polls the status it leaves until that
 * reaches a final state or the read limit. Progress lines and the final wait share one status
 * reader, which turns a failed read into a flag instead of an exception. A run gives back at most
 * one message for the user, and the same message goes into the run history if there is one.
 */
#include <testvale_host/core/update_run.h>

#include <testvale_host/core/update_text.h>

#include <QCoro/QCoroTimer>

namespace testvale {

const state::Provider<std::chrono::milliseconds> hostUpdateStillWaitingAfterProvider(
    "hostUpdateStillWaitingAfterProvider", [](state::Ref) { return updateStillWaitingAfter; });

// The version is optional information here: a non-zero exit, an answer that cannot be decoded or
// an exception all end as nothing, so callers need no error handling.
QCoro::Task<std::optional<QString>> readServerVersion(std::shared_ptr<HostCli> cli)
{
    try {
        QCoro::Task<CliResult> pending = cli->run({QStringLiteral("status"), QStringLiteral("--json")});
        const CliResult r = co_await std::move(pending);
        if (r.exitCode != 0)
            co_return std::nullopt;
        co_return HostStatus::fromJson(decodeJsonObject(r.stdoutBytes.isEmpty() ? r.stdoutText.toUtf8() : r.stdoutBytes)).version;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QString updateWaitedText(const HostL10n &l, qint64 ms)
{
    // Whole seconds, with negative times counted as 0: 59999 ms gives 59 seconds, and 125000 ms
    // gives 125 s, shown as 2 minutes and 5 seconds.
    const qint64 s = std::max<qint64>(0, ms / 1000);
    if (s < 60)
        return l.updateWaitedSeconds.arg(s);
    return l.updateWaitedMinutes.arg(s / 60).arg(s % 60);
}

const state::Provider<std::chrono::milliseconds> hostUpdateProgressEveryProvider(
    "hostUpdateProgressEveryProvider", [](state::Ref) { return updatePollEvery; });
const state::Provider<std::chrono::milliseconds> hostUpdateEndWaitEveryProvider(
    "hostUpdateEndWaitEveryProvider", [](state::Ref) { return updatePollEvery; });

// Callers must tell three results apart: no status yet (neither flag set), a status object (object
// set, state possibly empty), and a status that makes no sense (broken set).
QCoro::Task<UpdateStatusRead> readUpdateState(std::shared_ptr<HostCli> cli, QString logDir, QDateTime notBefore)
{
    UpdateStatusRead read;
    std::optional<UpdateStatusMap> map;
    try {
        QCoro::Task<std::optional<UpdateStatusMap>> pending = cli->readUpdateStatus(logDir, notBefore);
        map = co_await std::move(pending);
    } catch (const std::exception &) {
        read.broken = true; // JSON, but not an object
        co_return read;
    }
    if (!map)
        co_return read;
    read.object = true;
    // A missing or null state is accepted and leaves read.state empty; a number, list or other
    // type marks the read as broken, though object stays set.
    const QJsonValue state = map->value(QStringLiteral("state"));
    if (state.isString())
        read.state = state.toString();
    else if (!state.isNull() && !state.isUndefined())
        read.broken = true;
    co_return read;
}

QCoro::Task<std::optional<QString>> readProgressLine(std::shared_ptr<HostCli> cli, std::shared_ptr<const HostL10n> l10n,
                                                     QString logDir, QDateTime notBefore)
{
    QCoro::Task<UpdateStatusRead> pending = readUpdateState(std::move(cli), logDir, notBefore);
    const UpdateStatusRead read = co_await std::move(pending);
    // Covers both a status that is not there yet and one whose reading threw; a state of the wrong
    // type still gets a line, described as an empty state.
    if (!read.object)
        co_return std::nullopt;
    co_return describeUpdateState(*l10n, read.state);
}

QCoro::Task<std::optional<QString>> runUpdateToEnd(std::shared_ptr<HostCli> cli, std::shared_ptr<const HostL10n> l10n,
                                                   UpdateRunSettings settings)
{
    const QStringList args{QStringLiteral("update")};
    CliResult result;
    std::optional<QString> last;
    bool ran = false;
    // How it ended, for the report: kept even when the window went meanwhile.
    const auto ended = [&](const std::optional<QString> &message) {
        // Each co_return below comes right after a call of this, so the history gets its entry on
        // failures as well as on success.
        if (!settings.history)
            return;
        DiagnosticUpdateRun r;
        r.endedAt = QDateTime::currentDateTimeUtc();
        // The exit code is recorded only when a command really ran; otherwise the field keeps its
        // default instead of a misleading number.
        if (ran)
            r.exitCode = result.exitCode;
        r.state = last.value_or(QString());
        r.message = message.value_or(QString());
        r.fromVersion = settings.fromVersion;
        r.toVersion = settings.toVersion;
        r.stderrTail = HostRunHistory::tail(result.stderrText);
        settings.history->endUpdate(r);
    };
    bool throughPrompt = false;
    try {
        // An update may wait for a password and takes minutes: no deadline, and it outlives
        // the window.
        QCoro::Task<CliResult> first = cli->runAction(args);
        result = co_await std::move(first);
        // Exit code 77 leads to a second run with the same arguments through runElevated. Its
        // result replaces the first, and throughPrompt lets the failure text take the prompt into
        // account.
        if (result.exitCode == 77) {
            throughPrompt = true;
            QCoro::Task<CliResult> elevated = cli->runElevated(args);
            result = co_await std::move(elevated);
        }
        ran = !result.refusedTool && !result.missingLauncher;
    } catch (const std::exception &) {
        // ran is still false at this point, so the entry carries no exit code.
        ended(l10n->updateNotRunAfterWait);
        co_return l10n->updateNotRunAfterWait; // the tool (or the prompt) could not be started
    }
    // A failed command ends the run here, before any status is read.
    if (auto failure = describeUpdateFailure(*l10n, result, throughPrompt)) {
        ended(failure);
        co_return failure;
    }

    // The first read as soon as the command has returned; a wait only between two reads.
    for (int reads = 0; !isTerminalUpdateState(last) && reads < settings.readLimit; ++reads) {
        if (reads > 0)
            co_await QCoro::sleepFor(settings.waitEvery);
        QCoro::Task<UpdateStatusRead> pending = readUpdateState(cli, settings.logDir, settings.notBefore);
        const UpdateStatusRead read = co_await std::move(pending);
        // A broken status ends the run at once, without using up the remaining reads.
        if (read.broken) {
            ended(l10n->updateNotRunAfterWait);
            co_return l10n->updateNotRunAfterWait;
        }
        // Overwritten even by a read without a state, so only the newest read counts.
        last = read.state;
    }
    // After the limit, last may still be a state that is not final, and the message is made from
    // that.
    const std::optional<QString> message = describeUpdateEnd(*l10n, last);
    ended(message);
    co_return message;
}

} // namespace testvale
