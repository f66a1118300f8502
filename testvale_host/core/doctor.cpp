#include <testvale_host/core/doctor.h>

#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/providers.h>

namespace testvale {

QCoro::Task<QList<HostCheck>> runDoctor(state::Ref ref)
{
    const QStringList args{QStringLiteral("doctor"), QStringLiteral("--json")};
    QCoro::Task<CliResult> pending = ref.read(hostCliProvider)->run(args);
    CliResult r = co_await std::move(pending);
    co_return parseHostChecks(r.stdoutBytes);
}

} // namespace testvale
