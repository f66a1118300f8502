/*
 * Drives the host panel through its real widgets against a shell script that stands for the host
 * tool, and checks texts, colours, enabled states, toasts, opened links and the runs the tool
 * recorded. The script's state is a set of files in a temporary folder: a test writes flags, exit
 * codes and delays there, builds an AppFixture on the script, clicks, then waits until the page
 * shows the result. Flags that shape the first status must exist before the fixture is built,
 * while later changes show on the next run of the tool. Data-driven slots take their rows from the
 * function of the same name ending in _data. Waiting is done by polling with the QTRY macros,
 * since tool runs and layouts finish on the event loop.
 */
#include <support/app_fixture.h>
#include <support/text_checks.h>

#include <orvan/build_settings.h>

#include <testvale_host/platform/url_opener.h>
#include <testvale_host/host_page/footer.h>
#include <testvale_host/host_page/machine_check_row.h>
#include <testvale_host/host_page/settings_card.h>
#include <testvale_host/host_page/status_card.h>
#include <orvan_ui/components/dialog.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/switch.h>
#include <orvan_ui/components/text.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <orvan_ui/style.h>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A stateful fixture tool: the status reads flags from files in its folder, so a control
// action (or the test) changes what the next status read reports. Control commands exit with
// the code in the file "code-<action>" (default 0), after "delay-<action>" seconds.
QString panelTool(const QString &dir, const QString &extraStatus = QString())
{
    // The recording step comes first in the script, so a run is on record before it sleeps or
    // exits. The command is the third argument because two language arguments precede it. Code 77
    // turns into 0 only when TESTVALE_SIM_ADMIN is 1, so a plain run fails and its elevated repeat
    // succeeds. Flags change only on code 0, which lets a failed action leave the status as it
    // was. extraStatus lands inside a single-quoted printf format, so it must start with a comma
    // and hold no single quote or percent sign.
    const QString body = recordLine(dir)
        + QStringLiteral(
              "d=%1\n"
              "flag() { [ -e \"$d/$1\" ] && echo true || echo false; }\n"
              "case \"$3\" in\n"
              "status)\n"
              "  [ -e \"$d/status-fails\" ] && exit 1\n"
              "  printf '{\"installed\": %s, \"running\": %s, \"responding\": %s, \"autostart\": %s, \"port\": 8080, "
              "\"logDir\": \"/var/log/orvan\"%2}' \"$(flag installed)\" \"$(flag running)\" \"$(flag responding)\" \"$(flag autostart)\" ;;\n"
              "doctor) cat \"$d/doctor.json\" 2>/dev/null || printf '{\"checks\": []}' ;;\n"
              "update) printf '{\"available\": false}' ;;\n"
              "*)\n"
              "  [ -e \"$d/delay-$3\" ] && sleep \"$(cat \"$d/delay-$3\")\"\n"
              "  code=$(cat \"$d/code-$3\" 2>/dev/null || echo 0)\n"
              "  if [ \"$code\" = 77 ] && [ \"$TESTVALE_SIM_ADMIN\" = 1 ]; then code=0; fi\n"
              "  if [ \"$code\" = 0 ]; then case \"$3\" in\n"
              "    start|restart) touch \"$d/running\" \"$d/responding\" ;;\n"
              "    stop) rm -f \"$d/running\" \"$d/responding\" ;;\n"
              "    enable) touch \"$d/autostart\" ;;\n"
              "    disable) rm -f \"$d/autostart\" ;;\n"
              "  esac; fi\n"
              "  exit $code ;;\n"
              "esac\n")
              .arg(sh(dir), extraStatus);
    return writeScript(dir, QStringLiteral("tool"), body);
}

// The script tests flags with -e, so only existence counts and an empty file is enough. Switching
// a flag on truncates a file of that name, so this does not suit the code and delay files, which
// carry content.
void setFlag(const QString &dir, const QString &name, bool on)
{
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. The result is not checked.
    if (on)
        QFile(dir + "/" + name).open(QIODevice::WriteOnly);
    else
        QFile::remove(dir + "/" + name);
}

// Returns the commands run so far, in order and with repeats, so an elevated second try shows up
// as a second entry. Tests compare this list exactly.
QStringList actionsRun(const QString &dir)
{
    QStringList out;
    // A control run is the language pair plus one word. Only the length and the word status filter
    // here, so a doctor or update run of exactly three arguments would be listed too and upset the
    // exact comparisons.
    for (const QStringList &c : recordedCalls(dir))
        if (c.size() == 3 && c[2] != QLatin1String("status"))
            out << c[2];
    return out;
}

// Searches all widgets of the application, because a dialog need not be a child the fixture can
// find. Returns null when none is visible, which the stop test uses both to wait for the dialog
// and to see it go.
orvan::ui::OrvanDialog *openDialog()
{
    // The cast result is tested together with visibility, so a dialog that is hidden but not yet
    // deleted does not count as open.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *d = qobject_cast<orvan::ui::OrvanDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

// One instance serves all test functions, so m_dir and m_tmp carry over from one to the next. A
// test that builds its own fixture must set m_dir itself before it uses actionsRun(m_dir) or
// writes there, as several tests set only m_tmp or use a local folder.
class TestPanel : public QObject {
    Q_OBJECT
    QString m_dir;
    // Owns the folder the script lives in. Assigning a new one deletes the previous folder, so it
    // outlasts the fixture of its test and is still there while cleanup() waits for killed runs to
    // end.
    std::unique_ptr<QTemporaryDir> m_tmp;

    // Builds the usual setup: a fresh folder, the given flags, the fixture on the tool, and a wait
    // for the panel. The caller owns the fixture, which must not outlive the folder held in m_tmp.
    std::unique_ptr<AppFixture> start(std::initializer_list<const char *> flags, const QString &lang = "en")
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_dir = m_tmp->path();
        // The flags go in before the fixture exists, so the first status read already sees them.
        for (const char *f : flags)
            setFlag(m_dir, QString::fromLatin1(f), true);
        auto f = std::make_unique<AppFixture>(panelTool(m_dir), lang);
        // The QTRY macros leave the calling function with a bare return, which does not fit a
        // function that returns a value. Hence the explicit wait, and an abort when the panel
        // stays away for 5 seconds.
        if (!QTest::qWaitFor([&] { return f->page()->shown() == HostPage::Shown::panel; }, 5000))
            qFatal("the panel did not appear");
        return f;
    }

private slots:
    // Killed runs of a finished test end on the event loop; let them.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }
    // The display time is a static setting shared by all toasts, so it is set again before each
    // test. At 4 seconds a toast outlasts the 200 ms windows in which tests look for extra or
    // unexpected ones.
    void init() { orvan::ui::OrvanToast::setDisplayMs(4000); }

    // Each row gives the flags the tool reports and the title, icon and visible buttons they must
    // lead to. Running without responding counts as a fault with its own title, yet offers the
    // same buttons as a healthy server.
    void statusCardStates_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("not installed") << QStringList{} << "The exam server service is not installed" << "error" << QStringList{};
        QTest::newRow("running") << QStringList{"installed", "running", "responding"} << "The exam server is running"
                                 << "check_circle" << QStringList{"host-restart", "host-more-actions"};
        QTest::newRow("not responding") << QStringList{"installed", "running"} << "The exam server does not respond" << "error"
                                        << QStringList{"host-restart", "host-more-actions"};
        QTest::newRow("not running") << QStringList{"installed"} << "The exam server is not running" << "pause_circle"
                                     << QStringList{"host-start"};
    }

    // The status here says that no administrator exists in each row, so whether the setup card
    // shows depends on the server state alone.
    void statusCardStates()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, title);
        QFETCH(QString, glyph);
        QFETCH(QStringList, buttons);
        m_tmp = std::make_unique<QTemporaryDir>();
        for (const QString &fl : flags)
            setFlag(m_tmp->path(), fl, true);
        AppFixture f(panelTool(m_tmp->path(), QStringLiteral(", \"rootExists\": false")));
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QCOMPARE(textOf(f, "host-status-title"), title);
        QCOMPARE(f.find<orvan::ui::OrvanIcon>("host-status-icon")->glyph(), glyph);
        // All three buttons must exist in each state, since the lookup result is used without a
        // check; the ones that do not apply are hidden. For a stopped server the list comes out as
        // host-start alone.
        QStringList visible;
        for (const char *name : {"host-start", "host-restart", "host-more-actions"})
            if (f.find(QString::fromLatin1(name))->isVisibleTo(f.window.get()))
                visible << QString::fromLatin1(name);
        QCOMPARE(visible, buttons);
        // The first-administrator card only for a server that is up.
        QCOMPARE(f.find("host-setup-root") != nullptr, title == "The exam server is running");
        // Only the row without flags is not installed, so an empty flag list stands for a panel
        // that has no settings card.
        QCOMPARE(f.find("host-settings-card") != nullptr, !flags.isEmpty());
    }

    // Crosses 4 states, 2 languages and 3 widths into 24 rows, because longer Vietnamese texts and
    // narrow windows are where a text may get cut. A new state needs only one more entry in the
    // list.
    void statusCardTextsAreWhole_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        const QList<QPair<const char *, QStringList>> states = {
            {"not installed", {}},
            {"running", {"installed", "running", "responding"}},
            {"not responding", {"installed", "running"}},
            {"not running", {"installed"}},
        };
        for (const auto &[name, flags] : states)
            for (const char *lang : {"en", "vi"})
                for (int width : {760, 560, 420})
                    QTest::addRow("%s, %s, %d", name, lang, width) << flags << QString::fromLatin1(lang) << width;
    }

    // Lays the panel out at a given width and fails with the list of texts that do not fit.
    // Reporting no first administrator adds the setup card to the running state, so its texts are
    // measured as well.
    void statusCardTextsAreWhole()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, lang);
        QFETCH(int, width);
        m_tmp = std::make_unique<QTemporaryDir>();
        for (const QString &fl : flags)
            setFlag(m_tmp->path(), fl, true);
        AppFixture f(panelTool(m_tmp->path(), QStringLiteral(", \"rootExists\": false")), lang);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        // The application widget gets the size directly as well as the window, so the layout under
        // test has the wanted width whatever the window does with the request.
        f.window->resize(width, 820);
        f.app->setGeometry(0, 0, width, 820);
        QTRY_COMPARE(f.find("host-status-card")->width() <= width, true);
        // The machine check and the update check answer, layouts settle.
        QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000);
        // Zero runs under way means only that the processes have ended; the short wait gives their
        // answers time to reach the widgets and change text lengths.
        QTest::qWait(200);
        QVERIFY(f.find<orvan::ui::OrvanText>("host-status-detail")->isVisible());
        // Declared outside the macro so that each retry overwrites it and the failure message can
        // name the texts.
        QStringList cut; // once the posted layout requests have run
        QTRY_VERIFY2((cut = cutTexts(f.window.get())).isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // The entries are checked before the menu opens, so they must be there from the start and not
    // be filled in on showing.
    void moreActionsMenuHasTheStopEntryThenTheReport()
    {
        auto f = start({"installed", "running", "responding"});
        auto *more = f->find<QToolButton>("host-more-actions");
        QCOMPARE(more->toolTip(), QStringLiteral("More actions"));
        auto *menu = f->find<QMenu>("host-more-menu");
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Stop exam server\u2026"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Copy diagnostic report"));
        QTest::mouseClick(more, Qt::LeftButton);
        QTRY_VERIFY(menu->isVisible());
        // The kit's style draws every part of the page: no widget carries a style sheet.
        QVERIFY(dynamic_cast<orvan::ui::OrvanStyle *>(QApplication::style()));
        // A menu is a window of its own, so it is added by hand to be covered whoever its parent
        // is. The failure message is the object name of the widget that carries a sheet.
        QWidgetList all = f->page()->window()->findChildren<QWidget *>();
        all << menu;
        for (const QWidget *w : std::as_const(all))
            QVERIFY2(w->styleSheet().isEmpty(), qPrintable(w->objectName()));
        // An open popup holds mouse and keyboard input, so it is closed before the fixture goes
        // away.
        menu->close();
    }

    // The switch rows cover both directions and both server states. Autostart has to be set
    // beforehand for the disable row, as the switch asks for the opposite of what the status
    // reports.
    void actionsDisableEveryControlUntilTheToolAnswers_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("action");
        QTest::newRow("start") << QStringList{"installed"} << "host-start" << "start";
        QTest::newRow("restart") << QStringList{"installed", "running", "responding"} << "host-restart" << "restart";
        QTest::newRow("switch on while stopped") << QStringList{"installed"} << "host-autostart-switch" << "enable";
        QTest::newRow("switch off while running") << QStringList{"installed", "running", "responding", "autostart"}
                                                  << "host-autostart-switch" << "disable";
    }

    // Follows one action from click to answer: busy and fully disabled at once, then enabled again
    // with the new status shown. The tool is set up so that the action succeeds only on its
    // elevated second run.
    void actionsDisableEveryControlUntilTheToolAnswers()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, press);
        QFETCH(QString, action);
        m_tmp = std::make_unique<QTemporaryDir>();
        m_dir = m_tmp->path();
        for (const QString &fl : flags)
            setFlag(m_dir, fl, true);
        // The delay applies to each run, so the plain and the elevated one together keep the panel
        // busy for at least 0.6 s. That leaves the checks after the click well inside the busy
        // time.
        writeWhole(m_dir + "/delay-" + action, "0.3");
        writeWhole(m_dir + "/code-" + action, "77"); // through the password prompt
        AppFixture f(panelTool(m_dir));
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        auto *sw = f.find<orvan::ui::OrvanSwitch>("host-autostart-switch");
        const bool before = sw->value();
        // No wait follows the click, so the controls must be disabled while the click itself is
        // handled. Doing it only when the process starts or answers would let a second click
        // through.
        QTest::mouseClick(f.find(press), Qt::LeftButton);
        // At once, before the tool has answered:
        QVERIFY(f.panel()->busy());
        for (const char *name : {"host-start", "host-restart", "host-more-actions", "host-autostart-switch"})
            QVERIFY2(!f.find(QString::fromLatin1(name))->isEnabled(), name);
        QCOMPARE(sw->value(), before); // the switch waits for the status
        QTRY_VERIFY_WITH_TIMEOUT(!f.panel()->busy(), 5000);
        // Enabled and visible are separate here: host-start is checked even while the server runs
        // and the button is hidden.
        for (const char *name : {"host-start", "host-restart", "host-more-actions", "host-autostart-switch"})
            QVERIFY2(f.find(QString::fromLatin1(name))->isEnabled(), name);
        QCOMPARE(actionsRun(m_dir), (QStringList{action, action})); // plain, then elevated
        // By the time busy clears, the status must already have been read again, since the switch
        // and the title are compared without a wait.
        if (action == "enable" || action == "disable")
            QCOMPARE(sw->value(), action == "enable");
        if (action == "start")
            QCOMPARE(textOf(f, "host-status-title"), QStringLiteral("The exam server is running"));
        // The exit code 77 of the first run asks for elevation and must not surface as a failure
        // once the second run succeeds.
        QVERIFY(toasts(f).isEmpty());
    }

    // Only the confirm button may stop the server. The other three ways of closing the dialog
    // count as keeping it running.
    void stopDialogOutcomes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stops");
        QTest::newRow("keep running") << "keep" << false;
        QTest::newRow("stop exam server") << "confirm" << true;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("click beside it") << "outside" << false;
    }

    // Opens the stop dialog from its menu entry, closes it in the way the row names, and compares
    // the recorded runs with exactly one stop or none.
    void stopDialogOutcomes()
    {
        QFETCH(QString, how);
        QFETCH(bool, stops);
        auto f = start({"installed", "running", "responding"});
        f->find<QAction>("host-stop-entry")->trigger();
        // The dialog is polled for rather than expected at once, and the same assignment keeps the
        // pointer for the checks below.
        orvan::ui::OrvanDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        QCOMPARE(dialog->objectName(), QStringLiteral("host-stop-dialog"));
        QCOMPARE(dialog->findChild<orvan::ui::OrvanText *>("orvan-dialog-title")->text(), QStringLiteral("Stop the exam server?"));
        auto *keep = dialog->findChild<QPushButton *>("host-stop-keep");
        auto *confirm = dialog->findChild<QPushButton *>("host-stop-confirm");
        QCOMPARE(keep->text(), QStringLiteral("Keep running"));
        QCOMPARE(confirm->text(), QStringLiteral("Stop exam server"));
        QCOMPARE(confirm->property("orvanDanger").toString(), QStringLiteral("true"));
        // The last branch clicks 3 pixels from the top left corner of the dialog widget, which
        // lies beside the visible box because the widget reaches further than the box.
        if (how == "keep")
            QTest::mouseClick(keep, Qt::LeftButton);
        else if (how == "confirm")
            QTest::mouseClick(confirm, Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!openDialog());
        // A stop is awaited through its record, which the script writes as it starts. For the
        // other rows nothing can be awaited, so the test watches for 200 ms that no action begins.
        if (stops)
            QTRY_COMPARE(actionsRun(m_dir), QStringList{"stop"});
        else
            QVERIFY_NEVER_WITHIN(200, f->panel()->busy() || !actionsRun(m_dir).isEmpty());
        QTRY_VERIFY(!f->panel()->busy());
        // Compared again once the panel is idle, so a second run of the stop command would show.
        QCOMPARE(actionsRun(m_dir), stops ? QStringList{"stop"} : QStringList{});
        if (stops)
            QTRY_COMPARE(textOf(*f, "host-status-title"), QStringLiteral("The exam server is not running"));
    }

    // Uses exit code 3, which the script returns from elevated runs as well, so the action fails
    // for good. The code files are written after start() and still count, as the script reads them
    // on each run.
    void failedActionShowsOneDangerToast()
    {
        auto f = start({"installed"});
        writeWhole(m_dir + "/code-enable", "3");
        writeWhole(m_dir + "/code-start", "3");
        auto *sw = f->find<orvan::ui::OrvanSwitch>("host-autostart-switch");
        QTest::mouseClick(sw, Qt::LeftButton);
        QTRY_VERIFY(!f->panel()->busy());
        QTRY_COMPARE(toasts(*f).size(), 1);
        auto *toast = toasts(*f).first();
        QCOMPARE(toast->tone(), orvan::ui::OrvanTone::danger);
        QCOMPARE(toast->message(), HostL10nEn().controlFailed);
        QVERIFY(!sw->value()); // back at what the status says
        QVERIFY(sw->isEnabled());
        // A second failure replaces the toast instead of stacking.
        QTest::mouseClick(f->find("host-start"), Qt::LeftButton);
        // The first toast is still within its 4 seconds here, so stacking would give a count of 2,
        // and removing the old one without a successor would give 0.
        QTRY_VERIFY(!f->panel()->busy());
        QVERIFY_NEVER_WITHIN(200, toasts(*f).size() != 1);
    }

    // Covers a failure to launch, where there is no exit code at all. The panel has to treat the
    // exception like a failed action, or it would stay busy and keep its controls disabled.
    void unstartableToolClearsBusyAndSaysSo()
    {
        // A tool that answers the status but cannot be started for the action itself.
        class NoStartCli final : public HostCli {
        public:
            explicit NoStartCli(std::shared_ptr<HostCli> inner)
                : m_inner(std::move(inner))
            {
            }
            bool available() const override { return true; }
            // This is a coroutine, so the exception is kept in the task and reaches the caller
            // when it awaits the result, not at the call. The action is the first argument at this
            // level; value(0) gives an empty string for an empty list.
            QCoro::Task<CliResult> run(QStringList args) override
            {
                if (args.value(0) == QLatin1String("start"))
                    throw ProcessStartException(QStringLiteral("Permission denied"));
                QCoro::Task<CliResult> pending = m_inner->run(args);
                CliResult r = co_await std::move(pending);
                co_return r;
            }
            // Elevation takes the same path, so a second attempt with rights would fail to start
            // too.
            QCoro::Task<CliResult> runElevated(QStringList args) override { return run(args); }
            QCoro::Task<std::optional<UpdateStatusMap>> readUpdateStatus(QString, QDateTime) override { co_return std::nullopt; }
            void relaunchApp() override {}

        private:
            std::shared_ptr<HostCli> m_inner;
        };
        m_tmp = std::make_unique<QTemporaryDir>();
        m_dir = m_tmp->path();
        setFlag(m_dir, "installed", true);
        const QString tool = panelTool(m_dir);
        // Only the provider of the tool is replaced. The wrapper hands all but the start action to
        // a real SystemHostCli on the same script, so the status still arrives and the panel
        // appears. The path is captured by value, which keeps the callback independent of the
        // test's local variable.
        AppFixture f(tool, "en", 1h, state::RetryPolicy::none(),
                     {hostCliProvider.overrideWith([tool](state::Ref ref) -> std::shared_ptr<HostCli> {
                         return std::make_shared<NoStartCli>(std::make_shared<SystemHostCli>(
                             tool, &untrustedToolReason, ElevationLauncher(), std::nullopt, ref.read(hostCliLanguageProvider)));
                     })});
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        // A mouse click aims at the middle of the widget, so the button needs its laid-out size
        // first.
        QTRY_VERIFY(f.find("host-start")->width() > 0);
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_VERIFY(!f.panel()->busy()); // not busy for ever
        QTRY_COMPARE(toasts(f).size(), 1);
        QCOMPARE(toasts(f).first()->message(), HostL10nEn().controlFailed);
        QCOMPARE(toasts(f).first()->tone(), orvan::ui::OrvanTone::danger);
        QVERIFY(f.find("host-start")->isEnabled());
    }

    // The order matters: the action must still be asleep when the status starts to fail, so that
    // the panel is gone before the action ends. The exit code 3 would otherwise raise the danger
    // toast seen in the test of failed actions.
    void actionEndingAfterThePanelWentShowsNothing()
    {
        auto f = start({"installed"});
        writeWhole(m_dir + "/delay-start", "0.6");
        writeWhole(m_dir + "/code-start", "3");
        QTest::mouseClick(f->find("host-start"), Qt::LeftButton);
        setFlag(m_dir, "status-fails", true);
        f->container()->invalidate(hostStatusProvider); // the page turns to its failure card
        QTRY_COMPARE(f->page()->shown(), HostPage::Shown::failure);
        // The action ends (its 0.6 s and a process start, slow on a loaded machine); its end shows nothing.
        QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000);
        QVERIFY_NEVER_WITHIN(200, !toasts(*f).isEmpty());
    }

    // The extra fields repeat the port key after the script's own 8080, and the expected address
    // shows that the later value, 9123, is the one in effect. A port fixed in the code would
    // therefore be noticed.
    void setupRootCardOpensTheSetupPage()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        for (const char *fl : {"installed", "running", "responding"})
            setFlag(m_tmp->path(), QString::fromLatin1(fl), true);
        AppFixture f(panelTool(m_tmp->path(), QStringLiteral(", \"rootExists\": false, \"port\": 9123")));
        QTRY_VERIFY(f.find("host-setup-root"));
        auto *open = f.find<QPushButton>("host-setup-root-open");
        QCOMPARE(open->text(), QStringLiteral("Create administrator"));
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(f.opened, QStringList{"http://localhost:9123/setup"});
    }

    // Each row holds what the doctor command prints, its exit code, the language, and the summary
    // and tone to expect. Tones are stored as int and turned back into the enum by the test.
    void machineCheckSummaries_data()
    {
        QTest::addColumn<QString>("stdoutText");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("tone");
        const int success = int(orvan::ui::OrvanTone::success), warning = int(orvan::ui::OrvanTone::warning),
                  danger = int(orvan::ui::OrvanTone::danger);
        // Builds a check list from the levels alone. For example, warn and ok give two entries
        // that share the title t, which is enough because the summary depends only on how many of
        // each level there are.
        const auto checks = [](std::initializer_list<const char *> levels) {
            QStringList items;
            for (const char *l : levels)
                items << QStringLiteral("{\"level\": \"%1\", \"title\": \"t\"}").arg(QLatin1String(l));
            return QStringLiteral("{\"checks\": [%1]}").arg(items.join(", "));
        };
        QTest::newRow("empty") << checks({}) << 0 << "en" << "Ready" << success;
        // Failures outrank warnings: with 2 of one and 3 of the other, the summary counts only the
        // 2 failures and takes the danger tone.
        QTest::newRow("2 fail 3 warn") << checks({"warn", "fail", "warn", "fail", "warn"}) << 0 << "en" << "2 problems to fix" << danger;
        QTest::newRow("1 fail") << checks({"fail", "ok"}) << 0 << "en" << "1 problems to fix" << danger;
        QTest::newRow("1 warn") << checks({"warn", "ok"}) << 0 << "en" << "1 warning" << warning;
        QTest::newRow("2 warn") << checks({"warn", "warn"}) << 0 << "en" << "2 warnings" << warning;
        QTest::newRow("1 warn vi") << checks({"warn"}) << 0 << "vi" << "1 cảnh báo" << warning;
        QTest::newRow("2 warn vi") << checks({"warn", "warn"}) << 0 << "vi" << "2 cảnh báo" << warning;
        QTest::newRow("2 fail vi") << checks({"fail", "fail"}) << 0 << "vi" << "2 lỗi cần xử lý" << danger;
        // Levels are matched with their exact case, so Warn and FAIL count as neither warnings nor
        // failures and the summary stays at Ready.
        QTest::newRow("levels in another case") << checks({"Warn", "FAIL", "info"}) << 0 << "en" << "Ready" << success;
        // One field of the wrong type spoils the whole answer, even though the level of that check
        // is valid. It gives the same summary as output that is no JSON or has no checks key.
        QTest::newRow("numeric id") << "{\"checks\": [{\"id\": 3, \"level\": \"ok\"}]}" << 0 << "en" << "Could not check" << warning;
        QTest::newRow("not json") << "nope" << 0 << "en" << "Could not check" << warning;
        QTest::newRow("no checks") << "{\"other\": 1}" << 0 << "en" << "Could not check" << warning;
        // The exit code alone does not spoil an answer: valid JSON is summarised as usual even
        // when the command ends with 4.
        QTest::newRow("non-zero exit, valid json") << checks({"warn"}) << 4 << "en" << "1 warning" << warning;
        // Lists past a few tens of kilobytes are parsed away from the UI thread: the same
        // summary, and a wrong type far down the list is still the fault it is.
        QStringList many;
        // The remainder is 3 for entries 3, 7003 and 14003, and the next would be 21003, past the
        // end, so exactly 3 failures are expected. At over 50 characters an entry, the list comes
        // to about a megabyte.
        for (int i = 0; i < 20000; ++i)
            many << QStringLiteral("{\"id\": \"c%1\", \"level\": \"%2\", \"title\": \"Check %1\"}")
                        .arg(i)
                        .arg(i % 7000 == 3 ? "fail" : "ok");
        const QString big = QStringLiteral("{\"checks\": [%1]}").arg(many.join(", "));
        QTest::newRow("20,000 entries") << big << 0 << "en" << "3 problems to fix" << danger;
        QString wrong = big;
        // The quoted id occurs once, in the last entry, so a single value changes from text to
        // number and the parser must read to the very end to find it.
        wrong.replace(QStringLiteral("\"id\": \"c19999\""), QStringLiteral("\"id\": 19999"));
        QTest::newRow("20,000 entries, the last one wrong") << wrong << 0 << "en" << "Could not check" << warning;
    }

    // Feeds the row's text to the panel through the doctor command and checks the summary in the
    // model as well as the colour and weight of the label that shows it.
    void machineCheckSummaries()
    {
        QFETCH(QString, stdoutText);
        QFETCH(int, exitCode);
        QFETCH(QString, lang);
        QFETCH(QString, summary);
        QFETCH(int, tone);
        // Declared before the fixture, so it is destroyed after it and the script stays in place
        // for as long as the panel may run it.
        QTemporaryDir dir;
        writeWhole(dir.filePath("doctor.json"), stdoutText.toUtf8());
        const QString tool = writeScript(dir.path(), "tool",
                                         QStringLiteral("case \"$3\" in\nstatus) printf '{\"installed\": true}' ;;\n"
                                                        "doctor) cat %1; exit %2 ;;\nesac\n")
                                             .arg(sh(dir.filePath("doctor.json")))
                                             .arg(exitCode));
        // Retries are fast here, so a retried failure settles on its summary quickly.
        AppFixture f(tool, lang, 1h, state::RetryPolicy::standard(0.0005));
        QTRY_VERIFY(f.find("host-machine-check"));
        auto *row = f.find<MachineCheckRow>("host-machine-check");
        QTRY_COMPARE_WITH_TIMEOUT(row->summary().text, summary, 5000);
        QCOMPARE(int(row->summary().tone), tone);
        // The expected colour is worked out from a palette built here, not read from the row, so a
        // label that ignores the tone or uses another palette fails.
        const auto palette = orvan::ui::OrvanPalette::light(orvan::ui::argb(0xFF6D28D9));
        QCOMPARE(f.find<orvan::ui::OrvanText>("host-machine-check-summary")->textStyle().color,
                 palette.tone(orvan::ui::OrvanTone(tone)).foreground);
        QCOMPARE(f.find<orvan::ui::OrvanText>("host-machine-check-summary")->textStyle().weight, 600);
    }

    // Tells two faults apart: valid JSON of the wrong shape would come out the same again and is
    // final, while output that is no JSON may be a passing upset and is tried again.
    void wrongTypeIsNotRetriedButNotJsonIs()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        writeWhole(out, "{\"checks\": [{\"title\": 5}]}");
        const QString tool = writeScript(dir.path(), "tool",
                                         recordLine(dir.path())
                                             + QStringLiteral("case \"$3\" in\nstatus) printf '{\"installed\": true}' ;;\n"
                                                              "doctor) cat %1 ;;\nesac\n")
                                                   .arg(sh(out)));
        AppFixture f(tool, "en", 1h, state::RetryPolicy::standard(0.01));
        QTRY_VERIFY(f.find("host-machine-check"));
        auto *row = f.find<MachineCheckRow>("host-machine-check");
        QTRY_COMPARE(row->summary().text, QStringLiteral("Could not check"));
        // Counts doctor runs from the script's record. The comparison adds 0 or 1, and value(2)
        // copes with calls that have fewer arguments.
        const auto doctorRuns = [&] {
            int n = 0;
            for (const auto &c : recordedCalls(dir.path()))
                n += c.value(2) == QLatin1String("doctor");
            return n;
        };
        // The policy given above keeps retries short, so 200 ms without a second run shows that
        // the fault was taken as final.
        QVERIFY_NEVER_WITHIN(200, doctorRuns() > 1);
        QCOMPARE(doctorRuns(), 1);
        // The script prints this file on each run, so new content is enough to change its answer.
        // Invalidating the provider starts the check afresh.
        writeWhole(out, "garbage");
        f.container()->invalidate(hostDoctorProvider);
        QCOMPARE(row->summary().text, QStringLiteral("Checking\u2026"));
        // One run is left from the first part, so a count of 3 needs the new run and at least one
        // retry.
        QTRY_VERIFY(doctorRuns() >= 3); // retried while "Checking…" shows
        QCOMPARE(row->summary().text, QStringLiteral("Checking\u2026"));
    }

    // Opening a row near the bottom edge must scroll the page, or the click would seem to do
    // nothing.
    void aRowOpenedBelowTheFoldShowsItsFirstLines()
    {
        auto f = start({"installed"});
        QString checks;
        for (int i = 0; i < 12; ++i)
            checks += QStringLiteral("%1{\"level\": \"warn\", \"title\": \"Check %2\"}").arg(i ? ", " : "").arg(i);
        // Written after the panel is up, so the check has to be invalidated to pick up the 12
        // warnings.
        writeWhole(m_dir + "/doctor.json", "{\"checks\": [" + checks.toUtf8() + "]}");
        f->container()->invalidate(hostDoctorProvider);
        auto *row = f->find<MachineCheckRow>("host-machine-check");
        QTRY_COMPARE(row->summary().text, QStringLiteral("12 warnings"));
        // At a height of 240 the content no longer fits, which the wait for a scroll range
        // confirms before the position is reset to the top.
        f->window->resize(760, 240);
        f->app->setGeometry(0, 0, 760, 240);
        auto *area = f->window->findChild<QScrollArea *>();
        QVERIFY(area);
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        area->verticalScrollBar()->setValue(0);
        QWidget *viewport = area->viewport();
        // Takes the height to test as an argument, so a caller can ask for just the upper part of
        // a widget. It measures from the viewport, which must be an ancestor of the widget.
        const auto inView = [&](QWidget *w, int height) {
            const int top = w->mapTo(viewport, QPoint(0, 0)).y();
            return top >= 0 && top + height <= viewport->height();
        };
        QTRY_VERIFY(!inView(row, row->height())); // below the fold
        row->setFocus();
        row->toggle();
        QWidget *lines = f->find("host-check-lines");
        // The list of 12 lines may be taller than the viewport, so only its first 72 pixels, or
        // all of it when shorter, have to be visible.
        QTRY_VERIFY(lines->isVisible() && inView(lines, std::min(lines->height(), 72)));
        QVERIFY(inView(row, 40)); // its own line too
    }

    // The four checks cover each level once, and the last has no title, which must still give it a
    // line. Only the single failure is counted in the summary.
    void expandedRowKeepsItsLinesAcrossUpdatesAndReruns()
    {
        auto f = start({"installed"});
        writeWhole(m_dir + "/doctor.json",
                  "{\"checks\": [{\"level\": \"ok\", \"title\": \"Disk\", \"detail\": \"64 GB free\"},"
                  " {\"level\": \"warn\", \"title\": \"Sleep\", \"fix\": \"sudo pmset -a sleep 0\"},"
                  " {\"level\": \"fail\", \"title\": \"Firewall\"}, {\"level\": \"info\"}]}");
        f->container()->invalidate(hostDoctorProvider);
        auto *row = f->find<MachineCheckRow>("host-machine-check");
        QTRY_COMPARE(row->summary().text, QStringLiteral("1 problems to fix"));
        QCOMPARE(row->shownLines(), 0);
        // The click goes near the top left corner, on the row's own line, which stays in the same
        // place whether the row is open or closed.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(row->expanded());
        QCOMPARE(row->shownLines(), 4);
        QCOMPARE(f->find<orvan::ui::OrvanIcon>("host-machine-check-chevron")->glyph(), QStringLiteral("expand_less"));
        QStringList glyphs;
        for (auto *icon : row->findChildren<orvan::ui::OrvanIcon *>("host-check-icon"))
            glyphs << icon->glyph();
        QCOMPARE(glyphs, (QStringList{"check_circle_outline", "warning_amber", "error_outline", "info_outline"}));
        // The fix is a command meant to be copied, so it must be selectable. Plain text format
        // keeps characters such as angle brackets from being read as markup.
        auto *fix = row->findChild<QLabel *>("host-check-fix");
        QCOMPARE(fix->text(), QStringLiteral("sudo pmset -a sleep 0"));
        QVERIFY(fix->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(fix->textFormat(), Qt::PlainText);
        // A status update and a re-run keep it open, with the old lines while it runs.
        awaitVoid(f->container()->notifier(hostStatusProvider)->_refreshQuietly());
        f->container()->invalidate(hostDoctorProvider);
        // Checked without a wait, while the new run is still under way: the summary has changed
        // already, but the 4 old lines must remain until the new answer replaces them.
        QCOMPARE(row->summary().text, QStringLiteral("Checking\u2026"));
        QVERIFY(row->expanded());
        QCOMPARE(row->shownLines(), 4);
        QTRY_COMPARE(row->summary().text, QStringLiteral("1 problems to fix"));
        QVERIFY(row->expanded());
    }

    // The guide link follows the server: the local copy when it responds, the public site when it
    // does not. The odd folder name checks the encoding, where the space becomes %20, the hash %23
    // and the percent sign %25; a bare hash would cut the path off as a fragment.
    void footerLinks_data()
    {
        QTest::addColumn<bool>("responding");
        QTest::addColumn<QString>("logDir");
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("logs");
        QTest::newRow("responding") << true << "/var/log/orvan" << "http://localhost:8080/huong-dan/"
                                    << "file:///var/log/orvan/";
        QTest::newRow("stopped, odd folder") << false << "/Users/an/Nhật ký #1 100%"
                                             << "https://huongdan.orvan.vn/huong-dan/"
                                             << "file:///Users/an/Nh%E1%BA%ADt%20k%C3%BD%20%231%20100%25/";
        QTest::newRow("no log folder") << false << "" << "https://huongdan.orvan.vn/huong-dan/" << "";
    }

    // Clicks each footer link in turn and compares the whole list of opened addresses, so order
    // and count matter as well as content.
    void footerLinks()
    {
        QFETCH(bool, responding);
        QFETCH(QString, logDir);
        QFETCH(QString, guide);
        QFETCH(QString, logs);
        QTemporaryDir dir;
        // The status has no port, so the 8080 expected in the local guide link is the panel's
        // default. Both values go in through one arg() call, so a percent sign in the folder name
        // is not taken for a placeholder.
        const QString json = QStringLiteral("{\"installed\": false, \"running\": %1, \"responding\": %1, \"logDir\": \"%2\"}")
                                 .arg(responding ? "true" : "false", logDir);
        AppFixture f(statusTool(dir.path(), json));
        // This is a reference, so it shows the links opened by the clicks below; a copy taken here
        // would stay empty.
        const QStringList &opened = f.opened; // the fixture's opener keeps what it was given
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QTest::mouseClick(f.find("host-user-guide"), Qt::LeftButton);
        QTest::mouseClick(f.find("host-website"), Qt::LeftButton);
        QTest::mouseClick(f.find("host-support-email"), Qt::LeftButton);
        auto *logButton = f.find<QPushButton>("host-open-logs");
        // Without a log folder the button stays in the page but is hidden, and it must not be
        // clicked then, as no address is expected for it.
        QCOMPARE(logButton->isVisibleTo(f.window.get()), !logs.isEmpty());
        if (!logs.isEmpty())
            QTest::mouseClick(logButton, Qt::LeftButton);
        // The subject carries the panel's version and the server's (not known: the status has none).
        QStringList expected{guide, "https://orvan.vn",
                             "mailto:hotro@orvan.vn?subject=Orvan%20Testvale%20support%3A%20panel%20" ORVAN_APP_VERSION
                             "%2C%20server%20not%20known"};
        if (!logs.isEmpty())
            expected << logs;
        QCOMPARE(opened, expected);
    }

    // Most texts are compared right after the click without a wait, so the switch has to reach
    // them in the same step. The button names the language it leads to, not the current one.
    void languageButtonSwitchesEveryTextAtOnce()
    {
        auto f = start({"installed", "running", "responding"});
        auto *language = f->find<QPushButton>("host-language");
        QCOMPARE(language->text(), QStringLiteral("Tiếng Việt"));
        // The first check has to finish before the switch, otherwise the checking text seen
        // afterwards could belong to the first run.
        QTRY_COMPARE(f->find<MachineCheckRow>("host-machine-check")->summary().text, QStringLiteral("Ready"));
        writeWhole(m_dir + "/delay-unused", "0");
        QTest::mouseClick(language, Qt::LeftButton);
        QCOMPARE(language->text(), QStringLiteral("English"));
        QCOMPARE(f->find<QPushButton>("host-user-guide")->text(), QStringLiteral("Hướng dẫn sử dụng"));
        QCOMPARE(textOf(*f, "host-status-title"), QStringLiteral("Máy chủ thi đang chạy"));
        QCOMPARE(textOf(*f, "host-autostart-title"), QStringLiteral("Tự chạy khi bật máy"));
        // The check runs again on a switch, as the tool is told the language and words its answers
        // itself. Until then the row shows the checking text in the new language.
        QCOMPARE(f->find<MachineCheckRow>("host-machine-check")->summary().text, QStringLiteral("Đang kiểm tra\u2026"));
        // The choice is stored at once, not when the program ends.
        QCOMPARE(f->store->stored, std::optional<QString>("vi"));
        QTRY_COMPARE(f->find<MachineCheckRow>("host-machine-check")->summary().text, QStringLiteral("Đủ điều kiện"));
        // Read after the new summary has arrived, so the latest recorded call already belongs to
        // the new language.
        const auto calls = recordedCalls(m_dir);
        QCOMPARE(calls.last().mid(0, 2), (QStringList{"--lang", "vi"}));
        // Texts of Qt's own widgets and of the toast come from translators and not from the
        // panel's text tables, so they are looked up separately. Switching back must remove them
        // again, which the last comparison checks.
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QStringLiteral("&Sao chép"));
        QCOMPARE(QCoreApplication::translate("OrvanToast", "Close"), QStringLiteral("Đóng"));
        QTest::mouseClick(language, Qt::LeftButton);
        QCOMPARE(language->text(), QStringLiteral("Tiếng Việt"));
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QStringLiteral("&Copy"));
    }
};

// The class declares Q_OBJECT in a source file, so the generated code has to be included after it;
// without that include the program would not link.
QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
