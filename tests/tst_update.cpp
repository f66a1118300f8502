/*
 * Tests how an update of the host is described, run to its end and checked for. The text tests
 * call the formatting functions directly with rows of input in English and Vietnamese. The run
 * tests write a shell script that plays the tool, drive it with runUpdateToEnd, and compare the
 * returned message, where an empty optional means success. Such a script speaks through its exit
 * code, its stderr and the file update-status.json, and the arguments it records show how often it
 * was started. The check tests place the same kind of script behind hostUpdateProvider in a
 * container and watch its loading, value, error and renewal states.
 */
#include <support/test_support.h>

#include <testvale_host/core/update_run.h>
#include <testvale_host/core/update_text.h>
#include <testvale_host/core/providers.h>

#include <QTest>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

// addColumn and QFETCH carry values through Qt's meta-type system, so both types are declared to
// it here, outside any namespace and ahead of the class that uses them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(testvale::HostUpdateInfo)

namespace {

// Expected messages are mostly taken from these two catalogues, so such a row tests which message
// is chosen and still passes when its wording is edited.
const HostL10nEn en;
const HostL10nVi vi;

// Any code other than "vi" gives English. The cast turns the conditional into a reference to the
// base class, so en binds to it as well and nothing is copied. The result refers to a constant of
// this file and stays valid for the whole run.
const HostL10n &catalogue(const QString &lang)
{
    return lang == QLatin1String("vi") ? static_cast<const HostL10n &>(vi) : en;
}

// Counts the reads of the status file, and passes everything to a real tool.
class CountingCli final : public HostCli {
public:
    explicit CountingCli(std::shared_ptr<HostCli> inner)
        : m_inner(std::move(inner))
    {
    }
    // Goes up when a read is asked for, before its task has finished, so reads that find no file
    // or an outdated one count too.
    int reads = 0;
    bool available() const override { return m_inner->available(); }
    QCoro::Task<CliResult> run(QStringList args) override { return m_inner->run(args); }
    QCoro::Task<CliResult> runAction(QStringList args) override { return m_inner->runAction(args); }
    QCoro::Task<CliResult> runElevated(QStringList args) override { return m_inner->runElevated(args); }
    // Not a coroutine itself: it counts, then hands back the inner tool's task, so the answer and
    // its timing are those of the real reader.
    QCoro::Task<std::optional<UpdateStatusMap>> readUpdateStatus(QString logDir, QDateTime notBefore) override
    {
        ++reads;
        return m_inner->readUpdateStatus(logDir, notBefore);
    }
    // Left empty on purpose of the override: a run that ends well cannot start an application from
    // within the tests.
    void relaunchApp() override {}

private:
    std::shared_ptr<HostCli> m_inner;
};

// Replaces what the file held. The data is flushed and the file closed when f leaves scope, so a
// caller can change the modification time afterwards without a late write renewing it. A file that
// cannot be opened ends the whole test program, since the rows that follow would mean nothing.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

} // namespace

// Qt Test calls each private slot as a test. A slot ending in _data fills the rows for the slot of
// the same name, which then runs once per row, and cleanup runs after every one of these.
class TestUpdate : public QObject {
    Q_OBJECT

private slots:
    // Gives runs still under way up to 10 seconds to finish, so that one left over from a row
    // cannot reach into the next.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }

    // ---- sizes and the free-disk line ------------------------------------------------------

    void byteSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("vietnamese");
        QTest::addColumn<int>("level");
        // The shift is done in 64 bits because later rows multiply this value: 100 GiB does not
        // fit in 32 bits.
        const qint64 gib = 1LL << 30;
        // The levels travel through the table as int, which spares the enum a meta-type
        // declaration. byteSizes() converts the result the same way before comparing.
        const int plenty = int(DiskLevel::plenty), low = int(DiskLevel::low), full = int(DiskLevel::nearlyFull);
        QTest::newRow("0") << 0LL << "0 MB" << "0 MB" << full;
        QTest::newRow("half a MiB rounds up") << 524288LL << "1 MB" << "1 MB" << full;
        // 524287 / 1048576 is just below 0.5 and rounds to 0, while one byte more is exactly 0.5
        // and rounds up to 1.
        QTest::newRow("just under half a MiB") << 524287LL << "0 MB" << "0 MB" << full;
        QTest::newRow("1.5 MiB") << 1572864LL << "2 MB" << "2 MB" << full;
        // The unit is chosen from the byte count before rounding. 1073741823 bytes are still
        // counted in MB, and 1023.999… rounds to 1024 MB instead of switching to 1.0 GB.
        QTest::newRow("one byte under 1 GiB") << gib - 1 << "1024 MB" << "1024 MB" << full;
        QTest::newRow("1 GiB") << gib << "1.0 GB" << "1,0 GB" << low;
        // 2.25 is exact in binary, so this is a true tie at one decimal. It must go up to 2.3,
        // where rounding half to even would give 2.2.
        QTest::newRow("2.25 GiB") << gib * 9 / 4 << "2.3 GB" << "2,3 GB" << low;
        // 2.35 GiB is 2523293286.4 bytes. Cut to a whole number and less one, it is just under the
        // halfway point and must round down to 2.3.
        QTest::newRow("2.35 GiB less a byte") << qint64(2.35 * gib) - 1 << "2.3 GB" << "2,3 GB" << low;
        // The level follows the bytes and not the rounded text: this row shows 5.0 GB and is low,
        // the next shows the same 5.0 GB and is plenty.
        QTest::newRow("one byte under 5 GiB") << 5 * gib - 1 << "5.0 GB" << "5,0 GB" << low;
        QTest::newRow("5 GiB") << 5 * gib << "5.0 GB" << "5,0 GB" << plenty;
        QTest::newRow("100 GiB") << 100 * gib << "100.0 GB" << "100,0 GB" << plenty;
        // 2^63 - 1 bytes divided by 2^30 rounds to 8589934592.0, which shows that the largest
        // input neither overflows nor turns negative.
        QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "8589934592.0 GB" << "8589934592,0 GB" << plenty;
    }

    void byteSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, english);
        QFETCH(QString, vietnamese);
        QFETCH(int, level);
        QCOMPARE(hostBytes(bytes, false), english);
        QCOMPARE(hostBytes(bytes, true), vietnamese);
        QCOMPARE(int(diskLevel(bytes)), level);
        // Low and nearly full share one warning sentence; just the plenty level leaves the line
        // without it.
        const bool lowText = level != int(DiskLevel::plenty);
        QCOMPARE(freeDiskLine(en, bytes), "Free disk: " + english + (lowText ? QStringLiteral(" — running low. Delete old backups or free up disk space.") : QString()));
        QCOMPARE(freeDiskLine(vi, bytes), "Đĩa trống: " + vietnamese + (lowText ? QStringLiteral(" — sắp đầy. Xoá bớt bản sao lưu cũ hoặc giải phóng ổ đĩa.") : QString()));
    }

    void versionLines_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("vietnamese");
        QTest::newRow("tool version only") << R"({"cliVersion": "2.0"})" << "Version 2.0" << "Phiên bản 2.0";
        // The version field wins over cliVersion when both are there, and the build follows in
        // brackets.
        QTest::newRow("version and build") << R"({"version": "1.4.2", "build": "57", "cliVersion": "2.0"})" << "Version 1.4.2 (57)" << "Phiên bản 1.4.2 (57)";
        // cliVersion stands in for the missing version, yet the build is still added, giving 2.0
        // (9).
        QTest::newRow("build without version") << R"({"build": "9", "cliVersion": "2.0"})" << "Version 2.0 (9)" << "Phiên bản 2.0 (9)";
        // With no fields at all the label remains, including its trailing space.
        QTest::newRow("nothing") << "{}" << "Version " << "Phiên bản ";
    }

    void versionLines()
    {
        QFETCH(QString, json);
        QFETCH(QString, english);
        QFETCH(QString, vietnamese);
        const HostStatus status = HostStatus::fromJson(decodeJsonObject(json));
        QCOMPARE(versionLine(en, status), english);
        QCOMPARE(versionLine(vi, status), vietnamese);
    }

    // ---- what the run says ----------------------------------------------------------------

    void progressTexts_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<std::optional<QString>>("state");
        QTest::addColumn<QString>("text");
        // A row's values must have exactly the column's type, so the missing state is a typed
        // empty optional; a bare std::nullopt would not match the column.
        const std::optional<QString> none;
        QTest::newRow("downloading") << "en" << std::optional<QString>("downloading") << "Downloading the new version…";
        QTest::newRow("stopping") << "en" << std::optional<QString>("stopping") << "Stopping the server and backing up data…";
        QTest::newRow("installing") << "en" << std::optional<QString>("installing") << "Installing…";
        QTest::newRow("verifying") << "en" << std::optional<QString>("verifying") << "Checking the server after installing…";
        // The end states have no progress text of their own and fall back to the general one, as
        // unknown states do. What an end means is told by describeUpdateEnd, tested further down.
        QTest::newRow("done") << "en" << std::optional<QString>("done") << "Updating…";
        QTest::newRow("rolledBack") << "en" << std::optional<QString>("rolledBack") << "Updating…";
        QTest::newRow("failed") << "en" << std::optional<QString>("failed") << "Updating…";
        // State names are compared with case: "Installing" is not "installing" and gets the
        // general text.
        QTest::newRow("unknown") << "en" << std::optional<QString>("Installing") << "Updating…";
        QTest::newRow("none") << "en" << none << "Updating…";
        QTest::newRow("vi downloading") << "vi" << std::optional<QString>("downloading") << "Đang tải bản mới…";
        QTest::newRow("vi stopping") << "vi" << std::optional<QString>("stopping") << "Đang dừng máy chủ và sao lưu dữ liệu…";
        QTest::newRow("vi installing") << "vi" << std::optional<QString>("installing") << "Đang cài đặt…";
        QTest::newRow("vi verifying") << "vi" << std::optional<QString>("verifying") << "Đang kiểm tra máy chủ sau khi cài…";
        QTest::newRow("vi none") << "vi" << none << "Đang cập nhật…";
    }

    void progressTexts()
    {
        QFETCH(QString, lang);
        QFETCH(std::optional<QString>, state);
        QFETCH(QString, text);
        QCOMPARE(describeUpdateState(catalogue(lang), state), text);
    }

    void commandOutcomes_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<std::optional<QString>>("message");
        const QString examOpen = en.updateExamOpen, rolledBack = en.updateRolledBack, notRun = en.updateNotRunAfterCommand;
        QTest::newRow("success") << "en" << 0 << "" << std::optional<QString>();
        // Exit code 0 settles the matter before stderr is looked at, so a mention of a return does
        // not turn success into a failure.
        QTest::newRow("success that mentions a return") << "en" << 0 << "Returned to 2.0" << std::optional<QString>();
        QTest::newRow("exam open") << "en" << 75 << "" << std::optional(examOpen);
        // Code 75 is judged before the text, so this order must hold: with the text first, the
        // same result would be reported as rolled back.
        QTest::newRow("exam open wins over Returned to") << "en" << 75 << "Returned to 2.0.3" << std::optional(examOpen);
        // The phrase is found in the middle of stderr, not just at its start, and the exit code
        // beside it may be any failure not claimed earlier: 1 here, 3 in a later row.
        QTest::newRow("Returned to") << "en" << 1 << "verify failed. Returned to 2.0.3." << std::optional(rolledBack);
        // The Vietnamese phrase is recognised with the English catalogue too. The tool's language
        // and the panel's need not agree, and the message shown follows the panel.
        QTest::newRow("quay về, English panel") << "en" << 1 << "Lỗi; đã quay về bản 2.0.3" << std::optional(rolledBack);
        // Any other failure adds the tool's own first line, made safe to show.
        QTest::newRow("lower-case returned to") << "en" << 1 << "returned to 2.0.3"
                                                << std::optional(notRun + QStringLiteral(" The tool said: \u201creturned to 2.0.3\u201d"));
        // The empty first line is skipped, "  disk… full " is trimmed and "second line" is
        // dropped. The direction-changing character U+202E is spelled out as visible text, so it
        // cannot reorder what the user reads.
        QTest::newRow("first line only, controls shown") << "en" << 1 << "\n  disk\u202e full \nsecond line"
                                                         << std::optional(notRun + QStringLiteral(" The tool said: \u201cdisk\\u202E full\u201d"));
        // With nothing on stderr the plain message stands alone, with no empty quotation after it.
        QTest::newRow("cancelled prompt") << "en" << 126 << "" << std::optional(notRun);
        QTest::newRow("still 77") << "en" << 77 << "" << std::optional(notRun);
        QTest::newRow("signal") << "en" << -1 << "" << std::optional(notRun);
        QTest::newRow("vi exam open") << "vi" << 75 << "" << std::optional(vi.updateExamOpen);
        QTest::newRow("vi Returned to") << "vi" << 3 << "Returned to 2.0" << std::optional(vi.updateRolledBack);
        QTest::newRow("vi other") << "vi" << 3 << "" << std::optional(vi.updateNotRunAfterCommand);
    }

    // Builds the result by hand from an exit code and a stderr text, the two inputs the rows vary,
    // so no process is started.
    void commandOutcomes()
    {
        QFETCH(QString, lang);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrText);
        QFETCH(std::optional<QString>, message);
        CliResult r;
        r.exitCode = exitCode;
        r.stderrText = stderrText;
        QCOMPARE(describeUpdateFailure(catalogue(lang), r), message);
    }

    // Judges the last state seen once waiting is over. Only "done" gives no message. A progress
    // state such as "installing" counts as not finished, just like "failed", a wrongly cased
    // "Done" or no state at all, and the wording is the one for after the wait, not the one for a
    // failed command.
    void endOutcomes()
    {
        QCOMPARE(describeUpdateEnd(en, QStringLiteral("done")), std::optional<QString>());
        QCOMPARE(describeUpdateEnd(en, QStringLiteral("rolledBack")), std::optional(en.updateRolledBack));
        QCOMPARE(describeUpdateEnd(vi, QStringLiteral("rolledBack")), std::optional(vi.updateRolledBack));
        for (const char *s : {"failed", "installing", "downloading", "Done"})
            QCOMPARE(describeUpdateEnd(en, QString::fromLatin1(s)), std::optional(en.updateNotRunAfterWait));
        QCOMPARE(describeUpdateEnd(en, std::nullopt), std::optional(en.updateNotRunAfterWait));
        QCOMPARE(describeUpdateEnd(vi, std::nullopt), std::optional(vi.updateNotRunAfterWait));
    }

    // ---- the status file ------------------------------------------------------------------

    void statusFileOlderThanTheRunReadsAsNothing()
    {
        QTemporaryDir dir;
        SystemHostCli cli(dir.filePath("tool"));
        const QString logDir = dir.filePath("logs");
        // The reader is handed the log directory, yet the status file lies next to it, in its
        // parent directory.
        const QString file = dir.filePath("update-status.json");
        writeFile(file, R"({"state": "done"})");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The time is taken after the file was written, so a limit of exactly now could reject a
        // fresh file. The two seconds of slack also cover coarse file times.
        QVERIFY((*await(cli.readUpdateStatus(logDir, now.addSecs(-2)))).has_value());
        QVERIFY((*await(cli.readUpdateStatus(logDir))).has_value()); // no limit given
        QFile f(file);
        // setFileTime needs an open file, and ReadWrite opens it without emptying it, so the
        // content stays the same and just the age changes.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(now.addSecs(-3600), QFileDevice::FileModificationTime));
        f.close();
        // Same file and same limit as the first read, but the file is now an hour old. It reads as
        // if absent, while the call without a limit still returns it.
        QCOMPARE(*await(cli.readUpdateStatus(logDir, now.addSecs(-2))), std::optional<UpdateStatusMap>());
        QVERIFY((*await(cli.readUpdateStatus(logDir))).has_value());
    }

    // ---- the run against fixture tools ----------------------------------------------------

    void runEnds_data()
    {
        // A row gives the end of the tool's script, a status file to leave beforehand, whether
        // that file is made old, and then the expected message and number of reads.
        QTest::addColumn<QString>("updateBody"); // what the tool's plain `update` does
        QTest::addColumn<QByteArray>("statusFile"); // left before the run; empty: none
        QTest::addColumn<bool>("stale");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<int>("reads");
        const QString later = en.updateNotRunAfterWait;
        // Builds the script line that writes the status file. printf gets the JSON as an argument
        // to %s, so nothing in it is taken as a format, and it stands in single quotes, so it must
        // not contain one itself. $d is set by runEnds() ahead of this body.
        const auto write = [](const char *json) { return QStringLiteral("printf '%s' '%1' > \"$d/update-status.json\"\n").arg(QLatin1String(json)); };
        QTest::newRow("done at the first read") << write(R"({"state": "done"})") + "exit 0\n" << QByteArray() << false
                                                << std::optional<QString>() << 1;
        QTest::newRow("rolled back in the file") << write(R"({"state": "rolledBack"})") + "exit 0\n" << QByteArray() << false
                                                 << std::optional(en.updateRolledBack) << 1;
        QTest::newRow("failed in the file") << write(R"({"state": "failed"})") + "exit 0\n" << QByteArray() << false
                                            << std::optional(later) << 1;
        // A failing exit code other than 77 ends the run at once, so the status file is not
        // consulted.
        QTest::newRow("exam open: no read") << QStringLiteral("echo 'Returned to 2.0' >&2; exit 75\n") << QByteArray() << false
                                            << std::optional(en.updateExamOpen) << 0;
        QTest::newRow("Returned to: no read") << QStringLiteral("echo 'Returned to 2.0' >&2; exit 1\n") << QByteArray() << false
                                              << std::optional(en.updateRolledBack) << 0;
        // After a successful exit the file is polled until it shows an end, and 300 reads without
        // one is where the run gives up.
        QTest::newRow("never created: 300 reads") << QStringLiteral("exit 0\n") << QByteArray() << false << std::optional(later) << 300;
        // The old file is 600 seconds old and the limit is 2 seconds before the run, so all 300
        // reads treat it as missing. Otherwise the "done" of an earlier update would pass for this
        // one.
        QTest::newRow("stale done is not success") << QStringLiteral("exit 0\n") << QByteArray(R"({"state": "done"})") << true
                                                   << std::optional(later) << 300;
        // Writing the same content again renews the modification time, which is what makes it
        // count for this run.
        QTest::newRow("done of an earlier run rewritten") << write(R"({"state": "done"})") + "exit 0\n"
                                                          << QByteArray(R"({"state": "done"})") << true << std::optional<QString>() << 1;
        QTest::newRow("progress state at the limit") << write(R"({"state": "installing"})") + "exit 0\n" << QByteArray() << false
                                                     << std::optional(later) << 300;
        // Valid JSON of the wrong shape ends the wait at the first read, unlike text that does not
        // parse, which is read again up to the limit.
        QTest::newRow("JSON that is not an object") << write("[1, 2]") + "exit 0\n" << QByteArray() << false << std::optional(later) << 1;
        QTest::newRow("state that is not a text") << write(R"({"state": 3})") + "exit 0\n" << QByteArray() << false
                                                  << std::optional(later) << 1;
        // A null state is the same as no state yet and keeps the polling going, whereas the number
        // in the row before stops it.
        QTest::newRow("null state goes on") << write(R"({"state": null})") + "exit 0\n" << QByteArray() << false
                                            << std::optional(later) << 300;
        QTest::newRow("not JSON goes on") << write("{garbage") + "exit 0\n" << QByteArray() << false << std::optional(later) << 300;
    }

    void runEnds()
    {
        QFETCH(QString, updateBody);
        QFETCH(QByteArray, statusFile);
        QFETCH(bool, stale);
        QFETCH(std::optional<QString>, message);
        QFETCH(int, reads);
        QTemporaryDir dir;
        // The recording line comes first, so a call is noted even when the body exits early. The
        // directory is quoted for the shell before it is assigned to d.
        const QString tool = writeScript(dir.path(), "tool", recordLine(dir.path()) + "d=" + sh(dir.path()) + "\n" + updateBody);
        const QString file = dir.filePath("update-status.json");
        if (!statusFile.isEmpty()) {
            writeFile(file, statusFile);
            if (stale) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-600), QFileDevice::FileModificationTime));
            }
        }
        auto cli = std::make_shared<CountingCli>(std::make_shared<SystemHostCli>(tool, &trustAll, standinLauncher()));
        UpdateRunSettings settings;
        settings.logDir = dir.filePath("logs");
        settings.notBefore = QDateTime::currentDateTimeUtc().addSecs(-2);
        // The rows that reach the limit wait between 300 reads; at 1 ms each they finish well
        // inside the 30 seconds allowed below.
        settings.waitEvery = 1ms;
        const auto got = await(runUpdateToEnd(cli, std::make_shared<HostL10nEn>(), settings), 30000);
        QCOMPARE(*got, message);
        QCOMPARE(cli->reads, reads);
        QCOMPARE(recordedCalls(dir.path()).size(), 1); // no elevated run without 77
    }

    void exitCode77RunsElevatedExactlyOnce()
    {
        QTemporaryDir dir;
        // A call without TESTVALE_SIM_ADMIN=1 leaves with 77 before writing anything. The "done"
        // can therefore only come from the second, elevated call.
        const QString tool = writeScript(dir.path(), "tool",
                                         recordLine(dir.path()) + "d=" + sh(dir.path()) + "\n"
                                             "[ \"$TESTVALE_SIM_ADMIN\" = 1 ] || exit 77\n"
                                             "printf '%s' '{\"state\": \"done\"}' > \"$d/update-status.json\"\n");
        const auto language = std::make_shared<HostCliLanguage>();
        auto cli = std::make_shared<CountingCli>(
            std::make_shared<SystemHostCli>(tool, &trustAll, standinLauncher(), std::nullopt, language));
        UpdateRunSettings settings;
        settings.logDir = dir.filePath("logs");
        settings.notBefore = QDateTime::currentDateTimeUtc().addSecs(-2);
        settings.waitEvery = 1ms;
        QCOMPARE(*await(runUpdateToEnd(cli, std::make_shared<HostL10nEn>(), settings)), std::optional<QString>());
        const auto calls = recordedCalls(dir.path());
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0], (QStringList{"--lang", language->code(), "update"}));
        // The elevated call must carry the same arguments as the plain one, the language included.
        QCOMPARE(calls[1], calls[0]);
        QCOMPARE(cli->reads, 1);

        // Refused again (a cancelled prompt): one elevated try only, and the prompt message.
        qputenv("OSASCRIPT_STANDIN_CANCEL", "1");
        // The first half left a fresh "done" behind, which could otherwise be taken for the result
        // of this run.
        QFile::remove(dir.filePath("update-status.json"));
        const auto cancelled = await(runUpdateToEnd(cli, std::make_shared<HostL10nEn>(), settings));
        // Unset before the comparison: a failing QCOMPARE returns from the function at once, and
        // the variable would stay set for the tests that follow.
        qunsetenv("OSASCRIPT_STANDIN_CANCEL");
        QCOMPARE(*cancelled, std::optional(en.updateNotRunAfterCommand + QLatin1Char(' ') + en.promptDismissed));
        // Two calls from the first half and one plain call now. The cancelled prompt never got as
        // far as starting the tool a fourth time.
        QCOMPARE(recordedCalls(dir.path()).size(), 3);
    }

    // What the tool says once it runs with rights reaches the update through either prompt:
    // osascript reports it as its own failure ("execution error: ... (75)"), and the panel takes
    // the tool's code back.
    void elevatedAnswerReachesTheUpdate_data()
    {
        QTest::addColumn<bool>("pkexec");
        QTest::addColumn<QString>("elevatedBody");
        QTest::addColumn<QString>("message");
        const QString examOpen = "echo 'An exam is open. Updates wait until it is closed.' >&2\nexit 75\n";
        // The rolled-back message is chosen by the words "Returned to" in this text, so they have
        // to survive the way back through the prompt along with the exit code.
        const QString rolledBack = "echo 'The new version did not start. Returned to version 2.0.3.' >&2\nexit 1\n";
        QTest::newRow("exam open, osascript") << false << examOpen << en.updateExamOpen;
        QTest::newRow("exam open, pkexec") << true << examOpen << en.updateExamOpen;
        QTest::newRow("rolled back, osascript") << false << rolledBack << en.updateRolledBack;
        // A second 77, now from the elevated run, is not answered with another prompt; it ends as
        // an ordinary failure with nothing to quote.
        QTest::newRow("still no rights, osascript") << false << QString("exit 77\n") << en.updateNotRunAfterCommand;
        QTest::newRow("failed with its own words, pkexec") << true << QString("echo 'Disk full.' >&2\nexit 1\n")
                                                           << en.updateNotRunAfterCommand + QStringLiteral(" The tool said: \u201cDisk full.\u201d");
    }

    void elevatedAnswerReachesTheUpdate()
    {
        QFETCH(bool, pkexec);
        QFETCH(QString, elevatedBody);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Either variable counts as having rights, so one script serves both launchers. The plain
        // call has neither and exits with 77, and elevatedBody runs only in the elevated call.
        const QString tool = writeScript(dir.path(), "tool",
                                         recordLine(dir.path())
                                             + "[ -n \"$PKEXEC_UID\" ] || [ \"$TESTVALE_SIM_ADMIN\" = 1 ] || exit 77\n"
                                             + elevatedBody);
        auto cli = std::make_shared<SystemHostCli>(tool, &trustAll, pkexec ? pkexecStandin() : standinLauncher());
        UpdateRunSettings settings;
        settings.logDir = dir.filePath("logs");
        settings.notBefore = QDateTime::currentDateTimeUtc().addSecs(-2);
        settings.waitEvery = 1ms;
        // No row writes a status file, so the message has to come from the elevated call's exit
        // code and stderr.
        QCOMPARE(*await(runUpdateToEnd(cli, std::make_shared<HostL10nEn>(), settings)), std::optional(message));
        QCOMPARE(recordedCalls(dir.path()).size(), 2); // the plain run, then the elevated one
    }

    void firstEndReadComesWithoutAWait()
    {
        QTemporaryDir dir;
        // The status is written before the tool exits, so the very first read after the command
        // already finds an end.
        const QString tool = writeScript(dir.path(), "tool", "printf '{\"state\": \"done\"}' > " + sh(dir.filePath("update-status.json")) + "\n");
        auto cli = std::make_shared<SystemHostCli>(tool, &trustAll, standinLauncher());
        UpdateRunSettings settings;
        settings.logDir = dir.filePath("logs");
        settings.notBefore = QDateTime::currentDateTimeUtc().addSecs(-2);
        settings.waitEvery = std::chrono::hours(1); // a wait before the first read would never end here
        QCOMPARE(*await(runUpdateToEnd(cli, std::make_shared<HostL10nEn>(), settings), 5000), std::optional<QString>());
    }

    void unstartableToolEndsTheRun()
    {
        QTemporaryDir dir;
        auto cli = std::make_shared<SystemHostCli>(dir.filePath("missing-tool"), &trustAll);
        UpdateRunSettings settings;
        settings.logDir = dir.filePath("logs");
        // A tool that cannot be started gives the message for after the wait, not the one for a
        // failed command.
        QCOMPARE(*await(runUpdateToEnd(cli, std::make_shared<HostL10nVi>(), settings)), std::optional(vi.updateNotRunAfterWait));
    }

    // ---- the check ------------------------------------------------------------------------

    void checkAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("retried");
        QTest::addColumn<HostUpdateInfo>("info");
        // Fills the fields in the order current, latest, available, error.
        const auto info = [](std::optional<QString> c, std::optional<QString> l, bool a, std::optional<QString> e) {
            return HostUpdateInfo{std::move(c), std::move(l), a, std::move(e)};
        };
        // The unknown key "x" is ignored, even though its value is an array.
        QTest::newRow("full") << R"({"current": "2.0", "latest": "2.1", "available": true, "x": [1]})" << true << false
                              << info("2.0", "2.1", true, std::nullopt);
        QTest::newRow("nulls") << R"({"current": null, "latest": null, "available": null, "error": null})" << true << false
                               << info(std::nullopt, std::nullopt, false, std::nullopt);
        QTest::newRow("missing keys") << "{}" << true << false << HostUpdateInfo::empty();
        QTest::newRow("tool error") << R"({"error": "No network"})" << true << false << info(std::nullopt, std::nullopt, false, "No network");
        // Output that is not JSON still yields a value, with the failure as its error text, so the
        // provider itself does not go into an error state.
        QTest::newRow("not JSON") << "oops" << true << false << info(std::nullopt, std::nullopt, false, en.updateCheckFailed);
        QTest::newRow("empty output") << "" << true << false << info(std::nullopt, std::nullopt, false, en.updateCheckFailed);
        // A wrong type is an error of the provider instead. The info column is not looked at in
        // rows without a value.
        QTest::newRow("number for latest") << R"({"latest": 2})" << false << false << HostUpdateInfo();
        QTest::newRow("text for available") << R"({"available": "true"})" << false << false << HostUpdateInfo();
        // An array in place of the object is the one case here that is tried again, unlike a wrong
        // type inside the object.
        QTest::newRow("array at the top") << "[]" << false << true << HostUpdateInfo();
    }

    void checkAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, value);
        QFETCH(bool, retried);
        QFETCH(HostUpdateInfo, info);
        QTemporaryDir dir;
        // The script exits with 3 in all rows, so the rows with a value also show that the printed
        // answer is used despite a failing exit code.
        const QString tool = writeScript(dir.path(), "tool", recordLine(dir.path()) + QStringLiteral("printf '%s' %1\nexit 3\n").arg(sh(answer)));
        state::ProviderContainer c({hostCliProvider.overrideWith([tool](state::Ref ref) -> std::shared_ptr<HostCli> {
                                        return std::make_shared<SystemHostCli>(tool, &untrustedToolReason, ElevationLauncher(),
                                                                               std::nullopt, ref.read(hostCliLanguageProvider));
                                    }),
                                    hostLangStoreProvider.overrideWith([](state::Ref) -> std::shared_ptr<HostLangStore> {
                                        // Fixes the language to English, which the expected
                                        // en.updateCheckFailed depends on.
                                        return std::make_shared<MemoryHostLangStore>(QStringLiteral("en"));
                                    })},
                                   state::RetryPolicy::standard(0.001));
        // Declared after the container, so it is destroyed first and the listener tied to it is
        // gone before the container is.
        QObject owner;
        c.listen(hostUpdateProvider, &owner, [](const auto &) {});
        c.read(hostLocaleProvider);
        // Either the check has settled, or it is being retried and the recorded calls show it; a
        // retried check need not settle at all.
        QTRY_VERIFY(!c.read(hostUpdateProvider).isLoading() || recordedCalls(dir.path()).size() > 2);
        if (retried) {
            // The first call and two retries are proof enough, and the state is not judged because
            // retrying may still be going on.
            QTRY_VERIFY(recordedCalls(dir.path()).size() >= 3);
            return;
        }
        const auto s = c.read(hostUpdateProvider);
        QCOMPARE(s.hasValue(), value);
        if (value)
            QCOMPARE(s.value(), info);
        else
            QVERIFY(s.errorIs<JsonTypeError>());
        QVERIFY_NEVER_WITHIN(100, recordedCalls(dir.path()).size() > 1); // wrong types are not tried again
        // Skips the first two arguments, which are --lang and the language code.
        QCOMPARE(recordedCalls(dir.path()).first().mid(2), (QStringList{"update", "--check", "--json"}));
    }

    void checkRenewsItselfEvenWithoutTheTool()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("missing");
        state::ProviderContainer c({hostCliProvider.overrideWith([missing](state::Ref ref) -> std::shared_ptr<HostCli> {
                                        return std::make_shared<SystemHostCli>(missing, &untrustedToolReason, ElevationLauncher(),
                                                                               std::nullopt, ref.read(hostCliLanguageProvider));
                                    }),
                                    hostUpdateRenewalProvider.overrideWithValue(30ms)},
                                   state::RetryPolicy::none());
        // Declared outside the inner block because the listener writes to it for as long as owner
        // lives.
        int values = 0;
        {
            // The inner block ends the listening by destroying owner, which leads to the check
            // after it.
            QObject owner;
            // A renewal keeps the old value readable while it loads, so only settled states are
            // counted; otherwise one renewal could count twice.
            c.listen(hostUpdateProvider, &owner, [&](const state::AsyncValue<HostUpdateInfo> &v) { values += v.hasValue() && !v.isLoading(); });
            QTRY_VERIFY(c.read(hostUpdateProvider).hasValue());
            // With no tool to run, the answer is an empty info and not an error.
            QCOMPARE(c.read(hostUpdateProvider).value(), HostUpdateInfo::empty());
            QTRY_VERIFY(values >= 3); // renewed every period although nothing can be run
        }
        // Kept once nobody watches: it is still there and still renews itself.
        QVERIFY_NEVER_WITHIN(50, !c.exists(hostUpdateProvider));
    }

    void renewalKeepsThePreviousResultReadable()
    {
        QTemporaryDir dir;
        // The sleep keeps the second check loading long enough for the reads after invalidate() to
        // catch it.
        const QString tool = writeScript(dir.path(), "tool", "sleep 0.3\nprintf '{\"latest\": \"2.1\", \"available\": true}'\n");
        state::ProviderContainer c({hostCliProvider.overrideWith([tool](state::Ref ref) -> std::shared_ptr<HostCli> {
                                        return std::make_shared<SystemHostCli>(tool, &untrustedToolReason, ElevationLauncher(),
                                                                               std::nullopt, ref.read(hostCliLanguageProvider));
                                    })},
                                   state::RetryPolicy::none());
        QObject owner;
        c.listen(hostUpdateProvider, &owner, [](const auto &) {});
        QTRY_VERIFY_WITH_TIMEOUT(c.read(hostUpdateProvider).hasValue(), 5000);
        c.invalidate(hostUpdateProvider);
        // One snapshot serves the three checks below, so they all describe the same moment.
        const auto during = c.read(hostUpdateProvider);
        QVERIFY(during.isLoading());
        QVERIFY(during.hasValue());
        QCOMPARE(during.value().latest, std::optional<QString>("2.1"));
        // Lets the renewal finish, so that the script is not still running when its directory is
        // removed at the end of the function.
        QTRY_VERIFY_WITH_TIMEOUT(!c.read(hostUpdateProvider).isLoading(), 5000);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it for the test to link.
QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
