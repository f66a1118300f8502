#include <support/app_fixture.h>
#include <support/free_port.h>
#include <support/process_check.h>

#include <testvale_host/core/reachability.h>
#include <testvale_host/host_page/readiness_line.h>
#include <testvale_host/host_page/status_card.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>

#include <csignal>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {
// A tool for the panel: `status` reports a server that runs once "running" exists; `start`
// runs the given shell body; everything is recorded.
QString actionTool(const QString &dir, const QString &startBody, const QString &statusBody = QString())
{
    return writeScript(dir, QStringLiteral("tool"),
                       recordLine(dir)
                           + QStringLiteral("d=%1\ncase \"$3\" in\n"
                                            "status) %3\n"
                                            "  if [ -e \"$d/running\" ]; then r=true; else r=false; fi\n"
                                            "  printf '{\"installed\": true, \"running\": %s, \"responding\": %s}' $r $r ;;\n"
                                            "doctor) printf '{\"checks\": []}' ;;\n"
                                            "update) printf '{\"available\": false}' ;;\n"
                                            "start) %2 ;;\nesac\n")
                                 .arg(sh(dir), startBody, statusBody));
}

// A tool whose start, and whose update once elevated (pkexec names the caller in PKEXEC_UID), write their
// pid and wait for the file `release`; the update check offers a new version.
QString hungRunTool(const QString &dir, const QString &runPid, const QString &release)
{
    const QString wait = QStringLiteral("echo $$ >> %1; while [ ! -e %2 ]; do sleep 0.05; done").arg(sh(runPid), sh(release));
    return writeScript(dir, QStringLiteral("tool"),
                       recordLine(dir)
                           + QStringLiteral("case \"$3\" in\n"
                                            "status) printf '{\"installed\": true, \"running\": false, \"responding\": false, "
                                            "\"rootExists\": true, \"cliVersion\": \"2.0.3\", \"logDir\": \"%1/logs\"}' ;;\n"
                                            "doctor) printf '{\"checks\": []}' ;;\n"
                                            "update) if [ \"$4\" = --check ]; then\n"
                                            "    printf '{\"current\": \"2.0.3\", \"latest\": \"2.1.0\", \"available\": true}'\n"
                                            "  elif [ -n \"$PKEXEC_UID\" ]; then %2\n"
                                            "  else exit 77; fi ;;\n"
                                            "start) %2 ;;\nesac\n")
                                 .arg(dir, wait));
}

// The guard's place is in the temporary folder: each test gives its own.
QProcessEnvironment guardedEnvironment(const QString &tmp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    return env;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int indexOfLast(const QList<QStringList> &calls, const QString &subcommand)
{
    for (int i = int(calls.size()) - 1; i >= 0; --i)
        if (calls[i].value(2) == subcommand)
            return i;
    return -1;
}
} // namespace

namespace {

// The simulator copied where anybody may write (/tmp), as the demo's tool in the build
// tree once was: the check refuses it, so no password prompt may appear.
struct LooseTool {
    QTemporaryDir dir;
    QString path = dir.filePath("orvan-testvale");
    QString log = dir.filePath("osascript.log");
    LooseTool()
    {
        QFile::copy(QStringLiteral(SIM_PATH), path);
        qputenv("OSASCRIPT_STANDIN_LOG", log.toUtf8());
    }
    ~LooseTool() { qunsetenv("OSASCRIPT_STANDIN_LOG"); }
    state::Override cli() const
    {
        return hostCliProvider.overrideWith([path = path](state::Ref ref) -> std::shared_ptr<HostCli> {
            return std::make_shared<SystemHostCli>(path, &untrustedToolReason, standinLauncher(), std::nullopt,
                                                   ref.read(hostCliLanguageProvider));
        });
    }
};

} // namespace

// The real application root against the simulator, through the osascript stand-in (and,
// where it says so, the pkexec stand-in).
class TestEndToEnd : public QObject {
    Q_OBJECT
    // The simulator's folder. A run that pkexec let through finds it in the environment this
    // suite was started with (pkexec clears the run's own), so CTest names one for the suite;
    // started without one, the suite makes its own and skips what needs pkexec's rights.
    QTemporaryDir m_ownSim;
    const QString m_simGiven = qEnvironmentVariable("TESTVALE_SIM_HOME");
    const QDir m_sim{m_simGiven.isEmpty() ? m_ownSim.path() : m_simGiven};
    QTemporaryDir m_home;
    QByteArray m_oldHome = qgetenv("HOME");

    static QList<orvan::ui::OrvanToast *> visibleToasts(const AppFixture &f)
    {
        QList<orvan::ui::OrvanToast *> shown;
        for (auto *t : f.app->findChildren<orvan::ui::OrvanToast *>())
            if (t->isVisible())
                shown << t;
        return shown;
    }

    // The simulator starts afresh: stopped, no administrator, its stand-in server on a free
    // port (never the default one, which another suite's simulator may hold).
    void resetSim()
    {
        QDir(m_sim.path()).removeRecursively();
        QDir().mkpath(m_sim.path());
        writeWhole(m_sim.filePath("scenario.json"),
                   QJsonDocument(QJsonObject{{"running", false}, {"rootExists", false}, {"port", freePort()}}).toJson());
    }

    std::unique_ptr<AppFixture> launch()
    {
        // The file store, as in the product, so the language survives a restart.
        std::vector<state::Override> ov;
        auto f = std::make_unique<AppFixture>(QStringLiteral(SIM_PATH), QStringLiteral("en"), std::chrono::hours(1),
                                              state::RetryPolicy::none(), std::move(ov));
        return f;
    }

private slots:
    // Killed runs of a finished test end on the event loop; let them.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }
    void initTestCase()
    {
        qputenv("TESTVALE_SIM_HOME", m_sim.path().toUtf8());
        qunsetenv("TESTVALE_SIM_ADMIN");
        qunsetenv("TESTVALE_SIM_SCENARIO");
        qputenv("HOME", m_home.path().toUtf8());
        resetSim();
    }
    void cleanupTestCase()
    {
        qputenv("HOME", m_oldHome);
    }

    void startGoesThroughThePasswordPrompt()
    {
        AppFixture f(QStringLiteral(SIM_PATH));
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 5000);
        auto *title = f.find<orvan::ui::OrvanText>("host-status-title");
        QCOMPARE(title->text(), QStringLiteral("The exam server is not running"));
        QTRY_VERIFY(f.find("host-start")->width() > 0); // laid out
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("The exam server is running"), 10000);
        QTRY_VERIFY(!f.panel()->busy());
        QVERIFY(f.find("host-restart")->isVisible());
        QVERIFY(f.find("host-address-card"));
        QVERIFY(f.find("host-setup-root")); // the simulator starts without an administrator
    }

    // The readiness line against the simulator's stand-in server: green only once the
    // address the status gives answers, not merely because the server says it responds.
    void readinessTurnsGreenOnlyWhenTheAddressAnswers_data()
    {
        QTest::addColumn<bool>("serveUrls");
        QTest::newRow("the address is served") << true;
        QTest::newRow("only 127.0.0.1 is served") << false;
    }
    void readinessTurnsGreenOnlyWhenTheAddressAnswers()
    {
        QFETCH(bool, serveUrls);
        resetSim();
        const int port = freePort();
        const QString url = QStringLiteral("http://127.0.0.20:%1").arg(port);
        QFile scenario(m_sim.filePath("scenario.json"));
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write(QJsonDocument(QJsonObject{{"running", false},
                                                 {"rootExists", true},
                                                 {"port", port},
                                                 {"serveUrls", serveUrls},
                                                 {"urls", QJsonArray{url}}})
                           .toJson());
        scenario.close();
        HostReachabilitySettings probe;
        probe.timeout = 1500ms;
        QList<QUrl> contacted;
        probe.onRequest = [&contacted](const QUrl &u) { contacted << u; };
        AppFixture f(QStringLiteral(SIM_PATH), QStringLiteral("en"), std::chrono::hours(1), state::RetryPolicy::none(),
                     {hostReachabilitySettingsProvider.overrideWithValue(loopbackProbe(probe))});
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 5000);
        auto *line = f.panel()->readinessLine();
        QVERIFY(line);
        QTRY_COMPARE(line->readiness().tone, ReadinessTone::danger); // stopped
        QVERIFY(!line->readiness().ready());
        QTRY_VERIFY(f.find("host-start")->width() > 0);
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.container()->read(hostStatusProvider).value().live(), 10000);
        if (serveUrls) {
            QTRY_VERIFY_WITH_TIMEOUT(line->readiness().ready(), 10000);
            QCOMPARE(line->readiness().line, "Ready for the exam: exam machines can open " + url);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(line->readiness().criteria.last().shown.state, CriterionState::fails, 10000);
            QCOMPARE(line->readiness().tone, ReadinessTone::danger);
            QVERIFY(!line->readiness().ready());
        }
        for (const QUrl &u : contacted)
            QVERIFY2(u.host().startsWith(QStringLiteral("127.")), qPrintable(u.toString()));
        QVERIFY(!contacted.isEmpty());
        resetSim(); // the stand-in server ends with its home
    }

    void machineCheckRunsAgainAfterAnAction()
    {
        QTemporaryDir dir;
        AppFixture f(actionTool(dir.path(), "touch \"$d/running\""));
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 5000);
        QTRY_VERIFY(indexOfLast(recordedCalls(dir.path()), "doctor") >= 0);
        QTRY_VERIFY(f.find("host-start")->width() > 0);
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_VERIFY(indexOfLast(recordedCalls(dir.path()), "start") >= 0);
        QTRY_VERIFY(!f.panel()->busy());
        QTRY_VERIFY_WITH_TIMEOUT(indexOfLast(recordedCalls(dir.path()), "doctor") > indexOfLast(recordedCalls(dir.path()), "start"),
                                 10000);
    }

    void controlWhoseToolHangsKeepsThePanelAlive()
    {
        // The start waits for a person (here: the file "release"); read-only runs meanwhile
        // have a short deadline, which must not reach the action.
        QTemporaryDir dir;
        const QString release = dir.filePath("release");
        const QString pid = dir.filePath("start-pid");
        AppFixture f(actionTool(dir.path(), QStringLiteral("echo $$ > %1; while [ ! -e %2 ]; do sleep 0.05; done; touch \"$d/running\"")
                                                .arg(sh(pid), sh(release))),
                     "en", 100ms);
        f.cli->setLimits({300ms, RunLimits().outputCap});
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 5000);
        QTRY_VERIFY(f.find("host-start")->width() > 0);
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_VERIFY(!pidsIn(pid).isEmpty());
        const qsizetype callsThen = recordedCalls(dir.path()).size();
        // No deadline for an action: over three deadlines of a read-only run, the start is not cut.
        const qint64 startPid = pidsIn(pid).first();
        QVERIFY_NEVER_WITHIN(1000, !f.panel()->busy() || !processAlive(startPid));
        QVERIFY(!f.find("host-start")->isEnabled());
        // The poll went on; on a loaded machine its runs may take longer than the ticks.
        QTRY_VERIFY_WITH_TIMEOUT(recordedCalls(dir.path()).size() >= callsThen + 5, 10000);
        QVERIFY(f.panel()->busy());
        QVERIFY(processAlive(pidsIn(pid).first()));
        QCOMPARE(f.page()->shown(), HostPage::Shown::panel);
        QFile(release).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(!f.panel()->busy(), 5000);
        QTRY_COMPARE(f.find<orvan::ui::OrvanText>("host-status-title")->text(), QStringLiteral("The exam server is running"));
    }

    void closingTheWindowLetsARunningStartFinish()
    {
        QTemporaryDir dir;
        const QString ended = dir.filePath("start-ended");
        const QString tool = actionTool(dir.path(), QStringLiteral("touch \"$d/start-began\"; sleep 2; touch %1").arg(sh(ended)));
        QProcess probe;
        probe.start(QStringLiteral(PANEL_PROBE), {tool, QStringLiteral("start")});
        QVERIFY(probe.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += probe.readAllStandardOutput()).contains("window gone"), 10000);
        QVERIFY(QFile::exists(dir.filePath("start-began")));
        QVERIFY(!QFile::exists(ended));                  // the window went while the start ran
        QCOMPARE(probe.state(), QProcess::Running);      // and the process waits for it
        QVERIFY(probe.waitForFinished(10000));
        QVERIFY(QFile::exists(ended));                   // the start ran to its end
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
    }

    // No invisible panel: once the window has gone (closed, or SIGTERM), the guard goes with
    // it, so a new start opens a window at once while the old process still waits for its
    // hung run, a start or an elevated update.
    void aNewStartOpensAWindowWhileTheOldPanelWaitsForItsRun_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("signal");
        QTest::newRow("hung start, window closed") << "start" << false;
        QTest::newRow("hung start, SIGTERM") << "start-wait" << true;
        QTest::newRow("hung elevated update, window closed") << "update" << false;
        QTest::newRow("hung elevated update, SIGTERM") << "update-wait" << true;
    }

    void aNewStartOpensAWindowWhileTheOldPanelWaitsForItsRun()
    {
        QFETCH(QString, mode);
        QFETCH(bool, signal);
        QTemporaryDir dir;
        const QString runPid = dir.filePath("run-pid");
        const QString release = dir.filePath("release");
        QVERIFY(QDir().mkpath(dir.filePath("tmp")));
        QProcess old;
        QProcessEnvironment oldEnv = guardedEnvironment(dir.filePath("tmp"));
        // Once the update run has returned, the process ends while the update section still
        // reads the status file: that frame is left at exit, which is no leak to report here.
        if (mode.startsWith(QLatin1String("update")))
            oldEnv.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        old.setProcessEnvironment(oldEnv);
        old.start(QStringLiteral(PANEL_PROBE), {hungRunTool(dir.path(), runPid, release), mode, QStringLiteral("--guard")});
        QVERIFY(old.waitForStarted());
        const auto released = qScopeGuard([&] {
            QFile(release).open(QIODevice::WriteOnly);
            old.waitForFinished(10000);
        });
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += old.readAllStandardOutput()).contains("guarded"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!pidsIn(runPid).isEmpty(), 15000); // the run began (elevated, for the update)
        if (signal)
            ::kill(static_cast<pid_t>(old.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT((said += old.readAllStandardOutput()).contains("window gone"), 10000);

        // A new start becomes the panel and shows its window; it does not hand over to a
        // process without one.
        const QString report = dir.filePath("report");
        QProcess next;
        next.setProcessEnvironment(guardedEnvironment(dir.filePath("tmp")));
        next.start(QStringLiteral(SINGLE_INSTANCE_PROBE), {report});
        QVERIFY(next.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!fileBytes(report).isEmpty(), 10000);
        QCOMPARE(fileBytes(report).split(' ').first(), QByteArray("shown")); // not "already-runs"
        QCOMPARE(next.state(), QProcess::Running);
        // Meanwhile the old process still waits for its run, which was not ended.
        QCOMPARE(old.state(), QProcess::Running);
        QVERIFY(processAlive(pidsIn(runPid).first()));
        QFile(release).open(QIODevice::WriteOnly);
        QVERIFY(old.waitForFinished(10000));
        QCOMPARE(old.exitStatus(), QProcess::NormalExit);
        QVERIFY2(old.exitCode() == 0, old.readAllStandardError().right(2000).constData());
        next.kill();
        next.waitForFinished();
    }

    // A run that never ends keeps the process for its patience, not for ever; the run itself
    // goes on (it belongs to its own session).
    void thePanelStopsWaitingForARunThatNeverEnds()
    {
        QTemporaryDir dir;
        const QString runPid = dir.filePath("run-pid");
        const QString release = dir.filePath("release");
        QVERIFY(QDir().mkpath(dir.filePath("tmp")));
        QProcess old;
        QProcessEnvironment env = guardedEnvironment(dir.filePath("tmp"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0")); // the run's frame is left waiting
        old.setProcessEnvironment(env);
        old.start(QStringLiteral(PANEL_PROBE),
                  {hungRunTool(dir.path(), runPid, release), QStringLiteral("start"), QStringLiteral("--patience"), QStringLiteral("300")});
        QVERIFY(old.waitForStarted());
        const auto cleanup = qScopeGuard([&] {
            QFile(release).open(QIODevice::WriteOnly);
            for (qint64 pid : pidsIn(runPid))
                ::kill(-static_cast<pid_t>(pid), SIGKILL);
        });
        QVERIFY(old.waitForFinished(20000));
        QCOMPARE(old.exitStatus(), QProcess::NormalExit);
        QCOMPARE(old.exitCode(), 0);
        QVERIFY(old.readAllStandardOutput().contains("window gone"));
        QVERIFY(old.readAllStandardError().contains("still under way"));
        QCOMPARE(pidsIn(runPid).size(), 1);
        QVERIFY(processAlive(pidsIn(runPid).first()));
    }

    void endingThePanelEndsItsReadOnlyRuns_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("window closed") << "close";
        QTest::newRow("SIGTERM") << "wait";
    }

    void endingThePanelEndsItsReadOnlyRuns()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString pids = dir.filePath("pids");
        // Every status run hangs, with a grandchild that keeps the pipe open.
        const QString tool = actionTool(dir.path(), QString(),
                                        QStringLiteral("echo $$ >> %1; sleep 60 & echo $! >> %1; sleep 60").arg(sh(pids)));
        QProcess probe;
        probe.start(QStringLiteral(PANEL_PROBE), {tool, how});
        QVERIFY(probe.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(pidsIn(pids).size() >= 2 * HostStatusController::maxStatusRunsInFlight, 10000);
        if (how == QLatin1String("wait"))
            ::kill(static_cast<pid_t>(probe.processId()), SIGTERM);
        QVERIFY(probe.waitForFinished(10000)); // not after the 30 s deadline
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QVERIFY(probe.readAllStandardOutput().contains("window gone"));
        QTRY_VERIFY_WITH_TIMEOUT(nothingLeftOf(pids), 3000);
    }

    void languageSurvivesARestart()
    {
        const auto fileStore = hostLangStoreProvider.overrideWith(
            [](state::Ref) -> std::shared_ptr<HostLangStore> { return std::make_shared<FileHostLangStore>(); });
        // No language file yet, and an English platform: the panel starts in English.
        const auto english = hostPlatformLocaleProvider.overrideWithValue(QLocale(QLocale::English));
        {
            QCOMPARE(FileHostLangStore().load(), std::optional<QString>());
            AppFixture f(QStringLiteral(SIM_PATH), "en", std::chrono::hours(1), state::RetryPolicy::none(), {fileStore, english});
            QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
            auto *language = f.find<QPushButton>("host-language");
            QTRY_VERIFY(language->isVisible() && language->width() > 0); // laid out
            QCOMPARE(language->text(), QStringLiteral("Tiếng Việt"));
            QTest::mouseClick(language, Qt::LeftButton);
            QCOMPARE(f.find<orvan::ui::OrvanText>("host-brand-subtitle")->text(), QStringLiteral("Máy chủ thi tại chỗ"));
        }
        AppFixture again(QStringLiteral(SIM_PATH), "en", std::chrono::hours(1), state::RetryPolicy::none(), {fileStore, english});
        QCOMPARE(again.find<orvan::ui::OrvanText>("host-brand-subtitle")->text(), QStringLiteral("Máy chủ thi tại chỗ"));
        QTRY_COMPARE(again.page()->shown(), HostPage::Shown::panel);
        QCOMPARE(again.find<QPushButton>("host-language")->text(), QStringLiteral("English"));
        QCOMPARE(again.container()->read(hostCliLanguageProvider)->code(), QStringLiteral("vi"));
    }

    // ---- elevation refused by the trust check ----------------------------------------------

    void refusedToolIsNamedByTheControl_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << "en";
        QTest::newRow("vi") << "vi";
    }

    void refusedToolIsNamedByTheControl()
    {
        QFETCH(QString, lang);
        resetSim();
        LooseTool tool;
        AppFixture f(tool.path, lang, std::chrono::hours(1), state::RetryPolicy::none(), {tool.cli()});
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        const auto message = *await(f.container()->notifier(hostStatusProvider)->control(QStringLiteral("start")));
        const auto l10n = lookupHostL10n(hostLocaleFor(lang));
        // The sentence, then what the trust check found, in the panel's language.
        const std::optional<ToolTrustProblem> problem = toolTrustProblem(tool.path);
        QVERIFY(problem);
        QCOMPARE(message, std::optional<QString>(l10n->untrustedTool(tool.path) + QLatin1Char(' ') + l10n->toolTrustReason(*problem)));
        QVERIFY(message->contains(problem->entry));
        QVERIFY(*message != l10n->controlFailed);
        QVERIFY(!QFile::exists(tool.log));
    }

    void refusedToolToastSaysSo()
    {
        resetSim();
        LooseTool tool;
        AppFixture f(tool.path, "en", std::chrono::hours(1), state::RetryPolicy::none(), {tool.cli()});
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QTRY_VERIFY(f.find("host-start")->width() > 0); // laid out
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_VERIFY(!f.panel()->busy());
        QList<orvan::ui::OrvanToast *> shown;
        QTRY_VERIFY((shown = visibleToasts(f)).size() == 1);
        QVERIFY2(shown.first()->message().startsWith(
                     QStringLiteral("The exam server tool at %1 is not safe to run with administrator rights. "
                                    "Reinstall the exam server. ").arg(tool.path)),
                 qPrintable(shown.first()->message()));
        QCOMPARE(shown.first()->tone(), orvan::ui::OrvanTone::danger);
        QVERIFY(!QFile::exists(tool.log));
        QCOMPARE(f.find<orvan::ui::OrvanText>("host-status-title")->text(), QStringLiteral("The exam server is not running"));
    }

    // The demo's own build: the simulator and the stand-in where scripts/install-sim puts them.
    void startThroughTheInstalledDemoTool()
    {
        if (untrustedToolReason(findCliPath()) || untrustedToolReason(findElevationLauncher()))
            QSKIP("the simulator is not installed root-owned (scripts/install-sim)");
        resetSim();
        // The build's own tool, check and launcher.
        AppFixture f(findCliPath(), "en", std::chrono::hours(1), state::RetryPolicy::none(),
                     {hostCliProvider.overrideWith([](state::Ref ref) -> std::shared_ptr<HostCli> {
                         return std::make_shared<SystemHostCli>(findCliPath(), &untrustedToolReason, ElevationLauncher(),
                                                                std::nullopt, ref.read(hostCliLanguageProvider));
                     })});
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 5000);
        auto *title = f.find<orvan::ui::OrvanText>("host-status-title");
        QCOMPARE(title->text(), QStringLiteral("The exam server is not running"));
        QTRY_VERIFY(f.find("host-start")->width() > 0);
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("The exam server is running"), 10000);
        QTRY_VERIFY(!f.panel()->busy());
        QVERIFY(visibleToasts(f).isEmpty());
    }

    // ---- the Linux administrator prompt: polkit's pkexec -----------------------------------

    static state::Override pkexecCli(const QString &launcher = pkexecStandin().program)
    {
        return hostCliProvider.overrideWith([launcher](state::Ref ref) -> std::shared_ptr<HostCli> {
            return std::make_shared<SystemHostCli>(QStringLiteral(SIM_PATH), trustAll,
                                                   ElevationLauncher{launcher, ElevationForm::pkexec}, std::nullopt,
                                                   ref.read(hostCliLanguageProvider));
        });
    }

    void startGoesThroughPkexec()
    {
        if (m_simGiven.isEmpty())
            QSKIP("needs TESTVALE_SIM_HOME in the environment the suite starts with (ctest gives one)");
        resetSim();
        QTemporaryDir logDir;
        const QString log = logDir.filePath("prompt.log");
        qputenv("PKEXEC_STANDIN_LOG", log.toUtf8());
        AppFixture f(QStringLiteral(SIM_PATH), "en", std::chrono::hours(1), state::RetryPolicy::none(), {pkexecCli()});
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 5000);
        auto *title = f.find<orvan::ui::OrvanText>("host-status-title");
        QCOMPARE(title->text(), QStringLiteral("The exam server is not running"));
        QTRY_VERIFY(f.find("host-start")->width() > 0);
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("The exam server is running"), 10000);
        QTRY_VERIFY(!f.panel()->busy());
        qunsetenv("PKEXEC_STANDIN_LOG");
        QVERIFY(visibleToasts(f).isEmpty());
        QFile prompts(log);
        QVERIFY(prompts.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(prompts.readAll()),
                 quote(QStringLiteral(SIM_PATH)) + QStringLiteral(" '--lang' 'en' 'start'\n"));
    }

    void promptThatGaveNoRightsShowsTheFailedActionToast_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("reason"); // what follows the sentence; "agent": a message of its own
        QTest::newRow("dismissed, en") << "en" << QByteArray("PKEXEC_STANDIN_DISMISS")
                                       << "The administrator password prompt was closed without a password.";
        QTest::newRow("dismissed, vi") << "vi" << QByteArray("PKEXEC_STANDIN_DISMISS")
                                       << "Hộp hỏi mật khẩu quản trị đã bị đóng mà chưa nhập mật khẩu.";
        QTest::newRow("refused, en") << "en" << QByteArray("PKEXEC_STANDIN_REFUSE")
                                     << "The tool said: \u201cpkexec stand-in: Error executing command as another user: Not authorized\u201d";
        QTest::newRow("no agent, en") << "en" << QByteArray("PKEXEC_STANDIN_NO_AGENT") << "agent";
        QTest::newRow("no agent, vi") << "vi" << QByteArray("PKEXEC_STANDIN_NO_AGENT") << "agent";
    }

    void promptThatGaveNoRightsShowsTheFailedActionToast()
    {
        QFETCH(QString, lang);
        QFETCH(QByteArray, variable);
        QFETCH(QString, reason);
        resetSim();
        qputenv(variable.constData(), "1");
        AppFixture f(QStringLiteral(SIM_PATH), lang, std::chrono::hours(1), state::RetryPolicy::none(), {pkexecCli()});
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 5000);
        QTRY_VERIFY(f.find("host-start")->width() > 0);
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_VERIFY(!f.panel()->busy());
        qunsetenv(variable.constData());
        QList<orvan::ui::OrvanToast *> shown;
        QTRY_VERIFY((shown = visibleToasts(f)).size() == 1);
        const auto catalogue = lookupHostL10n(hostLocaleFor(lang));
        if (reason == "agent") {
            // No prompt appeared: nothing suggests the user cancelled one.
            QCOMPARE(shown.first()->message(), catalogue->promptNoAgent);
            QVERIFY(!shown.first()->message().contains(catalogue->controlFailed));
        } else {
            QCOMPARE(shown.first()->message(), catalogue->controlFailed + QLatin1Char(' ') + reason);
        }
        QCOMPARE(shown.first()->tone(), orvan::ui::OrvanTone::danger);
        QVERIFY(f.find("host-start")->isEnabled());
        const auto l10n = lookupHostL10n(hostLocaleFor(lang));
        QCOMPARE(f.find<orvan::ui::OrvanText>("host-status-title")->text(), l10n->notRunningTitle);
    }

    void missingPkexecSaysSo_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en"
                            << "The administrator password prompt cannot be shown because /nonexistent/bin/pkexec is "
                               "missing. Install it, then try again.";
        QTest::newRow("vi") << "vi"
                            << "Không mở được hộp hỏi mật khẩu quản trị vì thiếu /nonexistent/bin/pkexec. Hãy cài "
                               "chương trình này rồi thử lại.";
    }

    void missingPkexecSaysSo()
    {
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        resetSim();
        AppFixture f(QStringLiteral(SIM_PATH), lang, std::chrono::hours(1), state::RetryPolicy::none(),
                     {pkexecCli(QStringLiteral("/nonexistent/bin/pkexec"))});
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 5000);
        QTRY_VERIFY(f.find("host-start")->width() > 0);
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_VERIFY(!f.panel()->busy());
        QList<orvan::ui::OrvanToast *> shown;
        QTRY_VERIFY((shown = visibleToasts(f)).size() == 1);
        QCOMPARE(shown.first()->message(), expected);
        QCOMPARE(shown.first()->tone(), orvan::ui::OrvanTone::danger);
        QVERIFY(f.find("host-start")->isEnabled());
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
