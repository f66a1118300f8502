/*
 * Records the runs of the command line tool for the diagnostic report and carries the ended ones
 * over to later sessions in a JSON file. RecordingHostCli calls begin before it hands a run to the
 * wrapped tool object, and the outcome comes back under the same id through end or startFailed.
 * m_records holds the recent runs of this session, while m_kept leaves out status polls unless
 * they failed, so frequent polling cannot push out the runs that matter. A run can therefore exist
 * as two copies, and both must be updated when it ends. save writes the runs loaded from earlier
 * sessions first, then the ended ones of m_kept.
 */
#include <testvale_host/core/run_history.h>

#include <testvale_host/core/diagnostic_report.h>
#include <testvale_host/core/whole_save.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace testvale {

namespace {

// Awaits a run already started and records how it ends. It holds the history, never the
// tool object, so the run's lifetime stays what the tool object made it.
QCoro::Task<CliResult> recorded(QCoro::Task<CliResult> pending, std::shared_ptr<HostRunHistory> history, quint64 id)
{
    // The parameters are taken by value because they must live in the coroutine's frame: the
    // caller has returned long before the run ends. An exception is noted and passed on, so the
    // caller sees the same failure as without recording.
    try {
        CliResult r = co_await std::move(pending);
        history->end(id, r);
        co_return r;
    } catch (...) {
        history->startFailed(id);
        throw;
    }
}

// Only exactly these two arguments count as a poll; one more argument makes it an ordinary run
// that is kept from its start.
bool isStatusRun(const QStringList &args)
{
    return args.size() == 2 && args[0] == QLatin1String("status") && args[1] == QLatin1String("--json");
}

} // namespace

// A run still under way has no exit code and none of the marks, so it does not count as failed.
bool HostRunRecord::failed() const
{
    if (refusedByTrustCheck || startFailed || missingLauncher || stopped != Stopped::no)
        return true;
    return exitCode && *exitCode != 0;
}

namespace {

// What the panel says when it ended a run itself; the report words it in its own language.
HostRunRecord::Stopped stoppedBy(const CliResult &result)
{
    // The exit code is tested first, so a tool that merely prints one of these sentences is not
    // taken for a stopped run. The sentences must match the panel's own wording to the letter; a
    // stop with other words reads as Stopped::no.
    if (result.exitCode != cliStoppedExitCode)
        return HostRunRecord::Stopped::no;
    if (result.stderrText == QLatin1String("the tool wrote more than the panel reads"))
        return HostRunRecord::Stopped::outputCap;
    if (result.stderrText == QLatin1String("the tool did not answer in time"))
        return HostRunRecord::Stopped::deadline;
    return HostRunRecord::Stopped::no;
}

void applyEnd(HostRunRecord &r, const CliResult &result)
{
    // A refused tool gets no exit code in the record, only the mark, which is enough for failed()
    // to be true.
    if (result.refusedTool) {
        r.refusedByTrustCheck = true;
        return;
    }
    r.exitCode = result.exitCode;
    r.missingLauncher = result.missingLauncher.has_value();
    r.stopped = stoppedBy(result);
    // The panel's own words are left to the report, which has them in its language.
    const bool panelsOwn = r.stopped != HostRunRecord::Stopped::no || r.missingLauncher;
    r.stderrTail = panelsOwn ? QString() : HostRunHistory::tail(result.stderrText);
}

// A failed status read is written to the file at most this often; other runs at once.
constexpr qint64 failedPollSaveEveryMs = 30000;

} // namespace

quint64 HostRunHistory::begin(const QStringList &args, bool elevated)
{
    HostRunRecord r;
    // Ids only grow, and keep relies on that to sort runs by their start.
    r.id = m_next++;
    r.args = args;
    r.elevated = elevated;
    r.startedAt = QDateTime::currentDateTimeUtc();
    r.clock.start();
    // A poll is counted and remembered by id only; it reaches m_kept later, and only if it fails.
    // Other runs are kept at once, while they still run.
    if (!elevated && isStatusRun(args)) {
        if (!m_polls.since.isValid())
            m_polls.since = r.startedAt;
        m_pollsUnderWay.push_back(r.id);
    } else {
        keep(r);
    }
    m_records.push_back(std::move(r));
    // The oldest record goes even if its run has not ended, so end and startFailed must cope with
    // find returning null.
    while (m_records.size() > static_cast<size_t>(kept))
        m_records.pop_front();
    // Read from the stored record, since r has been moved from.
    return m_records.back().id;
}

void HostRunHistory::keep(const HostRunRecord &r)
{
    // In the order the runs started: a failed status read is kept when it ends.
    auto at = m_kept.end();
    // With 4, 7 and 9 kept, a poll with id 6 that fails now is placed between 4 and 7. Appending
    // it would put it after runs that started later.
    while (at != m_kept.begin() && std::prev(at)->id > r.id)
        --at;
    m_kept.insert(at, r);
    while (m_kept.size() > static_cast<size_t>(keptRuns))
        m_kept.pop_front();
}

// The pointer leads into m_records and must not be held across a begin, which may drop that
// record.
HostRunRecord *HostRunHistory::find(quint64 id)
{
    for (HostRunRecord &r : m_records) {
        if (r.id == id)
            return &r;
    }
    return nullptr; // fell out of the history while it ran
}

// True once per poll. It looks at m_pollsUnderWay and not at m_records, so a poll is still counted
// after its record fell out of the history.
bool HostRunHistory::takePoll(quint64 id)
{
    const auto it = std::find(m_pollsUnderWay.begin(), m_pollsUnderWay.end(), id);
    if (it == m_pollsUnderWay.end())
        return false;
    m_pollsUnderWay.erase(it);
    return true;
}

HostRunRecord *HostRunHistory::findKept(quint64 id)
{
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        if (it->id == id)
            return &*it;
    }
    return nullptr;
}

void HostRunHistory::finish(HostRunRecord &r)
{
    // A set duration is also the sign that a run has ended: save skips records without one.
    r.durationMs = r.clock.elapsed();
}

void HostRunHistory::end(quint64 id, const CliResult &result)
{
    HostRunRecord *r = find(id);
    if (r) {
        finish(*r);
        applyEnd(*r, result);
    }
    // A successful poll leaves only the count. A failed one is copied into m_kept after its
    // outcome was filled in above, so the copy is complete.
    if (takePoll(id)) {
        ++m_polls.reads;
        if (r && r->failed()) {
            ++m_polls.failed;
            keep(*r);
            // The timer is invalid before the first save, so a first failure is written at once.
            // If polls then fail every 5 s, those at 5 to 25 s wait and the one at 30 s saves
            // again, taking the waiting ones along.
            if (!m_sinceSave.isValid() || m_sinceSave.elapsed() >= failedPollSaveEveryMs)
                save();
        }
    } else if (HostRunRecord *k = findKept(id)) {
        finish(*k);
        applyEnd(*k, result);
        save();
    }
    // The status as printed, for the report; only a read that succeeded stands for it.
    if (r && !r->elevated && isStatusRun(r->args) && result.exitCode == 0 && !result.refusedTool) {
        // A text over the limit clears the earlier one too: cut JSON could not be read, and the
        // old text would pass for the latest status.
        if (result.stdoutText.size() <= statusChars)
            m_lastStatusText = result.stdoutText;
        else
            m_lastStatusText.reset();
    }
}

void HostRunHistory::startFailed(quint64 id)
{
    HostRunRecord *r = find(id);
    if (r) {
        finish(*r);
        r->startFailed = true;
    }
    // A poll that could not start is kept but not written here; the next save or the destructor
    // puts it in the file.
    if (takePoll(id)) {
        ++m_polls.reads;
        ++m_polls.failed;
        if (r)
            keep(*r);
    } else if (HostRunRecord *k = findKept(id)) {
        finish(*k);
        k->startFailed = true;
        save();
    }
}

QList<HostRunRecord> HostRunHistory::keptRecords() const
{
    return QList<HostRunRecord>(m_kept.begin(), m_kept.end());
}

void HostRunHistory::endUpdate(const DiagnosticUpdateRun &run)
{
    m_lastUpdate = run;
    save();
}

void HostRunHistory::noteInstalled(bool installed)
{
    // Held in memory until the next save writes it.
    m_installed = installed;
}

QList<HostRunRecord> HostRunHistory::records(int last) const
{
    QList<HostRunRecord> out;
    const size_t n = m_records.size();
    // Of 10 records, last = 3 starts at index 7 and gives the newest three, oldest first. 0 gives
    // none; a negative number, or 10 and more, gives all.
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
    // Blank lines at the end go first, or they would use up the line limit: with 2 lines, "a",
    // "b", "c" and two empty ones give "b" and "c".
    while (!all.isEmpty() && all.last().trimmed().isEmpty())
        all.removeLast();
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    QString out = all.join(QLatin1Char('\n'));
    out.remove(QLatin1Char('\r'));
    // The ellipsis counts towards the limit, hence chars - 1: "abcdefgh" with 5 chars becomes the
    // ellipsis and "efgh".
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
    // Must come before the call below, which moves args away.
    const quint64 id = m_history->begin(args, false);
    try {
        QCoro::Task<CliResult> pending = m_inner->run(std::move(args));
        // This method is no coroutine itself, so the catch here sees only a throw while the run is
        // being started; later failures are noted inside recorded. Each failure is thus reported
        // once.
        return recorded(std::move(pending), m_history, id);
    } catch (...) {
        m_history->startFailed(id);
        throw;
    }
}

QCoro::Task<CliResult> RecordingHostCli::runAction(QStringList args)
{
    // Recorded as not elevated, so a plain status read made this way counts as a poll too.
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
    // The elevated flag keeps the run out of the poll counters whatever its arguments are.
    const quint64 id = m_history->begin(args, true);
    try {
        QCoro::Task<CliResult> pending = m_inner->runElevated(std::move(args));
        return recorded(std::move(pending), m_history, id);
    } catch (...) {
        m_history->startFailed(id);
        throw;
    }
}

// ---- the history file ------------------------------------------------------------------

namespace {

QString isoTime(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// A missing value, a value of another type or an unreadable time gives an invalid QDateTime, which
// the callers take as a reason to drop the entry.
QDateTime timeOf(const QJsonValue &v)
{
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : QDateTime();
}

// These names are part of the file format: runFromJson compares against the same strings, so both
// must change together.
QString stoppedName(HostRunRecord::Stopped s)
{
    switch (s) {
    case HostRunRecord::Stopped::deadline: return QStringLiteral("deadline");
    case HostRunRecord::Stopped::outputCap: return QStringLiteral("outputCap");
    case HostRunRecord::Stopped::no: break;
    }
    return {};
}

QJsonObject toJson(const HostRunRecord &r)
{
    QStringList args;
    // Arguments can hold addresses as well, so they are masked on their way to the disk; the
    // record in memory keeps them as given.
    for (const QString &a : r.args)
        args << maskUrlCredentials(a);
    QJsonObject o{{"args", QJsonArray::fromStringList(args)}, {"startedAt", isoTime(r.startedAt)}};
    // From here on a field is written only when it says something; a flag that is absent reads
    // back as false.
    if (r.elevated)
        o.insert("elevated", true);
    if (r.durationMs)
        o.insert("durationMs", double(*r.durationMs));
    if (r.exitCode)
        o.insert("exitCode", double(*r.exitCode));
    if (r.startFailed)
        o.insert("startFailed", true);
    if (r.refusedByTrustCheck)
        o.insert("refused", true);
    if (r.missingLauncher)
        o.insert("missingLauncher", true);
    if (r.stopped != HostRunRecord::Stopped::no)
        o.insert("stopped", stoppedName(r.stopped));
    if (!r.stderrTail.isEmpty())
        o.insert("stderr", maskUrlCredentials(r.stderrTail)); // no secret of an address goes to the disk
    return o;
}

// A run as the file holds it; the file is ours, but anything in it is bounded again here.
std::optional<HostRunRecord> runFromJson(const QJsonValue &v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    HostRunRecord r;
    const QJsonArray args = o.value("args").toArray();
    // At most 32 arguments of 500 characters each are taken, so an overgrown file cannot swell the
    // history.
    for (qsizetype i = 0; i < std::min<qsizetype>(args.size(), 32); ++i)
        r.args << args[i].toString().left(500);
    r.startedAt = timeOf(o.value("startedAt"));
    // Without arguments or a start time the entry says nothing usable, so it is skipped while the
    // other runs still load.
    if (r.args.isEmpty() || !r.startedAt.isValid())
        return std::nullopt;
    r.elevated = o.value("elevated").toBool();
    if (o.value("durationMs").isDouble())
        r.durationMs = qint64(o.value("durationMs").toDouble());
    if (o.value("exitCode").isDouble())
        r.exitCode = qint64(o.value("exitCode").toDouble());
    r.startFailed = o.value("startFailed").toBool();
    r.refusedByTrustCheck = o.value("refused").toBool();
    r.missingLauncher = o.value("missingLauncher").toBool();
    const QString stopped = o.value("stopped").toString();
    r.stopped = stopped == QLatin1String("deadline")    ? HostRunRecord::Stopped::deadline
                : stopped == QLatin1String("outputCap") ? HostRunRecord::Stopped::outputCap
                                                        : HostRunRecord::Stopped::no;
    r.stderrTail = HostRunHistory::tail(o.value("stderr").toString());
    return r;
}

QJsonObject toJson(const DiagnosticUpdateRun &u)
{
    QJsonObject o{{"endedAt", isoTime(u.endedAt)}, {"state", u.state}, {"message", u.message},
                  {"from", u.fromVersion}, {"to", u.toVersion}, {"stderr", maskUrlCredentials(u.stderrTail)}};
    if (u.exitCode)
        o.insert("exitCode", double(*u.exitCode));
    return o;
}

std::optional<DiagnosticUpdateRun> updateFromJson(const QJsonValue &v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    DiagnosticUpdateRun u;
    u.endedAt = timeOf(o.value("endedAt"));
    // The end time is the one field an update run must have; the others may be empty.
    if (!u.endedAt.isValid())
        return std::nullopt;
    if (o.value("exitCode").isDouble())
        u.exitCode = qint64(o.value("exitCode").toDouble());
    u.state = o.value("state").toString().left(200);
    u.message = o.value("message").toString().left(2000);
    u.fromVersion = o.value("from").toString().left(200);
    u.toVersion = o.value("to").toString().left(200);
    u.stderrTail = HostRunHistory::tail(o.value("stderr").toString());
    return u;
}

} // namespace

HostRunHistory::HostRunHistory(QString file)
    : m_file(std::move(file))
{
    load();
}

HostRunHistory::~HostRunHistory()
{
    // Last chance for what was kept without a save of its own, such as failed polls held back by
    // the 30 s limit.
    save();
}

void HostRunHistory::load()
{
    if (m_file.isEmpty())
        return;
    const std::optional<QByteArray> bytes = readSmallRegularFile(m_file, fileBytes);
    if (!bytes)
        return; // none yet, or not a file we wrote: this session starts a new one
    // Text that is not valid JSON yields an empty object, so the rest of this method finds nothing
    // and the history starts empty.
    const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
    const QJsonArray runs = o.value("runs").toArray();
    // The newest runs are at the end of the array: with room for 3, an array of 5 is read from
    // index 2.
    for (qsizetype i = std::max<qsizetype>(0, runs.size() - fileRuns); i < runs.size(); ++i) {
        if (std::optional<HostRunRecord> r = runFromJson(runs[i]))
            m_earlier << *r;
    }
    m_lastUpdate = updateFromJson(o.value("lastUpdateRun"));
    // Only a real boolean is taken, so a file without the value leaves it unknown and does not
    // make it false.
    if (const QJsonValue installed = o.value("installed"); installed.isBool())
        m_installed = installed.toBool();
}

bool HostRunHistory::save()
{
    if (m_file.isEmpty())
        return false;
    // Restarted before the writing, so a save that fails also holds back the next failed poll and
    // a full disk is not tried on every poll.
    m_sinceSave.start();
    // The earlier sessions' runs, then this one's that ended; a run under way would read as
    // one that never ended.
    QList<QJsonValue> all;
    for (const HostRunRecord &r : m_earlier)
        all << toJson(r);
    for (const HostRunRecord &r : m_kept) {
        if (r.durationMs)
            all << toJson(r);
    }
    QJsonArray runs;
    // Earlier sessions come first in the list, so their oldest runs are the first to go when there
    // are too many.
    for (qsizetype i = std::max<qsizetype>(0, all.size() - fileRuns); i < all.size(); ++i)
        runs.append(all[i]);
    QJsonObject o{{"runs", runs}};
    if (m_lastUpdate)
        o.insert("lastUpdateRun", toJson(*m_lastUpdate));
    if (m_installed)
        o.insert("installed", *m_installed);
    // What the tool said is the user's own business: the folder and the file are theirs alone.
    const QString folder = QFileInfo(m_file).absolutePath();
    // Only a folder created here gets its permissions set; one that already exists keeps those it
    // has.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A value returned by saveWhole means the write failed.
    if (saveWhole(m_file, QJsonDocument(o).toJson(QJsonDocument::Compact)))
        return false;
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

std::optional<QString> defaultRunHistoryFile()
{
#ifdef Q_OS_MACOS
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    return base + QStringLiteral("/Orvan Testvale/history.json");
#else
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base)) { // relative or empty: not to be used, as the base directory rules say
        const QString home = QDir::homePath();
        // Qt gives the root path when the user has no home directory; nothing should be stored
        // there.
        if (home.isEmpty() || home == QDir::rootPath())
            return std::nullopt;
        base = home + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/orvan-testvale/history.json");
#endif
}

const state::Provider<std::optional<QString>> hostRunHistoryFileProvider(
    "hostRunHistoryFileProvider", [](state::Ref) { return defaultRunHistoryFile(); });

const state::Provider<std::shared_ptr<HostRunHistory>> hostRunHistoryProvider(
    "hostRunHistoryProvider", [](state::Ref ref) {
        const std::optional<QString> file = ref.read(hostRunHistoryFileProvider);
        // Without a path the history lives in memory only: with m_file empty, load and save return
        // at once.
        return file ? std::make_shared<HostRunHistory>(*file) : std::make_shared<HostRunHistory>();
    });

} // namespace testvale
