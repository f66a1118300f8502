// Who is connected, which address to give the room and who holds the port, as the panel
// shows them: the status card, the confirmations, the address card, the readiness details,
// the report and what a screen reader is told. The system's sockets come from a fake the
// test sets; the status from a fixture tool.
#include <support/accessibility_events.h>
#include <support/app_fixture.h>

#include <testvale_host/core/network_state.h>
#include <testvale_host/host_page/address_card.h>
#include <testvale_host/host_page/readiness_line.h>
#include <testvale_host/host_page/report_actions.h>
#include <testvale_host/host_page/status_card.h>
#include <testvale_host/projection/projection_page.h>
#include <orvan_ui/components/dialog.h>

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testvale;
using namespace testsupport;

namespace {

// Stands in for the system's socket tables with plain fields a test can change at will. The test
// and the provider hold the same object, so a new value is seen by the next read and not before.
// Neither coroutine awaits anything, so a read has its answer ready at once.
class FakeNetwork final : public SystemNetwork {
public:
    QList<QHostAddress> peers;
    std::optional<PortHolder> holder;
    QList<NetworkInterfaceFacts> ifaces;
    // Counts connectedPeers() calls only, not portHolder() or interfaces(). Tests wait on it to
    // know that a read took place when its result changes nothing on screen.
    int reads = 0;

    QCoro::Task<QList<QHostAddress>> connectedPeers(quint16) override
    {
        ++reads;
        QList<QHostAddress> copy = peers; // co_return of a member would move it out
        co_return copy;
    }
    QCoro::Task<std::optional<PortHolder>> portHolder(quint16) override
    {
        std::optional<PortHolder> copy = holder;
        co_return copy;
    }
    QList<NetworkInterfaceFacts> interfaces() override { return ifaces; }
};

// A status tool whose answer the test can change by writing the file "status".
QString switchableTool(const QString &dir)
{
    // The third argument picks the answer. The "status" file is read anew on each run, so a test
    // changes the answer by rewriting the file, never the script. With no "update" file the tool
    // reports no update, and any other command, such as restart, succeeds with no output. The
    // arg() call binds to the literal alone, so the text from recordLine() is not searched for a
    // place marker.
    return writeScript(dir, QStringLiteral("tool"),
                       recordLine(dir)
                           + QStringLiteral("d=%1\ncase \"$3\" in\nstatus) cat \"$d/status\" ;;\n"
                                            "doctor) printf '{\"checks\": []}' ;;\n"
                                            "update) cat \"$d/update\" 2>/dev/null || printf '{\"available\": false}' ;;\n"
                                            "*) exit 0 ;;\nesac\n")
                                 .arg(sh(dir)));
}

// One flag sets both "running" and "responding", so these tests never describe a server that runs
// without answering. The port is 8080 even when stopped, which the port holder test relies on.
// Addresses are inserted without JSON escaping and must hold no quotes or backslashes.
QByteArray statusJson(bool running, const QStringList &urls = {QStringLiteral("http://127.0.0.1:8080")})
{
    QByteArray u;
    // The first address opens with a quote and later ones with a comma before it: a and b become
    // "a", "b", and an empty list leaves the brackets empty.
    for (const QString &url : urls)
        u += (u.isEmpty() ? "\"" : ", \"") + url.toUtf8() + "\"";
    return QByteArray("{\"installed\": true, \"running\": ") + (running ? "true" : "false")
           + ", \"responding\": " + (running ? "true" : "false") + ", \"port\": 8080, \"urls\": [" + u + "]}";
}

// Gives the whole history of announcements since g_events was last cleared, in order, not just the
// newest. Comparing it with an exact list therefore also proves that nothing else was announced in
// between.
QStringList announced()
{
    QStringList out;
    for (const Event &e : std::as_const(g_events))
        if (e.type == QAccessible::NameChanged && e.object && e.object->objectName().startsWith(QLatin1String("orvan-announcer")))
            out << e.name;
    return out;
}

// Returns the first visible dialog in allWidgets(), whose order is not defined, so a test should
// have at most one dialog open when it asks.
orvan::ui::OrvanDialog *openDialog()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *d = qobject_cast<orvan::ui::OrvanDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// A control of the dialog on screen (a closed one may wait to be deleted).
template<class T = QPushButton>
T *inDialog(const char *name)
{
    // Null means either no dialog or no such control in it. A test that expects a control to be
    // missing must first make sure the dialog is open, as openStopDialog() does.
    auto *d = openDialog();
    return d ? d->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

QString dialogText(const char *name)
{
    auto *t = inDialog<orvan::ui::OrvanText>(name);
    // A missing text reads as an empty string, so a comparison with the expected sentence fails
    // with a readable message instead of dereferencing null.
    return t ? t->text() : QString();
}

QHostAddress ip(const char *a)
{
    return QHostAddress(QString::fromLatin1(a));
}

} // namespace

// Runs the panel in an AppFixture against the scripted tool and the fake network. init() makes a
// new fake for each test, the test fills it in, and start() hands it to the app. Later changes to
// the fake need refresh(), and later changes to the tool's files need the matching provider
// invalidated, before the panel can show them.
class TestNetworkViews final : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::shared_ptr<FakeNetwork> m_net;

    std::unique_ptr<AppFixture> start(const QByteArray &status, const QString &lang = QStringLiteral("en"))
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        // Written before the fixture exists, because the tool prints this file whenever it is
        // asked for the status.
        writeWhole(m_tmp->filePath(QStringLiteral("status")), status);
        // The override captures its own shared pointer rather than this, so the provider keeps
        // this test's fake even after init() has replaced m_net.
        auto net = m_net;
        std::vector<state::Override> more;
        more.push_back(hostSystemNetworkProvider.overrideWith([net](state::Ref) -> std::shared_ptr<SystemNetwork> { return net; }));
        auto f = std::make_unique<AppFixture>(switchableTool(m_tmp->path()), lang, std::chrono::hours(1),
                                              state::RetryPolicy::none(), std::move(more));
        // QVERIFY cannot be used here, as it returns without a value and this function returns a
        // fixture. A panel that is not shown within 5 seconds ends the whole test program.
        if (!QTest::qWaitFor([&] { return f->page()->shown() == HostPage::Shown::panel; }, 5000))
            qFatal("the panel did not appear");
        return f;
    }

    // Two reads: a host of this machine's own (these tests' loopback machines) shows from the
    // second read that sees it.
    void refresh(AppFixture &f)
    {
        f.container()->notifier(hostNetworkProvider)->refresh();
        f.container()->notifier(hostNetworkProvider)->refresh();
    }

    // A failed QTRY_VERIFY in here leaves only this helper, and the calling test goes on to its
    // next line.
    void openStopDialog(AppFixture &f)
    {
        f.find<QToolButton>(QStringLiteral("host-more-actions"))->click();
        auto *menu = f.find<QMenu>(QStringLiteral("host-more-menu"));
        QTRY_VERIFY(menu->isVisible());
        f.find<QAction>(QStringLiteral("host-stop-entry"))->trigger();
        // Triggering the action from code does not dismiss the menu as a user's click would, so it
        // is closed by hand.
        menu->close();
        QTRY_VERIFY(openDialog());
    }

private slots:
    void initTestCase()
    {
        // A test run may have no screen reader attached, so accessibility is switched on by hand.
        // The handler then receives the updates that announced() looks through.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QAccessible::installUpdateHandler(record);
    }
    void init()
    {
        // The event list is global and would otherwise carry announcements over from the test
        // before.
        g_events.clear();
        m_net = std::make_shared<FakeNetwork>();
        // The tests' exam machines: loopback addresses that are not an interface's of this
        // fake machine are still this machine's (loopback), so they count apart.
        m_net->ifaces = {{QStringLiteral("lo"), InterfaceKind::loopback, true, {ip("127.0.0.1")}, false}};
    }
    // Runs after failed tests too. The test's fixture is a local and is gone by now, but m_tmp
    // lives until the next start(), so a tool run still under way finds its files while this waits
    // for it to end.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }

    void countOnTheCardAndInTheStopConfirmation()
    {
        auto f = start(statusJson(true));
        StatusCard *card = f->panel()->statusCard();
        // Without this wait the empty line could be checked before any read was made and would
        // prove nothing.
        QTRY_VERIFY(m_net->reads >= 1);
        QCOMPARE(card->connectedLine(), QString()); // none: nothing shown
        openStopDialog(*f);
        QVERIFY(!inDialog<QWidget>("host-stop-dialog-connected"));
        QTest::mouseClick(inDialog("host-stop-keep"), Qt::LeftButton);
        QTRY_VERIFY(!openDialog());

        m_net->peers = {ip("127.0.0.2"), ip("127.0.0.2"), ip("127.0.0.5")};
        refresh(*f);
        QTRY_COMPARE(card->connectedLine(), QStringLiteral("2 connections from this machine"));
        openStopDialog(*f);
        QCOMPARE(dialogText("host-stop-dialog-connected"),
                 QStringLiteral("2 connections from this machine will be closed."));
        QVERIFY(openDialog()->accessibleDescription().contains(QStringLiteral("2 connections from this machine")));
        QTest::mouseClick(inDialog("host-stop-keep"), Qt::LeftButton);
        QTRY_VERIFY(!openDialog());

        // Stopped: no count, whatever the table says.
        writeWhole(m_tmp->filePath(QStringLiteral("status")), statusJson(false));
        // The tool reads the rewritten file only when it runs, so the status has to be asked for
        // again. The fake still lists its three peers, so the line can go empty only because of
        // the status.
        f->container()->invalidate(hostStatusProvider);
        QTRY_COMPARE(card->state(), StatusCard::State::notRunning);
        QTRY_COMPARE(card->connectedLine(), QString());
    }

    void restartAsksFirstOnlyWhileConnected()
    {
        auto f = start(statusJson(true));
        m_net->peers = {ip("127.0.0.2")};
        refresh(*f);
        QTRY_VERIFY(!f->panel()->network().connected.empty());
        f->find<QPushButton>(QStringLiteral("host-restart"))->click();
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->objectName(), QStringLiteral("host-restart-dialog"));
        QCOMPARE(dialogText("host-restart-dialog-connected"),
                 QStringLiteral("1 connection from this machine will be closed."));
        QTest::mouseClick(inDialog("host-restart-keep"), Qt::LeftButton);
        QTRY_VERIFY(!openDialog());
        // Counts recorded calls that have an argument equal to "restart". Each call adds 0 or 1,
        // however often the word occurs in it.
        auto restarts = [&] {
            int n = 0;
            for (const QStringList &c : recordedCalls(m_tmp->path()))
                n += c.contains(QStringLiteral("restart"));
            return n;
        };
        // Keeping the server must not have run the tool's restart at all.
        QCOMPARE(restarts(), 0);
        f->find<QPushButton>(QStringLiteral("host-restart"))->click();
        QTRY_VERIFY(openDialog());
        QTest::mouseClick(inDialog("host-restart-confirm"), Qt::LeftButton);
        QTRY_COMPARE(restarts(), 1);
        // Lets the confirmed restart finish, so the next click starts from an idle panel.
        QTRY_VERIFY(!f->panel()->busy());
        // Nobody connected: a restart runs at once, as before.
        m_net->peers = {};
        refresh(*f);
        QTRY_VERIFY(f->panel()->network().connected.empty());
        f->find<QPushButton>(QStringLiteral("host-restart"))->click();
        // One restart from the confirmed dialog and one from this click make 2.
        QTRY_COMPARE(restarts(), 2);
        QVERIFY(!openDialog());
    }

    void updateOfferSaysWhoLosesTheConnection()
    {
        m_net->peers = {ip("127.0.0.2"), ip("127.0.0.3")};
        auto f = start(statusJson(true));
        // No offer is wanted until the count is known, so the file is written after the panel is
        // up and the update is asked for again only once the connections have shown.
        writeWhole(m_tmp->filePath(QStringLiteral("update")), R"({"current": "2.0.3", "latest": "2.1.0", "available": true})");
        refresh(*f);
        QTRY_VERIFY(!f->panel()->network().connected.empty());
        f->container()->invalidate(hostUpdateProvider);
        QTRY_VERIFY(openDialog() && openDialog()->objectName() == QStringLiteral("host-update-dialog"));
        QCOMPARE(dialogText("host-update-dialog-connected"), QStringLiteral("2 connections from this machine will be closed."));
        QVERIFY(openDialog()->accessibleDescription().endsWith(QStringLiteral("2 connections from this machine will be closed.")));
        QTest::mouseClick(inDialog("host-update-later"), Qt::LeftButton);
        QTRY_VERIFY(!openDialog());
    }

    void countAnnouncedFromNoneToSomeAndBackOnly()
    {
        auto f = start(statusJson(true));
        QTRY_VERIFY(m_net->reads >= 1);
        int notified = 0;
        f->container()->listen(hostNetworkProvider, f->window.get(), [&](const HostNetworkState &) { ++notified; });
        // Drops what was announced while the app started, so the lists compared below hold only
        // what this test caused.
        g_events.clear();
        m_net->peers = {ip("127.0.0.2")};
        refresh(*f);
        QTRY_COMPARE(announced(), QStringList{QStringLiteral("1 connection from this machine")});
        m_net->peers = {ip("127.0.0.2"), ip("127.0.0.3")};
        refresh(*f);
        QTRY_COMPARE(f->panel()->statusCard()->connectedLine(), QStringLiteral("2 connections from this machine"));
        // Taken after the card shows 2, when the change from one to two has already arrived.
        const int before = notified;
        const int reads = m_net->reads;
        refresh(*f); // the same table again: nobody is woken
        QTRY_VERIFY(m_net->reads > reads);
        // Delivers whatever is still queued, so that a needless notification would be counted
        // before the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(notified, before);
        m_net->peers = {};
        refresh(*f);
        // The full history has two entries. The step from one connection to two changed the card
        // but added none.
        QTRY_COMPARE(announced(), QStringList({QStringLiteral("1 connection from this machine"),
                                               QStringLiteral("No exam machines connected")}));
    }

    void addressesLabelledAndTheRecommendedFirst()
    {
        // Neither adapter has the default route, so the choice falls to the first physical
        // interface that is up. docker0 is virtual and is passed over, so wlan0 is recommended and
        // moves ahead of the address the tool listed first.
        m_net->ifaces << NetworkInterfaceFacts{QStringLiteral("docker0"), InterfaceKind::virtualAdapter, true, {ip("127.0.0.30")}, false}
                      << NetworkInterfaceFacts{QStringLiteral("wlan0"), InterfaceKind::wifi, true, {ip("127.0.0.20")}, false};
        const QStringList urls{QStringLiteral("http://127.0.0.30:8080"), QStringLiteral("http://127.0.0.20:8080")};
        auto f = start(statusJson(true, urls));
        AddressCard *card = f->panel()->addressCard();
        QVERIFY(card);
        QCOMPARE(card->shownAddresses(), QStringList({urls[1], urls[0]}));
        QCOMPARE(card->rows().value(0)->label(), QStringLiteral("Wi-Fi · Recommended"));
        QCOMPARE(card->rows().value(1)->label(), QStringLiteral("Virtual — exam machines may not reach it"));
        QVERIFY(card->rows().value(1)->copyButton()->accessibleDescription().contains(QStringLiteral("Virtual")));
        // The projection opens on the recommended address.
        card->projectButton()->click();
        ProjectionPage *page = nullptr;
        // The assignment inside the condition is repeated on every try, so page is set as soon as
        // the projection exists.
        QTRY_VERIFY((page = f->window->findChild<ProjectionPage *>()));
        // Index 0 counts in the order the card shows, where the Wi-Fi address comes first, not in
        // the tool's order.
        QCOMPARE(page->selectedIndex(), 0);
        QTRY_VERIFY(page->isVisible());
        QVERIFY(page->findChild<QWidget *>() != nullptr);
        QTest::keyClick(page, Qt::Key_Escape);
        QTRY_VERIFY(!f->window->findChild<ProjectionPage *>());
    }

    void labelsInVietnamese()
    {
        m_net->ifaces << NetworkInterfaceFacts{QStringLiteral("vboxnet0"), InterfaceKind::virtualAdapter, true, {ip("127.0.0.30")}, false};
        m_net->peers = {ip("127.0.0.2"), ip("127.0.0.3"), ip("127.0.0.4")};
        auto f = start(statusJson(true, {QStringLiteral("http://127.0.0.30:8080")}), QStringLiteral("vi"));
        refresh(*f);
        QTRY_COMPARE(f->panel()->statusCard()->connectedLine(), QStringLiteral("3 kết nối từ máy này"));
        QCOMPARE(f->panel()->addressCard()->rows().value(0)->label(), QStringLiteral("Mạng ảo — máy thi có thể không truy cập được"));
    }

    void portHolderInTheDetailsAndTheReport()
    {
        m_net->holder = PortHolder{QStringLiteral("python3"), 4242};
        auto f = start(statusJson(false));
        ReadinessLine *line = f->panel()->readinessLine();
        QTRY_COMPARE(line->portHolderLine(), QStringLiteral("Port 8080 is used by python3 (process 4242)"));
        QVERIFY(currentDiagnosticReport(f->panel()).contains(QStringLiteral("Port: Port 8080 is used by python3 (process 4242)")));
        // An empty PortHolder means that someone holds the port but cannot be named. The reset()
        // further down means that nobody holds it, and then the line is empty.
        m_net->holder = PortHolder{};
        refresh(*f);
        QTRY_COMPARE(line->portHolderLine(), QStringLiteral("Port 8080 is used by another program"));
        m_net->holder.reset();
        refresh(*f);
        QTRY_COMPARE(line->portHolderLine(), QString());
        // Running and answering: the server holds its own port; nothing is said.
        m_net->holder = PortHolder{QStringLiteral("orvan-testvale"), 77};
        writeWhole(m_tmp->filePath(QStringLiteral("status")), statusJson(true));
        f->container()->invalidate(hostStatusProvider);
        QTRY_COMPARE(f->panel()->statusCard()->state(), StatusCard::State::running);
        refresh(*f);
        // Checking the port as well shows that the network state was filled in for 8080, so the
        // missing holder is not just that of a blank state.
        QTRY_VERIFY(f->panel()->network().port == 8080 && !f->panel()->network().portHolder);
        QCOMPARE(f->panel()->readinessLine()->portHolderLine(), QString());
    }

    void reportListsTheConnectedHosts()
    {
        // Even with no interfaces known, 127.0.0.x addresses are loopback and are listed under
        // this machine.
        m_net->ifaces = {};
        m_net->peers = {ip("127.0.0.2"), ip("127.0.0.5")};
        auto f = start(statusJson(true));
        refresh(*f);
        QTRY_VERIFY(!f->panel()->network().connected.empty());
        const QString report = currentDiagnosticReport(f->panel());
        const qsizetype at = report.indexOf(QStringLiteral("== Connected exam machines =="));
        QVERIFY2(at >= 0, qPrintable(report));
        // Cuts from the heading to the next line that starts with "==", so an address elsewhere in
        // the report cannot satisfy the checks. With the heading at 100 and the next one found at
        // 180, 80 characters are taken.
        const QString section = report.mid(at, report.indexOf(QStringLiteral("\n=="), at + 5) - at);
        QVERIFY2(section.contains(QStringLiteral("From this machine:\n- 127.0.0.2  (first seen ")), qPrintable(section));
        QVERIFY2(section.contains(QStringLiteral("- 127.0.0.5  (first seen ")), qPrintable(section));
    }
};

// The tests show real widgets and so need the application object this macro creates, which a main
// without a GUI would not provide.
QTEST_MAIN(TestNetworkViews)
#include "tst_network_views.moc"
