/*
 * Turns runs of the command-line tool into state the panel can watch: the language, the polled
 * status, the list of checks and the update check. Choosing a language saves it in the home
 * folder, hands the code to the tool's side, publishes the locale and has the checks run again.
 * Status comes from a first read and a timer, while a control action ends by refreshing that same
 * state. Coroutines here can resume after their owner has gone, so they test a QPointer or the ref
 * before touching it again.
 */
#include "host_controller.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testvale {

// ---- language store ---------------------------------------------------------------------

std::optional<QString> FileHostLangStore::_file()
{
    QString home = qEnvironmentVariable("HOME");
    // HOME wins whenever it is set, even to an empty value; USERPROFILE counts only when HOME is
    // absent.
    if (!qEnvironmentVariableIsSet("HOME")) {
        if (!qEnvironmentVariableIsSet("USERPROFILE"))
            return std::nullopt;
        home = qEnvironmentVariable("USERPROFILE");
    }
    return home + QStringLiteral("/.orvan-testvale-lang");
}

std::optional<QString> FileHostLangStore::load()
{
    const auto path = _file();
    if (!path)
        return std::nullopt;
    // Two letters and some white space; anything larger is not a language file.
    const std::optional<QByteArray> bytes = readSmallRegularFile(*path, 4096);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*bytes);
    // Asked after the conversion, because the decoder notes malformed bytes while it decodes.
    if (decoder.hasError())
        return std::nullopt;
    // A file holding "en" and a newline gives "en"; "EN" or "fr" gives nothing, and build() then
    // falls back to the platform's locale.
    const QString code = text.trimmed();
    if (code == QLatin1String("en") || code == QLatin1String("vi"))
        return code;
    return std::nullopt;
}

namespace {
// Rewrites an existing regular file in place, never blocking: a FIFO or a device at the
// path is left alone. Gives whether the whole content was written.
bool overwriteRegularFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::stat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return false; // a device or FIFO is never opened
    // Neither O_CREAT nor O_TRUNC: a missing file stays missing, and nothing is emptied before the
    // descriptor has been checked. O_NONBLOCK keeps the open from hanging if a FIFO took the
    // path's place after the stat.
    const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    // The path may name something else since the stat, so the opened file itself is checked. The
    // truncation comes last in the chain, so only a regular file loses its content.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0;
    qsizetype done = 0;
    // A short write moves done forward and the rest is tried again; an interrupted one repeats
    // from the same offset. A result of 0 ends the loop as a failure, which leaves the file
    // shorter than the new content.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    ::close(fd);
    return ok;
}
} // namespace

void FileHostLangStore::save(const QString &code)
{
    const auto path = _file();
    if (!path)
        return;
    const QByteArray bytes = code.toUtf8();
    {
        // QSaveFile fills a temporary file and renames it over the target on commit, so a reader
        // finds the old code or the new one, not a half. The inner scope ends it before the
        // fallback opens the target.
        QSaveFile f(*path);
        if (f.open(QIODevice::WriteOnly)) {
            // The result needs no check here, since a failed write makes commit() fail too.
            f.write(bytes);
            if (f.commit())
                return;
        }
    }
    // The replacement could not be made beside the file (a read-only home folder, say),
    // but the file itself may still be writable. A failure here is not reported either.
    overwriteRegularFile(*path, bytes);
}

// ---- language controller ----------------------------------------------------------------

QString hostLanguageCode(const QLocale &locale)
{
    // A two-way choice: whatever does not come out as "en" becomes "vi", the same default
    // hostLocaleFor uses.
    return canonicalLanguageCode(locale) == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("vi");
}

QLocale hostLocaleFor(const QString &code)
{
    return code == QLatin1String("en") ? QLocale(QLocale::English) : QLocale(QLocale::Vietnamese);
}

QLocale HostLocaleController::build()
{
    auto store = ref().read(hostLangStoreProvider);
    QString code;
    if (auto stored = store->load()) {
        code = *stored;
    } else {
        // The platform's language is used but not saved, so it is looked at again on later starts
        // until the user picks one.
        const QLocale platform = ref().read(hostPlatformLocaleProvider);
        code = canonicalLanguageCode(platform) == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("vi");
    }
    // Set before the locale is returned, so a tool run started by something that watches the
    // locale already carries the matching code.
    setHostCliLanguage(code);
    return hostLocaleFor(code);
}

void HostLocaleController::set(const QString &code)
{
    ref().read(hostLangStoreProvider)->save(code);
    setHostCliLanguage(code);
    setState(hostLocaleFor(code));
    // Both results came from runs under the earlier language. They are dropped only after
    // setHostCliLanguage, or the new runs could still carry the old code.
    ref().invalidate(hostDoctorProvider);
    ref().invalidate(hostUpdateProvider);
}

// A build's timer ends with the build: it is stopped before a rebuild and on disposal.
static void stopOnDispose(const state::Ref &ref, QTimer *timer)
{
    // The timer is a child of another object and may be destroyed before the disposal runs.
    // deleteLater also allows a disposal that is reached from the timer's own timeout.
    QPointer<QTimer> guard(timer);
    ref.onDispose([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

// ---- status controller ------------------------------------------------------------------

QCoro::Task<HostStatus> HostStatusController::_read()
{
    auto cli = ref().read(hostCliProvider);
    if (!cli->available())
        throw CliUnavailableException();
    QPointer<HostStatusController> self(this);
    // Raised only once the tool is known to be there, and lowered on both ways out of the run,
    // before the exit code is judged. A missed decrement would hold a place for the controller's
    // whole life, and three of them would stop the poll for good.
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
    co_return HostStatus::fromJson(decodeJsonObject(r.stdoutText));
}

QCoro::Task<void> HostStatusController::_refreshQuietly()
{
    QPointer<HostStatusController> self(this);
    // Copied before the wait, because ref() cannot be called on a controller that has been
    // destroyed.
    const state::Ref ref = this->ref();
    std::optional<HostStatus> value;
    std::exception_ptr error;
    try {
        HostStatus s = co_await _read();
        value.emplace(std::move(s));
    } catch (...) {
        // Kept and turned into the state's error below, so a failed refresh does not throw into
        // control() and hide the outcome of the action.
        error = std::current_exception();
    }
    if (!self || !ref.exists())
        co_return;
    if (value)
        setState(state().withValue(std::move(*value)));
    else
        setState(state().withError(error));
}

// With the 5-second period and a hanging tool, the read from build() and the ticks at 5 and 10
// seconds make three runs; the tick at 15 seconds starts none.
void HostStatusController::tick()
{
    // Every status run counts, whoever started it; only a tick holds back. Each run ends by
    // its deadline at the latest, so a hung tool stops the poll for one deadline at most.
    if (m_inFlight >= maxStatusRunsInFlight)
        return;
    // Nobody awaits this task: a QCoro coroutine runs on without its task object, and a failed
    // read ends up in the state.
    _refreshQuietly();
}

QCoro::Task<HostStatus> HostStatusController::build()
{
    const auto period = ref().read(hostStatusPollIntervalProvider);
    auto *timer = new QTimer(this);
    timer->setInterval(period);
    QObject::connect(timer, &QTimer::timeout, this, [this] { tick(); });
    // Started before the first read, so a read that fails, for instance because the tool is
    // missing, is tried again at the next tick.
    timer->start();
    stopOnDispose(ref(), timer);
    return _read();
}

// Nothing for a success; a refused tool or a missing prompt gets its own words, since no
// prompt was shown.
static std::optional<QString> failureMessage(const HostL10n &l10n, const CliResult &result)
{
    // The exit code decides first: refusedTool and missingLauncher are looked at only when it is
    // not zero.
    if (result.exitCode == 0)
        return std::nullopt;
    if (result.refusedTool)
        return l10n.untrustedTool(*result.refusedTool);
    if (result.missingLauncher)
        return l10n.promptUnavailable(*result.missingLauncher);
    return l10n.controlFailed;
}

QCoro::Task<std::optional<QString>> HostStatusController::control(QString action)
{
    QPointer<HostStatusController> self(this);
    // Taken now for an action that ends after the panel went: it is still no success then.
    const std::shared_ptr<const HostL10n> startL10n = ref().read(hostL10nProvider);
    const QStringList args{action};
    QCoro::Task<CliResult> first = ref().read(hostCliProvider)->runAction(args);
    CliResult result = co_await std::move(first);
    if (!self)
        co_return failureMessage(*startL10n, result);
    // Only this code leads to the elevated run, and at most once. Its result replaces the first,
    // so a second 77 is reported as a failure.
    if (result.exitCode == 77) {
        QCoro::Task<CliResult> again = ref().read(hostCliProvider)->runElevated(args);
        CliResult elevated = co_await std::move(again);
        result = elevated;
        if (!self)
            co_return failureMessage(*startL10n, result);
    }
    // Done after success and failure alike, and awaited, so the caller gets the message once the
    // refresh has ended.
    co_await _refreshQuietly();
    // The controller may have gone during the refresh, so self is tested once more. If it is still
    // there, the catalogue is read afresh, as the language may have changed during the action.
    co_return failureMessage(self ? *ref().read(hostL10nProvider) : *startL10n, result);
}

// ---- catalogue in the view tree ---------------------------------------------------------

std::shared_ptr<const HostL10n> HostL10n::of(const QObject *view)
{
    auto *container = state::ProviderContainer::of(view);
    if (!container)
        throw std::logic_error("HostL10n::of used outside the application root");
    return container->read(hostL10nProvider);
}

// ---- url opener -------------------------------------------------------------------------

namespace {
HostOpenUrl &platformOpener()
{
    // Created on first use, so it is ready even for a call made during static initialisation.
    static HostOpenUrl opener = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
    return opener;
}
} // namespace

void setPlatformUrlOpener(HostOpenUrl opener)
{
    // The opener must be callable: an empty std::function makes the next openPlatformUrl throw
    // std::bad_function_call.
    platformOpener() = std::move(opener);
}

void openPlatformUrl(const QString &url)
{
    platformOpener()(url);
}

// ---- checks -----------------------------------------------------------------------------

namespace {

QCoro::Task<QList<HostCheck>> runDoctor(state::Ref ref)
{
    const QStringList args{QStringLiteral("doctor"), QStringLiteral("--json")};
    QCoro::Task<CliResult> pending = ref.read(hostCliProvider)->run(args);
    CliResult r = co_await std::move(pending);
    // The exit code is not consulted; the checks are parsed from standard output even after a
    // non-zero one.
    co_return parseHostChecks(r.stdoutText);
}

QCoro::Task<HostUpdateInfo> runUpdateCheck(state::Ref ref)
{
    // Armed first, so the renewal comes even when the tool is missing.
    auto *timer = new QTimer(ref.container());
    // One shot is enough, since the build that follows the invalidation arms its own timer.
    timer->setSingleShot(true);
    timer->setInterval(ref.read(hostUpdateRenewalProvider));
    QObject::connect(timer, &QTimer::timeout, timer, [ref] { ref.invalidateSelf(); });
    timer->start();
    // Otherwise a check redone after a language change would leave the earlier timer running, and
    // that would discard the newer result too soon.
    stopOnDispose(ref, timer);

    auto cli = ref.read(hostCliProvider);
    // A missing tool gives an empty result here, whereas the status read throws for it.
    if (!cli->available())
        co_return HostUpdateInfo::empty();
    const QStringList args{QStringLiteral("update"), QStringLiteral("--check"), QStringLiteral("--json")};
    QCoro::Task<CliResult> pending = cli->run(args);
    cli.reset();
    CliResult r = co_await std::move(pending);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.stdoutText.toUtf8(), &err);
    // Output that does not parse, an empty one included, becomes a result carrying a message.
    // Valid JSON that is not an object, such as [], throws further down instead.
    if (err.error != QJsonParseError::NoError) {
        HostUpdateInfo failed;
        // The provider may have gone during the run, and the catalogue can then no longer be read
        // through it.
        if (ref.exists())
            failed.error = ref.read(hostL10nProvider)->updateCheckFailed;
        co_return failed;
    }
    if (!doc.isObject())
        throw JsonFormatError(QStringLiteral("the update check answer is not an object"));
    co_return HostUpdateInfo::fromJson(doc.object());
}

} // namespace

// ---- providers --------------------------------------------------------------------------

const state::Provider<std::shared_ptr<HostCli>> hostCliProvider(
    "hostCliProvider", [](state::Ref) -> std::shared_ptr<HostCli> { return std::make_shared<SystemHostCli>(); });

const state::Provider<std::shared_ptr<HostLangStore>> hostLangStoreProvider(
    "hostLangStoreProvider",
    [](state::Ref) -> std::shared_ptr<HostLangStore> { return std::make_shared<FileHostLangStore>(); });

const state::Provider<QLocale> hostPlatformLocaleProvider("hostPlatformLocaleProvider", [](state::Ref) {
    // The first entry is the user's preferred display language, which can differ from the locale
    // used for number and date formats.
    const QStringList ui = QLocale::system().uiLanguages();
    return ui.isEmpty() ? QLocale::system() : QLocale(ui.first());
});

const state::NotifierProvider<HostLocaleController> hostLocaleProvider(
    "hostLocaleProvider", [] { return std::make_unique<HostLocaleController>(); });

// Watched rather than read, so a new locale brings a new catalogue.
const state::Provider<std::shared_ptr<const HostL10n>> hostL10nProvider(
    "hostL10nProvider", [](state::Ref ref) { return lookupHostL10n(ref.watch(hostLocaleProvider)); });

const state::Provider<std::chrono::milliseconds> hostStatusPollIntervalProvider(
    "hostStatusPollIntervalProvider", [](state::Ref) { return std::chrono::milliseconds(5000); });

const state::AsyncNotifierProvider<HostStatusController> hostStatusProvider(
    "hostStatusProvider", [] { return std::make_unique<HostStatusController>(); });

// Goes through openPlatformUrl at the time of the call, so an opener installed after this value
// was read is still used.
const state::Provider<HostOpenUrl> hostOpenUrlProvider("hostOpenUrlProvider", [](state::Ref) -> HostOpenUrl {
    return [](const QString &url) { openPlatformUrl(url); };
});

const state::FutureProvider<QList<HostCheck>> hostDoctorProvider("hostDoctorProvider", &runDoctor,
                                                                 /*autoDispose=*/true);

// 21600 seconds times 1000 is 21,600,000 milliseconds, or six hours.
const state::Provider<std::chrono::milliseconds> hostUpdateRenewalProvider(
    "hostUpdateRenewalProvider", [](state::Ref) { return std::chrono::milliseconds(21600LL * 1000); });

// Not given the autoDispose flag that hostDoctorProvider gets; here a result is dropped by its
// renewal timer or by a language change.
const state::FutureProvider<HostUpdateInfo> hostUpdateProvider("hostUpdateProvider", &runUpdateCheck);

const state::NotifierProvider<HostUpdateAsked> hostUpdateAskedProvider(
    "hostUpdateAskedProvider", [] { return std::make_unique<HostUpdateAsked>(); });

} // namespace testvale
