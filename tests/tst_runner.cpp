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
#include <QProcess>
#include <QTemporaryDir>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace orvan::engine;
using namespace testsupport;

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
        QCOMPARE(w.centralWidget()->size(), QSize(760, 820));
        const QRect avail = w.screen()->availableGeometry();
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
        awaitVoid(wm->ensureInitialized());
        awaitVoid(wm->setFullScreen(true));
        QTRY_VERIFY(w.isFullScreen());
        awaitVoid(wm->setFullScreen(true));
        QTest::qWait(50);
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
        QPointer<MainWindow> alive(window.get());
        QTimer::singleShot(200, window.get(), &QWidget::close);
        QObject guard; // its timer goes with the test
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
        QTimer::singleShot(200, [] { ::raise(SIGTERM); });
        QObject guard;
        QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(1); });
        QCOMPARE(runUntilClosed(*qApp, std::move(window)), 0);
        QVERIFY(!alive);
    }

    // --- One panel per user -------------------------------------------------------------

    void secondStartBringsTheFirstForwardAndEndsZero()
    {
        Probes p;
        QProcess *first = p.start();
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 1, 10000);
        QProcess *second = p.start();
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(p.lines(QStringLiteral("already-runs")), 1);
        QTRY_COMPARE(p.lines(QStringLiteral("activated")), 1);
        QCOMPARE(p.lines(QStringLiteral("shown")), 1); // one window
        QCOMPARE(first->state(), QProcess::Running);
        // The socket is this user's alone.
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(p.socketPath()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_mode & 077, 0u);
    }

    void theRealRunnerStartsOnce()
    {
        Probes p;
        QProcess *first = p.start({}, QStringLiteral(RUNNER_PATH));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(p.socketPath()), 10000);
        // fontconfig says (on standard output) each time it loads its configuration: a start
        // that hands over to the first must not load it beside a reading of its own.
        qputenv("FC_DEBUG", "1024");
        QProcess *second = p.start({}, QStringLiteral(RUNNER_PATH));
        qunsetenv("FC_DEBUG");
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        int loads = 0;
        for (const QByteArray &line : second->readAllStandardOutput().split('\n')) {
            const QByteArray l = line.trimmed();
            loads += l.startsWith("Loading config file from ") && l.endsWith("/fonts.conf");
        }
        QVERIFY2(loads <= 1, QByteArray::number(loads).constData());
        QTest::qWait(200);
        QCOMPARE(first->state(), QProcess::Running);
    }

    void socketLeftByACrashDoesNotBlockTheNextStart()
    {
        Probes p;
        QProcess *crashed = p.start();
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 1, 10000);
        ::kill(pid_t(crashed->processId()), SIGKILL);
        QVERIFY(crashed->waitForFinished(5000));
        QVERIFY(QFileInfo::exists(p.socketPath())); // left behind
        QProcess *next = p.start();
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 2, 10000);
        QCOMPARE(next->state(), QProcess::Running);
        // And it answers later starts itself.
        QProcess *third = p.start();
        QVERIFY(third->waitForFinished(10000));
        QCOMPARE(third->exitCode(), 0);
        QTRY_COMPARE(p.lines(QStringLiteral("activated")), 1);
    }

    void relaunchWaitsForTheOldPanelToEnd()
    {
        Probes p;
        // The old panel relaunches and then takes two seconds to end, its socket still open.
        QProcess *old = p.start({QStringLiteral("--relaunch"), QStringLiteral("2000")});
        const qint64 oldPid = old->processId();
        QVERIFY(old->waitForFinished(10000));
        QCOMPARE(old->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 2, 10000);
        const QStringList shown = p.pidsOf(QStringLiteral("shown"));
        QCOMPARE(shown.first().toLongLong(), oldPid);
        const pid_t relaunched = pid_t(shown.last().toLongLong());
        QVERIFY(relaunched != pid_t(oldPid));
        QVERIFY(::kill(relaunched, 0) == 0); // the new panel runs
        QCOMPARE(p.lines(QStringLiteral("already-runs")), 0);
        QCOMPARE(p.lines(QStringLiteral("timed-out")), 0);
    }

    void aPanelThatNeverAnswersGivesAFailureNotASecondPanel()
    {
        Probes p;
        p.start({QStringLiteral("--hang")});
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 1, 10000);
        QProcess *second = p.start({QStringLiteral("--patience"), QStringLiteral("1500")});
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(p.lines(QStringLiteral("timed-out")), 1);
        QCOMPARE(p.lines(QStringLiteral("shown")), 1);
    }

    void anotherUsersFileIsNeitherUsedNorRemoved_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("socket") << QString();
        QTest::newRow("lock file") << QStringLiteral(".lock");
    }

    void anotherUsersFileIsNeitherUsedNorRemoved()
    {
        QFETCH(QString, suffix);
        if (::getuid() != 0)
            QSKIP("needs root to give a file to another user");
        Probes p;
        const QString target = p.socketPath() + suffix;
        QLocalServer foreign; // a listening socket someone else owns
        if (suffix.isEmpty()) {
            QVERIFY(foreign.listen(target));
        } else {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        int connections = 0;
        connect(&foreign, &QLocalServer::newConnection, this, [&] { ++connections; });
        QProcess *start = p.start();
        QTRY_COMPARE_WITH_TIMEOUT(p.lines(QStringLiteral("shown")), 1, 10000); // a normal start
        QCOMPARE(start->state(), QProcess::Running);
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCoreApplication::processEvents();
        QCOMPARE(connections, 0);
    }

    // What a later start may send: a line and then the end of its stream at once, a flood,
    // another line. Only "activate" brings the window, and each gets its answer or is cut off.
    void runningPanelAnswersOnlyItsRequest_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("request") << QByteArray("activate\n") << false << QByteArray("ok\n");
        QTest::newRow("request, then end of stream") << QByteArray("activate\n") << true << QByteArray("ok\n");
        QTest::newRow("another line") << QByteArray("quit\n") << false << QByteArray();
        QTest::newRow("a part, then end of stream") << QByteArray("activ") << true << QByteArray();
        QTest::newRow("a flood without a line") << QByteArray(1 << 20, 'x') << false << QByteArray();
    }
    void runningPanelAnswersOnlyItsRequest()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, closeAfter);
        QFETCH(QByteArray, answer);
        QTemporaryDir dir;
        SingleInstance panel(dir.filePath(QStringLiteral("p.sock")));
        QCOMPARE(panel.claim(), SingleInstance::Outcome::First);
        QSignalSpy activated(&panel, &SingleInstance::activationRequested);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(panel.socketPath());
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        qsizetype at = 0;
        QByteArray got;
        bool ended = false;
        QDeadlineTimer deadline(5000);
        while (!ended && !deadline.hasExpired()) {
            if (at < sent.size()) {
                const ssize_t n = ::send(fd, sent.constData() + at, size_t(sent.size() - at), MSG_NOSIGNAL);
                if (n > 0)
                    at += n;
                else if (errno != EAGAIN)
                    at = sent.size(); // cut off
                if (at == sent.size() && closeAfter)
                    ::shutdown(fd, SHUT_WR);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char buf[16];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                got.append(buf, n);
            else if (n == 0 || errno != EAGAIN)
                ended = true;
        }
        ::close(fd);
        QVERIFY2(ended, "the panel closes every connection");
        QCOMPARE(got, answer);
        QCOMPARE(activated.size(), answer.isEmpty() ? 0 : 1);
    }

    void socketPlaceIsAPrivateFolderOfThisUser()
    {
        QTemporaryDir dir;
        const QString runtime = dir.filePath(QStringLiteral("run"));
        const QString tmp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(tmp));
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        const auto uid = QString::number(::getuid());
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QCOMPARE(SingleInstance::defaultSocketPath(), runtime + "/orvan-testvale-panel-" + uid + ".sock");
        // A runtime folder others can enter is not used.
        ::chmod(QFile::encodeName(runtime).constData(), 0777);
        const QString fallback = tmp + "/orvan-testvale-" + uid;
        QCOMPARE(SingleInstance::defaultSocketPath(), fallback + "/orvan-testvale-panel-" + uid + ".sock");
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        // A fallback folder that is open to others gives no place at all.
        ::chmod(QFile::encodeName(fallback).constData(), 0755);
        QCOMPARE(SingleInstance::defaultSocketPath(), QString());
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTmp);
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
    }

    void startSizeFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1050) << QMargins(0, 30, 0, 0) << QSize(760, 820);
        QTest::newRow("1366x768 laptop") << QRect(0, 32, 1366, 736) << QMargins(1, 30, 1, 1) << QSize(760, 705);
        QTest::newRow("800x600") << QRect(0, 0, 800, 570) << QMargins(2, 32, 2, 2) << QSize(760, 536);
        QTest::newRow("narrow") << QRect(0, 0, 600, 900) << QMargins(4, 30, 4, 4) << QSize(592, 820);
        QTest::newRow("smaller than the minimum") << QRect(0, 0, 320, 400) << QMargins() << minimumContentSize;
        QTest::newRow("no screen") << QRect() << QMargins() << QSize(760, 820);
    }

    void startSizeFitsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, expected);
        QCOMPARE(fitContentSize(MainWindow::contentSize, available, frame), expected);
    }

    void onASmallScreenTheWindowStartsInsideIt()
    {
        MainWindow w(QRect(0, 0, 300, 200));
        const QRect small(0, 24, 800, 576);
        w.availableArea = small;
        w.awakeFromNib();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.minimumSize(), minimumContentSize);
        QVERIFY(w.height() < 820);
        QVERIFY2(small.contains(w.frameGeometry()), "the whole window, frame included, is on the screen");
        // Made smaller than the minimum by hand, it stays at the minimum.
        w.resize(200, 150);
        QTRY_COMPARE(w.size(), minimumContentSize);
    }

private:
    // Probe processes sharing one private runtime folder; all of them end with the test.
    struct Probes {
        QTemporaryDir dir;
        QString file = dir.filePath(QStringLiteral("report"));
        QList<QProcess *> children;

        Probes()
        {
            QDir().mkpath(dir.filePath(QStringLiteral("run")));
            ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("run"))).constData(), 0700);
        }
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
        QString socketPath() const
        {
            return dir.filePath(QStringLiteral("run/orvan-testvale-panel-%1.sock").arg(::getuid()));
        }
        QProcess *start(const QStringList &options = {}, const QString &program = QStringLiteral(SINGLE_INSTANCE_PROBE))
        {
            auto *proc = new QProcess;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
            env.insert(QStringLiteral("HOME"), dir.path());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            proc->setProcessEnvironment(env);
            proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const QStringList args = program == QLatin1String(SINGLE_INSTANCE_PROBE) ? QStringList{file} + options : options;
            proc->start(program, args);
            proc->waitForStarted(5000);
            children << proc;
            return proc;
        }
        QStringList pidsOf(const QString &event) const
        {
            QFile f(file);
            QStringList pids;
            if (!f.open(QIODevice::ReadOnly))
                return pids;
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 2 && parts.first() == event.toUtf8())
                    pids << QString::fromUtf8(parts.last());
            }
            return pids;
        }
        int lines(const QString &event) const { return int(pidsOf(event).size()); }
    };
};

QTEST_MAIN(TestRunner)
#include "tst_runner.moc"
