/*
 * Tests a Qt desktop runner from two sides: its main window, plug-ins and shutdown inside this
 * process, and its one-panel-per-user guard mostly through real child processes. The process tests
 * go through the Probes helper, which gives its children a temporary folder holding the lock, the
 * socket and a text report; the tests poll that report to learn who showed a window, who was
 * activated and with which token. The guard's socket protocol and folder checks are tested on a
 * SingleInstance object directly. The in-process tests share one QApplication, so state set on it
 * or in the environment outlives a test unless it is put back. Tests that need a second user skip
 * themselves unless run as root.
 */
#include <support/test_support.h>

#include <runner/app_delegate.h>
#include <runner/app_identity.h>
#include <runner/single_instance.h>
#include <runner/window_geometry.h>
#include <runner/app_run.h>
#include <runner/main_window.h>
#include <runner/plugins/url_launcher_plugin.h>

#include <engine/view_controller.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvan::engine;
using namespace testsupport;

namespace {
// Counts the window state changes delivered to the object it is installed on. It returns false so
// that the events still reach the window, which would otherwise not see its own state change.
struct WindowStateChanges final : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        count += e->type() == QEvent::WindowStateChange;
        return false;
    }
};

// One mask for whatever a private file or folder must not grant. ANDed with a path's permissions
// it gives 0 when the group and others have no access at all.
constexpr QFileDevice::Permissions groupOrOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data is not a test: it fills the table of rows for the slot of the same name, which then
// runs once per row.
class TestRunner : public QObject {
    Q_OBJECT
private slots:
    void windowOpensAt760x820CentredWhateverItsStartSize_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::newRow("small") << QRect(0, 0, 300, 200);
        QTest::newRow("large, off centre") << QRect(500, 400, 1200, 900);
    }

    void windowOpensAt760x820CentredWhateverItsStartSize()
    {
        QFETCH(QRect, frame);
        MainWindow w(frame);
        w.awakeFromNib();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The size is read from the central widget, not from the window, so that a title bar or
        // borders do not count towards 760 x 820.
        QCOMPARE(w.centralWidget()->size(), QSize(760, 820));
        const QRect avail = w.screen()->availableGeometry();
        // Integer centres of rectangles with odd and even sizes can differ by a pixel, so a small
        // difference is allowed instead of exact equality.
        QVERIFY2(qAbs(w.frameGeometry().center().x() - avail.center().x()) <= 2, "horizontally centred");
        if (w.frameGeometry().height() <= avail.height()) {
            QVERIFY(w.frameGeometry().top() >= avail.top());
            QVERIFY(w.frameGeometry().center().y() <= avail.center().y()); // not below the centre
        } else {
            QVERIFY(qAbs(w.frameGeometry().top() - avail.top()) <= 2); // too tall: from the top
        }
        QCOMPARE(w.viewController()->registeredPlugins(),
                 (QStringList{"DisplayEnumeratorPlugin", "UrlLauncherPlugin", "WindowManagerPlugin"}));
    }

    void appIsLoadedFromFrameworksBesideTheExecutable()
    {
        MainWindow w;
        w.awakeFromNib();
        w.show();
        // The spy is connected after show(), so the count of 1 holds only while the start signal
        // comes later from the event loop. A start that finished inside show() would go unseen
        // here.
        QSignalSpy started(w.viewController(), &ViewController::appStarted);
        QTRY_COMPARE(started.count(), 1);
        QVERIFY(w.viewController()->loadError().isEmpty());
        // App came up and shows its page.
        QTRY_VERIFY(w.findChild<QWidget *>(QStringLiteral("host-page")) != nullptr);
        QTRY_COMPARE(w.windowTitle(), QStringLiteral("Orvan Testvale"));
    }

    void urlOpenerAnswersTrueFalseOrInvalid()
    {
        MainWindow w;
        w.awakeFromNib();
        QVERIFY(std::dynamic_pointer_cast<UrlLauncherPlugin>(w.viewController()->plugin<orvan::engine::UrlOpenerFacility>()));
        QStringList opened;
        bool answer = true;
        UrlLauncherPlugin plugin([&](const QUrl &u) {
            opened << u.toString();
            return answer;
        });
        const auto launch = [&](const QString &url) { return *await(plugin.launch(url)); };
        QCOMPARE(launch(QStringLiteral("http://localhost:8080/setup")), true);
        answer = false;
        QCOMPARE(launch(QStringLiteral("mailto:hotro@orvan.vn")), false);
        try {
            // The exception must come before the opener is called: the list compared at the end
            // holds the two valid addresses and no third entry.
            launch(QStringLiteral("not a url at all"));
            QFAIL("an invalid URL was accepted");
        } catch (const orvan::engine::PluginError &e) {
            QCOMPARE(e.code, QStringLiteral("INVALID_URL"));
        }
        QCOMPARE(opened, (QStringList{"http://localhost:8080/setup", "mailto:hotro@orvan.vn"}));
    }

    void fullScreenIsSetNotToggled()
    {
        MainWindow w;
        w.awakeFromNib();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto wm = w.viewController()->plugin<orvan::engine::WindowManagerFacility>();
        QVERIFY(wm);
        // Initialising comes before the other calls on the window manager, and each call is
        // awaited so that its effect is complete before the next one starts.
        awaitVoid(wm->ensureInitialized());
        awaitVoid(wm->setFullScreen(true));
        QTRY_VERIFY(w.isFullScreen());
        // The plug-in changes the state before it answers: a toggle would have come by now.
        WindowStateChanges changes;
        // Installed after the first change has arrived, so the count covers the second call alone.
        // The filter is declared after the window and is therefore destroyed before it.
        w.installEventFilter(&changes);
        awaitVoid(wm->setFullScreen(true));
        // A state change may be posted instead of sent at once. Delivering what is queued makes
        // the count of 0 mean that nothing happened, not that nothing has arrived yet.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(changes.count, 0);
        QVERIFY(w.isFullScreen());
        awaitVoid(wm->setFullScreen(false));
        QTRY_VERIFY(!w.isFullScreen());
    }

    void closingTheWindowEndsTheLoopWithZero()
    {
        AppDelegate delegate;
        QVERIFY(delegate.applicationShouldTerminateAfterLastWindowClosed());
        // The opposite of what main must set up: only main's own step can make it end.
        qApp->setQuitOnLastWindowClosed(false);
        prepareApplication(*qApp, delegate);
        auto window = std::make_unique<MainWindow>();
        window->awakeFromNib();
        window->show();
        // The unique pointer is moved into runUntilClosed and is empty afterwards. The QPointer
        // turns null when the window is deleted, which is how the test can tell that the window
        // was destroyed before the call returned.
        QPointer<MainWindow> alive(window.get());
        // The close has to be scheduled beforehand because runUntilClosed blocks in the event
        // loop. With the window as context, the timer is dropped if the window goes first.
        QTimer::singleShot(200, window.get(), &QWidget::close);
        QObject guard; // its timer goes with the test
        // Turns a loop that never ends into result 1 and a failed comparison instead of a test
        // that hangs. Without the guard object the timer would outlive this test and could end a
        // later test's loop with 1.
        QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(1); }); // the loop did not end
        QCOMPARE(runUntilClosed(*qApp, std::move(window)), 0);
        QVERIFY(!alive); // the window and App's state went before the process would end
    }

    void terminationSignalTakesTheWayOfClosing()
    {
        AppDelegate delegate;
        prepareApplication(*qApp, delegate);
        auto window = std::make_unique<MainWindow>();
        window->awakeFromNib();
        window->show();
        QPointer<MainWindow> alive(window.get());
        // The signal is raised in the test process itself, whose default reaction to SIGTERM is to
        // die. Getting a 0 back therefore shows that the preparation step took the signal over and
        // turned it into an ordinary end of the loop.
        QTimer::singleShot(200, [] { ::raise(SIGTERM); });
        QObject guard;
        QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(1); });
        QCOMPARE(runUntilClosed(*qApp, std::move(window)), 0);
        QVERIFY(!alive);
    }

    // --- One panel per user -------------------------------------------------------------

    // The start's activation token goes to the running panel, which raises its window with it.
    void secondStartBringsTheFirstForwardAndEndsZero_data()
    {
        // An empty token column means that the variable is not set at all. A malformed or overlong
        // token is dropped whole, not shortened, and the request still goes out: the last two rows
        // expect an activation with an empty token.
        QTest::addColumn<QByteArray>("xdgToken");
        QTest::addColumn<QByteArray>("startupId");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("no token") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("XDG_ACTIVATION_TOKEN") << QByteArray("9c1e-token") << QByteArray() << QByteArray("9c1e-token");
        QTest::newRow("DESKTOP_STARTUP_ID") << QByteArray() << QByteArray("host-12-0_TIME345") << QByteArray("host-12-0_TIME345");
        QTest::newRow("both: the Wayland one") << QByteArray("wl-token") << QByteArray("x-id") << QByteArray("wl-token");
        QTest::newRow("not a plain token") << QByteArray("two words") << QByteArray() << QByteArray();
        QTest::newRow("too long") << QByteArray(300, 't') << QByteArray() << QByteArray();
    }

    void secondStartBringsTheFirstForwardAndEndsZero()
    {
        QFETCH(QByteArray, xdgToken);
        QFETCH(QByteArray, startupId);
        QFETCH(QByteArray, received);
        Probes p;
        QProcess *first = p.start();
        // The first panel must have shown its window before the second starts; otherwise the two
        // would race for the lock and either could win.
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 1, 10000);
        QProcessEnvironment env = p.environment();
        // The variables are inherited from the session that runs the tests. Removing both first
        // keeps a real token out of the rows that expect none.
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        if (!xdgToken.isEmpty())
            env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(xdgToken));
        if (!startupId.isEmpty())
            env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(startupId));
        QProcess *second = p.start({}, QStringLiteral(SINGLE_INSTANCE_PROBE), env);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(p.lines(QStringLiteral("already-runs")), 1);
        // The running panel writes this line, not the start that has just ended, so it may come a
        // little later and has to be polled for.
        QTRY_COMPARE(p.lines(QStringLiteral("activated")), 1);
        QCOMPARE(p.tokensOf(QStringLiteral("activated")), QList<QByteArray>{received});
        QCOMPARE(p.lines(QStringLiteral("shown")), 1); // one window
        QCOMPARE(first->state(), QProcess::Running);
        // The lock and the socket are this user's, in a folder only this user can enter.
        for (const QString &path : {p.folder(), p.socketPath(), p.lockPath()}) {
            const QFileInfo fi(path);
            QVERIFY2(fi.exists() && !fi.isSymLink(), qPrintable(path));
            QCOMPARE(fi.ownerId(), uint(::getuid()));
            // For the lock file the owner is checked but not the mode: it lies in a folder that
            // others cannot enter, so the folder's mode is what keeps them out.
            if (path != p.lockPath())
                QCOMPARE(int(fi.permissions() & groupOrOthers), 0);
        }
    }

    // su, sudo -u and some remote sessions start without XDG_RUNTIME_DIR, or with another one:
    // still one panel.
    void everyStartOfOneUserMeetsTheSamePanel()
    {
        Probes p;
        QProcessEnvironment env = p.environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), p.dir.filePath(QStringLiteral("run-a")));
        QProcess *first = p.start({}, QStringLiteral(RUNNER_PATH), env);
        // The real runner is not given a report file, so the appearance of its socket is the sign
        // that it holds the place. The path lies under TMPDIR, which is the same for the three
        // starts, while XDG_RUNTIME_DIR differs.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(p.socketPath()), 10000);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess *unset = p.start({}, QStringLiteral(RUNNER_PATH), env);
        // QProcess took its own copy of the environment at each start, so changing this one does
        // not touch the processes already running.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), p.dir.filePath(QStringLiteral("run-b")));
        QProcess *other = p.start({}, QStringLiteral(RUNNER_PATH), env);
        for (QProcess *later : {unset, other}) {
            QVERIFY(later->waitForFinished(10000)); // handed over, no second panel
            QCOMPARE(later->exitStatus(), QProcess::NormalExit);
            QCOMPARE(later->exitCode(), 0);
        }
        QCOMPARE(first->state(), QProcess::Running);
    }

    void theRealRunnerStartsOnce()
    {
        Probes p;
        QProcess *first = p.start({}, QStringLiteral(RUNNER_PATH));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(p.socketPath()), 10000);
        // fontconfig says (on standard output) each time it loads its configuration: a start
        // that hands over to the first must not load it beside a reading of its own.
        QProcessEnvironment env = p.environment();
        env.insert(QStringLiteral("FC_DEBUG"), QStringLiteral("1024"));
        QProcess *second = p.start({}, QStringLiteral(RUNNER_PATH), env);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        int loads = 0;
        // Counts the main configuration file alone. A line ending in "/etc/fonts/fonts.conf" adds
        // one, while a file it includes, such as "10-hinting.conf", adds none. No load at all
        // passes as well, since a start that hands over may end before it needs fonts.
        for (const QByteArray &line : second->readAllStandardOutput().split('\n')) {
            const QByteArray l = line.trimmed();
            loads += l.startsWith("Loading config file from ") && l.endsWith("/fonts.conf");
        }
        QVERIFY2(loads <= 1, QByteArray::number(loads).constData());
        QCOMPARE(first->state(), QProcess::Running);
    }

    void lockAndSocketLeftByACrashDoNotBlockTheNextStart()
    {
        Probes p;
        QProcess *crashed = p.start();
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 1, 10000);
        ::kill(pid_t(crashed->processId()), SIGKILL);
        // SIGKILL cannot be caught, so the process had no chance to clean up. Waiting for its end
        // matters as well: until then it still counts as the live holder of the lock.
        QVERIFY(crashed->waitForFinished(5000));
        QVERIFY(QFileInfo::exists(p.socketPath())); // left behind
        QVERIFY(QFileInfo::exists(p.lockPath()));
        QProcess *next = p.start();
        // The report keeps the crashed panel's line, so 2 means one window before the crash and
        // one after it.
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 2, 10000);
        QCOMPARE(next->state(), QProcess::Running);
        // And it answers later starts itself.
        QProcess *third = p.start();
        QVERIFY(third->waitForFinished(10000));
        QCOMPARE(third->exitCode(), 0);
        QTRY_COMPARE(p.lines(QStringLiteral("activated")), 1);
        // The pid ties the activation to the panel that took over. The count alone would not show
        // which process had answered.
        QCOMPARE(p.pidsOf(QStringLiteral("activated")), QStringList{QString::number(next->processId())});
    }

    void relaunchWaitsForTheOldPanelToEnd()
    {
        Probes p;
        // The old panel relaunches and then takes two seconds to end, its socket still open.
        QProcess *old = p.start({QStringLiteral("--relaunch"), QStringLiteral("2000")});
        const qint64 oldPid = old->processId();
        // Returns when the old process has ended. The relaunched one is not a child of this test
        // and is visible only through the report, which is why the steps below work with pids.
        QVERIFY(old->waitForFinished(10000));
        QCOMPARE(old->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 2, 10000);
        const QStringList shown = p.pidsOf(QStringLiteral("shown"));
        // The report is in order of writing, so the old panel's pid comes first and the new
        // panel's last.
        QCOMPARE(shown.first().toLongLong(), oldPid);
        const pid_t relaunched = pid_t(shown.last().toLongLong());
        QVERIFY(relaunched != pid_t(oldPid));
        // Signal 0 delivers nothing: the call only tells whether the process exists.
        QVERIFY(::kill(relaunched, 0) == 0); // the new panel runs
        QCOMPARE(p.lines(QStringLiteral("already-runs")), 0);
        // Neither line may appear. The relaunched panel must not mistake its dying predecessor for
        // a running panel and hand over to it, nor run out of patience while it waits.
        QCOMPARE(p.lines(QStringLiteral("timed-out")), 0);
    }

    void aPanelThatNeverAnswersGivesAFailureNotASecondPanel()
    {
        Probes p;
        p.start({QStringLiteral("--hang")});
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 1, 10000);
        // The hanging panel holds the lock but gives no answer, so the second start can neither
        // claim the place nor hand over. The short patience makes it give up well inside the wait
        // below, with exit code 1 and still just one window in the report.
        QProcess *second = p.start({QStringLiteral("--patience"), QStringLiteral("1500")});
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(p.lines(QStringLiteral("timed-out")), 1);
        QCOMPARE(p.lines(QStringLiteral("shown")), 1);
    }

    void anotherUsersFileIsNeitherUsedNorRemoved_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::newRow("socket") << true;
        QTest::newRow("lock file") << false;
    }

    void anotherUsersFileIsNeitherUsedNorRemoved()
    {
        QFETCH(bool, socket);
        if (::getuid() != 0)
            QSKIP("needs root to give a file to another user");
        Probes p;
        const QString target = socket ? p.socketPath() : p.lockPath();
        // Declared outside the branch so that it keeps listening until the test ends. For the lock
        // file row it stays idle, and an empty file is made in its place.
        QLocalServer foreign; // a listening socket someone else owns
        if (socket) {
            QVERIFY(foreign.listen(target));
        } else {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Ownership changes after the file exists, which takes root. The start below then finds
        // something at the expected path that does not belong to its own user.
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        int connections = 0;
        connect(&foreign, &QLocalServer::newConnection, this, [&] { ++connections; });
        QProcess *start = p.start();
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 1, 10000); // a normal start
        QCOMPARE(start->state(), QProcess::Running);
        // A file removed and made again by the start would belong to root, so the unchanged owner
        // shows that the original is still there.
        QCOMPARE(QFileInfo(target).ownerId(), 65534u);
        // A connection waiting on the socket is reported only when events are handled. Without
        // this step a late one could be missed and the count would be 0 for the wrong reason.
        QCoreApplication::processEvents();
        QCOMPARE(connections, 0);
    }

    // A process of another user that reaches the socket (here: the folder and the socket
    // opened to everyone by hand) gets no answer and raises nothing.
    void anotherUsersProcessCannotRaiseThePanel()
    {
        if (::getuid() != 0)
            QSKIP("needs root to run a process as another user");
        QTemporaryDir dir;
        SingleInstance panel(dir.path());
        QCOMPARE(panel.claim(), SingleInstance::Outcome::First);
        QSignalSpy activated(&panel, &SingleInstance::activationRequested);
        // Qt's permission value has one hexadecimal digit each for owner, current user, group and
        // others, so 0x7777 grants everything to everyone. With the file system out of the way,
        // the visitor gets through to the panel's own check of who is calling.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        QFile::setPermissions(panel.socketPath(), QFileDevice::Permissions(0x7777));
        QProcess visitor;
        // Runs in the child between fork and exec. The group is changed first because a process
        // that has given up root can no longer change it. A failure ends the child with code 3,
        // which the exit code check below catches, so the visitor never runs as root by mistake.
        visitor.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
        visitor.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import socket, sys\n"
                                      "s = socket.socket(socket.AF_UNIX)\n"
                                      "s.connect(sys.argv[1])\n"
                                      "s.sendall(b'activate\\n')\n"
                                      "try:\n"
                                      "    print(repr(s.recv(16)))\n"
                                      "except ConnectionResetError:\n"
                                      "    print(repr(b''))\n"),
                       panel.socketPath()});
        QVERIFY(visitor.waitForStarted(5000));
        // Polls instead of calling waitForFinished, because the panel lives in this same thread:
        // it can accept and drop the visitor only while the event loop is being run.
        QTRY_COMPARE_WITH_TIMEOUT(visitor.state(), QProcess::NotRunning, 10000);
        QVERIFY2(visitor.exitCode() == 0, visitor.readAllStandardError().constData()); // it reached the socket,
        // Both a plain end of stream and a connection reset are printed as an empty byte string,
        // so either way of cutting the visitor off passes, but an answer such as "ok" does not.
        QCOMPARE(visitor.readAllStandardOutput().trimmed(), QByteArray("b''")); // was cut off unanswered
        QCoreApplication::processEvents();
        QCOMPARE(activated.size(), 0);
    }

    // The other way round: a socket that another user's process listens on (bound in this
    // user's folder, then listening as nobody) is not asked to raise anything, and is not
    // told the start's activation token.
    void aListenerOfAnotherUserIsNotAsked()
    {
        if (::getuid() != 0)
            QSKIP("needs root to listen as another user");
        Probes p;
        // With the lock taken, the start cannot become the first panel by claiming it and has to
        // turn to the socket, which is the path under test.
        QLockFile held(p.lockPath()); // a live holder: this process
        QVERIFY(held.tryLock(0));
        QProcess foreign;
        // The order in the script matters: bind needs root's access to the private folder, while
        // listen comes after the change of user, because on Linux a connecting client is shown the
        // credentials of the process as they were when it called listen.
        foreign.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import os, socket, sys\n"
                                      "s = socket.socket(socket.AF_UNIX)\n"
                                      "s.bind(sys.argv[1])\n"
                                      "os.setgid(65534)\n"
                                      "os.setuid(65534)\n"
                                      "s.listen(4)\n"
                                      "print('listening', flush=True)\n"
                                      "c, _ = s.accept()\n"
                                      "c.settimeout(5)\n"
                                      "try:\n"
                                      "    got = c.recv(64)\n"
                                      "except OSError:\n"
                                      "    got = b'?'\n"
                                      "print(repr(got), flush=True)\n"),
                       p.socketPath()});
        QVERIFY(foreign.waitForStarted(5000));
        QByteArray said;
        // Output may arrive in pieces, so it is gathered until the whole word is there. Starting
        // the panel before that could find a socket that refuses connections, and the check of the
        // other user would not be reached.
        QTRY_VERIFY_WITH_TIMEOUT((said += foreign.readAllStandardOutput()).contains("listening\n"), 10000);
        QProcessEnvironment env = p.environment();
        env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("secret-token"));
        QProcess *start = p.start({}, QStringLiteral(SINGLE_INSTANCE_PROBE), env);
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 1, 10000); // without the guard
        QCOMPARE(start->state(), QProcess::Running);
        QCOMPARE(p.lines(QStringLiteral("already-runs")), 0);
        // It connected, saw another user at the other end and closed without a word.
        QTRY_VERIFY_WITH_TIMEOUT(foreign.state() == QProcess::NotRunning, 10000);
        said += foreign.readAllStandardOutput();
        // The empty byte string means that the start connected and closed without sending
        // anything. A start that stayed silent but kept the connection open would run into the
        // script's timeout and give b'?' instead.
        QCOMPARE(said, QByteArray("listening\nb''\n"));
    }

    // What a later start may send: a line and then the end of its stream at once, a flood,
    // another line. Only "activate" (with a plain token or none) brings the window, and each
    // gets its answer or is cut off.
    void runningPanelAnswersOnlyItsRequest_data()
    {
        // An empty answer stands for a refused request: the connection closes without a reply and
        // no activation is signalled. The flood is 1 << 20, that is 1048576 bytes with no line
        // end, so the panel has to stop reading at some point instead of waiting for the line to
        // finish.
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("request") << QByteArray("activate\n") << false << QByteArray("ok\n") << QByteArray();
        QTest::newRow("request with a token") << QByteArray("activate tok_123\n") << false << QByteArray("ok\n") << QByteArray("tok_123");
        QTest::newRow("request, then end of stream") << QByteArray("activate\n") << true << QByteArray("ok\n") << QByteArray();
        QTest::newRow("a token with a control character") << QByteArray("activate a\tb\n") << false << QByteArray() << QByteArray();
        QTest::newRow("another line") << QByteArray("quit\n") << false << QByteArray() << QByteArray();
        QTest::newRow("a part, then end of stream") << QByteArray("activ") << true << QByteArray() << QByteArray();
        QTest::newRow("a flood without a line") << QByteArray(1 << 20, 'x') << false << QByteArray() << QByteArray();
    }
    void runningPanelAnswersOnlyItsRequest()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, closeAfter);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, token);
        QTemporaryDir dir;
        SingleInstance panel(dir.path());
        QCOMPARE(panel.claim(), SingleInstance::Outcome::First);
        QSignalSpy activated(&panel, &SingleInstance::activationRequested);
        QLocalSocket visitor;
        visitor.connectToServer(panel.socketPath());
        QVERIFY(visitor.waitForConnected(5000));
        QByteArray got;
        bool ended = false;
        // Visitor and panel share this thread, so both make progress only while the polling below
        // runs the event loop. Replies are collected as they come because the socket may deliver
        // them in parts.
        connect(&visitor, &QLocalSocket::readyRead, this, [&] { got += visitor.readAll(); });
        connect(&visitor, &QLocalSocket::disconnected, this, [&] { ended = true; });
        visitor.write(sent);
        if (closeAfter) {
            // write() only fills a buffer that the event loop empties later. The sending side may
            // be shut only once that buffer is empty, or the request would be cut. Shutting just
            // that half leaves the way open for the answer.
            QTRY_COMPARE(visitor.bytesToWrite(), qint64(0));
            ::shutdown(int(visitor.socketDescriptor()), SHUT_WR);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(ended, "the panel closes every connection", 8000);
        // Picks up bytes that were still buffered when the connection ended.
        got += visitor.readAll();
        QCOMPARE(got, answer);
        QCOMPARE(activated.size(), answer.isEmpty() ? 0 : 1);
        if (!answer.isEmpty())
            QCOMPARE(activated.first().first().toByteArray(), token);
    }

    // The place is named from the user id alone: the same whatever XDG_RUNTIME_DIR says, a
    // private folder of this user's, and no place at all when that folder is not private.
    void lockPlaceIsAPrivateFolderNamedAfterTheUser()
    {
        QTemporaryDir dir;
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldTmp = qgetenv("TMPDIR");
        // A failed QCOMPARE returns from the function at once, so putting the variables back is
        // tied to leaving the scope. Otherwise the later tests and their child processes would
        // inherit the temporary values.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
            qputenv("TMPDIR", oldTmp);
        });
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        const QString expected = dir.filePath(QStringLiteral("orvan-testvale-%1").arg(::getuid()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        // The temporary folder starts empty, so this call also has to create the place. Its mode
        // is checked further down.
        QCOMPARE(SingleInstance::defaultFolder(), expected);
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(SingleInstance::defaultFolder(), expected);
        // The mask leaves out Qt's separate bits for the current user, which repeat the owner's
        // here. What remains must be exactly read, write and enter for the owner, and nothing for
        // the group and others.
        QCOMPARE(QFileInfo(expected).permissions() & (groupOrOthers | QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Open to others: neither the default place nor a given one is used.
        QVERIFY(QFile::setPermissions(expected, QFileDevice::Permissions(0x7755)));
        QCOMPARE(SingleInstance::defaultFolder(), QString());
        SingleInstance open(expected);
        // A folder that is refused leaves the panel without a guard instead of failing the claim,
        // and no lock file is left in it.
        QCOMPARE(open.claim(), SingleInstance::Outcome::Unguarded);
        QVERIFY(!QFileInfo::exists(open.lockPath()));
        // A link to a private folder is not one.
        QVERIFY(QDir(expected).removeRecursively());
        // The target is created with a correct private mode, so that being a link is the one
        // reason left for refusing the place.
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("elsewhere")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                            | QFileDevice::ExeOwner));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), expected));
        QCOMPARE(SingleInstance::defaultFolder(), QString());
    }

    // --- The window as a desktop expects it ------------------------------------------------

    void applicationIdentityForTheDesktop()
    {
        applyAppIdentity();
        applyAppIcon();
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("vn.orvan.testvale"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Orvan Testvale"));
        QVERIFY(!QApplication::windowIcon().isNull());
        MainWindow w;
        w.awakeFromNib();
        QVERIFY(!w.windowIcon().isNull());
        QVERIFY(!w.windowIcon().pixmap(64).isNull());
        // The sizes the build made, each decoded when asked for; never larger than asked, and
        // never scaled up past the biggest.
        const QIcon icon = QApplication::windowIcon();
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
        // Pairs of the size asked for and the size expected. 20 and 100 are not among the built
        // sizes and still come out exact, while 512 stops at 128, the biggest one.
        const QList<std::pair<int, int>> cases = {{16, 16}, {20, 20}, {64, 64}, {100, 100}, {512, 128}};
        for (const auto &[asked, got] : cases) {
            const QPixmap pm = icon.pixmap(QSize(asked, asked));
            QCOMPARE(pm.size(), QSize(got, got));
            QCOMPARE(icon.actualSize(QSize(asked, asked)), QSize(got, got));
            // The logo's middle is drawn, not left clear.
            QVERIFY2(qAlpha(pm.toImage().pixel(got / 2, got / 2)) > 0, qPrintable(QString::number(asked)));
        }
        QVERIFY(!icon.pixmap(QSize(32, 32), QIcon::Disabled).isNull());
    }

    void startSizeFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("expected");
        // The content size is the smaller of 760 x 820 and the available area less the frame, for
        // width and height separately. On the laptop row 736 - 30 - 1 = 705 limits the height
        // while 1366 - 2 leaves the width at 760; on the narrow row 600 - 8 = 592 limits the width
        // and 900 - 34 = 866 leaves the height at 820.
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1050) << QMargins(0, 30, 0, 0) << QSize(760, 820);
        QTest::newRow("1366x768 laptop") << QRect(0, 32, 1366, 736) << QMargins(1, 30, 1, 1) << QSize(760, 705);
        QTest::newRow("800x600") << QRect(0, 0, 800, 570) << QMargins(2, 32, 2, 2) << QSize(760, 536);
        QTest::newRow("narrow") << QRect(0, 0, 600, 900) << QMargins(4, 30, 4, 4) << QSize(592, 820);
        // A screen smaller than the minimum (a 1366 x 768 screen at 200 %): the screen wins.
        QTest::newRow("smaller than the minimum") << QRect(0, 0, 320, 400) << QMargins() << QSize(320, 400);
        QTest::newRow("1366x768 at 200 %") << QRect(0, 16, 683, 368) << QMargins(1, 30, 1, 1) << QSize(681, 337);
        // An invalid rectangle means that no screen is known, and the wanted size is used
        // unchanged.
        QTest::newRow("no screen") << QRect() << QMargins() << QSize(760, 820);
    }

    void startSizeFitsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, expected);
        QCOMPARE(fitContentSize(MainWindow::contentSize, available, frame), expected);
        // The minimum has to shrink with the screen as well. A minimum above the start size would
        // make Qt enlarge the window again, beyond the space that was just worked out.
        const QSize least = fitMinimumSize(available, frame);
        QVERIFY(least.width() <= expected.width() && least.height() <= expected.height());
        // Bounding the inner area by the minimum gives the minimum back only if it fits in both
        // directions. The inner area counts as at least 1 x 1, for frames that use up the whole
        // screen. Without a screen there is nothing to fit into.
        if (available.isValid())
            QVERIFY(available.marginsRemoved(frame).size().expandedTo(QSize(1, 1)).boundedTo(least) == least);
    }

    void onASmallScreenTheWindowStartsInsideIt()
    {
        MainWindow w(QRect(0, 0, 300, 200));
        const QRect small(0, 24, 800, 576);
        // Takes the place of the real screen's area and must be set before awakeFromNib(), so that
        // the window is laid out for this 800 x 576 area from the start.
        w.availableArea = small;
        w.awakeFromNib();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // This area has room for the full minimum, so it is not reduced here, unlike on the tiny
        // screens in the table above.
        QCOMPARE(w.minimumSize(), minimumContentSize);
        QVERIFY(w.height() < 820);
        QVERIFY2(small.contains(w.frameGeometry()), "the whole window, frame included, is on the screen");
        // Made smaller than the minimum by hand, it stays at the minimum.
        w.resize(200, 150);
        QTRY_COMPARE(w.size(), minimumContentSize);
    }

private:
    // Probe processes sharing one temporary folder (TMPDIR), where the lock and the socket
    // are; all of them end with the test.
    struct Probes {
        // Declared first because the report's path is built from it. Members are destroyed after
        // the destructor's body, in reverse order, so the folder is removed only when the
        // processes using it have been ended.
        QTemporaryDir dir;
        QString file = dir.filePath(QStringLiteral("report"));
        QList<QProcess *> children;

        // Creates the private folder ahead of any start, so that a test can put its own lock or
        // socket there first. The mode is owner only, since a folder open to others would be
        // refused as the place.
        Probes()
        {
            QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
            QDir().mkdir(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // Children are killed and waited for before the report is read, so none of them can still
        // add a line. Deleting a QProcess whose program is running would end it with a warning,
        // hence the wait.
        ~Probes()
        {
            for (QProcess *c : children) {
                c->kill();
                c->waitForFinished(3000);
                delete c;
            }
            // Relaunched panels are no children of the test: end them by their reported pid.
            for (const QString &pid : pidsOf(QStringLiteral("shown")))
                ::kill(pid_t(pid.toLongLong()), SIGKILL);
        }
        // Repeats the folder name that SingleInstance derives from TMPDIR and the user id. The
        // name and the two file names below must stay in step with that class, or the tests will
        // watch paths that nobody uses.
        QString folder() const { return dir.filePath(QStringLiteral("tmp/orvan-testvale-%1").arg(::getuid())); }
        QString socketPath() const { return folder() + QStringLiteral("/panel.socket"); }
        QString lockPath() const { return folder() + QStringLiteral("/panel.lock"); }
        // Moves the temporary folder, the runtime folder and the home folder into the test's own
        // directory, so a panel of the person running the tests is not met. The offscreen platform
        // lets the windows open without a display.
        QProcessEnvironment environment() const
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path()); // a private folder, as a session has
            env.insert(QStringLiteral("HOME"), dir.path());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            return env;
        }
        // Starts a program and keeps it in the list of children, which owns it; callers must not
        // delete the pointer. Without an environment of its own the process gets the default one
        // from environment().
        QProcess *start(const QStringList &options = {}, const QString &program = QStringLiteral(SINGLE_INSTANCE_PROBE),
                        const std::optional<QProcessEnvironment> &env = std::nullopt)
        {
            auto *proc = new QProcess;
            proc->setProcessEnvironment(env ? *env : environment());
            // Error output goes straight to the test's own, where a failure can be read, while
            // standard output stays separate for the tests that examine it.
            proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The probe expects the report file as its first argument, before its options. The
            // real runner gets the options alone.
            const QStringList args = program == QLatin1String(SINGLE_INSTANCE_PROBE) ? QStringList{file} + options : options;
            proc->start(program, args);
            proc->waitForStarted(5000);
            children << proc;
            return proc;
        }
        // Reads the report afresh on each call, which is what lets the QTRY macros poll it. A line
        // is an event name, a pid and perhaps a token, split at spaces: "activated 4711 wl-token"
        // gives three parts. The empty piece after the last line end has one part and is skipped.
        // A report that does not exist yet counts as no events.
        QList<QList<QByteArray>> linesOf(const QString &event) const
        {
            QFile f(file);
            QList<QList<QByteArray>> found;
            if (!f.open(QIODevice::ReadOnly))
                return found;
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() >= 2 && parts.first() == event.toUtf8())
                    found << parts;
            }
            return found;
        }
        QStringList pidsOf(const QString &event) const
        {
            QStringList pids;
            for (const auto &parts : linesOf(event))
                pids << QString::fromUtf8(parts.at(1));
            return pids;
        }
        QList<QByteArray> tokensOf(const QString &event) const
        {
            QList<QByteArray> tokens;
            // value(2) gives an empty array when the line has no third part, so an activation
            // without a token still has its entry and compares equal to the empty token in the
            // test rows.
            for (const auto &parts : linesOf(event))
                tokens << parts.value(2);
            return tokens;
        }
        int lines(const QString &event) const { return int(linesOf(event).size()); }
    };
};

// Supplies main() with the QApplication that the tests reach through qApp. The include after it is
// needed because a class with Q_OBJECT defined in a source file has its generated code compiled in
// with that file.
QTEST_MAIN(TestRunner)
#include "tst_runner.moc"
