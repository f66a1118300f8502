#include <support/process_check.h>
#include <support/test_support.h>

#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/tool_trust.h>

#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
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
    // Results keep the order of the input, not the order in which the runs ended, so a caller may
    // pair results[i] with the i-th run it started. Waiting in turn costs no time, because the
    // runs are already going side by side.
    for (auto &run : runs) {
        CliResult r = co_await std::move(run);
        results << r;
    }
    co_return results;
}

// Ends the whole test program when the file cannot be opened, so callers have no result to check.
// The bytes reach the disk when `f` is closed by its destructor at the end of the function.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}
} // namespace

// A folder that only root may change, with no link on the way (the check itself wants a file).
static bool rootsOwnFolder(const QString &path)
{
    // QFileInfo follows links for isDir and ownerId, so a link to a folder of root's would pass
    // those two; isSymLink is what turns it down. Mode 0755 passes, 0775 and 0757 do not.
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && info.ownerId() == 0
           && !(info.permissions() & (QFile::WriteGroup | QFile::WriteOther));
}

// For a slot with a partner named `..._data`, Qt Test calls the partner first and then runs the
// slot once for each row, with a fresh stack. Temporary folders are locals, so recorded calls and
// process ids of one row are not seen by the next.
class TestHostCli : public QObject {
    Q_OBJECT
private slots:
    // The EXPECTED_ and DEFAULT_ macros are not defined here; they must be string literals for
    // QStringLiteral to accept them. The EXPECTED_ values describe the paths this build uses, the
    // DEFAULT_ values the ones it falls back on, and the two sets may differ.
    void fixedPath()
    {
        // The product's paths unless the build set others (the demo and test builds do).
        QCOMPARE(findCliPath(), QStringLiteral(EXPECTED_CLI_PATH));
        QCOMPARE(findElevationLauncher(), QStringLiteral(EXPECTED_LAUNCHER));
        QCOMPARE(QStringLiteral(DEFAULT_CLI_PATH), QStringLiteral("/usr/local/orvan-testvale/bin/orvan-testvale"));
#ifdef Q_OS_MACOS
        QCOMPARE(QStringLiteral(DEFAULT_LAUNCHER), QStringLiteral("/usr/bin/osascript"));
#else
        QCOMPARE(QStringLiteral(DEFAULT_LAUNCHER), QStringLiteral("/usr/bin/pkexec"));
#endif
        // The form the build chose (its platform's unless it said otherwise).
        QCOMPARE(QLatin1String(platformElevationForm() == ElevationForm::osascript ? "osascript" : "pkexec"),
                 QLatin1String(EXPECTED_FORM));
        // A launcher given by its path alone speaks the platform's form.
        QCOMPARE(SystemHostCli(QStringLiteral("/t/tool")).elevationForm(), platformElevationForm());
    }

    void runPassesLanguageThenArgumentsInOrder()
    {
        QTemporaryDir dir;
        // The test keeps a share of the language object and changes it after `cli` has been built
        // with it. It starts as "en", so a tool object that had read it once at construction would
        // record "en" for the first call, where "vi" is expected.
        auto language = std::make_shared<HostCliLanguage>(QStringLiteral("en"));
        SystemHostCli cli(writeTool(dir.path(), {QStringLiteral("{}"), 0}), &untrustedToolReason, ElevationLauncher(), std::nullopt,
                          language);
        language->set(QStringLiteral("vi"));
        await(cli.run({QStringLiteral("doctor"), QStringLiteral("--json")}));
        language->set(QStringLiteral("en"));
        await(cli.run({QStringLiteral("status"), QStringLiteral("--json")}));
        const auto calls = recordedCalls(dir.path());
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0], (QStringList{"--lang", "vi", "doctor", "--json"}));
        QCOMPARE(calls[1], (QStringList{"--lang", "en", "status", "--json"}));
    }

    void resultCarriesExitCodeAndBothStreams()
    {
        QTemporaryDir dir;
        // The fixture prints the first text on stdout and the last on stderr, and exits with 3.
        // The non-ASCII letters on both streams show that each is decoded as UTF-8, and the code 3
        // shows that a failing tool gives a result and not an exception.
        SystemHostCli cli(writeTool(dir.path(), {QStringLiteral("Máy chủ ✓"), 3, 0, QStringLiteral("lỗi")}));
        const CliResult r = *await(cli.run({QStringLiteral("start")}));
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.stdoutText, QStringLiteral("Máy chủ ✓"));
        QCOMPARE(r.stderrText, QStringLiteral("lỗi"));
    }

    void largeOutputIsCollectedCompletely()
    {
        // The stderr writer runs in the background while the other fills stdout, and `wait` keeps
        // the shell alive until both are done. Both amounts are larger than a pipe holds, so a
        // reader that drained one stream before the other would leave the tool stuck. The output
        // is plain ASCII, so the string sizes equal the byte counts.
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
        // Also when the panel itself was started without an input: the null device it opens
        // then takes descriptor 0, and must still reach the tool.
        if (qEnvironmentVariableIsEmpty("ORVAN_TEST_NO_STDIN")) {
            // The test starts its own program again, asking for this one function. The environment
            // variable set for the child makes it skip this block and go on to the checks below;
            // without it each child would start another.
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORVAN_TEST_NO_STDIN"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            // The modifier runs in the child between fork and exec, so descriptor 0 is closed
            // there alone and this process keeps its own input.
            child.setChildProcessModifier([] { ::close(STDIN_FILENO); });
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("standardInputIsClosed")});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            // A Qt Test program exits with its number of failed tests, so 0 means the checks below
            // passed in the child, which had no standard input at all.
            QCOMPARE(child.exitCode(), 0);
        }
        QTemporaryDir dir;
        // `cat` returns at once if the input is at its end and would otherwise print what it read
        // or wait. The `-ef` test then compares device and inode, so "null" appears only when the
        // input really is the null device, not just some empty or closed one.
        SystemHostCli cli(writeScript(dir.path(), "reader", "cat; if [ /dev/stdin -ef /dev/null ]; then echo null; else echo other; fi; echo done\n"));
        for (int i = 0; i < 2; ++i) { // the second run has the same input
            // The limit of 5 seconds turns a tool waiting for input into a failure instead of a
            // test that hangs.
            const CliResult r = *await(cli.run({}), 5000);
            QCOMPARE(r.stdoutText, QStringLiteral("null\ndone\n"));
            QCOMPARE(r.stderrText, QString());
        }
    }

    void invalidUtf8IsDecodedWithoutFailing()
    {
        QTemporaryDir dir;
        // The octal escape is the byte 0xFF, which cannot occur in UTF-8. One replacement
        // character takes its place, so the text has three characters: the letter a, the
        // replacement and the letter b.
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
        // The first entry gets no comma before it. The last part of the address runs from 1 to 250
        // and then starts again, so entry 0 and entry 250 are both 127.0.0.1.
        for (int i = 0; i < 1000; ++i)
            addresses += (i ? ",\"" : "\"") + QByteArray("http://127.0.0.") + QByteArray::number(i % 250 + 1) + ":8080\"";
        addresses += "]}";
        // At 300 KiB this answer does not fit into a pipe at once, so the tool can only finish
        // writing it while someone reads, even when the UI thread is blocked.
        const QByteArray version = "{\"version\": \"" + QByteArray(300 * 1024, 'v') + "\"}";
        const QList<QByteArray> answers{"{}", addresses, version};
        for (int i = 0; i < answers.size(); ++i)
            writeBytes(dir.filePath(QStringLiteral("answer%1").arg(i)), answers[i]);
        // Arguments after the language: how long to sleep, which answer to print.
        SystemHostCli cli(writeScript(dir.path(), "tool", "sleep \"$3\"; cat \"$4\"\n"));
        // This one outlasts its limit on purpose. Just the deadline is shortened, to 300 ms; the
        // output cap is taken over from the defaults.
        SystemHostCli hung(writeScript(dir.path(), "hung", "sleep 30\n"));
        hung.setLimits({300ms, RunLimits().outputCap});

        std::vector<QCoro::Task<CliResult>> runs;
        QList<QByteArray> expected;
        // Run i sleeps 0.05 * i seconds, from 0 to 0.55, and prints answer i % 3. Run 7, for
        // example, sleeps 0.35 s and prints answer 1, the address list. The matching bytes go into
        // `expected` at the same index.
        for (int i = 0; i < 12; ++i) {
            const QStringList args{QString::number(0.05 * i), dir.filePath(QStringLiteral("answer%1").arg(i % 3))};
            runs.push_back(cli.run(args));
            expected << answers[i % 3];
        }
        runs.push_back(hung.run({}));
        runs.push_back(hung.run({}));
        // The timers fire once await turns the loop. The first blocks the thread from about 20 ms
        // to 1120 ms, a span that covers the longest sleep of 0.55 s and the 300 ms deadline of
        // the hung runs. The second is overdue by then, so it blocks for another 1.1 s soon after
        // the loop has turned again, while ends may still be waiting to be handled.
        QTimer::singleShot(20, [] { QThread::msleep(1100); });
        QTimer::singleShot(600, [] { QThread::msleep(1100); });
        const QList<CliResult> results = *await(gather(std::move(runs)), 20000);
        QCOMPARE(results.size(), 14);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(results[i].exitCode, 0);
            QCOMPARE(results[i].stdoutText.toUtf8(), expected[i]);
        }
        // The hung runs were added last, so they hold places 12 and 13. They report the code for a
        // run that was stopped, although their deadline passed while the thread was asleep.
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
        // The tool had already printed a complete answer, yet the expected text is empty: a run
        // that had to be stopped hands out none of its output, so half an answer cannot be taken
        // for a whole one.
        QTest::newRow("answer, then hang") << "printf '{}'\nsleep 60\n" << false << cliStoppedExitCode << "";
        QTest::newRow("endless output") << "yes\n" << false << cliStoppedExitCode << "";
        QTest::newRow("endless error output") << "yes >&2\n" << false << cliStoppedExitCode << "";
        // The shell exits with 0 after printing, while its background child still holds the write
        // end of the pipe. The run must end with the shell and not wait 60 seconds for the pipe to
        // close, and the word "late" must not turn up in the answer.
        QTest::newRow("grandchild keeps the pipe")
            << "(sleep 60; echo late) & echo $! >> \"$P\"\nprintf '{}'\n" << false << qint64(0) << "{}";
        // The script needs 0.6 s and the limit is 300 ms, yet it ends normally: the deadline binds
        // run but not runAction, since stopping an action halfway could leave its work half done.
        // The row below shows that the output cap does bind actions.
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
        // The path is filled in before the body is appended, so a percent sign in a body is not
        // taken for a place marker. The shell leads each script by writing its own pid, and bodies
        // that start a background child add that pid through `$P`.
        SystemHostCli cli(writeScript(dir.path(), "tool", QStringLiteral("P=%1\necho $$ >> \"$P\"\n").arg(sh(pids)) + body));
        cli.setLimits({300ms, 64 * 1024});
        const CliResult r = *await(action ? cli.runAction({QStringLiteral("start")}) : cli.run({QStringLiteral("status")}));
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.stdoutText, stdoutText);
        // The result may arrive before the kernel has removed the last process, so the check is
        // repeated for up to 3 seconds instead of being made once.
        QTRY_VERIFY_WITH_TIMEOUT(nothingLeftOf(pids), 3000);
    }

    void runEndedBySignalIsNeverASuccess_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("exitCode");
        // Both scripts print a valid answer before they kill themselves, so the output alone looks
        // like a success. The expected codes follow the shell's convention of 128 plus the signal
        // number: 128 + 9 = 137 here and 128 + 15 = 143 for SIGTERM.
        QTest::newRow("SIGKILL") << "printf '{}'\nkill -KILL $$\n" << qint64(128 + SIGKILL);
        QTest::newRow("SIGTERM") << "printf '{}'\nkill -TERM $$\n" << qint64(128 + SIGTERM);
    }

    void runEndedBySignalIsNeverASuccess()
    {
        QFETCH(QString, body);
        QFETCH(qint64, exitCode);
        QTemporaryDir dir;
        SystemHostCli cli(writeScript(dir.path(), "tool", body));
        // Read-only runs and actions are both checked, because the rule must hold whichever way
        // the tool was started.
        QCOMPARE(await(cli.run({QStringLiteral("status")}))->exitCode, exitCode);
        QCOMPARE(await(cli.runAction({QStringLiteral("start")}))->exitCode, exitCode);
    }

    void toolObjectGoingEndsReadOnlyRunsButNotActions()
    {
        QTemporaryDir dir;
        const QString readPids = dir.filePath("read-pids");
        const QString actPids = dir.filePath("action-pids");
        const QString marker = dir.filePath("action-ended");
        // `$1` and `$2` are the language option and its value, so `$3` is the word the caller
        // asked for. With `status` the script notes two pids and sleeps for a minute; with
        // anything else it notes one pid, works for 0.8 s, leaves the marker and prints "done".
        const QString tool = writeScript(dir.path(), "tool",
                                         QStringLiteral("if [ \"$3\" = status ]; then echo $$ >> %1; sleep 60 & echo $! >> %1; sleep 60; fi\n"
                                                        "echo $$ >> %2\nsleep 0.8\ntouch %3\nprintf done\n")
                                             .arg(sh(readPids), sh(actPids), sh(marker)));
        auto cli = std::make_unique<SystemHostCli>(tool);
        QCoro::Task<CliResult> status = cli->run({QStringLiteral("status")});
        QCoro::Task<CliResult> start = cli->runAction({QStringLiteral("start")});
        // Both scripts must be running before the object goes. If it were destroyed earlier, the
        // pid files could still be empty and the check that nothing is left would prove nothing.
        QTRY_COMPARE(pidsIn(readPids).size(), 2);
        QTRY_COMPARE(pidsIn(actPids).size(), 1);
        // Destroys the object while two of its tasks are still suspended. Neither task may depend
        // on it from here on.
        cli.reset();
        QTRY_VERIFY_WITH_TIMEOUT(nothingLeftOf(readPids), 3000);
        // Must be checked before `start` is awaited, since awaiting it lets the action finish and
        // the marker appear. It also counts on the read-only processes being gone within the 0.8 s
        // that the action sleeps.
        QVERIFY(!QFile::exists(marker)); // the action still runs
        // The task of the ended run must still complete, with a failure code, so that whoever
        // awaits it is not left waiting.
        QVERIFY(await(std::move(status))->exitCode != 0);
        const CliResult started = *await(std::move(start));
        QCOMPARE(started.exitCode, 0);
        QCOMPARE(started.stdoutText, QStringLiteral("done"));
        QVERIFY(QFile::exists(marker));
    }

    void missingToolFailsWithStartError()
    {
        SystemHostCli cli(QStringLiteral("/nonexistent/orvan-testvale"));
        // available only reports on the file and run does not ask it first: the attempt is still
        // made and fails with an exception. Callers therefore have to handle both a CliResult with
        // a bad code and a start that threw.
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
        // The file exists but was created without an execute permission. available looks at what
        // kind of file it is and not at its permissions, so it says yes while the start itself
        // fails.
        QVERIFY(cli.available());
        QVERIFY_THROWS_EXCEPTION(ProcessStartException, await(cli.run({})));
    }

    void availableFollowsTheFileWithoutCaching()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tool");
        SystemHostCli cli(path);
        QVERIFY(!cli.available());
        // With no name given, writeTool writes a file called `tool`, which is the path `cli` was
        // built with before that file existed. The three answers no, yes and no come from the same
        // object, so none of them may be remembered.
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
        // Two layers of quoting meet here. For the shell, the word it's is closed, given an
        // escaped quote and opened again: 'it'\''s'. For the AppleScript string around it, the
        // backslash is doubled, which gives 'it'\\''s'.
        QTest::newRow("single quote") << QStringList{"it's"}
                                      << QStringLiteral("do shell script \"'/t/tool' 'it'\\\\''s'\" with administrator privileges");
        // Inside single quotes the shell needs no escapes, so only the AppleScript layer changes
        // this word: the double quote gets a backslash before it and the backslash is doubled.
        QTest::newRow("double quote and backslash")
            << QStringList{"a\"b\\c"} << QStringLiteral("do shell script \"'/t/tool' 'a\\\"b\\\\c'\" with administrator privileges");
    }

    void elevatedCommandQuoting()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const ElevatedCommand cmd = macElevatedCommand(QStringLiteral("/t/tool"), args, QStringLiteral("/usr/bin/osascript"));
        QCOMPARE(cmd.program, QStringLiteral("/usr/bin/osascript"));
        // Without a third argument the launcher is the one findElevationLauncher gives, so the
        // short form must agree with it.
        QCOMPARE(macElevatedCommand(QStringLiteral("/t/tool"), args).program, findElevationLauncher());
        QCOMPARE(cmd.arguments.size(), 2);
        QCOMPARE(cmd.arguments[0], QStringLiteral("-e"));
        QCOMPARE(cmd.arguments[1], expected);
    }

    void elevatedRoundTripThroughARealShell()
    {
        QTemporaryDir dir;
        // A folder name with a space and a quote: the tool path goes through the quoting too.
        const QString toolDir = dir.filePath("my tools'");
        // The tool must lie in this folder before the run, because its path is the first word of
        // the quoted command line and is put through the same two layers as the arguments.
        QDir().mkpath(toolDir);
        SystemHostCli cli(writeTool(toolDir, {QStringLiteral("ok"), 0}), trustAll, standinLauncher(), std::nullopt,
                          std::make_shared<HostCliLanguage>(QStringLiteral("vi")));
        // Each word breaks a different shortcut: quotes and backslashes, command substitution in
        // both forms, blanks that a shell would merge, a line break, letters outside ASCII, a
        // pattern that would expand to file names, a word that looks like an option of osascript,
        // and an empty word that must not vanish. A substitution that was carried out would leave
        // a file named `pwned`.
        const QStringList tricky{"it's", "say \"hi\"", "back\\slash", "$(touch pwned)", "`touch pwned`",
                                 "two  spaces", "line\nbreak", "Tiếng Việt đã cài", "*", "-e", ""};
        const CliResult r = *await(cli.runElevated(tricky));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.stdoutText, QStringLiteral("ok\n")); // osascript prints the result on a line
        const auto calls = recordedCalls(toolDir);
        QCOMPARE(calls.size(), 1);
        // Comparing whole lists catches a word that was lost, split, merged or moved, and shows
        // that the language comes before the caller's own words.
        QCOMPARE(calls[0], QStringList({"--lang", "vi"}) + tricky);
        QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
    }

    void elevatedResultIsThatOfOsascript()
    {
        QTemporaryDir dir;
        SystemHostCli cli(writeTool(dir.path(), {QString(), 5}), trustAll, standinLauncher());
        // osascript itself exits with 1 when a command fails, so the 5 has to be recovered from
        // its error text before it can show up here.
        QCOMPARE(await(cli.runElevated({QStringLiteral("stop")}))->exitCode, 5);
        qputenv("OSASCRIPT_STANDIN_CANCEL", "1");
        const CliResult cancelled = *await(cli.runElevated({QStringLiteral("stop")}));
        qunsetenv("OSASCRIPT_STANDIN_CANCEL");
        QCOMPARE(cancelled.exitCode, cliPromptDismissedExitCode); // as a dismissed pkexec prompt
        QVERIFY(cancelled.stderrText.contains(QStringLiteral("User canceled. (-128)")));
        QCOMPARE(recordedCalls(dir.path()).size(), 1); // the cancelled prompt ran nothing
    }

    void untrustedToolIsNeverElevated()
    {
        QTemporaryDir dir; // under /tmp, which anybody may write to
        const QString log = dir.filePath("osascript.log");
        qputenv("OSASCRIPT_STANDIN_LOG", log.toUtf8());
        // This tool object gets the real ownership check, where the tests about quoting pass
        // trustAll. The script itself would run well, so the only thing that can stop it is the
        // folder it lies in.
        SystemHostCli cli(writeTool(dir.path(), {}), &untrustedToolReason, standinLauncher());
        const CliResult r = *await(cli.runElevated({QStringLiteral("start")}));
        qunsetenv("OSASCRIPT_STANDIN_LOG");
        // A refusal comes back as an ordinary result with a failure code and a reason on stderr,
        // not as an exception, so callers can treat it like a failed run.
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.stderrText.contains(QStringLiteral("writable")));
        QVERIFY(!QFile::exists(log)); // no password prompt was shown
        QVERIFY(recordedCalls(dir.path()).isEmpty());
    }

    // The refusal names the entry found unsafe and why, as a value the panel words in its own
    // language: a folder writable by a group is named with that group.
    void trustCheckNamesTheEntryAndWhy()
    {
        // A relative path is turned down for its form alone, so this part also runs for an
        // ordinary user, before the test skips the cases that need root.
        const auto relative = toolTrustProblem(QStringLiteral("relative/tool"));
        QVERIFY(relative);
        QCOMPARE(relative->kind, ToolTrustProblem::Kind::notAbsolute);
        if (::geteuid() != 0)
            QSKIP("needs files owned by root");
        // The folder must be under /root and not /tmp: folders above the tool are checked too, and
        // /tmp, being writable by everybody, would be reported instead of the entry this test
        // prepares.
        QTemporaryDir dir(QStringLiteral("/root/.trust-XXXXXX"));
        if (!dir.isValid() || !rootsOwnFolder(QStringLiteral("/root")))
            QSKIP("no private root-owned folder to test in");
        const QString folder = dir.filePath("local");
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, 50), 0); // Debian's group "staff"
        // Mode 02775 lets the group write and leaves others without that right, so the finding
        // must be about the group. The folder around it is opened to 0755 afterwards, which gives
        // nobody but root the right to write, so it is no finding of its own.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString tool = writeTool(folder, {});
        const auto problem = toolTrustProblem(tool);
        QVERIFY(problem);
        QCOMPARE(problem->kind, ToolTrustProblem::Kind::groupWritable);
        // The entry named is the folder, not the tool inside it: whoever may write to a folder can
        // replace the files in it, however strict the permissions of the files are.
        QCOMPARE(problem->entry, folder);
        QCOMPARE(problem->group, QStringLiteral("staff"));
        // The same problem is worded in two ways. This longer English sentence is the one for the
        // tool's error output, while the two below come from the panel's own texts in English and
        // Vietnamese.
        QCOMPARE(untrustedToolReason(tool),
                 std::optional(folder + QStringLiteral(" is writable by the group staff; refusing to run it with administrator rights")));
        QCOMPARE(HostL10nEn().toolTrustReason(*problem), folder + QStringLiteral(" is writable by the group staff."));
        QCOMPARE(HostL10nVi().toolTrustReason(*problem), folder + QStringLiteral(" cho phép nhóm staff ghi vào."));
        // The refusal carries it to whoever words the failure; nothing ran.
        SystemHostCli cli(tool, &untrustedToolReason, standinLauncher());
        const CliResult r = *await(cli.runElevated({QStringLiteral("start")}));
        QCOMPARE(r.refusedTool, std::optional(tool));
        // The problem found during the run equals the one from the direct call above, so kind,
        // entry and group all survive the way through the result.
        QCOMPARE(r.trustProblem, problem);
    }

    void trustCheckCases()
    {
        QVERIFY(untrustedToolReason(QStringLiteral("relative/tool")).has_value());
        QVERIFY(untrustedToolReason(QStringLiteral("/nonexistent/tool")).has_value());
        if (::geteuid() != 0)
            QSKIP("the remaining cases need files owned by root");
        // An ordinary system program has to pass, which shows that the check does not simply turn
        // everything down.
        QVERIFY(!untrustedToolReason(QStringLiteral("/usr/bin/env")).has_value());
        // A private folder of root's: safe until a link or a loose permission appears.
        QTemporaryDir dir(QStringLiteral("/root/.trust-XXXXXX"));
        if (!dir.isValid() || !rootsOwnFolder(QStringLiteral("/root")))
            QSKIP("no private root-owned folder to test in");
        // QTemporaryDir creates a folder with mode 0700. It is widened to 0755 here, so the tool
        // passes although others may read and enter its folder; only the right to write counts.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const QString tool = writeTool(dir.path(), {});
        QCOMPARE(untrustedToolReason(tool), std::optional<QString>());
        const QString link = dir.filePath("link");
        QVERIFY(QFile::link(tool, link));
        // The link points to the very tool that has just passed, so it is refused for being a link
        // and not for its target.
        QVERIFY(untrustedToolReason(link)->contains(QStringLiteral("symbolic link")));
        QFile::setPermissions(tool, QFile::permissions(tool) | QFile::WriteGroup);
        QVERIFY(untrustedToolReason(tool)->contains(QStringLiteral("writable")));
        // The group's right is taken away again before the owner is changed. Otherwise the next
        // reason could still be the loose permission, and the ownership case would not be tested.
        QFile::setPermissions(tool, QFile::permissions(tool) & ~QFile::WriteGroup);
        QVERIFY(::chown(qPrintable(tool), 1, 1) == 0);
        QVERIFY(untrustedToolReason(tool)->contains(QStringLiteral("not owned by root")));
    }

    void posixDirnameCases_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::newRow("plain") << "/x/y/logs" << "/x/y";
        // The trailing slash does not count as an empty last name. Cutting at the last slash would
        // give /x/y/logs, but the expected answer is /x/y, the same as without the slash.
        QTest::newRow("trailing slash") << "/x/y/logs/" << "/x/y";
        QTest::newRow("top") << "/logs" << "/";
        // A path without a slash lies in the current folder, which is written as a dot, and an
        // empty path is treated in the same way.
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
        // readUpdateStatus is given the log folder but reads `update-status.json` beside it, in
        // the parent. The folder is not created at all, since only its path is used.
        const QString logDir = dir.filePath("logs");
        const QString file = dir.filePath("update-status.json");
        QCOMPARE(*await(cli.readUpdateStatus(logDir)), std::optional<UpdateStatusMap>());

        // Truncates the file, so each call replaces the previous content and the cases do not
        // build on each other.
        const auto put = [&](const QByteArray &bytes) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        put("abc");
        QCOMPARE(*await(cli.readUpdateStatus(logDir)), std::optional<UpdateStatusMap>());
        // The single byte 0xFF makes the file invalid UTF-8, although its JSON structure is
        // otherwise complete. Like a missing file or broken JSON, it gives no value. In the C++
        // literal, the backslash of the escaped quote ends the hex escape.
        put("{\"state\": \"\xff\"}");
        QCOMPARE(*await(cli.readUpdateStatus(logDir)), std::optional<UpdateStatusMap>());
        put("{\"state\": \"installing\", \"n\": 2}");
        const auto map = *await(cli.readUpdateStatus(logDir));
        QVERIFY(map.has_value());
        QCOMPARE(map->value(QStringLiteral("state")).toString(), QStringLiteral("installing"));
        // Valid JSON that is not an object is a different matter: it raises an error, while
        // unreadable content counts as no status. Callers must expect both.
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
        // The writer of the mark is a process of its own and may still be starting when the probe
        // has exited, so the file is waited for.
        QTRY_VERIFY(QFile::exists(mark));

        QProcess failing;
        // A program that does not exist must make the relaunch fail in a way the probe can see. If
        // it exited with 0 here, the old instance would be gone with no new one to replace it.
        failing.start(QStringLiteral(RELAUNCH_PROBE), {QStringLiteral("/nonexistent/program"), mark});
        QVERIFY(failing.waitForFinished(10000));
        QCOMPARE(failing.exitCode(), 3); // the error reached the caller; the process went on
    }

    // ---- hostile files, the trust check on real paths, the fixed launcher ----------------

    void updateStatusFileIsBoundedAndNeverBlocks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The
        // next rows cover the other ways to be held up or flooded: a device without an end and a
        // file whose size is far larger than the disk space it takes.
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("link to /dev/zero") << "devzero" << false;
        QTest::newRow("sparse gigabyte") << "gigabyte" << false;
        QTest::newRow("folder") << "folder" << false;
        // The limit is inclusive: 65536 bytes are read and 65537 are not.
        QTest::newRow("one byte over 64 KiB") << "over" << false;
        QTest::newRow("exactly 64 KiB") << "cap" << true;
        // The target is small and valid, so the file is turned down just for being reached through
        // a link.
        QTest::newRow("link to a small file") << "link" << false;
    }

    void updateStatusFileIsBoundedAndNeverBlocks()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QTemporaryDir dir;
        SystemHostCli cli(dir.filePath("tool"));
        const QString file = dir.filePath("update-status.json");
        const QByteArray json = "{\"state\": \"installing\"}";
        // Fills up with blanks after the closing brace. JSON allows them there, so the content
        // stays valid at either size and the number of bytes alone decides the outcome.
        const auto padded = [&](qint64 size) { return json + QByteArray(size - json.size(), ' '); };
        const auto put = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        if (kind == "fifo" || kind == "devzero" || kind == "gigabyte" || kind == "folder")
            QVERIFY(makeUnreadableEntry(file, kind));
        else if (kind == "over")
            put(file, padded(64 * 1024 + 1));
        else if (kind == "cap")
            put(file, padded(64 * 1024));
        else if (kind == "link") {
            put(dir.filePath("real.json"), json);
            QVERIFY(QFile::link(dir.filePath("real.json"), file));
        }
        QElapsedTimer clock;
        clock.start();
        // The clock covers the whole call, so waiting on the FIFO or reading a gigabyte to its end
        // would break the limit of 100 ms even if the answer came out right.
        const auto map = *await(cli.readUpdateStatus(dir.filePath("logs")));
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(map.has_value(), read);
        if (read)
            QCOMPARE(map->value(QStringLiteral("state")).toString(), QStringLiteral("installing"));
    }

    void availableOnlyForARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("available");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("link to a regular file") << "link-file" << true;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("link to a folder") << "link-folder" << false;
        QTest::newRow("dangling link") << "dangling" << false;
        QTest::newRow("FIFO") << "fifo" << false;
    }

    void availableOnlyForARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, available);
        QTemporaryDir dir;
        const QString path = dir.filePath("orvan-testvale");
        // Both link targets are made for all rows, under names other than the path being tested.
        // The dangling row points to `gone`, which is never created.
        const QString real = writeTool(dir.path(), {}, QStringLiteral("real"));
        QDir().mkdir(dir.filePath("folder"));
        if (kind == "file")
            writeTool(dir.path(), {}, QStringLiteral("orvan-testvale"));
        else if (kind == "link-file")
            QVERIFY(QFile::link(real, path));
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (kind == "link-folder")
            QVERIFY(QFile::link(dir.filePath("folder"), path));
        else if (kind == "dangling")
            QVERIFY(QFile::link(dir.filePath("gone"), path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0700), 0);
        // The entry has to be in place before this line, where the object is made and asked at
        // once. A link is followed here, so what counts is the kind of its target.
        QCOMPARE(SystemHostCli(path).available(), available);
    }

    void trustCheckWantsThePlainRealPath_data()
    {
        QTest::addColumn<QString>("path");
        // This path leads to /usr/bin/env, which trustCheckCases expects to pass when it is
        // spelled plainly. It is refused for its spelling, as are the rows with a dot, a double
        // slash or a slash at the end.
        QTest::newRow("dot-dot") << "/usr/local/../bin/env";
        QTest::newRow("dot") << "/usr/./bin/env";
        QTest::newRow("double slash") << "/usr//bin/env";
        QTest::newRow("trailing slash") << "/usr/bin/env/";
        QTest::newRow("root alone") << "/";
        QTest::newRow("relative") << "usr/bin/env";
        // Nothing is wrong with this spelling; it is refused because it names a folder where a
        // file is wanted.
        QTest::newRow("a folder") << "/usr/bin";
    }

    void trustCheckWantsThePlainRealPath()
    {
        QFETCH(QString, path);
        QVERIFY(untrustedToolReason(path).has_value());
    }

    void elevationRunsExactlyTheCheckedPath()
    {
        if (::geteuid() != 0)
            QSKIP("needs files owned by root");
        // A trusted tool in a private folder of root's, and beside it `sub`, a link into a
        // world-writable folder whose parent holds the attacker's bin/tool. Cleaned up
        // lexically, trusted/sub/../bin/tool names the trusted tool; the kernel opens the other.
        QTemporaryDir trusted(QStringLiteral("/root/.trust-XXXXXX"));
        if (!trusted.isValid() || !rootsOwnFolder(QStringLiteral("/root")))
            QSKIP("no private root-owned folder to test in");
        QFile::setPermissions(trusted.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QTemporaryDir evil; // under /tmp
        QVERIFY(QDir().mkpath(trusted.filePath("bin")) && QDir().mkpath(evil.filePath("bin"))
                && QDir().mkpath(evil.filePath("x")));
        // The folder gets the same mode as the one around it, so its permissions do not depend on
        // the umask in force when mkpath made it.
        QFile::setPermissions(trusted.filePath("bin"), QFile::permissions(trusted.path()));
        const QString good = writeTool(trusted.filePath("bin"), {QStringLiteral("good")});
        writeTool(evil.filePath("bin"), {QStringLiteral("evil")});
        // `sub` leads to evil/x, so for the kernel `sub/..` is evil, and sub/../bin/tool opens
        // evil/bin/tool. `binlink` on the next line leads to the right folder and is refused all
        // the same, because a link can later be pointed elsewhere.
        QVERIFY(QFile::link(evil.filePath("x"), trusted.filePath("sub")));
        QVERIFY(QFile::link(trusted.filePath("bin"), trusted.filePath("binlink")));
        // The plain path has to pass first. Only then do the refusals in the loop show that it was
        // the way to the tool that was turned down and not the tool.
        QCOMPARE(untrustedToolReason(good), std::optional<QString>());

        for (const QString &path : {trusted.filePath("sub/../bin/tool"), trusted.filePath("binlink/tool")}) {
            SystemHostCli cli(path, &untrustedToolReason, standinLauncher());
            const CliResult r = *await(cli.runElevated({QStringLiteral("start")}));
            QVERIFY2(r.refusedTool == std::optional<QString>(path), qPrintable(path));
            QVERIFY(r.exitCode != 0);
        }
        // Checked before the plain path is run below, so the one call counted at the end can only
        // come from that last run.
        QVERIFY(recordedCalls(evil.filePath("bin")).isEmpty());
        QVERIFY(recordedCalls(trusted.filePath("bin")).isEmpty());

        SystemHostCli cli(good, &untrustedToolReason, standinLauncher());
        const CliResult r = *await(cli.runElevated({QStringLiteral("start")}));
        QCOMPARE(r.refusedTool, std::optional<QString>());
        QCOMPARE(r.stdoutText, QStringLiteral("good\n"));
        QCOMPARE(recordedCalls(trusted.filePath("bin")).size(), 1);
    }

    void elevationUsesTheFixedLauncherNeverPath()
    {
        QTemporaryDir dir, fake;
        // A launcher that would catch the password, first on PATH; and the tool needs no PATH.
        const QString caught = fake.filePath("caught");
        writeScript(fake.path(), QStringLiteral("osascript"), QStringLiteral("touch %1\nexit 0\n").arg(sh(caught)));
        const QString tool = writeScript(dir.path(), QStringLiteral("tool"),
                                         QStringLiteral("printf 'admin=%s' \"$TESTVALE_SIM_ADMIN\"\n"));
        const QByteArray oldPath = qgetenv("PATH");
        qunsetenv("TESTVALE_SIM_ADMIN");
        // PATH now holds nothing but the folder with the false osascript, so any lookup by name
        // would find that one and leave the `caught` file. The tool still works because `printf`
        // is built into the shell.
        qputenv("PATH", fake.path().toUtf8());
        SystemHostCli cli(tool, trustAll, standinLauncher());
        const CliResult r = *await(cli.runElevated({QStringLiteral("start")}));
        // PATH is put back before the first check, since a failing check leaves the function and
        // the tests after it need the real one.
        qputenv("PATH", oldPath);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.stdoutText, QStringLiteral("admin=1\n")); // the stand-in marked the run elevated
        QVERIFY(!QFile::exists(caught));
        QCOMPARE(cli.launcher(), standinLauncher().program);
        QCOMPARE(SystemHostCli(tool).launcher(), findElevationLauncher());
        QVERIFY(findElevationLauncher().startsWith(QLatin1Char('/')));
    }

    void refusedElevationIsMarkedAndRunsNothing()
    {
        QTemporaryDir dir; // under /tmp, which anybody may write to
        const QString log = dir.filePath("osascript.log");
        qputenv("OSASCRIPT_STANDIN_LOG", log.toUtf8());
        const QString tool = writeTool(dir.path(), {});
        SystemHostCli cli(tool, &untrustedToolReason, standinLauncher());
        const CliResult refused = *await(cli.runElevated({QStringLiteral("start")}));
        QCOMPARE(refused.refusedTool, std::optional<QString>(tool));
        QVERIFY(!QFile::exists(log));
        // A prompt that ran and failed is no refusal.
        SystemHostCli trusting(writeTool(dir.path(), {QString(), 4}), trustAll, standinLauncher());
        const CliResult failed = *await(trusting.runElevated({QStringLiteral("start")}));
        qunsetenv("OSASCRIPT_STANDIN_LOG");
        QCOMPARE(failed.exitCode, 4);
        QCOMPARE(failed.refusedTool, std::optional<QString>());
        // The log variable was still set for the second run, and this time the file appears. Its
        // absence above was therefore due to the refusal and not to a log that was switched off.
        QVERIFY(QFile::exists(log));
    }

    // ---- osascript's exit code: the tool's, taken back -------------------------------------

    void osascriptErrorNumberReadsTheEnd_data()
    {
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<bool>("found");
        QTest::addColumn<qlonglong>("number");
        QTest::newRow("the tool's code") << "0:87: execution error: An exam is open. (75)" << true << 75LL;
        QTest::newRow("trailing newline") << "0:87: execution error: Administrator rights needed. (77)\n" << true << 77LL;
        QTest::newRow("trailing blanks and CR") << "0:87: execution error: x (3) \r\n\n" << true << 3LL;
        QTest::newRow("cancelled prompt") << "0:92: execution error: User canceled. (-128)\n" << true << -128LL;
        QTest::newRow("without the place") << "execution error: User canceled. (-128)" << true << -128LL;
        QTest::newRow("AppleScript's own") << "0:9: execution error: The administrator user name or password was incorrect. (-60007)\n"
                                          << true << -60007LL;
        // The message may contain line breaks, so the number is looked for at the end of the whole
        // text and not at the end of the line with osascript's words.
        QTest::newRow("message of lines") << "0:87: execution error: first line\nsecond line (4)\n" << true << 4LL;
        // The message quotes a number of its own. Only the last pair of brackets is osascript's,
        // so the answer is 1 and not 75.
        QTest::newRow("only the last number") << "0:87: execution error: wrote (75) then failed (1)" << true << 1LL;
        QTest::newRow("Vietnamese message") << "0:87: execution error: Đang có ca thi mở. (75)\n" << true << 75LL;
        QTest::newRow("no number") << "0:87: execution error: something went wrong\n" << false << 0LL;
        // A number in brackets is not enough. Without the words "execution error:" the text came
        // from something else and its 75 means nothing here.
        QTest::newRow("not osascript's words") << "the tool failed (75)\n" << false << 0LL;
        QTest::newRow("empty brackets") << "execution error: x ()" << false << 0LL;
        QTest::newRow("a minus alone") << "execution error: x (-)" << false << 0LL;
        QTest::newRow("not a number") << "execution error: x (7a)" << false << 0LL;
        QTest::newRow("plus sign") << "execution error: x (+5)" << false << 0LL;
        QTest::newRow("no space before") << "execution error: x(75)" << false << 0LL;
        QTest::newRow("text after the number") << "execution error: x (75) later\n" << false << 0LL;
        // Twenty digits exceed the largest 64-bit value, 9223372036854775807, so there is no
        // number at all instead of one that wrapped round.
        QTest::newRow("too long") << "execution error: x (99999999999999999999)" << false << 0LL;
        QTest::newRow("empty") << "" << false << 0LL;
    }

    void osascriptErrorNumberReadsTheEnd()
    {
        QFETCH(QString, stderrText);
        QFETCH(bool, found);
        QFETCH(qlonglong, number);
        // When `found` is false the number column is ignored and "no value" is expected. The 0 in
        // those rows is a filler, not an answer.
        QCOMPARE(osascriptErrorNumber(stderrText), found ? std::optional<qint64>(number) : std::nullopt);
    }

    void osascriptExitGivesTheToolsCode_data()
    {
        QTest::addColumn<qlonglong>("exitCode");
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<qlonglong>("expected");
        QTest::newRow("exam open") << 1LL << "0:87: execution error: An exam is open. (75)\n" << 75LL;
        QTest::newRow("rights needed") << 1LL << "0:87: execution error: The command exited with a non-zero status. (77)" << 77LL;
        QTest::newRow("the tool's own 1") << 1LL << "0:87: execution error: failed (1)\n" << 1LL;
        // The codes taken over run from 1 to 255, the failures an exit status can express. The
        // rows with 256 and 0 below lie just outside and keep osascript's own 1.
        QTest::newRow("highest code") << 1LL << "0:87: execution error: x (255)" << 255LL;
        // The number -128 is the one negative value that is translated, into the code for a
        // dismissed prompt. Other negative numbers, such as -60005, are osascript's own failures
        // and stay 1.
        QTest::newRow("dismissed prompt") << 1LL << "0:87: execution error: User canceled. (-128)\n"
                                          << qlonglong(cliPromptDismissedExitCode);
        QTest::newRow("AppleScript's own failure") << 1LL << "0:9: execution error: Not authorized. (-60005)\n" << 1LL;
        QTest::newRow("no exit code that high") << 1LL << "execution error: x (256)" << 1LL;
        QTest::newRow("zero is no failure") << 1LL << "execution error: x (0)" << 1LL;
        QTest::newRow("no number") << 1LL << "osascript: some other trouble\n" << 1LL;
        // The text is only looked at when osascript exited with 1. After 0, 2 or the code of a run
        // that was stopped, the same words and number change nothing.
        QTest::newRow("success untouched") << 0LL << "execution error: x (75)" << 0LL;
        QTest::newRow("other exit untouched") << 2LL << "execution error: x (75)" << 2LL;
        QTest::newRow("a run the panel ended") << qlonglong(cliStoppedExitCode) << "execution error: x (75)"
                                               << qlonglong(cliStoppedExitCode);
    }

    void osascriptExitGivesTheToolsCode()
    {
        QFETCH(qlonglong, exitCode);
        QFETCH(QString, stderrText);
        QFETCH(qlonglong, expected);
        CliResult r;
        r.exitCode = exitCode;
        r.stdoutText = QStringLiteral("out");
        r.stderrText = stderrText;
        // Only the code may change: both texts must come back as they went in, since the message
        // is still needed to explain the failure.
        const CliResult taken = takeBackOsascriptExit(r);
        QCOMPARE(taken.exitCode, expected);
        QCOMPARE(taken.stdoutText, r.stdoutText);
        QCOMPARE(taken.stderrText, r.stderrText);
    }

    // The stand-in answers as osascript does: the result on a line of its own, or exit 1 and
    // the error with the command's status as its number.
    void osascriptStandinAnswersAsOsascript_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("errEnd");
        // The command prints two lines. The last line break is dropped, the one between them
        // becomes a carriage return, and a single line break ends the whole, which gives
        // one\rtwo\n. What the command wrote on stderr is not shown when it succeeds.
        QTest::newRow("result") << "printf 'one\\ntwo\\n'; echo ignored >&2; exit 0" << false << 0 << QByteArray("one\rtwo\n")
                                << QByteArray();
        QTest::newRow("empty result") << "exit 0" << false << 0 << QByteArray("\n") << QByteArray();
        // On a failure it is the other way round: what was printed on stdout is dropped, and the
        // message from stderr goes into the error with the command's status behind it.
        QTest::newRow("failure with a message") << "echo out; echo 'An exam is open.' >&2; exit 75" << false << 1 << QByteArray()
                                                << QByteArray(" execution error: An exam is open. (75)\n");
        QTest::newRow("failure without one") << "exit 77" << false << 1 << QByteArray()
                                             << QByteArray(" execution error: The command exited with a non-zero status. (77)\n");
        QTest::newRow("cancelled prompt") << "exit 0" << true << 1 << QByteArray()
                                          << QByteArray(" execution error: User canceled. (-128)\n");
    }

    void osascriptStandinAnswersAsOsascript()
    {
        QFETCH(QString, body);
        QFETCH(bool, cancel);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, errEnd);
        QTemporaryDir dir;
        // The recording line comes before the body, because the bodies end with `exit` and nothing
        // after them would run.
        const QString tool = writeScript(dir.path(), QStringLiteral("tool"), recordLine(dir.path()) + body + QLatin1Char('\n'));
        const ElevatedCommand cmd = macElevatedCommand(tool, {QStringLiteral("update")}, standinLauncher().program);
        QProcess p;
        if (cancel) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OSASCRIPT_STANDIN_CANCEL"), QStringLiteral("1"));
            p.setProcessEnvironment(env);
        }
        p.start(cmd.program, cmd.arguments);
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(p.readAllStandardOutput(), out);
        const QByteArray err = p.readAllStandardError();
        // A success must leave stderr wholly empty. For a failure, the number between the colons
        // is the length of the script passed after `-e`, so it changes with the length of the
        // temporary path and has to be worked out here.
        if (errEnd.isEmpty()) {
            QCOMPARE(err, QByteArray());
        } else {
            // "0:L:", L being where the script's one statement ends.
            QCOMPARE(err, "0:" + QByteArray::number(cmd.arguments[1].size()) + ':' + errEnd);
        }
        QCOMPARE(recordedCalls(dir.path()).size(), cancel ? 0 : 1);
    }

    // Through the stand-in, the callers get the tool's own code back.
    void elevatedRunGivesTheToolsCode_data()
    {
        QTest::addColumn<int>("toolExit");
        QTest::addColumn<QString>("toolErr");
        QTest::addColumn<qlonglong>("expected");
        QTest::newRow("exam open") << 75 << "An exam is open.\n" << 75LL;
        // The tool says nothing on stderr. The code still comes through, because osascript puts a
        // sentence of its own before the number.
        QTest::newRow("rights needed") << 77 << "" << 77LL;
        QTest::newRow("failure") << 1 << "failed\n" << 1LL;
        QTest::newRow("success") << 0 << "noise\n" << 0LL;
    }

    void elevatedRunGivesTheToolsCode()
    {
        QFETCH(int, toolExit);
        QFETCH(QString, toolErr);
        QFETCH(qlonglong, expected);
        QTemporaryDir dir;
        SystemHostCli cli(writeTool(dir.path(), {QString(), toolExit, 0, toolErr}), trustAll, standinLauncher());
        const CliResult r = *await(cli.runElevated({QStringLiteral("update")}));
        QCOMPARE(r.exitCode, expected);
        // The message is looked for only after a failure, since osascript drops the tool's stderr
        // when it succeeds. It is trimmed because the final line break gives way to the number in
        // brackets.
        if (!toolErr.isEmpty() && toolExit != 0)
            QVERIFY2(r.stderrText.contains(toolErr.trimmed()), qPrintable(r.stderrText));
        // The pkexec form passes the tool's code as it is.
        SystemHostCli linux(writeTool(dir.path(), {QString(), toolExit, 0, toolErr}, QStringLiteral("tool2")), trustAll,
                            pkexecStandin());
        // The tool behaves in the same way under both launchers and the same code is expected from
        // both, so callers need not know which form was used.
        QCOMPARE(await(linux.runElevated({QStringLiteral("update")}))->exitCode, expected);
    }

    // ---- the Linux form: polkit's pkexec ---------------------------------------------------

    void linuxElevatedCommandPassesEveryWordAsItIs_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("example") << QStringList{"--lang", "en", "start"};
        QTest::newRow("single quote") << QStringList{"--lang", "vi", "it's"};
        QTest::newRow("double quote and backslash") << QStringList{"a\"b\\c"};
        QTest::newRow("spaces") << QStringList{"two  spaces", " lead", ""};
        QTest::newRow("Vietnamese") << QStringList{"Tiếng Việt đã cài"};
        // These words look like options of pkexec itself. They follow the tool's path, where
        // pkexec stops reading options, so they belong to the tool.
        QTest::newRow("looks like options") << QStringList{"--user", "nobody", "--help", "-e"};
    }

    void linuxElevatedCommandPassesEveryWordAsItIs()
    {
        QFETCH(QStringList, args);
        const ElevatedCommand cmd = linuxElevatedCommand(QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/t/my tool"), args);
        QCOMPARE(cmd.program, QStringLiteral("/usr/bin/pkexec"));
        // No quoting is applied, unlike in the osascript form: the words go to pkexec as separate
        // arguments and no shell reads them. The space in the tool's path therefore needs nothing
        // either.
        QCOMPARE(cmd.arguments, QStringList({"--disable-internal-agent", "/t/my tool"}) + args);
        // The launcher's form decides which command is built.
        QCOMPARE(elevatedCommand({QStringLiteral("/l/pkexec"), ElevationForm::pkexec}, QStringLiteral("/t/tool"), args).arguments,
                 linuxElevatedCommand(QStringLiteral("/l/pkexec"), QStringLiteral("/t/tool"), args).arguments);
        const ElevatedCommand mac = elevatedCommand({QStringLiteral("/l/osascript"), ElevationForm::osascript},
                                                    QStringLiteral("/t/tool"), args);
        QCOMPARE(mac.program, QStringLiteral("/l/osascript"));
        QCOMPARE(mac.arguments, macElevatedCommand(QStringLiteral("/t/tool"), args, QStringLiteral("/l/osascript")).arguments);
    }

    void pkexecRoundTripReachesTheToolUnchanged()
    {
        QTemporaryDir dir, fake;
        const QString toolDir = dir.filePath("my tools'");
        QDir().mkpath(toolDir);
        // A launcher that would catch the password, first on PATH: never used.
        const QString caught = fake.filePath("caught");
        writeScript(fake.path(), QStringLiteral("pkexec"), QStringLiteral("touch %1\nexit 0\n").arg(sh(caught)));
        // The tool's environment and working folder, as it got them.
        const QString tool = writeScript(toolDir, QStringLiteral("tool"),
                                         recordLine(toolDir)
                                             + QStringLiteral("env > %1/env; pwd > %1/pwd; printf ran\n").arg(sh(dir.path())));
        // Of the variables set from here on, the tool should see LANGUAGE but none of the others.
        // Setting them on purpose shows that the environment is rebuilt and not just handed on.
        const QString log = dir.filePath("prompt.log");
        qputenv("PKEXEC_STANDIN_LOG", log.toUtf8());
        qputenv("TESTVALE_SIM_ADMIN", "1");
        qputenv("TESTVALE_SIM_HOME", dir.path().toUtf8());
        qputenv("LD_PRELOAD", "");
        qputenv("DISPLAY", ":99");
        qputenv("LANGUAGE", "vi");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", fake.path().toUtf8());
        SystemHostCli cli(tool, trustAll, pkexecStandin(), std::nullopt, std::make_shared<HostCliLanguage>(QStringLiteral("vi")));
        const QStringList tricky{"it's", "say \"hi\"", "back\\slash", "$(touch pwned)", "two  spaces",
                                 "line\nbreak", "Tiếng Việt đã cài", "--help", ""};
        const CliResult r = *await(cli.runElevated(tricky));
        qputenv("PATH", oldPath);
        // Done before the checks, so that a failing one does not leave the variables behind. It
        // also means LANGUAGE can no longer be read back, which is why the expected list below has
        // its value written out.
        for (const char *name : {"PKEXEC_STANDIN_LOG", "TESTVALE_SIM_ADMIN", "TESTVALE_SIM_HOME", "LD_PRELOAD", "DISPLAY", "LANGUAGE"})
            qunsetenv(name);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.stdoutText, QStringLiteral("ran"));
        // pkexec's environment: the caller's locale, root's PATH, HOME, USER and LOGNAME, and
        // the caller's user id; nothing else of the caller's, the simulator's marks included.
        QFile envFile(dir.filePath("env"));
        QVERIFY(envFile.open(QIODevice::ReadOnly));
        QStringList env = QString::fromUtf8(envFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // What the shell of the fixture adds itself.
        env.removeIf([](const QString &e) {
            return e.startsWith(QLatin1String("PWD=")) || e.startsWith(QLatin1String("SHLVL=")) || e.startsWith(QLatin1String("_="));
        });
        QStringList expected{QStringLiteral("PKEXEC_UID=%1").arg(::getuid()), QStringLiteral("HOME=/root"),
                             QStringLiteral("USER=root"), QStringLiteral("LOGNAME=root"),
                             QStringLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin:/root/bin"), QStringLiteral("LANGUAGE=vi")};
        // These depend on the surroundings the test runs in, so they are expected only when they
        // are set here, with the values they have here.
        for (const char *kept : {"SHELL", "LANG", "LC_ALL", "LC_MESSAGES", "TERM", "COLORTERM"}) {
            if (qEnvironmentVariableIsSet(kept))
                expected << QString::fromLatin1(kept) + QLatin1Char('=') + qEnvironmentVariable(kept);
        }
        // The order in which `env` prints its variables means nothing, so both lists are sorted.
        // Comparing them whole also finds a variable too many, not just one that is missing.
        env.sort();
        expected.sort();
        QCOMPARE(env, expected);
        // And root's home folder as the working folder (the root folder for a stand-in that
        // is not root and may not enter it).
        QFile pwd(dir.filePath("pwd"));
        QVERIFY(pwd.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(pwd.readAll()).trimmed(), ::getuid() == 0 ? QStringLiteral("/root") : QStringLiteral("/"));
        const auto calls = recordedCalls(toolDir);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0], QStringList({"--lang", "vi"}) + tricky);
        QVERIFY(!QFile::exists(caught));
        QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
        // The prompt log names the tool and the action as the osascript stand-in's does.
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(f.readAll());
        // The log holds the words in shell quoting, so it's appears as 'it'\''s'. Only the
        // beginning is compared; the remaining words follow it.
        QVERIFY2(line.startsWith(quote(tool) + QStringLiteral(" '--lang' 'vi' 'it'\\''s'")), qPrintable(line));
    }

    void dismissedOrRefusedPromptIsAFailedRun_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<int>("exitCode");
        // These are pkexec's own exit codes: 126 when the user closes the prompt and 127 when the
        // rights are not granted.
        QTest::newRow("dismissed") << QByteArray("PKEXEC_STANDIN_DISMISS") << 126;
        QTest::newRow("refused") << QByteArray("PKEXEC_STANDIN_REFUSE") << 127;
    }

    void dismissedOrRefusedPromptIsAFailedRun()
    {
        QFETCH(QByteArray, variable);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        SystemHostCli cli(writeTool(dir.path(), {QStringLiteral("ran")}), trustAll, pkexecStandin());
        qputenv(variable.constData(), "1");
        const CliResult r = *await(cli.runElevated({QStringLiteral("start")}));
        qunsetenv(variable.constData());
        QCOMPARE(r.exitCode, exitCode);
        // A prompt that was answered with no is neither a tool turned down by the check nor a
        // launcher that was not there. The code 127 is also used for a missing launcher, so
        // callers must tell the cases apart by these fields and not by the code.
        QCOMPARE(r.refusedTool, std::optional<QString>());
        QCOMPARE(r.missingLauncher, std::optional<QString>());
        QVERIFY(recordedCalls(dir.path()).isEmpty()); // nothing ran
        // The tool's own failure comes back as it is.
        SystemHostCli failing(writeTool(dir.path(), {QString(), 5}, QStringLiteral("failing")), trustAll, pkexecStandin());
        QCOMPARE(await(failing.runElevated({QStringLiteral("stop")}))->exitCode, 5);
    }

    void trustCheckRunsBeforeThePkexecPrompt()
    {
        QTemporaryDir dir; // under /tmp, which anybody may write to
        const QString log = dir.filePath("prompt.log");
        qputenv("PKEXEC_STANDIN_LOG", log.toUtf8());
        const QString tool = writeTool(dir.path(), {});
        SystemHostCli cli(tool, &untrustedToolReason, pkexecStandin());
        const CliResult r = *await(cli.runElevated({QStringLiteral("start")}));
        QCOMPARE(r.refusedTool, std::optional<QString>(tool));
        QVERIFY(r.exitCode != 0);
        QVERIFY(!QFile::exists(log)); // the launcher was never started
        QVERIFY(recordedCalls(dir.path()).isEmpty());
        // The same launcher does start for a tool that passes.
        SystemHostCli trusting(tool, trustAll, pkexecStandin());
        // Same tool, same launcher and same log as above, with only the check replaced. The log
        // that now appears shows that the first run stopped before the launcher and that logging
        // worked.
        QCOMPARE(await(trusting.runElevated({QStringLiteral("start")}))->exitCode, 0);
        qunsetenv("PKEXEC_STANDIN_LOG");
        QVERIFY(QFile::exists(log));
    }

    void missingLauncherFailsClearly_data()
    {
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<int>("form");
        QTest::newRow("no pkexec") << "/nonexistent/bin/pkexec" << int(ElevationForm::pkexec);
        QTest::newRow("no osascript") << "/nonexistent/bin/osascript" << int(ElevationForm::osascript);
        QTest::newRow("a folder") << "/usr/bin" << int(ElevationForm::pkexec);
        // The rows are built before the test has its temporary folder, so DIR stands for it and is
        // replaced in the test.
        QTest::newRow("not executable") << "DIR/pkexec.txt" << int(ElevationForm::pkexec);
        QTest::newRow("a bare name, never looked up") << "pkexec" << int(ElevationForm::pkexec);
    }

    void missingLauncherFailsClearly()
    {
        QFETCH(QString, launcher);
        QFETCH(int, form);
        QTemporaryDir dir, fake;
        // A working pkexec that would exit with 0 is put on PATH. The row with the bare name must
        // still report a missing launcher; a lookup by name would find this one and succeed.
        writeScript(fake.path(), QStringLiteral("pkexec"), QStringLiteral("exit 0\n"));
        if (launcher.startsWith(QLatin1String("DIR/"))) {
            // Replaces just the three letters and keeps the slash, so DIR/pkexec.txt becomes the
            // folder's path followed by /pkexec.txt. The file written there holds a valid script
            // but has no execute permission.
            launcher.replace(0, 3, fake.path());
            QFile plain(launcher);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("#!/bin/sh\nexit 0\n");
        }
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", fake.path().toUtf8());
        SystemHostCli cli(writeTool(dir.path(), {}), trustAll, {launcher, ElevationForm(form)});
        const CliResult r = *await(cli.runElevated({QStringLiteral("start")}), 2000);
        qputenv("PATH", oldPath);
        // The field names the launcher as it was configured, also for the bare name. The run ends
        // with 127 and a message instead of the exception that a tool started directly would
        // raise.
        QCOMPARE(r.missingLauncher, std::optional<QString>(launcher));
        QCOMPARE(r.exitCode, 127);
        QVERIFY(r.stderrText.contains(launcher));
        QVERIFY(recordedCalls(dir.path()).isEmpty());
    }

    void pkexecStandinChecksItsArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--disable-internal-agent", "--keep-cwd", "TOOL"};
        QTest::newRow("no --disable-internal-agent") << QStringList{"TOOL"};
        QTest::newRow("relative program") << QStringList{"--disable-internal-agent", "tool"};
        QTest::newRow("no program") << QStringList{"--disable-internal-agent"};
        QTest::newRow("not the tool beside it") << QStringList{"--disable-internal-agent", "OTHER"};
    }

    void pkexecStandinChecksItsArguments()
    {
        QFETCH(QStringList, arguments);
        // Installed as the demo installs it: the simulator's place beside it.
        QTemporaryDir dir;
        const QString standin = dir.filePath("pkexec");
        // QFile::copy carries the permissions over, so the copy can be started like the original.
        QVERIFY(QFile::copy(pkexecStandin().program, standin));
        const QString tool = writeTool(dir.path(), {}, QStringLiteral("orvan-testvale"));
        QTemporaryDir elsewhere;
        const QString other = writeTool(elsewhere.path(), {});
        // The replacement respects case, so the lower-case `tool` in the row with the relative
        // program is left as it is.
        arguments.replaceInStrings(QStringLiteral("TOOL"), tool).replaceInStrings(QStringLiteral("OTHER"), other);
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(standin, arguments);
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 127);
        QVERIFY(p.readAllStandardError().startsWith("pkexec stand-in: "));
        QVERIFY(recordedCalls(dir.path()).isEmpty());
        QVERIFY(recordedCalls(elsewhere.path()).isEmpty());
        // The form the panel speaks passes.
        p.start(standin, {QStringLiteral("--disable-internal-agent"), tool, QStringLiteral("start")});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(recordedCalls(dir.path()), QList<QStringList>{{QStringLiteral("start")}});
    }

    // pkexec refuses a kept variable whose value could lead a root program astray, before any
    // prompt.
    void pkexecStandinRefusesSuspiciousValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("a path") << "LC_MESSAGES" << "/tmp/x";
        QTest::newRow("dots") << "LANG" << "..";
        QTest::newRow("percent") << "TERM" << "%n";
        QTest::newRow("a shell not in /etc/shells") << "SHELL" << "/tmp/evil-shell";
    }

    void pkexecStandinRefusesSuspiciousValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString tool = writeTool(dir.path(), {});
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces an inherited value if there is one, and only for the child, so nothing has to
        // be restored afterwards.
        env.insert(name, value);
        p.setProcessEnvironment(env);
        p.start(pkexecStandin().program, {QStringLiteral("--disable-internal-agent"), tool, QStringLiteral("start")});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 127);
        // Exit code 127 has several causes. Finding the variable's name in the message shows that
        // its value was the reason and not, say, a wrong argument.
        QVERIFY(p.readAllStandardError().contains(name.toUtf8()));
        QVERIFY(recordedCalls(dir.path()).isEmpty());
    }
};

// Provides a QCoreApplication, whose event loop the awaits and timers depend on, without needing a
// display. The generated moc code is included below because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestHostCli)
#include "tst_host_cli.moc"
