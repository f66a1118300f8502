#include "support/test_support.h"

#include <app_delegate.h>
#include <app_run.h>
#include <main_window.h>
#include <plugins/url_launcher_plugin.h>

#include <engine/view_controller.h>

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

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
        QStringList opened;
        bool answer = true;
        UrlLauncherPlugin::opener() = [&](const QUrl &u) {
            opened << u.toString();
            return answer;
        };
        MethodChannel channel(w.viewController()->messenger(), QStringLiteral("url_launcher"));
        const auto launch = [&](const QString &url) {
            return await(channel.invokeMethod(QStringLiteral("launch"), QVariantMap{{QStringLiteral("url"), url}}))->toBool();
        };
        QCOMPARE(launch(QStringLiteral("http://localhost:8080/setup")), true);
        answer = false;
        QCOMPARE(launch(QStringLiteral("mailto:hotro@orvan.vn")), false);
        try {
            launch(QStringLiteral("not a url at all"));
            QFAIL("an invalid URL was accepted");
        } catch (const ChannelError &e) {
            QCOMPARE(e.code, QStringLiteral("INVALID_URL"));
        }
        QCOMPARE(opened, (QStringList{"http://localhost:8080/setup", "mailto:hotro@orvan.vn"}));
        UrlLauncherPlugin::opener() = [](const QUrl &) { return false; };
    }

    void fullScreenIsSetNotToggled()
    {
        MainWindow w;
        w.awakeFromNib();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        MethodChannel channel(w.viewController()->messenger(), QStringLiteral("window_manager"));
        await(channel.invokeMethod(QStringLiteral("ensureInitialized")));
        const QVariantMap on{{QStringLiteral("isFullScreen"), true}};
        await(channel.invokeMethod(QStringLiteral("setFullScreen"), on));
        QTRY_VERIFY(w.isFullScreen());
        await(channel.invokeMethod(QStringLiteral("setFullScreen"), on));
        QTest::qWait(50);
        QVERIFY(w.isFullScreen());
        await(channel.invokeMethod(QStringLiteral("setFullScreen"), QVariantMap{{QStringLiteral("isFullScreen"), false}}));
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
};

QTEST_MAIN(TestRunner)
#include "tst_runner.moc"
