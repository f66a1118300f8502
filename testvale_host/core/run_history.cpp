#include <testvale_host/core/run_history.h>

namespace testvale {

namespace {

// Awaits a run already started and records how it ends. It holds the history, never the
// tool object, so the run's lifetime stays what the tool object made it.
QCoro::Task<CliResult> recorded(QCoro::Task<CliResult> pending, std::shared_ptr<HostRunHistory> history, quint64 id)
{
    try {
        CliResult r = co_await std::move(pending);
        history->end(id, r);
        co_return r;
    } catch (...) {
        history->startFailed(id);
        throw;
    }
}

bool isStatusRun(const QStringList &args)
{
    return args.size() == 2 && args[0] == QLatin1String("status") && args[1] == QLatin1String("--json");
}

} // namespace

quint64 HostRunHistory::begin(const QStringList &args, bool elevated)
{
    HostRunRecord r;
    r.id = m_next++;
    r.args = args;
    r.elevated = elevated;
    r.startedAt = QDateTime::currentDateTimeUtc();
    r.clock.start();
    m_records.push_back(std::move(r));
    while (m_records.size() > static_cast<size_t>(kept))
        m_records.pop_front();
    return m_records.back().id;
}

HostRunRecord *HostRunHistory::find(quint64 id)
{
    for (HostRunRecord &r : m_records) {
        if (r.id == id)
            return &r;
    }
    return nullptr; // fell out of the history while it ran
}

void HostRunHistory::finish(HostRunRecord &r)
{
    r.durationMs = r.clock.elapsed();
}

void HostRunHistory::end(quint64 id, const CliResult &result)
{
    HostRunRecord *r = find(id);
    if (r) {
        finish(*r);
        if (result.refusedTool) {
            r->refusedByTrustCheck = true;
        } else {
            r->exitCode = result.exitCode;
            r->stderrTail = tail(result.stderrText);
        }
    }
    // The status as printed, for the report; only a read that succeeded stands for it.
    if (r && !r->elevated && isStatusRun(r->args) && result.exitCode == 0 && !result.refusedTool) {
        if (result.stdoutText.size() <= statusChars)
            m_lastStatusText = result.stdoutText;
        else
            m_lastStatusText.reset();
    }
}

void HostRunHistory::startFailed(quint64 id)
{
    if (HostRunRecord *r = find(id)) {
        finish(*r);
        r->startFailed = true;
    }
}

QList<HostRunRecord> HostRunHistory::records(int last) const
{
    QList<HostRunRecord> out;
    const size_t n = m_records.size();
    const size_t from = last >= 0 && static_cast<size_t>(last) < n ? n - static_cast<size_t>(last) : 0;
    for (size_t i = from; i < n; ++i)
        out << m_records[i];
    return out;
}

QString HostRunHistory::tail(const QString &text, int lines, int chars)
{
    if (text.isEmpty()) // what most runs print on stderr
        return {};
    QStringList all = text.split(QLatin1Char('\n'));
    while (!all.isEmpty() && all.last().trimmed().isEmpty())
        all.removeLast();
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    QString out = all.join(QLatin1Char('\n'));
    out.remove(QLatin1Char('\r'));
    if (out.size() > chars)
        out = QStringLiteral("\u2026") + out.right(chars - 1);
    return out;
}

RecordingHostCli::RecordingHostCli(std::shared_ptr<HostCli> inner, std::shared_ptr<HostRunHistory> history)
    : m_inner(std::move(inner))
    , m_history(std::move(history))
{
}

QCoro::Task<CliResult> RecordingHostCli::run(QStringList args)
{
    const quint64 id = m_history->begin(args, false);
    try {
        QCoro::Task<CliResult> pending = m_inner->run(std::move(args));
        return recorded(std::move(pending), m_history, id);
    } catch (...) {
        m_history->startFailed(id);
        throw;
    }
}

QCoro::Task<CliResult> RecordingHostCli::runAction(QStringList args)
{
    const quint64 id = m_history->begin(args, false);
    try {
        QCoro::Task<CliResult> pending = m_inner->runAction(std::move(args));
        return recorded(std::move(pending), m_history, id);
    } catch (...) {
        m_history->startFailed(id);
        throw;
    }
}

QCoro::Task<CliResult> RecordingHostCli::runElevated(QStringList args)
{
    const quint64 id = m_history->begin(args, true);
    try {
        QCoro::Task<CliResult> pending = m_inner->runElevated(std::move(args));
        return recorded(std::move(pending), m_history, id);
    } catch (...) {
        m_history->startFailed(id);
        throw;
    }
}

const state::Provider<std::shared_ptr<HostRunHistory>> hostRunHistoryProvider(
    "hostRunHistoryProvider", [](state::Ref) { return std::make_shared<HostRunHistory>(); });

} // namespace testvale
