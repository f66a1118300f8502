// What the panel shows, keeps and saves is what is so: addresses that cannot hide a part of
// themselves, saves that never leave a cut file, readiness and the report.

#include "full_disk.h"

#include <support/await.h>
#include <support/test_support.h>

#include <testvale_host/core/diagnostic_report.h>
#include <testvale_host/core/lang_store.h>
#include <testvale_host/core/run_history.h>
#include <testvale_host/core/update_run.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/readiness.h>
#include <testvale_host/core/visible_text.h>
#include <testvale_host/core/whole_save.h>

#include <QFile>
#include <QSaveFile>
#include <QTest>

using namespace testvale;
using namespace testsupport;

namespace {

// A live status with one address that answers and plenty of disk: ready unless a test says otherwise.
struct ReadyWorld {
    HostStatus status;
    HostReachability reach;
    ReadyWorld()
    {
        status.installed = status.running = status.responding = true;
        status.urls = QStringList{QStringLiteral("http://127.0.0.1:8080")};
        status.diskFreeBytes = 100LL << 30;
        AddressProbe p;
        p.url = status.urls[0];
        p.outcome = ProbeOutcome::answers;
        reach.addresses = {p};
    }
    HostReadiness assess(const HostL10n &l, const QList<HostCheck> &checks = {}) const
    {
        return assessReadiness(status, state::AsyncValue<QList<HostCheck>>::data(checks), reach, l);
    }
};

const ReadinessCriterion *criterion(const HostReadiness &r, ReadinessCriterionId id)
{
    for (const ReadinessCriterion &c : r.criteria)
        if (c.id == id)
            return &c;
    return nullptr;
}

CliResult exited(qint64 code, const QString &err = {})
{
    CliResult r;
    r.exitCode = code;
    r.stderrText = err;
    return r;
}

const QStringList statusArgs{QStringLiteral("status"), QStringLiteral("--json")};

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

} // namespace

class TestTruth : public QObject {
    Q_OBJECT
private slots:
    // ---- addresses that cannot lie ----------------------------------------------------------

    void hiddenCharactersAreWrittenOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain address") << "http://127.0.0.1:8080/thi?lớp=10A" << "http://127.0.0.1:8080/thi?lớp=10A";
        QTest::newRow("right-to-left override") << QString::fromUtf8("http://\u202Eevil.com") << "http://\\u202Eevil.com";
        QTest::newRow("embeddings and pop") << QString::fromUtf8("a\u202Ab\u202Bc\u202Cd\u202De")
                                             << "a\\u202Ab\\u202Bc\\u202Cd\\u202De";
        QTest::newRow("isolates") << QString::fromUtf8("\u2066x\u2067y\u2068z\u2069") << "\\u2066x\\u2067y\\u2068z\\u2069";
        QTest::newRow("marks") << QString::fromUtf8("l\u200Er\u200Fa\u061C") << "l\\u200Er\\u200Fa\\u061C";
        QTest::newRow("zero width and byte order mark") << QString::fromUtf8("ab\u200Bc\u200Dd\uFEFF")
                                                        << "ab\\u200Bc\\u200Dd\\uFEFF";
        QTest::newRow("C0, DEL and C1 controls") << QStringLiteral("a\x1b[31mb\nc\x7f") + QChar(0x85) + QChar(0x9B)
                                                 << "a\\u001B[31mb\\u000Ac\\u007F\\u0085\\u009B";
        QTest::newRow("line and paragraph separators") << QString::fromUtf8("a\u2028b\u2029") << "a\\u2028b\\u2029";
        QTest::newRow("tag past U+FFFF") << QString::fromUcs4(U"x\U000E0041y") << "x\\U0E0041y";
        QTest::newRow("letters past U+FFFF stay") << QString::fromUcs4(U"m\U0001F600n") << QString::fromUcs4(U"m\U0001F600n");
        QTest::newRow("right-to-left letters stay") << QString::fromUtf8("http://שלום.example") << QString::fromUtf8("http://שלום.example");
    }

    void hiddenCharactersAreWrittenOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(visibleText(text), shown);
        // What is written out has nothing hidden left in it.
        for (char32_t c : visibleText(text).toUcs4())
            QVERIFY2(!isHiddenCodePoint(c), qPrintable(QString::number(uint(c), 16)));
    }

    // ---- readiness ----------------------------------------------------------------------------

    void readinessNeedsAnAdministrator_data()
    {
        QTest::addColumn<bool>("vietnamese");
        QTest::addColumn<QVariant>("rootExists"); // invalid: not in the status
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("line");
        QTest::newRow("none yet") << false << QVariant(false) << false
                                  << "Not ready: the exam server has no administrator yet. Create one with “Create administrator” below.";
        QTest::newRow("none yet (vi)") << true << QVariant(false) << false
                                       << "Chưa sẵn sàng: máy chủ thi chưa có tài khoản quản trị. Hãy bấm “Tạo tài khoản quản trị” bên dưới.";
        QTest::newRow("exists") << false << QVariant(true) << true << "Ready for the exam: exam machines can open http://127.0.0.1:8080";
        QTest::newRow("not said") << false << QVariant() << true << "Ready for the exam: exam machines can open http://127.0.0.1:8080";
    }

    void readinessNeedsAnAdministrator()
    {
        QFETCH(bool, vietnamese);
        QFETCH(QVariant, rootExists);
        QFETCH(bool, ready);
        QFETCH(QString, line);
        HostL10nEn en;
        HostL10nVi vi;
        const HostL10n &l = vietnamese ? static_cast<const HostL10n &>(vi) : en;
        ReadyWorld w;
        if (rootExists.isValid())
            w.status.rootExists = rootExists.toBool();
        const HostReadiness r = w.assess(l);
        QCOMPARE(r.ready(), ready);
        QCOMPARE(r.line, line);
        const ReadinessCriterion *c = criterion(r, ReadinessCriterionId::hasAdministrator);
        if (!rootExists.isValid()) {
            QVERIFY(!c); // a tool that does not say is not taken to say either
            return;
        }
        QVERIFY(c);
        QCOMPARE(c->shown.name, l.readinessRootCriterion);
        QCOMPARE(c->shown.state, rootExists.toBool() ? CriterionState::holds : CriterionState::fails);
        QCOMPARE(r.criteria[1].id, ReadinessCriterionId::hasAdministrator); // right after the server itself
        if (!rootExists.toBool())
            QCOMPARE(r.tone, ReadinessTone::danger);
        // The report lists it with the rest.
        QCOMPARE(r.forReport().criteria[1].name, l.readinessRootCriterion);
    }

    void warningsReadAsNotInTheWay_data()
    {
        QTest::addColumn<bool>("vietnamese");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("detail");
        QTest::newRow("one") << false << 1 << "The machine check finds nothing that stops the exam"
                             << "1 warning, none of them in the way of the exam";
        QTest::newRow("two (vi)") << true << 2 << "Kiểm tra máy không thấy lỗi cản trở kỳ thi"
                                  << "2 cảnh báo, không cảnh báo nào cản trở kỳ thi";
        QTest::newRow("none") << false << 0 << "The machine check finds nothing that stops the exam" << "Ready";
    }

    void warningsReadAsNotInTheWay()
    {
        QFETCH(bool, vietnamese);
        QFETCH(int, warnings);
        QFETCH(QString, name);
        QFETCH(QString, detail);
        HostL10nEn en;
        HostL10nVi vi;
        const HostL10n &l = vietnamese ? static_cast<const HostL10n &>(vi) : en;
        QList<HostCheck> checks;
        for (int i = 0; i < warnings; ++i) {
            HostCheck c;
            c.level = QStringLiteral("warn");
            c.title = QStringLiteral("Sleep is on");
            checks << c;
        }
        const HostReadiness r = ReadyWorld().assess(l, checks);
        QVERIFY(r.ready());
        const ReadinessCriterion *c = criterion(r, ReadinessCriterionId::machineCheck);
        QVERIFY(c);
        QCOMPARE(c->shown.state, CriterionState::holds);
        QCOMPARE(c->shown.name, name);
        QCOMPARE(c->shown.detail, detail);
    }

    // ---- a report that keeps what matters -----------------------------------------------------

    // A poll every few seconds must not push a failed Start out: status reads that went well
    // are counted, every other run and every failed read is kept, up to a bound.
    void historyKeepsEveryRunThatMattersAndCountsTheReads()
    {
        HostRunHistory h;
        h.end(h.begin({QStringLiteral("start")}, true), exited(1, QStringLiteral("could not bind port 8080\n")));
        for (int i = 0; i < 500; ++i)
            h.end(h.begin(statusArgs, false), exited(i % 200 == 7 ? 2 : 0));
        h.end(h.begin({QStringLiteral("doctor"), QStringLiteral("--json")}, false), exited(0));
        const quint64 underWay = h.begin({QStringLiteral("restart")}, true);

        const QList<HostRunRecord> kept = h.keptRecords();
        QCOMPARE(kept.size(), 1 + 3 + 1 + 1);
        QCOMPARE(kept.first().args, QStringList{"start"});
        QCOMPARE(kept.first().stderrTail, QStringLiteral("could not bind port 8080"));
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(kept[i].args, statusArgs);
            QCOMPARE(kept[i].exitCode, std::optional<qint64>(2));
        }
        QCOMPARE(kept[4].args.value(0), QStringLiteral("doctor"));
        QVERIFY(!kept[5].durationMs); // still under way
        QCOMPARE(h.polls().reads, 500);
        QCOMPARE(h.polls().failed, 3);
        QVERIFY(h.polls().since.isValid() && h.polls().since <= kept[1].startedAt);
        h.end(underWay, exited(0));
        QVERIFY(h.keptRecords().last().durationMs);

        // Bounded: the newest ones stay.
        for (int i = 0; i < HostRunHistory::keptRuns + 50; ++i)
            h.end(h.begin({QStringLiteral("stop"), QString::number(i)}, true), exited(0));
        QCOMPARE(h.keptRecords().size(), HostRunHistory::keptRuns);
        QCOMPARE(h.keptRecords().last().args.value(1), QString::number(HostRunHistory::keptRuns + 49));
    }

    void reportCountsTheReadsInItsLanguage_data()
    {
        QTest::addColumn<bool>("vietnamese");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("line");
        QTest::newRow("many") << false << 412 << "412 status reads since 2026-12-21 08:02:00 UTC, 3 failed";
        QTest::newRow("one") << false << 1 << "1 status read since 2026-12-21 08:02:00 UTC, 3 failed";
        QTest::newRow("many (vi)") << true << 412 << "412 lần đọc trạng thái từ 2026-12-21 08:02:00 UTC, 3 lần lỗi";
    }

    void reportCountsTheReadsInItsLanguage()
    {
        QFETCH(bool, vietnamese);
        QFETCH(int, reads);
        QFETCH(QString, line);
        HostL10nEn en;
        HostL10nVi vi;
        const HostL10n &l = vietnamese ? static_cast<const HostL10n &>(vi) : en;
        DiagnosticInputs in;
        in.polls = HostPollSummary{reads, 3, QDateTime(QDate(2026, 12, 21), QTime(8, 2), Qt::UTC)};
        const QString report = diagnosticReport(in, l);
        QVERIFY2(report.contains(QStringLiteral(" ==\n") + line + QLatin1Char('\n')), qPrintable(report));
    }

    // What the panel itself says about a run it ended is written in the report's language.
    void panelsOwnWordsFollowTheLanguage()
    {
        QTemporaryDir dir;
        const QString tool = writeTool(dir.path(), ToolSpec(QStringLiteral("{}"), 0, 30));
        auto system = std::make_shared<SystemHostCli>(tool, trustAll, standinLauncher());
        RunLimits limits;
        limits.deadline = std::chrono::milliseconds(300);
        system->setLimits(limits);
        auto history = std::make_shared<HostRunHistory>();
        RecordingHostCli cli(system, history);
        const auto r = await(cli.run({"doctor", "--json"}));
        QVERIFY(r);
        QCOMPARE(r->exitCode, cliStoppedExitCode);
        QCOMPARE(history->keptRecords().value(0).stopped, HostRunRecord::Stopped::deadline);
        DiagnosticInputs in;
        in.runs = history->keptRecords();
        const QString vi = diagnosticReport(in, HostL10nVi());
        QVERIFY2(vi.contains(QStringLiteral("doctor --json  (công cụ không trả lời kịp, ")), qPrintable(vi));
        QVERIFY(!vi.contains(QStringLiteral("did not answer")));
        QVERIFY(diagnosticReport(in, HostL10nEn()).contains(QStringLiteral("doctor --json  (the tool did not answer in time, ")));

        // No administrator prompt to show: said in the report's language too.
        auto noLauncher = std::make_shared<SystemHostCli>(
            tool, trustAll, ElevationLauncher{QDir(dir.path()).filePath("no-such-launcher"), standinLauncher().form});
        RecordingHostCli elevated(noLauncher, history);
        const auto e = await(elevated.runElevated({"start"}));
        QVERIFY(e && e->missingLauncher);
        in.runs = history->keptRecords();
        const QString viAgain = diagnosticReport(in, HostL10nVi());
        QVERIFY2(viAgain.contains(QStringLiteral("start  (không hiện được hộp nhập mật khẩu quản trị")), qPrintable(viAgain));
        QVERIFY(!viAgain.contains(QStringLiteral("cannot be shown")));
    }

    // The runs of the session before and the last update run are there after a restart; the
    // file stays bounded, and one that is not ours is ignored.
    void historySurvivesARestart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("state/orvan-testvale/history.json");
        DiagnosticUpdateRun update;
        update.endedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 10), Qt::UTC);
        update.exitCode = 0;
        update.state = QStringLiteral("rolledBack");
        update.message = QStringLiteral("Returned to version 2.0.3.");
        update.fromVersion = QStringLiteral("2.0.3");
        update.toVersion = QStringLiteral("2.1.0");
        update.stderrTail = QStringLiteral("migration 42 failed");
        {
            HostRunHistory first(file);
            first.end(first.begin({QStringLiteral("start")}, true), exited(1, QStringLiteral("port taken")));
            first.end(first.begin({QStringLiteral("doctor")}, false), exited(1, QStringLiteral("GET http://root:hunter2@127.0.0.1/ failed")));
            first.end(first.begin(statusArgs, false), exited(0));
            first.end(first.begin(statusArgs, false), exited(3));
            first.endUpdate(update);
            QVERIFY(QFile::exists(file)); // written as the runs ended, not only at the close
            first.begin({QStringLiteral("stop")}, true); // under way when the panel closes
        }
        QVERIFY(!contentOf(file).contains("hunter2")); // no secret of an address on the disk
        QVERIFY(contentOf(file).contains("root:***@"));
        QCOMPARE(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        HostRunHistory second(file);
        QList<HostRunRecord> earlier = second.earlierRecords();
        QCOMPARE(earlier.size(), 3);
        earlier.removeAt(1); // the doctor run
        QCOMPARE(earlier[0].args, QStringList{"start"});
        QVERIFY(earlier[0].elevated);
        QCOMPARE(earlier[0].exitCode, std::optional<qint64>(1));
        QCOMPARE(earlier[0].stderrTail, QStringLiteral("port taken"));
        QVERIFY(earlier[0].durationMs);
        QCOMPARE(earlier[1].exitCode, std::optional<qint64>(3));
        QCOMPARE(second.lastUpdateRun(), std::optional<DiagnosticUpdateRun>(update));
        QVERIFY(second.keptRecords().isEmpty());

        DiagnosticInputs in;
        in.earlierRuns = earlier;
        in.lastUpdateRun = second.lastUpdateRun();
        const QString report = diagnosticReport(in, HostL10nEn());
        QVERIFY2(report.contains(QStringLiteral("Last update run: 2026-12-21 09:10:00 UTC, exit code 0, state rolledBack, "
                                                "message \"Returned to version 2.0.3.\", versions 2.0.3 \u2192 2.1.0\n"
                                                "    standard error:\n      migration 42 failed\n")),
                 qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("== Tool runs before this panel was opened, oldest first ==\n- ")));
        QVERIFY(report.contains(QStringLiteral("  start  (exit code 1, ")));

        // Bounded, the newest kept, across sessions.
        for (int i = 0; i < HostRunHistory::fileRuns; ++i)
            second.end(second.begin({QStringLiteral("stop"), QString::number(i)}, true), exited(0));
        QVERIFY(second.save());
        HostRunHistory third(file);
        QCOMPARE(third.earlierRecords().size(), HostRunHistory::fileRuns);
        QCOMPARE(third.earlierRecords().last().args.value(1), QString::number(HostRunHistory::fileRuns - 1));

        // Not a history: nothing is taken from it.
        writeWhole(file, "[1, 2, {\"args\": 5}]");
        HostRunHistory fourth(file);
        QVERIFY(fourth.earlierRecords().isEmpty());
        QVERIFY(!fourth.lastUpdateRun());
    }

    // "Last update run" right after a rolled-back update: its outcome, versions and stderr.
    void updateRunIsKeptWithItsOutcome()
    {
        using namespace std::chrono_literals;
        QTemporaryDir dir;
        const QString tool = writeScript(dir.path(), "tool",
                                         "echo 'migration 42 failed' >&2\nprintf '{\"state\": \"rolledBack\"}' > "
                                             + sh(dir.filePath("update-status.json")) + "\n");
        auto cli = std::make_shared<SystemHostCli>(tool, &trustAll, standinLauncher());
        auto history = std::make_shared<HostRunHistory>();
        UpdateRunSettings settings;
        settings.logDir = dir.filePath("logs");
        settings.notBefore = QDateTime::currentDateTimeUtc().addSecs(-2);
        settings.waitEvery = 1ms;
        settings.history = history;
        settings.fromVersion = QStringLiteral("2.0.3");
        settings.toVersion = QStringLiteral("2.1.0");
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto message = await(runUpdateToEnd(cli, std::make_shared<HostL10nEn>(), settings), 10000);
        QVERIFY(message && *message);
        const std::optional<DiagnosticUpdateRun> run = history->lastUpdateRun();
        QVERIFY(run);
        QCOMPARE(run->exitCode, std::optional<qint64>(0));
        QCOMPARE(run->state, QStringLiteral("rolledBack"));
        QCOMPARE(run->message, **message);
        QCOMPARE(run->fromVersion, QStringLiteral("2.0.3"));
        QCOMPARE(run->toVersion, QStringLiteral("2.1.0"));
        QCOMPARE(run->stderrTail, QStringLiteral("migration 42 failed"));
        QVERIFY(run->endedAt >= before.addMSecs(-1000));

        // A tool that cannot be started is an update run too.
        auto missing = std::make_shared<SystemHostCli>(dir.filePath("missing-tool"), &trustAll);
        await(runUpdateToEnd(missing, std::make_shared<HostL10nEn>(), settings));
        QCOMPARE(history->lastUpdateRun()->exitCode, std::nullopt);
        QCOMPARE(history->lastUpdateRun()->message, HostL10nEn().updateNotRunAfterWait);
    }

    void historyFileIsInTheStateFolder()
    {
        const QByteArray state = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", "/tmp/some-state");
        const auto inState = defaultRunHistoryFile();
        qputenv("XDG_STATE_HOME", "relative/is/ignored");
        const auto relative = defaultRunHistoryFile();
        qunsetenv("XDG_STATE_HOME");
        const auto unset = defaultRunHistoryFile();
        qputenv("XDG_STATE_HOME", state);
#ifdef Q_OS_MACOS
        QVERIFY(inState->endsWith("/Library/Application Support/Orvan Testvale/history.json"));
#else
        QCOMPARE(inState, std::optional<QString>("/tmp/some-state/orvan-testvale/history.json"));
        QCOMPARE(relative, std::optional<QString>(QDir::homePath() + "/.local/state/orvan-testvale/history.json"));
        QCOMPARE(unset, relative);
#endif
    }

    // Secrets in addresses and characters that hide text do not reach the report.
    void reportMasksCredentialsAndNeutralisesControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user and secret") << "fetch http://admin:s3cret@127.0.0.1:8080/x failed"
                                         << "fetch http://admin:***@127.0.0.1:8080/x failed";
        QTest::newRow("token alone") << "https://ghp_abc123@example.test/repo" << "https://***@example.test/repo";
        QTest::newRow("two addresses") << "a http://u:p@h1/ b https://v:q@h2" << "a http://u:***@h1/ b https://v:***@h2";
        QTest::newRow("@ after the host is no credential") << "http://127.0.0.1/mail@x" << "http://127.0.0.1/mail@x";
        QTest::newRow("plain") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080";
        QTest::newRow("bidirectional override") << QString::fromUtf8("http://\u202Eevil.com") << "http://\\u202Eevil.com";
        QTest::newRow("C1 and escape") << QStringLiteral("a") + QChar(0x9B) + QStringLiteral("31m\x1b[0m")
                                       << QStringLiteral("a\uFFFD31m\uFFFD[0m");
    }

    void reportMasksCredentialsAndNeutralisesControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        DiagnosticInputs in;
        in.statusText = text;
        HostRunRecord run;
        run.args = {QStringLiteral("update")};
        run.startedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 0), Qt::UTC);
        run.durationMs = 5;
        run.exitCode = 1;
        run.stderrTail = text;
        in.runs = {run};
        HostCheck c;
        c.level = QStringLiteral("warn");
        c.title = text;
        in.checks = QList<HostCheck>{c};
        const QString report = diagnosticReport(in, HostL10nEn());
        QVERIFY2(report.contains(QStringLiteral("\n    ") + shown + QLatin1Char('\n')), qPrintable(report)); // the status
        QVERIFY(report.contains(QStringLiteral("- [warn] ") + shown + QLatin1Char('\n')));                  // a check
        QVERIFY(report.contains(QStringLiteral("      ") + shown + QLatin1Char('\n')));                     // standard error
        QVERIFY(!report.contains(QStringLiteral("s3cret")) && !report.contains(QStringLiteral("ghp_abc123")));
        for (char32_t ch : report.toUcs4())
            QVERIFY2(ch == U'\n' || ch == U'\t' || !isHiddenCodePoint(ch), qPrintable(QString::number(uint(ch), 16)));
    }

    // ---- saves that are whole or not made -----------------------------------------------------

    void saveReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("report.txt");
        QVERIFY(!saveWhole(path, "first"));
        QCOMPARE(contentOf(path), QByteArray("first"));
        QVERIFY(!saveWhole(path, "second, longer"));
        QCOMPARE(contentOf(path), QByteArray("second, longer"));
        // A folder that does not exist is a failure with a reason, and nothing is made.
        const auto failed = saveWhole(dir.filePath("no/such/report.txt"), "x");
        QVERIFY(failed && !failed->isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("no/such/report.txt")));
    }

    void saveOnAFullDiskFailsAndKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("a few bytes") << 12;
        QTest::newRow("more than the buffer") << 100 * 1024;
    }

    void saveOnAFullDiskFailsAndKeepsTheOldFile()
    {
        QFETCH(int, size);
        FullDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString path = disk.filePath("report.txt");
        const QByteArray old = "the report saved before\n";
        QVERIFY(!saveWhole(path, old));
        QVERIFY(disk.fill());
        const auto failed = saveWhole(path, QByteArray(size, 'n'));
        QVERIFY2(failed, "a save on a full disk said it was done");
        QVERIFY(!failed->isEmpty());
        QCOMPARE(contentOf(path), old);
        // No half-written file is left beside it.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".filler", "report.txt"}));
    }

    void languageSaveOnAFullDiskKeepsTheOldChoice()
    {
        FullDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(disk.path()));
        FileHostLangStore store;
        QVERIFY(!store.save(QStringLiteral("vi")));
        QCOMPARE(store.load(), std::optional<QString>(QStringLiteral("vi")));
        QVERIFY(disk.fill());
        const std::optional<HostLangSaveFailure> failed = store.save(QStringLiteral("en"));
        const std::optional<QString> kept = store.load();
        qputenv("HOME", home);
        QVERIFY2(failed, "a save on a full disk said it was done");
        QCOMPARE(failed->problem, SaveProblem::diskFull);
        QVERIFY(!failed->systemText.isEmpty());
        QCOMPARE(kept, std::optional<QString>(QStringLiteral("vi")));
        QCOMPARE(contentOf(disk.filePath(".orvan-testvale-lang")), QByteArray("vi"));
    }
};

QTEST_GUILESS_MAIN(TestTruth)
#include "tst_truth.moc"
