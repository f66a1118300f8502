/*
 * Runs the tool's JSON machine check through the host CLI and parses the answer into a list of
 * checks, handing a large answer to another thread.
 */
#include <testvale_host/core/doctor.h>

#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/off_thread.h>
#include <testvale_host/core/providers.h>

namespace testvale {

QCoro::Task<QList<HostCheck>> runDoctor(state::Ref ref)
{
    const QStringList args{QStringLiteral("doctor"), QStringLiteral("--json")};
    QCoro::Task<CliResult> pending = ref.read(hostCliProvider)->run(args);
    CliResult r = co_await std::move(pending);
    if (r.stdoutBytes.size() <= offThreadAnswerBytes)
        co_return parseHostChecks(r.stdoutBytes);
    // A long check list is parsed away from the UI thread.
    std::function<QList<HostCheck>()> parse = [bytes = r.stdoutBytes] { return parseHostChecks(bytes); };
    // The closure holds its own copy of the bytes, so the parse does not reach into this
    // coroutine's variables.
    QList<HostCheck> checks = co_await offThread(std::move(parse));
    co_return checks;
}

} // namespace testvale
