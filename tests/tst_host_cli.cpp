#include "support/process_check.h"
#include "support/test_support.h"

#include <host_cli.h>

#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <vector>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {
// Awaits every run in turn; each was started when its task was made.
QCoro::Task<QList<CliResult>> gather(std::vector<QCoro::Task<CliResult>> runs)
{
    QList<CliResult> results;
    for (auto &run : runs) {
        CliResult r = co_await std::move(run);
        results << r;
    }
    co_return results;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}
} // namespace

class TestHostCli : public QObject {
    Q_OBJECT
private slots:
    void init() { setHostCliLanguage(QStringLiteral("en")); }

    void fixedPath() { QCOMPARE(findCliPath(), QStringLiteral("/usr/local/orvan-testvale/bin/orvan-testvale")); }

    void runPassesLanguageThenArgumentsInOrder()
    {
        QTemporaryDir dir;
        SystemHostCli cli(writeTool(dir.path(), {QStringLiteral("{}"), 0}));
        setHostCliLanguage(QStringLiteral("vi"));
        await(cli.run({QStringLiteral("doctor"), QStringLiteral("--json")}));
        setHostCliLanguage(QStringLiteral("en"));
        await(cli.run({QStringLiteral("status"), QStringLiteral("--json")}));
        const auto calls = recordedCalls(dir.path());
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0], (QStringList{"--lang", "vi", "doctor", "--json"}));
        QCOMPARE(calls[1], (QStringList{"--lang", "en", "status", "--json"}));
    }

    void resultCarriesExitCodeAndBothStreams()
    {
        QTemporaryDir dir;
        SystemHostCli cli(writeTool(dir.path(), {QStringLiteral("Máy chủ ✓"), 3, 0, QStringLiteral("lỗi")}));
        const CliResult r = *await(cli.run({QStringLiteral("start")}));
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.stdoutText, QStringLiteral("Máy chủ ✓"));
        QCOMPARE(r.stderrText, QStringLiteral("lỗi"));
    }

    void largeOutputIsCollectedCompletely()
    {
        QTemporaryDir dir;
        // 4 MiB on stdout and 1 MiB on stderr at once: nothing may block or be cut.
        SystemHostCli cli(writeScript(dir.path(), "big",
                                      "head -c 1048576 /dev/zero | tr '\\0' e >&2 &\n"
                                      "head -c 4194304 /dev/zero | tr '\\0' o\nwait\n"));
        const CliResult r = *await(cli.run({}));
        QCOMPARE(r.stdoutText.size(), 4194304);
        QCOMPARE(r.stderrText.size(), 1048576);
    }

    void standardInputIsClosed()
    {
        QTemporaryDir dir;
        SystemHostCli cli(writeScript(dir.path(), "reader", "cat; echo done\n"));
        const CliResult r = *await(cli.run({}), 5000);
        QCOMPARE(r.stdoutText, QStringLiteral("done\n"));
    }

    void invalidUtf8IsDecodedWithoutFailing()
    {
        QTemporaryDir dir;
        SystemHostCli cli(writeScript(dir.path(), "bad", "printf 'a\\377b'\n"));
        const CliResult r = *await(cli.run({}));
        QCOMPARE(r.stdoutText.size(), 3);
        QVERIFY(r.stdoutText.startsWith(QLatin1Char('a')));
    }

    void uiStallWhileRunsAreInFlight()
    {
        // Runs end and write a lot while the UI thread is blocked; once the loop turns again
        // every end must come through, and nothing may touch a wait that is over.
        QTemporaryDir dir;
        QByteArray addresses = "{\"installed\": true, \"urls\": [";
        for (int i = 0; i < 1000; ++i)
            addresses += (i ? ",\"" : "\"") + QByteArray("http://127.0.0.") + QByteArray::number(i % 250 + 1) + ":8080\"";
        addresses += "]}";
        const QByteArray version = "{\"version\": \"" + QByteArray(300 * 1024, 'v') + "\"}";
        const QList<QByteArray> answers{"{}", addresses, version};
        for (int i = 0; i < answers.size(); ++i)
            writeBytes(dir.filePath(QStringLiteral("answer%1").arg(i)), answers[i]);
        // Arguments after the language: how long to sleep, which answer to print.
        SystemHostCli cli(writeScript(dir.path(), "tool", "sleep \"$3\"; cat \"$4\"\n"));
        SystemHostCli hung(writeScript(dir.path(), "hung", "sleep 30\n"));
        hung.setLimits({300ms, RunLimits().outputCap});

        std::vector<QCoro::Task<CliResult>> runs;
        QList<QByteArray> expected;
        for (int i = 0; i < 12; ++i) {
            const QStringList args{QString::number(0.05 * i), dir.filePath(QStringLiteral("answer%1").arg(i % 3))};
            runs.push_back(cli.run(args));
            expected << answers[i % 3];
        }
        runs.push_back(hung.run({}));
        runs.push_back(hung.run({}));
        QTimer::singleShot(20, [] { QThread::msleep(1100); });
        QTimer::singleShot(600, [] { QThread::msleep(1100); });
        const QList<CliResult> results = *await(gather(std::move(runs)), 20000);
        QCOMPARE(results.size(), 14);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(results[i].exitCode, 0);
            QCOMPARE(results[i].stdoutText.toUtf8(), expected[i]);
        }
        QCOMPARE(results[12].exitCode, cliStoppedExitCode);
        QCOMPARE(results[13].exitCode, cliStoppedExitCode);
    }

    void runsAreBoundedAndLeaveNothing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("action");
        QTest::addColumn<qint64>("exitCode");
        QTest::addColumn<QString>("stdoutText");
        // Every process of the fixture writes its pid into "pids"; $$ leads its group.
        QTest::newRow("hang") << "sleep 60\n" << false << cliStoppedExitCode << "";
        QTest::newRow("hang with a grandchild")
            << "sleep 60 & echo $! >> \"$P\"\nsleep 60\n" << false << cliStoppedExitCode << "";
        QTest::newRow("answer, then hang") << "printf '{}'\nsleep 60\n" << false << cliStoppedExitCode << "";
        QTest::newRow("endless output") << "yes\n" << false << cliStoppedExitCode << "";
        QTest::newRow("endless error output") << "yes >&2\n" << false << cliStoppedExitCode << "";
        QTest::newRow("grandchild keeps the pipe")
            << "(sleep 60; echo late) & echo $! >> \"$P\"\nprintf '{}'\n" << false << qint64(0) << "{}";
        QTest::newRow("action: slower than the deadline") << "sleep 0.6\nprintf done\n" << true << qint64(0) << "done";
        QTest::newRow("action: endless output") << "yes\n" << true << cliStoppedExitCode << "";
    }

    void runsAreBoundedAndLeaveNothing()
    {
        QFETCH(QString, body);
        QFETCH(bool, action);
        QFETCH(qint64, exitCode);
        QFETCH(QString, stdoutText);
        QTemporaryDir dir;
        const QString pids = dir.filePath("pids");
        SystemHostCli cli(writeScript(dir.path(), "tool", QStringLiteral("P=%1\necho $$ >> \"$P\"\n").arg(sh(pids)) + body));
        cli.setLimits({300ms, 64 * 1024});
        const CliResult r = *await(action ? cli.runAction({QStringLiteral("start")}) : cli.run({QStringLiteral("status")}));
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.stdoutText, stdoutText);
        QTRY_VERIFY_WITH_TIMEOUT(nothingLeftOf(pids), 3000);
    }

    void runEndedBySignalIsNeverASuccess_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("exitCode");
        QTest::newRow("SIGKILL") << "printf '{}'\nkill -KILL $$\n" << qint64(128 + SIGKILL);
        QTest::newRow("SIGTERM") << "printf '{}'\nkill -TERM $$\n" << qint64(128 + SIGTERM);
    }

    void runEndedBySignalIsNeverASuccess()
    {
        QFETCH(QString, body);
        QFETCH(qint64, exitCode);
        QTemporaryDir dir;
        SystemHostCli cli(writeScript(dir.path(), "tool", body));
        QCOMPARE(await(cli.run({QStringLiteral("status")}))->exitCode, exitCode);
        QCOMPARE(await(cli.runAction({QStringLiteral("start")}))->exitCode, exitCode);
    }

    void toolObjectGoingEndsReadOnlyRunsButNotActions()
    {
        QTemporaryDir dir;
        const QString readPids = dir.filePath("read-pids");
        const QString actPids = dir.filePath("action-pids");
        const QString marker = dir.filePath("action-ended");
        const QString tool = writeScript(dir.path(), "tool",
                                         QStringLiteral("if [ \"$3\" = status ]; then echo $$ >> %1; sleep 60 & echo $! >> %1; sleep 60; fi\n"
                                                        "echo $$ >> %2\nsleep 0.8\ntouch %3\nprintf done\n")
                                             .arg(sh(readPids), sh(actPids), sh(marker)));
        auto cli = std::make_unique<SystemHostCli>(tool);
        QCoro::Task<CliResult> status = cli->run({QStringLiteral("status")});
        QCoro::Task<CliResult> start = cli->runAction({QStringLiteral("start")});
        QTRY_COMPARE(pidsIn(readPids).size(), 2);
        QTRY_COMPARE(pidsIn(actPids).size(), 1);
        cli.reset();
        QTRY_VERIFY_WITH_TIMEOUT(nothingLeftOf(readPids), 3000);
        QVERIFY(!QFile::exists(marker)); // the action still runs
        QVERIFY(await(std::move(status))->exitCode != 0);
        const CliResult started = *await(std::move(start));
        QCOMPARE(started.exitCode, 0);
        QCOMPARE(started.stdoutText, QStringLiteral("done"));
        QVERIFY(QFile::exists(marker));
    }

    void missingToolFailsWithStartError()
    {
        SystemHostCli cli(QStringLiteral("/nonexistent/orvan-testvale"));
        QVERIFY(!cli.available());
        QVERIFY_THROWS_EXCEPTION(ProcessStartException, await(cli.run({QStringLiteral("status")})));
    }

    void nonExecutableToolFailsWithStartError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("plain");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        SystemHostCli cli(path);
        QVERIFY(cli.available());
        QVERIFY_THROWS_EXCEPTION(ProcessStartException, await(cli.run({})));
    }

    void availableFollowsTheFileWithoutCaching()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tool");
        SystemHostCli cli(path);
        QVERIFY(!cli.available());
        writeTool(dir.path(), {});
        QVERIFY(cli.available());
        QFile::remove(path);
        QVERIFY(!cli.available());
    }

    void elevatedCommandQuoting_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("example") << QStringList{"--lang", "en", "start"}
                                 << QStringLiteral("do shell script \"'/t/tool' '--lang' 'en' 'start'\" with administrator privileges");
        QTest::newRow("single quote") << QStringList{"it's"}
                                      << QStringLiteral("do shell script \"'/t/tool' 'it'\\\\''s'\" with administrator privileges");
        QTest::newRow("double quote and backslash")
            << QStringList{"a\"b\\c"} << QStringLiteral("do shell script \"'/t/tool' 'a\\\"b\\\\c'\" with administrator privileges");
    }

    void elevatedCommandQuoting()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const ElevatedCommand cmd = macElevatedCommand(QStringLiteral("/t/tool"), args);
        QCOMPARE(cmd.program, QStringLiteral("osascript"));
        QCOMPARE(cmd.arguments.size(), 2);
        QCOMPARE(cmd.arguments[0], QStringLiteral("-e"));
        QCOMPARE(cmd.arguments[1], expected);
    }

    void elevatedRoundTripThroughARealShell()
    {
        StandinPath standin;
        QTemporaryDir dir;
        // A folder name with a space and a quote: the tool path goes through the quoting too.
        const QString toolDir = dir.filePath("my tools'");
        QDir().mkpath(toolDir);
        SystemHostCli cli(writeTool(toolDir, {QStringLiteral("ok"), 0}), trustAll);
        const QStringList tricky{"it's", "say \"hi\"", "back\\slash", "$(touch pwned)", "`touch pwned`",
                                 "two  spaces", "line\nbreak", "Tiếng Việt đã cài", "*", "-e", ""};
        setHostCliLanguage(QStringLiteral("vi"));
        const CliResult r = *await(cli.runElevated(tricky));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.stdoutText, QStringLiteral("ok"));
        const auto calls = recordedCalls(toolDir);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0], QStringList({"--lang", "vi"}) + tricky);
        QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
    }

    void elevatedResultIsThatOfOsascript()
    {
        StandinPath standin;
        QTemporaryDir dir;
        SystemHostCli cli(writeTool(dir.path(), {QString(), 5}), trustAll);
        QCOMPARE(await(cli.runElevated({QStringLiteral("stop")}))->exitCode, 5);
        qputenv("OSASCRIPT_STANDIN_CANCEL", "1");
        const CliResult cancelled = *await(cli.runElevated({QStringLiteral("stop")}));
        qunsetenv("OSASCRIPT_STANDIN_CANCEL");
        QVERIFY(cancelled.exitCode != 0);
        QCOMPARE(recordedCalls(dir.path()).size(), 1); // the cancelled prompt ran nothing
    }

    void untrustedToolIsNeverElevated()
    {
        StandinPath standin;
        QTemporaryDir dir; // under /tmp, which anybody may write to
        const QString log = dir.filePath("osascript.log");
        qputenv("OSASCRIPT_STANDIN_LOG", log.toUtf8());
        SystemHostCli cli(writeTool(dir.path(), {}));
        const CliResult r = *await(cli.runElevated({QStringLiteral("start")}));
        qunsetenv("OSASCRIPT_STANDIN_LOG");
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.stderrText.contains(QStringLiteral("writable")));
        QVERIFY(!QFile::exists(log)); // no password prompt was shown
        QVERIFY(recordedCalls(dir.path()).isEmpty());
    }

    void trustCheckCases()
    {
        QVERIFY(untrustedToolReason(QStringLiteral("relative/tool")).has_value());
        QVERIFY(untrustedToolReason(QStringLiteral("/nonexistent/tool")).has_value());
        if (::geteuid() != 0)
            QSKIP("the remaining cases need files owned by root");
        QVERIFY(!untrustedToolReason(QStringLiteral("/usr/bin/env")).has_value());
        // A private folder of root's: safe until a link or a loose permission appears.
        QTemporaryDir dir(QStringLiteral("/root/.trust-XXXXXX"));
        if (!dir.isValid() || untrustedToolReason(QStringLiteral("/root")).has_value())
            QSKIP("no private root-owned folder to test in");
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const QString tool = writeTool(dir.path(), {});
        QCOMPARE(untrustedToolReason(tool), std::optional<QString>());
        const QString link = dir.filePath("link");
        QVERIFY(QFile::link(tool, link));
        QVERIFY(untrustedToolReason(link)->contains(QStringLiteral("symbolic link")));
        QFile::setPermissions(tool, QFile::permissions(tool) | QFile::WriteGroup);
        QVERIFY(untrustedToolReason(tool)->contains(QStringLiteral("writable")));
        QFile::setPermissions(tool, QFile::permissions(tool) & ~QFile::WriteGroup);
        QVERIFY(::chown(qPrintable(tool), 1, 1) == 0);
        QVERIFY(untrustedToolReason(tool)->contains(QStringLiteral("not owned by root")));
    }

    void posixDirnameCases_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::newRow("plain") << "/x/y/logs" << "/x/y";
        QTest::newRow("trailing slash") << "/x/y/logs/" << "/x/y";
        QTest::newRow("top") << "/logs" << "/";
        QTest::newRow("relative") << "logs" << ".";
        QTest::newRow("empty") << "" << ".";
    }
    void posixDirnameCases()
    {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QCOMPARE(posixDirname(path), dir);
    }

    void readUpdateStatusCases()
    {
        QTemporaryDir dir;
        SystemHostCli cli(dir.filePath("tool"));
        const QString logDir = dir.filePath("logs");
        const QString file = dir.filePath("update-status.json");
        QCOMPARE(*await(cli.readUpdateStatus(logDir)), std::optional<UpdateStatusMap>());

        const auto put = [&](const QByteArray &bytes) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        put("abc");
        QCOMPARE(*await(cli.readUpdateStatus(logDir)), std::optional<UpdateStatusMap>());
        put("{\"state\": \"\xff\"}");
        QCOMPARE(*await(cli.readUpdateStatus(logDir)), std::optional<UpdateStatusMap>());
        put("{\"state\": \"installing\", \"n\": 2}");
        const auto map = *await(cli.readUpdateStatus(logDir));
        QVERIFY(map.has_value());
        QCOMPARE(map->value(QStringLiteral("state")).toString(), QStringLiteral("installing"));
        put("[1, 2]");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(cli.readUpdateStatus(logDir)));
    }

    void relaunchStartsTheNewInstanceBeforeExiting()
    {
        // The relaunch ends the process, so it runs in a child: the probe relaunches with a
        // command that leaves a mark, and must exit 0 only once the mark's writer started.
        QTemporaryDir dir;
        const QString mark = dir.filePath("started");
        QProcess probe;
        probe.start(QStringLiteral(RELAUNCH_PROBE), {QStringLiteral("/bin/sh"), mark});
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QTRY_VERIFY(QFile::exists(mark));

        QProcess failing;
        failing.start(QStringLiteral(RELAUNCH_PROBE), {QStringLiteral("/nonexistent/program"), mark});
        QVERIFY(failing.waitForFinished(10000));
        QCOMPARE(failing.exitCode(), 3); // the error reached the caller; the process went on
    }
};

QTEST_GUILESS_MAIN(TestHostCli)
#include "tst_host_cli.moc"
