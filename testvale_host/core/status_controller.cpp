#include <testvale_host/core/status_controller.h>

#include <testvale_host/core/failure_text.h>
#include <testvale_host/core/build_timer.h>
#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/network_state.h>
#include <testvale_host/core/off_thread.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/core/run_history.h>

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace testvale {

QCoro::Task<QByteArray> HostStatusController::_answer()
{
    auto cli = ref().read(hostCliProvider);
    if (!cli->available())
        throw CliUnavailableException();
    QPointer<HostStatusController> self(this);
    ++m_inFlight;
    CliResult r;
    try {
        QStringList args{QStringLiteral("status"), QStringLiteral("--json")};
        QCoro::Task<CliResult> pending = cli->run(args);
        cli.reset(); // the run must not keep the tool object (and its children) alive
        r = co_await std::move(pending);
    } catch (...) {
        if (self)
            --m_inFlight;
        throw;
    }
    if (self)
        --m_inFlight;
    if (r.exitCode != 0)
        throw CliFailedException();
    co_return std::move(r.stdoutBytes);
}

// A big answer is parsed away from the UI thread: a status of a megabyte takes several frames.
// Its addresses are chosen there too, for the address card to find (as many frames again).
// The same addresses as `shown` keep the shown list: the new copy is let go of there, and every
// comparison of the two statuses on the UI thread finds the list shared at once.
static QCoro::Task<HostStatus> statusOf(QByteArray answer, std::shared_ptr<SystemNetwork> network,
                                        std::optional<HostStatus> shown)
{
    if (answer.size() <= offThreadAnswerBytes)
        co_return HostStatus::fromJson(decodeJsonObject(answer));
    std::function<HostStatus()> parse = [answer, interfaces = network->interfaces(), shown = std::move(shown)] {
        HostStatus s = HostStatus::fromJson(decodeJsonObject(answer));
        if (shown && s.urls == shown->urls)
            s.urls = shown->urls;
        if (!s.urls.isEmpty() && !hasChosenAddresses(s.urls, interfaces))
            keepChosenAddresses(s.urls, interfaces, chooseShownAddresses(s.urls, interfaces));
        return s;
    };
    HostStatus s = co_await offThread(std::move(parse));
    co_return s;
}

// What a big answer leaves behind is freed away from the UI thread; a small one where it is.
static void letGo(QByteArray answer)
{
    if (answer.size() > offThreadAnswerBytes)
        letGoOffThread(std::move(answer));
}

static void letGo(std::optional<HostStatus> status)
{
    constexpr qsizetype manyAddresses = 1000;
    if (status && status->urls.size() > manyAddresses)
        letGoOffThread(std::move(*status));
}

static std::optional<HostStatus> valueOf(const state::AsyncValue<HostStatus> &state)
{
    return state.hasValue() ? std::optional<HostStatus>(state.value()) : std::nullopt;
}

// For the next start: kept in the history of this session, where its tool runs made one.
static void noteInstalled(const state::Ref &ref, bool installed)
{
    if (ref.container()->exists(hostRunHistoryProvider))
        ref.read(hostRunHistoryProvider)->noteInstalled(installed);
}

QCoro::Task<HostStatus> HostStatusController::_read()
{
    QPointer<HostStatusController> self(this);
    const quint64 order = ++m_runsStarted;
    std::shared_ptr<SystemNetwork> network = ref().read(hostSystemNetworkProvider);
    QByteArray answer = co_await _answer();
    std::optional<HostStatus> shown = self ? valueOf(state()) : std::nullopt;
    HostStatus s = co_await statusOf(answer, std::move(network), std::move(shown));
    if (self && order > m_answerShown) {
        m_answerShown = order;
        letGo(std::exchange(m_shownAnswer, std::move(answer)));
        noteInstalled(ref(), s.installed);
    }
    co_return s;
}

QCoro::Task<void> HostStatusController::_refreshQuietly()
{
    QPointer<HostStatusController> self(this);
    const state::Ref ref = this->ref();
    QByteArray answer;
    std::optional<HostStatus> value;
    std::exception_ptr error;
    // Runs may end out of order (a big answer takes longer to read and to parse): the answer of
    // the run started last is the news, one of an earlier run that ends after it is not.
    const quint64 order = ++m_runsStarted;
    try {
        answer = co_await _answer();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || !ref.exists())
        co_return;
    {
        const auto &now = state();
        const bool shownAsIs = !now.isLoading() && !now.hasError() && now.hasValue();
        // The same answer again changes nothing: it is neither parsed nor are the watchers woken.
        if (!error && shownAsIs && answer == m_shownAnswer)
            co_return;
    }
    if (!error) {
        try {
            QCoro::Task<HostStatus> parsing = statusOf(answer, ref.read(hostSystemNetworkProvider), valueOf(state()));
            HostStatus parsed = co_await std::move(parsing);
            value.emplace(std::move(parsed));
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || !ref.exists())
            co_return;
    }
    if (order < m_answerShown)
        co_return;
    m_answerShown = order;
    const auto &now = state();
    const bool shownAsIs = !now.isLoading() && !now.hasError() && now.hasValue();
    if (value) {
        letGo(std::exchange(m_shownAnswer, std::move(answer)));
        // The same status in other bytes (keys in another order) changes nothing either.
        if (shownAsIs && now.value() == *value)
            co_return;
        noteInstalled(ref, value->installed);
        // Every view lets go of the status shown before as it takes the new one: this copy is
        // then the last, and its addresses are freed away from the UI thread.
        std::optional<HostStatus> before = valueOf(now);
        setState(state().withValue(std::move(*value)));
        letGo(std::move(before));
    }
    else
        setState(state().withError(error));
}

void HostStatusController::tick()
{
    // Every status run counts, whoever started it; only a tick holds back. Each run ends by
    // its deadline at the latest, so a hung tool stops the poll for one deadline at most.
    if (m_inFlight >= maxStatusRunsInFlight)
        return;
    _refreshQuietly();
}

QCoro::Task<HostStatus> HostStatusController::build()
{
    const auto period = ref().read(hostStatusPollIntervalProvider);
    auto *timer = new QTimer(this);
    timer->setInterval(period);
    QObject::connect(timer, &QTimer::timeout, this, [this] { tick(); });
    timer->start();
    stopOnDispose(ref(), timer);
    return _read();
}

// Nothing for a success; otherwise the failure's sentence and why, as far as it is known.
static std::optional<QString> failureMessage(const HostL10n &l10n, const CliResult &result, bool throughPrompt)
{
    return describeActionFailure(l10n, result, throughPrompt, l10n.controlFailed);
}

QCoro::Task<std::optional<QString>> HostStatusController::control(QString action)
{
    QPointer<HostStatusController> self(this);
    ++m_actions;
    const auto ended = qScopeGuard([self] {
        if (self)
            --self->m_actions;
    });
    // Taken now for an action that ends after the panel went: it is still no success then.
    const std::shared_ptr<const HostL10n> startL10n = ref().read(hostL10nProvider);
    const QStringList args{action};
    QCoro::Task<CliResult> first = ref().read(hostCliProvider)->runAction(args);
    CliResult result = co_await std::move(first);
    bool throughPrompt = false;
    if (!self)
        co_return failureMessage(*startL10n, result, throughPrompt);
    if (result.exitCode == 77) {
        throughPrompt = true;
        QCoro::Task<CliResult> again = ref().read(hostCliProvider)->runElevated(args);
        CliResult elevated = co_await std::move(again);
        result = elevated;
        if (!self)
            co_return failureMessage(*startL10n, result, throughPrompt);
    }
    co_await _refreshQuietly();
    co_return failureMessage(self ? *ref().read(hostL10nProvider) : *startL10n, result, throughPrompt);
}

} // namespace testvale
