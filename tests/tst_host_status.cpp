/*
 * Checks how the host status is parsed, polled, shared with listeners and changed by control
 * actions. The parser tests feed JSON straight to the decoder; the others build a provider
 * container around a tool path, listen to the status provider and let the event loop run until its
 * state settles. Shell scripts play the tool and leave their arguments, process ids or run numbers
 * in a temporary directory, which the tests compare with the provider's state. That directory is
 * declared before the container and the listener's owner after it, so on leaving a test the owner
 * goes first, then the container, then the files.
 */
#include <support/process_check.h>
#include <support/test_support.h>

#include <testvale_host/core/providers.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A container around a fixture tool, with a poll period chosen by the test.
std::unique_ptr<state::ProviderContainer> containerFor(const QString &toolPath, std::chrono::milliseconds poll = 1h,
                                                       state::RetryPolicy retry = state::RetryPolicy::none(),
                                                       RunLimits limits = RunLimits())
{
    // The tool wrapper and the provider override share this one object, so a locale set through
    // the container can reach the tool's arguments: after a switch to "vi", controlFailureCases
    // expects "--lang vi".
    auto language = std::make_shared<HostCliLanguage>();
    auto cli = std::make_shared<SystemHostCli>(toolPath, trustAll, standinLauncher(), std::nullopt, language);
    // Set before the container exists, so the first run already has the limits the test chose.
    cli->setLimits(limits);
    auto store = std::make_shared<MemoryHostLangStore>(QStringLiteral("en"));
    // The lambdas hold the shared pointers by value and hand out the objects built above, so a
    // rebuilt provider gets the same tool and store again. With the default poll of one hour no
    // tick falls within a test, which is why some tests can expect an exact number of calls.
    std::vector<state::Override> ov{
        hostCliLanguageProvider.overrideWithValue(language),
        hostCliProvider.overrideWith([cli](state::Ref) -> std::shared_ptr<HostCli> { return cli; }),
        hostLangStoreProvider.overrideWith([store](state::Ref) -> std::shared_ptr<HostLangStore> { return store; }),
        hostStatusPollIntervalProvider.overrideWithValue(poll),
    };
    auto c = std::make_unique<state::ProviderContainer>(std::move(ov), std::move(retry));
    // The value is dropped; what counts is that the locale is read before a status run can begin,
    // as the tests expect even the first call to carry "--lang en".
    c->read(hostLocaleProvider);
    return c;
}

// A status tool whose answer depends on the subcommand: `status` prints `statusJson`,
// `start` and friends exit with `plainCode`, or 0 when run through the administrator prompt.
QString controlTool(const QString &dir, const QString &statusJson, int plainCode)
{
    // The subcommand is the third argument because calls look like "--lang en status --json". The
    // arg calls bind to the literal alone, so a percent sign in the text from recordLine is left
    // as it is. An elevated run adds a line to the file "elevated" and exits 0, which lets a test
    // count such runs with linesIn.
    return writeScript(dir, "tool",
                       recordLine(dir)
                           + QStringLiteral("case \"$3\" in\n"
                                            "status) printf '%s' %1 ;;\n"
                                            "*) if [ \"$TESTVALE_SIM_ADMIN\" = 1 ]; then echo elevated >> %2; exit 0; fi; exit %3 ;;\n"
                                            "esac\n")
                                 .arg(sh(statusJson), sh(dir + "/elevated"))
                                 .arg(plainCode));
}

// Counts newline characters, so a last line without one is not counted; echo ends its lines with
// one. A file that cannot be opened gives 0, which is how a test sees that no elevated run took
// place.
int linesIn(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().count('\n');
}

} // namespace

// Lets QTest carry the type in a data column and QFETCH it back. It stands outside the unnamed
// namespace because the macro specialises a Qt template and has to be used at global scope.
Q_DECLARE_METATYPE(std::optional<testvale::HostStatus>)

class TestHostStatus : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        // Each row gives the whole status it must parse to (nothing for a type error), so a
        // field the parser gets wrong fails whichever row it is in.
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<HostStatus>>("expected");
        // Starts from a default status and applies the change, so a row names just the fields it
        // expects to differ from the defaults.
        const auto with = [](auto change) {
            HostStatus s;
            change(s);
            return std::optional<HostStatus>(s);
        };
        const std::optional<HostStatus> typeError;
        QTest::newRow("empty object") << "{}" << std::optional<HostStatus>(HostStatus());
        QTest::newRow("fraction port") << R"({"port": 81.7})" << with([](HostStatus &s) { s.port = 81; });
        // Tells cutting from rounding down: -81.7 must give -81, where a floor would give -82.
        QTest::newRow("negative fraction cut toward zero") << R"({"port": -81.7})" << with([](HostStatus &s) { s.port = -81; });
        QTest::newRow("null port") << R"({"port": null})" << with([](HostStatus &s) { s.port = 8080; });
        QTest::newRow("installed as text") << R"({"installed": "yes"})" << typeError;
        QTest::newRow("urls not a list") << R"({"urls": "http://a"})" << typeError;
        QTest::newRow("root false") << R"({"rootExists": false})" << with([](HostStatus &s) { s.rootExists = false; });
        // Null must leave the field as if the key were missing, while false in the row above is a
        // value of its own.
        QTest::newRow("root null is absent") << R"({"rootExists": null})" << std::optional<HostStatus>(HostStatus());
        // This is 2^53 + 1, the first whole number a double cannot hold. A parser that went
        // through a double would give 9007199254740992 and fail the row.
        QTest::newRow("big disk") << R"({"diskFreeBytes": 9007199254740993})"
                                  << with([](HostStatus &s) { s.diskFreeBytes = Q_INT64_C(9007199254740993); });
        QTest::newRow("fraction disk") << R"({"diskFreeBytes": 1023.99})" << with([](HostStatus &s) { s.diskFreeBytes = 1023; });
        // Sets both running and responding, so live() must be true here, and carries the unknown
        // key "extra", which must be ignored rather than raise a type error.
        QTest::newRow("full") << R"({"installed": true, "running": true, "responding": true, "autostart": true, )"
                                 R"("version": "1.4.2", "build": "57", "cliVersion": "2.0", "port": 9000, )"
                                 R"("urls": ["http://a", "http://b"], "logDir": "/var/log/x", "rootExists": true, "extra": [1]})"
                              << with([](HostStatus &s) {
                                     s.installed = s.running = s.responding = s.autostart = true;
                                     s.version = QStringLiteral("1.4.2");
                                     s.build = QStringLiteral("57");
                                     s.cliVersion = QStringLiteral("2.0");
                                     s.port = 9000;
                                     s.urls = QStringList{"http://a", "http://b"};
                                     s.logDir = QStringLiteral("/var/log/x");
                                     s.rootExists = true;
                                 });
        QTest::newRow("version as number") << R"({"version": 2})" << typeError;
    }

    void parse()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<HostStatus>, expected);
        // Text that is not a JSON object would become an empty object here and parse as the
        // defaults, so the rows must be well formed. Malformed output is covered by readFailures.
        const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
        if (!expected) {
            // A row without an expected value ends here, as the comparisons below dereference it.
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, HostStatus::fromJson(o));
            return;
        }
        const HostStatus s = HostStatus::fromJson(o);
        // These single comparisons come first so that a failure points at the field; the
        // comparison of the whole status after them catches the remaining ones.
        QCOMPARE(s.port, expected->port);
        QCOMPARE(s.rootExists, expected->rootExists);
        QCOMPARE(s.diskFreeBytes, expected->diskFreeBytes);
        QCOMPARE(s.urls, expected->urls);
        QVERIFY(s == *expected);
        QCOMPARE(s.live(), expected->running && expected->responding);
    }

    // A poll that brings the same status wakes nobody; a different one does at once.
    void sameStatusWakesNoWatcher()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        QFile(out).open(QIODevice::WriteOnly);
        const auto put = [&](const QByteArray &bytes) { writeWhole(out, bytes); };
        put("{\"installed\": true, \"urls\": [\"http://127.0.0.1:8080\"]}");
        // The script prints whatever the file holds at that moment, so the test changes the answer
        // by rewriting the file and leaves the script alone.
        auto c = containerFor(writeScript(dir.path(), "tool", recordLine(dir.path()) + QStringLiteral("cat %1\n").arg(sh(out))),
                              40ms);
        QObject owner;
        int woken = 0;
        c->listen(hostStatusProvider, &owner, [&](const auto &) { ++woken; });
        QTRY_VERIFY(c->read(hostStatusProvider).hasValue());
        // Counted from here because the listener may already have been woken on the way to the
        // first value.
        const int first = woken;
        QTRY_VERIFY(recordedCalls(dir.path()).size() >= 5);
        QCOMPARE(woken, first);
        // Other bytes, the same status: keys in another order, other spacing.
        put("{ \"urls\": [ \"http://127.0.0.1:8080\" ],\n  \"installed\": true }");
        // Taken after the write, since runs recorded earlier may still have read the old bytes.
        // Waiting for three further starts gives runs that read the new bytes time to end.
        const qsizetype callsThen = recordedCalls(dir.path()).size();
        QTRY_VERIFY(recordedCalls(dir.path()).size() >= callsThen + 3);
        QCOMPARE(woken, first);
        put("{\"installed\": true, \"urls\": [\"http://127.0.0.2:8080\"]}");
        QTRY_COMPARE(c->read(hostStatusProvider).value().urls, QStringList{"http://127.0.0.2:8080"});
        // Exactly one more wake: a changed status must not bring an extra one for a loading phase
        // or for the later polls that repeat it.
        QCOMPARE(woken, first + 1);
    }

    // Parsed from the tool's bytes, output that is not UTF-8 still reads as its text does:
    // each bad sequence a replacement character.
    void statusBytesThatAreNotUtf8ReadAsText()
    {
        // The byte ff cannot occur in UTF-8, and c3 opens a two-byte sequence that the closing
        // quote cuts short. The decoder must replace just the bad byte and keep the quote, or the
        // string would not end.
        const QByteArray bytes("{\"version\": \"2.\xff\", \"cliVersion\": \"\xc3\"}");
        const HostStatus fromBytes = HostStatus::fromJson(decodeJsonObject(bytes));
        QCOMPARE(fromBytes, HostStatus::fromJson(decodeJsonObject(QString::fromUtf8(bytes))));
        QCOMPARE(*fromBytes.version, QStringLiteral("2.\uFFFD"));
        // Outside a string there is no text for the replacement character to belong to, so the
        // same bad byte is a format error. The array on the next line is valid JSON but not an
        // object, and counts as a format error too.
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, decodeJsonObject(QByteArray("{\"a\": \xff}")));
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, decodeJsonObject(QByteArray("[1]")));
    }

    void readFailures_data()
    {
        QTest::addColumn<QString>("stdoutText");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("kind");
        // The output alone would parse, so the exit code by itself must make the read fail.
        QTest::newRow("exit 1") << "{}" << 1 << "failed";
        QTest::newRow("not json") << "abc" << 0 << "format";
        QTest::newRow("empty") << "" << 0 << "format";
        QTest::newRow("array") << "[]" << 0 << "format";
        // A proper JSON object with a number where a boolean belongs: it gets past the decoder and
        // fails in HostStatus::fromJson, hence a type error and not a format error.
        QTest::newRow("wrong type") << R"({"running": 1})" << 0 << "type";
    }

    void readFailures()
    {
        QFETCH(QString, stdoutText);
        QFETCH(int, exitCode);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        auto c = containerFor(writeTool(dir.path(), {stdoutText, exitCode}));
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        // Waits for loading to end, not for an error, so an unexpected success fails at the check
        // below at once instead of running into the timeout.
        QTRY_VERIFY(!c->read(hostStatusProvider).isLoading());
        const auto s = c->read(hostStatusProvider);
        QVERIFY(s.hasError());
        if (kind == "failed")
            QVERIFY(s.errorIs<CliFailedException>());
        else if (kind == "format")
            QVERIFY(s.errorIs<JsonFormatError>());
        else
            QVERIFY(s.errorIs<JsonTypeError>());
        const auto calls = recordedCalls(dir.path());
        QCOMPARE(calls.size(), 1); // no elevated run, no second try with this policy
        QCOMPARE(calls[0], (QStringList{"--lang", "en", "status", "--json"}));
    }

    void missingToolIsUnavailableWithoutStartingAnything()
    {
        auto c = containerFor(QStringLiteral("/nonexistent/tool"));
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        QTRY_VERIFY(!c->read(hostStatusProvider).isLoading());
        // A different type from the CliFailedException that readFailures expects of a tool that
        // ran and exited with 1.
        QVERIFY(c->read(hostStatusProvider).errorIs<CliUnavailableException>());
    }

    void toolAppearingIsPickedUpByThePoll()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tool");
        // The path is handed over before the file exists and the container is not rebuilt later,
        // so a poll has to look at the path again. The test relies on writeTool putting its script
        // at this same path.
        auto c = containerFor(path, 50ms);
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        QTRY_VERIFY(c->read(hostStatusProvider).hasError());
        writeTool(dir.path(), {R"({"installed": true})"});
        QTRY_VERIFY(!c->read(hostStatusProvider).hasError());
        QVERIFY(c->read(hostStatusProvider).value().installed);
    }

    void failedRefreshReplacesTheValueAndRecovers()
    {
        QTemporaryDir dir;
        const QString flag = dir.filePath("fail");
        // While the flag file exists the script exits with 1. Without it the test before && is
        // false, the exit is skipped and the status is printed.
        auto c = containerFor(writeScript(dir.path(), "tool",
                                          QStringLiteral("[ -e %1 ] && exit 1\nprintf '{\"installed\": true}'\n").arg(sh(flag))),
                              50ms);
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        QTRY_VERIFY(c->read(hostStatusProvider).hasValue());
        // Creates the flag file: its existence is enough for the script, and the temporary QFile
        // closes it at the end of the statement.
        QFile(flag).open(QIODevice::WriteOnly);
        QTRY_VERIFY(c->read(hostStatusProvider).hasError());
        QVERIFY(!c->read(hostStatusProvider).isLoading()); // no loading phase in a quiet refresh
        QFile::remove(flag);
        QTRY_VERIFY(!c->read(hostStatusProvider).hasError());
    }

    void overlappingPollsApplyInTheOrderTheyEnd()
    {
        // The first run hangs while ticks go on; every result replaces the state when it ends.
        QTemporaryDir dir;
        const QString counter = dir.filePath("n");
        const QString ends = dir.filePath("ends");
        // Each run reports its own number as the version. With ticks 250 ms apart, run 1 lasts
        // from 0 to 1.2 s, run 2 from 0.25 to 0.55, run 3 from 0.5 to 0.8 and run 4 from 0.75 to
        // 1.05, so the order of ending is about 2, 3, 4, 1. The gap between ticks also keeps two
        // runs from updating the counter file at the same time.
        auto c = containerFor(writeScript(dir.path(), "tool",
                                          QStringLiteral("n=$(cat %1 2>/dev/null || echo 0); n=$((n+1)); echo $n > %1\n"
                                                         "if [ $n = 1 ]; then sleep 1.2; else sleep 0.3; fi\n"
                                                         "echo $n >> %2\n"
                                                         "printf '{\"version\": \"%s\"}' $n\n")
                                              .arg(sh(counter), sh(ends))),
                              250ms);
        QStringList applied;
        QObject owner;
        // Loading states are left out, so an entry stands for a finished run. As the versions
        // differ from run to run, no result is held back for being equal to the one before.
        c->listen(hostStatusProvider, &owner, [&](const state::AsyncValue<HostStatus> &v) {
            if (v.hasValue() && !v.isLoading())
                applied << *v.value().version;
        });
        c->read(hostStatusProvider);
        QTRY_VERIFY_WITH_TIMEOUT(applied.contains(QStringLiteral("1")), 5000);
        QFile f(ends);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList endOrder = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(applied.size() >= 3);
        // Compared only up to and including run 1, because the file may already list a later run
        // whose result has not reached the listener.
        QCOMPARE(applied.mid(0, applied.indexOf("1") + 1), endOrder.mid(0, applied.indexOf("1") + 1));
        QVERIFY(applied.indexOf("1") >= 2); // at least two runs started after it ended before it
    }

    void hungToolDoesNotPileUpProcesses()
    {
        QTemporaryDir dir;
        auto c = containerFor(writeTool(dir.path(), {"{}", 0, 30}), 20ms);
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        QTRY_COMPARE(recordedCalls(dir.path()).size(), 3);
        // Fifteen more ticks start no more runs.
        QVERIFY_NEVER_WITHIN(300, recordedCalls(dir.path()).size() > HostStatusController::maxStatusRunsInFlight);
        // Ending the container kills the hung runs instead of waiting 30 s for them; their
        // coroutines finish once the loop reports the ends.
        c.reset();
        // Five seconds is far less than the 30 s the tool would sleep, so the count can reach 0 in
        // time only if the runs were ended early.
        QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 5000);
    }

    void capHoldsBackOnlyTicksButCountsEveryStatusRun()
    {
        QTemporaryDir dir;
        const QString pids = dir.filePath("pids");
        // The script writes its own process id, so the number of ids is the number of starts, and
        // the ids can later be checked for processes still alive. The 20 s deadline is longer than
        // the waits before the reset, which keeps it from ending runs while they are being
        // counted.
        auto c = containerFor(writeScript(dir.path(), "tool", QStringLiteral("echo $$ >> %1\nsleep 60\n").arg(sh(pids))), 20ms,
                              state::RetryPolicy::none(), {std::chrono::milliseconds(20000), RunLimits().outputCap});
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        // A plain pointer into the container. It is used again after the invalidate, so the
        // rebuild must keep the same notifier, and it must not be used after the reset.
        auto *controller = c->notifier(hostStatusProvider);
        QTRY_COMPARE(pidsIn(pids).size(), HostStatusController::maxStatusRunsInFlight);
        QCOMPARE(controller->statusRunsInFlight(), HostStatusController::maxStatusRunsInFlight);
        // A rebuild is no tick: it reads at once, and its run counts against the ticks.
        c->invalidate(hostStatusProvider);
        QTRY_COMPARE(pidsIn(pids).size(), HostStatusController::maxStatusRunsInFlight + 1);
        QCOMPARE(controller->statusRunsInFlight(), HostStatusController::maxStatusRunsInFlight + 1);
        QVERIFY_NEVER_WITHIN(200, pidsIn(pids).size() > HostStatusController::maxStatusRunsInFlight + 1); // ten ticks
        c.reset();
        // The runs must be gone within 3 s, well before their 20 s deadline, so it is the end of
        // the container that stops them.
        QTRY_VERIFY_WITH_TIMEOUT(nothingLeftOf(pids), 3000);
    }

    void hungToolThatRecoversShowsItsStatusWithinADeadlineAndAPoll()
    {
        QTemporaryDir dir;
        const QString hang = dir.filePath("hang");
        const QString pids = dir.filePath("pids");
        QFile(hang).open(QIODevice::WriteOnly);
        const auto deadline = 800ms;
        const auto poll = 100ms;
        auto c = containerFor(writeScript(dir.path(), "tool",
                                          QStringLiteral("echo $$ >> %1\n[ -e %2 ] && sleep 60\nprintf '{\"version\": \"back\"}'\n")
                                              .arg(sh(pids), sh(hang))),
                              poll, state::RetryPolicy::none(), {deadline, RunLimits().outputCap});
        QObject owner;
        int mostInFlight = 0;
        auto *controller = c->notifier(hostStatusProvider);
        c->listen(hostStatusProvider, &owner, [&](const auto &) {});
        QTimer sampler;
        // Samples the number of runs every 10 ms to catch a peak between the other checks. The
        // timer is declared after the container and so is destroyed before it, which keeps the
        // lambda from using a controller that is gone.
        QObject::connect(&sampler, &QTimer::timeout, [&] { mostInFlight = std::max(mostInFlight, controller->statusRunsInFlight()); });
        sampler.start(10);
        // Hung: the poll stops at the cap, then goes on as the deadline ends runs.
        QTRY_VERIFY_WITH_TIMEOUT(c->read(hostStatusProvider).hasError(), 10000);
        // More starts than the cap allows at one time show that the deadline freed places and that
        // the ticks used them.
        QTRY_VERIFY_WITH_TIMEOUT(pidsIn(pids).size() > HostStatusController::maxStatusRunsInFlight, 10000);
        QVERIFY(c->read(hostStatusProvider).errorIs<CliFailedException>());
        // Runs already asleep stay asleep and hold their places until their deadline, at most
        // about 800 ms away; a tick within the next 100 ms can then start a run that answers. The
        // wait below allows 900 + 4000 = 4900 ms, against the 60 s of the sleep.
        QFile::remove(hang);
        // A deadline and a poll, plus room for process starts on a loaded machine: far below the hang.
        QTRY_VERIFY_WITH_TIMEOUT(c->read(hostStatusProvider).hasValue() && !c->read(hostStatusProvider).hasError(),
                                 int((deadline + poll).count()) + 4000);
        QCOMPARE(*c->read(hostStatusProvider).value().version, QStringLiteral("back"));
        QVERIFY(mostInFlight <= HostStatusController::maxStatusRunsInFlight);
    }

    void containerGoingEndsItsStatusRunsButLeavesAnActionToFinish()
    {
        QTemporaryDir dir;
        const QString readPids = dir.filePath("read-pids");
        const QString actionPids = dir.filePath("action-pids");
        const QString marker = dir.filePath("started");
        // A status run records two ids, its own and that of a background child, so the test also
        // notices a child that outlives its script. The start branch creates the marker as its
        // last step, after 2.5 s, so the marker proves that the action ran to its end.
        auto c = containerFor(writeScript(dir.path(), "tool",
                                          QStringLiteral("case \"$3\" in\n"
                                                         "status) echo $$ >> %1; sleep 60 & echo $! >> %1; sleep 60 ;;\n"
                                                         "start) echo $$ >> %2; sleep 2.5; touch %3 ;;\nesac\n")
                                              .arg(sh(readPids), sh(actionPids), sh(marker))),
                              20ms);
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        // Two ids per run, hence twice the cap.
        QTRY_COMPARE(pidsIn(readPids).size(), 2 * HostStatusController::maxStatusRunsInFlight);
        // The task begins to run when control is called, not when it is awaited, so the action is
        // under way while the test drops the container. The task is kept and awaited further down.
        QCoro::Task<std::optional<QString>> action = c->notifier(hostStatusProvider)->control(QStringLiteral("start"));
        QTRY_COMPARE(pidsIn(actionPids).size(), 1);
        c.reset();
        QTRY_VERIFY_WITH_TIMEOUT(nothingLeftOf(readPids), 3000);
        // The marker is still missing, so the status runs were gone while the action was in its
        // sleep.
        QVERIFY(!QFile::exists(marker));
        // The inner optional is empty: control reports success by giving no message, here even
        // though its container has gone.
        QCOMPARE(*await(std::move(action)), std::optional<QString>());
        QVERIFY(QFile::exists(marker));
        QVERIFY(nothingLeftOf(actionPids));
    }

    void actionKilledBySignalIsAFailure()
    {
        QTemporaryDir dir;
        // The script kills itself for any subcommand but status, so the action ends by a signal
        // instead of an exit code, while the first read still succeeds.
        auto c = containerFor(writeScript(dir.path(), "tool",
                                          "case \"$3\" in\nstatus) printf '{}' ;;\n*) kill -KILL $$ ;;\nesac\n"));
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        QTRY_VERIFY(c->read(hostStatusProvider).hasValue());
        const auto message = *await(c->notifier(hostStatusProvider)->control(QStringLiteral("stop")));
        QCOMPARE(message, std::optional<QString>(HostL10nEn().controlFailed));
    }

    void controlElevatesExactlyOnceOn77()
    {
        QTemporaryDir dir;
        auto c = containerFor(controlTool(dir.path(), R"({"installed": true, "running": true})", 77));
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        QTRY_VERIFY(c->read(hostStatusProvider).hasValue());
        // The plain run exits with 77, which makes control run the same command through the
        // administrator prompt. There the script sees TESTVALE_SIM_ADMIN set to 1, adds its line
        // and exits 0, so no message comes back.
        const auto message = *await(c->notifier(hostStatusProvider)->control(QStringLiteral("start")));
        QCOMPARE(message, std::optional<QString>());
        QCOMPARE(linesIn(dir.filePath("elevated")), 1);
        const auto calls = recordedCalls(dir.path());
        QCOMPARE(calls.size(), 4); // first read, start, elevated start, one refresh
        QCOMPARE(calls[1], (QStringList{"--lang", "en", "start"}));
        QCOMPARE(calls[2], (QStringList{"--lang", "en", "start"}));
        QCOMPARE(calls[3], (QStringList{"--lang", "en", "status", "--json"}));
    }

    void controlFailureCases_data()
    {
        QTest::addColumn<int>("plainCode");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("elevatedRuns");
        QTest::addColumn<QString>("reason"); // added after the sentence, in the language at the end
        QTest::newRow("exit 3: no elevated run") << 3 << false << 0 << QString();
        // The prompt is dismissed before the script runs as administrator, so "elevated" stays
        // without a line although elevation was tried.
        QTest::newRow("77 then prompt cancelled") << 77 << true << 0 << HostL10nVi().promptDismissed;
    }

    void controlFailureCases()
    {
        QFETCH(int, plainCode);
        QFETCH(bool, cancel);
        QFETCH(int, elevatedRuns);
        QFETCH(QString, reason);
        if (cancel)
            qputenv("OSASCRIPT_STANDIN_CANCEL", "1");
        QTemporaryDir dir;
        auto c = containerFor(controlTool(dir.path(), R"({"installed": true})", plainCode));
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        QTRY_VERIFY(c->read(hostStatusProvider).hasValue());
        // The message is taken in the language current when the action ends.
        c->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
        const auto message = *await(c->notifier(hostStatusProvider)->control(QStringLiteral("stop")));
        // Cleared before the comparisons, because a failed one returns from the function and would
        // leave the variable set for later tests in this process.
        qunsetenv("OSASCRIPT_STANDIN_CANCEL");
        // The reason follows after one space if there is one. For exit 3 it is empty, and the
        // message is the controlFailed sentence alone, with no trailing space.
        QCOMPARE(message, std::optional<QString>(HostL10nVi().controlFailed + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason)));
        QCOMPARE(linesIn(dir.filePath("elevated")), elevatedRuns);
        const auto calls = recordedCalls(dir.path());
        QCOMPARE(calls.last(), (QStringList{"--lang", "vi", "status", "--json"})); // refreshed anyway
    }

    void controlWithUnstartableToolThrows()
    {
        QTemporaryDir dir;
        const QString path = writeTool(dir.path(), {"{}"});
        auto c = containerFor(path);
        QObject owner;
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        QTRY_VERIFY(c->read(hostStatusProvider).hasValue());
        // Takes away the right to execute after the first read has succeeded, so the file is still
        // there but the process cannot be started. That must surface as an exception from the
        // awaited task, unlike a failing exit code, which comes back as a message.
        QFile::setPermissions(path, QFile::ReadOwner);
        QVERIFY_THROWS_EXCEPTION(ProcessStartException,
                                 await(c->notifier(hostStatusProvider)->control(QStringLiteral("start"))));
    }
};

// Runs the tests under a QCoreApplication, which gives timers and processes their event loop
// without needing a display. The moc output is included below because the Q_OBJECT class is
// defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestHostStatus)
#include "tst_host_status.moc"
