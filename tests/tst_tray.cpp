// The status icon: notifications through a stand-in of the desktop's notification service on
// a session bus of the suite's own, the icon's tooltip and menu following the status, the
// setting in the settings card, and what closing the window does with the setting on or off.

#include <support/app_fixture.h>
#include <support/changing_tool.h>

#include <testvale_host/core/keep_watching.h>
#include <testvale_host/host_page/settings_card.h>
#include <testvale_host/navigator.h>
#include <testvale_host/projection/projection_page.h>
#include <testvale_host/tray/freedesktop_notifier_linux.h>
#include <testvale_host/tray/status_tray.h>

#include <orvan_ui/components/switch.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A session bus of this suite alone (never the user's), with the stand-in service on it.
struct TestBus {
    QTemporaryDir dir;
    QProcess daemon;
    QProcess service;
    QString address;
    QString record;
    QString connectionName = QStringLiteral("tst-tray");

    bool start()
    {
        address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=" SESSION_CONF), QStringLiteral("--address=") + address,
                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000) || !waitForLine(daemon, "unix:"))
            return false;
        record = dir.filePath(QStringLiteral("notifications.jsonl"));
        return startService();
    }
    bool startService()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        service.setProcessEnvironment(env);
        service.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(NOTIFICATION_STANDIN), record});
        return service.waitForStarted(5000) && waitForLine(service, "ready");
    }
    static bool waitForLine(QProcess &p, const char *start)
    {
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (t.elapsed() < 10000) {
            p.waitForReadyRead(200);
            out += p.readAllStandardOutput();
            if (out.contains(start))
                return true;
            if (p.state() == QProcess::NotRunning)
                break;
        }
        qWarning("%s", (out + p.readAllStandardError()).constData());
        return false;
    }
    QDBusConnection connection() const { return QDBusConnection::connectToBus(address, connectionName); }
    // Each Notify the service received, in order.
    QList<QJsonObject> notifications() const
    {
        QList<QJsonObject> out;
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    QStringList summaries() const
    {
        QStringList s;
        for (const QJsonObject &o : notifications())
            s << o.value(QStringLiteral("summary")).toString();
        return s;
    }
    // What a user's click on notification `id` makes the service send.
    void click(uint id, const QString &key = QStringLiteral("default")) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("vn.orvan.testvale.NotificationStandin"),
                                                        QStringLiteral("Click"));
        m << id << key;
        connection().call(m);
    }
    ~TestBus()
    {
        QDBusConnection::disconnectFromBus(connectionName);
        for (QProcess *p : {&service, &daemon}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }
};

// Keeps what reached it, in place of the status icon's own balloon.
class RecordingNotifier final : public DesktopNotifier {
public:
    void notify(const QString &title, const QString &body, const QString &) override { shown << title + QLatin1Char('|') + body; }
    QStringList shown;
};

const QString runningJson = statusJson({QStringLiteral("http://127.0.0.1:8080/")});
const QString hangingJson = statusJson({QStringLiteral("http://127.0.0.1:8080/")}, /*responding=*/false);

} // namespace

class TestTray final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void notifyReachesTheServiceAndAClickOpens();
    void withoutServiceTheIconsOwnMessageShows();
    void iconFollowsTheStatusAndTellsEachChangeOnce();
    void ownStopFromTheMenuGoesThroughTheDialogAndIsNotNews();
    void projectFromTheMenuAndTheProjectedAddressChanging();
    void settingRowAndWhatClosingDoes();
    void quitEndsTheApplicationWhileWatching();
    void noTrayNoIcon();

private:
    std::unique_ptr<TestBus> m_bus;
    std::unique_ptr<AppFixture> trayApp(ChangingTool &tool, std::shared_ptr<MemoryKeepWatchingStore> store,
                                        RecordingNotifier **fallback = nullptr);
};

void TestTray::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is missing (scripts/install-deps installs it)");
    m_bus = std::make_unique<TestBus>();
    QVERIFY2(m_bus->start(), "the suite's own session bus with the stand-in service did not start");
    QVERIFY(m_bus->connection().isConnected());
    // The fixture's window is the test's only one; closing it must not end the test's loop.
    qApp->setQuitOnLastWindowClosed(false);
}

void TestTray::notifyReachesTheServiceAndAClickOpens()
{
    auto fallback = std::make_unique<RecordingNotifier>();
    RecordingNotifier *shownInstead = fallback.get();
    FreedesktopNotifier notifier(m_bus->connection(), std::move(fallback));
    QSignalSpy opened(&notifier, &DesktopNotifier::openRequested);
    const qsizetype before = m_bus->notifications().size();
    notifier.notify(QStringLiteral("The exam server stopped answering"), QStringLiteral("Body"), QStringLiteral("Open the panel"));
    QTRY_COMPARE(m_bus->notifications().size(), before + 1);
    const QJsonObject n = m_bus->notifications().last();
    QCOMPARE(n.value("app").toString(), QStringLiteral("Orvan Testvale"));
    QCOMPARE(n.value("summary").toString(), QStringLiteral("The exam server stopped answering"));
    QCOMPARE(n.value("body").toString(), QStringLiteral("Body"));
    QCOMPARE(n.value("actions").toVariant().toStringList(), (QStringList{"default", "Open the panel"}));
    QCOMPARE(n.value("hints").toObject().value("desktop-entry").toString(), QStringLiteral("vn.orvan.testvale"));
    QCOMPARE(n.value("timeout").toInt(), -1);
    QVERIFY(shownInstead->shown.isEmpty());
    const uint id = uint(n.value("id").toInt());
    QTest::qWait(100); // the reply with the id comes back on a later turn
    // Another program's notification clicked: not ours to open.
    m_bus->click(id + 1000);
    QTest::qWait(200);
    QCOMPARE(opened.size(), 0);
    m_bus->click(id);
    QTRY_COMPARE(opened.size(), 1);
    // The click closed it: the same id later (reused by the service for someone else) is not ours.
    m_bus->click(id);
    QTest::qWait(200);
    QCOMPARE(opened.size(), 1);
}

void TestTray::withoutServiceTheIconsOwnMessageShows()
{
    // A bus on which nobody owns the service name (the stand-in is stopped for this test).
    m_bus->service.terminate();
    QVERIFY(m_bus->service.waitForFinished(5000));
    auto fallback = std::make_unique<RecordingNotifier>();
    RecordingNotifier *shownInstead = fallback.get();
    {
        FreedesktopNotifier notifier(m_bus->connection(), std::move(fallback));
        notifier.notify(QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("Open"));
        QTRY_COMPARE(shownInstead->shown, QStringList{QStringLiteral("T|B")});
        // No bus at all: straight to the icon's message.
        auto second = std::make_unique<RecordingNotifier>();
        RecordingNotifier *shown2 = second.get();
        FreedesktopNotifier offline(QDBusConnection(QStringLiteral("not-connected")), std::move(second));
        offline.notify(QStringLiteral("T2"), QStringLiteral("B2"), QStringLiteral("Open"));
        QCOMPARE(shown2->shown, QStringList{QStringLiteral("T2|B2")});
    }
    QVERIFY(m_bus->startService());
}

std::unique_ptr<AppFixture> TestTray::trayApp(ChangingTool &tool, std::shared_ptr<MemoryKeepWatchingStore> store,
                                              RecordingNotifier **fallback)
{
    const QString address = m_bus->address;
    auto recording = std::make_shared<RecordingNotifier *>(nullptr);
    std::vector<state::Override> more{
        hostTrayAvailableProvider.overrideWithValue(true),
        hostKeepWatchingStoreProvider.overrideWith(
            [store](state::Ref) -> std::shared_ptr<HostKeepWatchingStore> { return store; }),
        hostNotifierFactoryProvider.overrideWithValue(
            std::function<std::unique_ptr<DesktopNotifier>(QSystemTrayIcon *)>([this, recording](QSystemTrayIcon *) {
                auto fb = std::make_unique<RecordingNotifier>();
                *recording = fb.get();
                return std::make_unique<FreedesktopNotifier>(m_bus->connection(), std::move(fb));
            })),
    };
    auto f = std::make_unique<AppFixture>(tool.path, QStringLiteral("en"), 50ms, state::RetryPolicy::none(), std::move(more));
    if (!QTest::qWaitFor([&] { return f->panel() != nullptr && f->app->statusTray(); }, 10000))
        return nullptr;
    if (fallback)
        *fallback = *recording;
    return f;
}

void TestTray::iconFollowsTheStatusAndTellsEachChangeOnce()
{
    ChangingTool tool(runningJson);
    auto store = std::make_shared<MemoryKeepWatchingStore>();
    RecordingNotifier *fallback = nullptr;
    auto f = trayApp(tool, store, &fallback);
    QVERIFY(f);
    StatusTray *tray = f->app->statusTray();
    QTRY_COMPARE(tray->icon()->toolTip(), QStringLiteral("Orvan Testvale — The exam server is running"));
    QVERIFY(!tray->icon()->icon().isNull());
    QCOMPARE(tray->menu()->accessibleName(), tray->icon()->toolTip());
    const qsizetype before = m_bus->notifications().size();
    QTest::qWait(300); // polls of the same status
    QCOMPARE(m_bus->notifications().size(), before);

    tool.set(hangingJson);
    QTRY_COMPARE(tray->icon()->toolTip(), QStringLiteral("Orvan Testvale — The exam server does not respond"));
    QTRY_COMPARE(m_bus->notifications().size(), before + 1);
    QTest::qWait(400); // many polls of the same trouble
    QCOMPARE(m_bus->summaries().mid(before), QStringList{QStringLiteral("The exam server stopped answering")});

    tool.set(QStringLiteral("not json"), 1); // the status cannot be read: still down, told already
    QTRY_COMPARE(tray->icon()->toolTip(), QStringLiteral("Orvan Testvale — Could not read the server status"));
    QTest::qWait(200);
    QCOMPARE(m_bus->notifications().size(), before + 1);

    tool.set(runningJson);
    QTRY_COMPARE(m_bus->notifications().size(), before + 2);
    QCOMPARE(m_bus->summaries().last(), QStringLiteral("The exam server answers again"));
    QCOMPARE(m_bus->notifications().last().value("body").toString(), QStringLiteral("Exam machines can open it again."));

    // In the UI language: the tooltip, the menu and the next notification.
    f->container()->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
    QTRY_COMPARE(tray->icon()->toolTip(), QStringLiteral("Orvan Testvale — Máy chủ thi đang chạy"));
    QCOMPARE(tray->menu()->findChild<QAction *>(QStringLiteral("host-tray-quit"))->text(), QStringLiteral("Thoát"));
    tool.set(hangingJson);
    QTRY_COMPARE(m_bus->notifications().size(), before + 3);
    QCOMPARE(m_bus->summaries().last(), QStringLiteral("Máy chủ thi đã ngừng trả lời"));
    QVERIFY(fallback && fallback->shown.isEmpty());

    // A click on it brings the window back.
    f->window->hide();
    m_bus->click(uint(m_bus->notifications().last().value("id").toInt()));
    QTRY_VERIFY(f->window->isVisible());
}

void TestTray::ownStopFromTheMenuGoesThroughTheDialogAndIsNotNews()
{
    ChangingTool tool(runningJson);
    auto f = trayApp(tool, std::make_shared<MemoryKeepWatchingStore>());
    QVERIFY(f);
    StatusTray *tray = f->app->statusTray();
    QTRY_COMPARE(tray->look(), ServerLook::running);
    auto *menu = tray->menu();
    auto entry = [menu](const char *name) { return menu->findChild<QAction *>(QString::fromLatin1(name)); };
    emit menu->aboutToShow();
    QCOMPARE(entry("host-tray-state")->text(), QStringLiteral("The exam server is running"));
    QVERIFY(!entry("host-tray-state")->isEnabled()); // a heading, not an action
    QVERIFY(!entry("host-tray-start")->isVisible());
    QVERIFY(entry("host-tray-restart")->isVisible() && entry("host-tray-restart")->isEnabled());
    QVERIFY(entry("host-tray-stop")->isVisible() && entry("host-tray-stop")->isEnabled());
    QVERIFY(entry("host-tray-project")->isEnabled());
    QCOMPARE(entry("host-tray-open")->text(), QStringLiteral("Open the panel"));

    const qsizetype before = m_bus->notifications().size();
    f->window->hide();
    entry("host-tray-stop")->trigger();
    QVERIFY(f->window->isVisible()); // the question is asked in the window
    QPushButton *confirm = nullptr;
    QTRY_VERIFY((confirm = f->find<QPushButton>(QStringLiteral("host-stop-confirm"))) && confirm->isVisible());
    tool.set(QStringLiteral(R"({"installed": true, "running": false, "responding": false, "port": 8080})"));
    confirm->click();
    QTRY_COMPARE(tray->look(), ServerLook::stopped);
    QTRY_VERIFY(!f->panel()->busy());
    QTest::qWait(300);
    QCOMPARE(m_bus->notifications().size(), before); // the user's own stop: the window said it
    emit menu->aboutToShow();
    QVERIFY(entry("host-tray-start")->isVisible());
    QVERIFY(!entry("host-tray-stop")->isVisible());
    QVERIFY(!entry("host-tray-project")->isEnabled());
    QCOMPARE(tray->icon()->toolTip(), QStringLiteral("Orvan Testvale — The exam server is not running"));
}

void TestTray::projectFromTheMenuAndTheProjectedAddressChanging()
{
    ChangingTool tool(runningJson);
    auto f = trayApp(tool, std::make_shared<MemoryKeepWatchingStore>());
    QVERIFY(f);
    StatusTray *tray = f->app->statusTray();
    QTRY_COMPARE(tray->look(), ServerLook::running);
    emit tray->menu()->aboutToShow();
    auto *project = tray->menu()->findChild<QAction *>(QStringLiteral("host-tray-project"));
    QTRY_VERIFY(project->isEnabled());
    f->window->hide();
    project->trigger();
    QVERIFY(f->window->isVisible());
    ProjectionPage *page = nullptr;
    QTRY_VERIFY((page = qobject_cast<ProjectionPage *>(f->app->navigator()->topRoute())));
    QCOMPARE(page->urls(), QStringList{QStringLiteral("http://127.0.0.1:8080/")});

    // The server lists another address now: the projected one changed, told once.
    const qsizetype before = m_bus->notifications().size();
    tool.set(statusJson({QStringLiteral("http://127.0.0.2:8080/")}));
    QTRY_COMPARE(page->warning(), ProjectionWarning::addressChanged);
    QTRY_COMPARE(m_bus->notifications().size(), before + 1);
    QTest::qWait(300);
    QCOMPARE(m_bus->summaries().mid(before), QStringList{QStringLiteral("The projected address changed")});
    QVERIFY(m_bus->notifications().last().value("body").toString().contains(QStringLiteral("127.0.0.1:8080")));
    QTest::keyClick(page, Qt::Key_Escape);
    QTRY_VERIFY(!qobject_cast<ProjectionPage *>(f->app->navigator()->topRoute()));
}

void TestTray::settingRowAndWhatClosingDoes()
{
    ChangingTool tool(runningJson);
    auto store = std::make_shared<MemoryKeepWatchingStore>();
    auto f = trayApp(tool, store);
    QVERIFY(f);
    KeepWatchingRow *row = nullptr;
    QTRY_VERIFY((row = f->panel()->settingsCard() ? f->panel()->settingsCard()->keepWatching() : nullptr));
    auto *toggle = row->toggle();
    QCOMPARE(toggle->value(), false); // off by default
    QCOMPARE(toggle->accessibleName(), QStringLiteral("Keep watching after the window is closed"));
    // The kit's switch row, as the autostart row above it: same height, switch at the same place.
    AutostartRow *autostart = f->panel()->settingsCard()->autostart();
    QCOMPARE(row->height(), autostart->height());
    QCOMPARE(toggle->mapTo(f->window.get(), QPoint()).x(), autostart->toggle()->mapTo(f->window.get(), QPoint()).x());

    // Off: closing the window closes it, as before.
    qApp->setQuitOnLastWindowClosed(true);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    f->window->setAttribute(Qt::WA_QuitOnClose, false); // the test's loop goes on either way
    QVERIFY(f->window->close());
    QVERIFY(!f->window->isVisible());
    f->window->show();

    // On (a press on the row): closing leaves it hidden, watching, and kept on.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    QTRY_COMPARE(toggle->value(), true);
    QCOMPARE(store->stored, std::optional<bool>(true));
    QVERIFY(!f->window->close());
    QVERIFY(!f->window->isVisible());
    QVERIFY(f->app->statusTray()->icon()->isVisible());
    QVERIFY(!qApp->quitOnLastWindowClosed()); // a menu of the icon closing must not end it
    tool.set(hangingJson); // still watching with the window gone
    QTRY_COMPARE(f->app->statusTray()->look(), ServerLook::notResponding);
    f->app->statusTray()->openPanel();
    QVERIFY(f->window->isVisible());
    QVERIFY(qApp->quitOnLastWindowClosed());
    qApp->setQuitOnLastWindowClosed(false);
}

void TestTray::quitEndsTheApplicationWhileWatching()
{
    // The icon's Quit and the system's own quit (logout, a termination signal) go the same way:
    // the application's quit closes the windows first. Keeping watching must not turn that
    // close into a hide, with the window open or already hidden.
    ChangingTool tool(runningJson);
    auto f = trayApp(tool, std::make_shared<MemoryKeepWatchingStore>(true));
    QVERIFY(f);
    QAction *quit = f->app->statusTray()->menu()->findChild<QAction *>(QStringLiteral("host-tray-quit"));
    QVERIFY(quit);
    for (const bool hiddenFirst : {false, true}) {
        f->window->show();
        QVERIFY(f->window->isVisible());
        if (hiddenFirst) {
            QVERIFY(!f->window->close()); // the user's close: hidden, still watching
            QVERIFY(!f->window->isVisible());
        }
        // Other windows of the application's, as the icon's own one on X11: the panel's window
        // turning the quit's close down stops the closing, whichever of them are left open,
        // and the quit is refused. Several, since the order they are closed in is Qt's own.
        std::vector<std::unique_ptr<QWidget>> others;
        for (int i = 0; i < 8; ++i) {
            others.push_back(std::make_unique<QWidget>());
            others.back()->show();
        }
        QTimer guard; // the loop never ended
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        QTimer::singleShot(0, quit, &QAction::trigger);
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(!f->window->isVisible());
    }
    // And the user's close hides again afterwards.
    f->window->show();
    QVERIFY(!f->window->close());
    QVERIFY(f->app->statusTray()->icon()->isVisible());
}

void TestTray::noTrayNoIcon()
{
    // Where the platform has no tray (this one), nothing of it exists.
    ChangingTool tool(runningJson);
    AppFixture f(tool.path, QStringLiteral("en"), 1h, state::RetryPolicy::none(),
                 {hostTrayAvailableProvider.overrideWithValue(false)});
    QTRY_VERIFY(f.panel() && f.panel()->settingsCard());
    QVERIFY(!f.app->statusTray());
    QVERIFY(!f.panel()->settingsCard()->keepWatching());
    QVERIFY(!f.find(QStringLiteral("host-keep-watching")));
    QVERIFY(f.window->close());
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
