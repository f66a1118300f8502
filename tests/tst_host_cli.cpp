#include "support/test_support.h"

#include <host_cli.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace testvale;
using namespace testsupport;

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
