/*
 * Asks the command line tool whether an update exists and turns its JSON answer into a value,
 * while a one-shot timer invalidates the provider so that the check is made again later.
 */
#include <testvale_host/core/update_check.h>

#include <testvale_host/core/build_timer.h>
#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/providers.h>

#include <QJsonDocument>
#include <QTimer>

namespace testvale {

QCoro::Task<HostUpdateInfo> runUpdateCheck(state::Ref ref)
{
    // Armed first, so the renewal comes even when the tool is missing.
    auto *timer = new QTimer(ref.container());
    timer->setSingleShot(true);
    timer->setInterval(ref.read(hostUpdateRenewalProvider));
    QObject::connect(timer, &QTimer::timeout, timer, [ref] { ref.invalidateSelf(); });
    timer->start();
    stopOnDispose(ref, timer);

    auto cli = ref.read(hostCliProvider);
    if (!cli->available())
        co_return HostUpdateInfo::empty();
    const QStringList args{QStringLiteral("update"), QStringLiteral("--check"), QStringLiteral("--json")};
    QCoro::Task<CliResult> pending = cli->run(args);
    // This reference is dropped before the wait, so the suspended check does not hold on to the
    // tool's object.
    cli.reset();
    CliResult r = co_await std::move(pending);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.stdoutText.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) {
        HostUpdateInfo failed;
        // The provider may have been disposed during the wait, so the message is read only while
        // it still exists; otherwise the error stays unset.
        if (ref.exists())
            failed.error = ref.read(hostL10nProvider)->updateCheckFailed;
        co_return failed;
    }
    if (!doc.isObject())
        throw JsonFormatError(QStringLiteral("the update check answer is not an object"));
    co_return HostUpdateInfo::fromJson(doc.object());
}

} // namespace testvale
