#include <support/app_fixture.h>
#include <support/changing_tool.h>

#include <testvale_host/core/reachability.h>
#include <testvale_host/core/readiness.h>
#include <testvale_host/core/run_history.h>
#include <testvale_host/host_page/readiness_line.h>
#include <testvale_host/host_page/report_actions.h>

#include <orvan/build_settings.h>

#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A web server of the test's own on 127.0.0.1: answers, or accepts and never answers.
class LocalServer final : public QObject {
public:
    // On a free port, or on `port` (listening() says whether it could).
    explicit LocalServer(bool answers, quint16 port = 0)
    {
        // With port 0 the system picks a free port, so a failure there is fatal. A failure on a
        // requested port is left to the caller, who must check listening(), because another
        // process may have taken that port.
        if (!m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port) && port == 0)
            qFatal("cannot listen");
        // The lambda copies `answers`, so a server keeps the behaviour it was built with for its
        // whole life.
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this, answers] {
            // One newConnection signal may find several connections queued, so the loop takes them
            // until nextPendingConnection() returns null.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // A long-lived server would otherwise gather closed sockets. Those still open at
                // the end are children of m_server and are destroyed with it.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                // The connection stays open with nothing written to it, so the client sees a
                // successful connect and then waits until its own timeout. That is a different
                // failure from a refused connection.
                if (!answers)
                    continue;
                // The reply goes out on the first bytes received, without parsing the request, so
                // every path and method gets the same 200. Content-Length 2 is the length of the
                // body "ok".
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    // disconnectFromHost() closes only after the pending bytes are written, so the
                    // reply is not cut off. The disconnected signal then leads to the deleteLater
                    // above.
                    s->disconnectFromHost();
                });
            }
        });
    }
    // Valid only while the server listens, since serverPort() is 0 otherwise.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    bool listening() const { return m_server.isListening(); }

private:
    QTcpServer m_server;
};

// An address where nothing listens.
QString refusedUrl()
{
    // The system hands out a port that is free right now, and the destructor closes it on return,
    // so a later connection is refused at once instead of hanging. The port is not reserved: tests
    // that start a LocalServer on it afterwards have to allow for it being taken.
    QTcpServer gone;
    if (!gone.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        qFatal("cannot listen");
    // The port has to be read here, while `gone` is still listening.
    return QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
}

// A tool that answers status, doctor and the update check with the given texts.
QString tool(const QString &dir, const QString &status, const QString &doctor = QStringLiteral(R"({"checks": []})"))
{
    // The script picks its answer by the third argument. A command with no case, such as a
    // restart, falls through the `case` and prints nothing from it. Both texts go into a single
    // arg() call, so a "%1" inside the status could not be replaced by the doctor text, and arg()
    // applies to the literal only, leaving what recordLine() returned untouched.
    return writeScript(dir, QStringLiteral("tool"),
                       recordLine(dir)
                           + QStringLiteral("case \"$3\" in\nstatus) printf '%s' %1 ;;\n"
                                            "doctor) printf '%s' %2 ;;\n"
                                            "update) printf '{\"available\": false}' ;;\nesac\n")
                                 .arg(sh(status), sh(doctor)));
}

// Builds the status JSON the script prints. The defaults describe a healthy installation with 100
// GiB free (100LL << 30 = 107374182400 bytes), so a test passes only what it wants to differ.
QString status(const QStringList &urls, bool running = true, bool responding = true,
               std::optional<qint64> disk = 100LL << 30, bool installed = true)
{
    QJsonObject o{{"installed", installed},
                  {"running", running},
                  {"responding", responding},
                  {"rootExists", true},
                  {"version", "2.0.3"},
                  {"urls", QJsonArray::fromStringList(urls)}};
    // With nullopt the key is absent altogether, rather than 0 or null, which is how a status
    // without a known disk size looks to the app.
    if (disk)
        o.insert("diskFreeBytes", double(*disk));
    // Compact output keeps the status on one line, and the report test later looks for exactly
    // this text.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Overrides the probe settings so that an address that never answers gives up after 600 ms, well
// inside the waits of the tests. If `contacted` is given, each requested URL is appended to it;
// the raw pointer is kept in the callback, so the list must outlive the fixture.
std::vector<state::Override> quickProbe(QList<QUrl> *contacted = nullptr)
{
    HostReachabilitySettings s;
    s.timeout = 600ms;
    s.onRequest = [contacted](const QUrl &u) {
        if (contacted)
            *contacted << u;
    };
    std::vector<state::Override> out;
    out.push_back(hostReachabilitySettingsProvider.overrideWithValue(loopbackProbe(s)));
    return out;
}

// True when no address is still unknown or being asked again; an old outcome with a new request
// under way does not count. An empty address list is settled at once, so the rows without an
// address do not wait here.
bool settled(const HostReachability &r)
{
    return std::all_of(r.addresses.begin(), r.addresses.end(),
                       [](const AddressProbe &p) { return p.outcome != ProbeOutcome::unknown && !p.running; });
}

// Collects hidden texts too, since findChildren() ignores visibility. Callers compare by position,
// so the order in which the criteria lie in the widget tree matters.
QStringList criteriaTexts(QWidget *line)
{
    QStringList out;
    for (auto *t : line->findChildren<orvan::ui::OrvanText *>(QStringLiteral("host-readiness-criterion")))
        out << t->text();
    return out;
}

// Toasts that exist but are hidden are skipped, and null means none is showing. With several
// visible the first one found wins, so a test that expects a second toast relies on the earlier
// one no longer being shown ahead of it.
orvan::ui::OrvanToast *shownToast(const AppFixture &f)
{
    for (auto *t : f.app->findChildren<orvan::ui::OrvanToast *>())
        if (t->isVisible())
            return t;
    return nullptr;
}

} // namespace

// Each test builds its own fixture, script and servers as locals, so no state passes from one to
// the next except the process-wide clipboard and environment. Tests that read the clipboard
// therefore clear it first.
class TestReadinessLine : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, when the fixture is already
    // gone. Waiting for the count of runs to reach 0 keeps a tool process that is still finishing,
    // for instance one in its three second sleep, from reaching into the next row.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }

    // Each row pairs one machine state with the sentence, tone and criterion states it must give.
    // The states are positional: the first follows running and responding, the third the machine
    // check, the fourth the disk, the fifth whether there is an address and the sixth whether that
    // address answers.
    void lineAndList_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("address"); // "answers", "hangs", "refused" or "none"
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("responding");
        QTest::addColumn<qint64>("disk");     // -1: not in the status
        QTest::addColumn<QString>("doctor");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("line");    // %1 stands for the address
        QTest::addColumn<QStringList>("states");

        // The level decides: a "fail" entry turns the third criterion to No and the tone to
        // danger, while a "warn" entry leaves both as they are for an empty list.
        const QString clean = R"({"checks": []})";
        const QString warn = R"({"checks": [{"level": "warn", "title": "Sleep is on"}]})";
        const QString fail = R"({"checks": [{"level": "fail", "title": "Port taken"}]})";
        const qint64 plenty = 100LL << 30;
        const int success = int(ReadinessTone::success), warning = int(ReadinessTone::warning),
                  danger = int(ReadinessTone::danger);
        const QString Y = "Yes", N = "No", U = "Not checked yet";

        QTest::newRow("ready") << "en" << "answers" << true << true << plenty << clean << success
                               << "Ready for the exam: exam machines can open %1" << QStringList{Y, Y, Y, Y, Y, Y};
        QTest::newRow("ready, a warning does not stand in the way")
            << "en" << "answers" << true << true << plenty << warn << success
            << "Ready for the exam: exam machines can open %1" << QStringList{Y, Y, Y, Y, Y, Y};
        QTest::newRow("ready (vi)") << "vi" << "answers" << true << true << plenty << clean << success
                                    << "Sẵn sàng cho kỳ thi: máy thi mở được %1"
                                    << QStringList{"Đạt", "Đạt", "Đạt", "Đạt", "Đạt", "Đạt"};
        QTest::newRow("address hangs") << "en" << "hangs" << true << true << plenty << clean << danger
                                       << "Not ready: the exam server’s address does not answer from this machine. "
                                          "Restart the exam server; if it keeps failing, check this computer’s firewall."
                                       << QStringList{Y, Y, Y, Y, Y, N};
        QTest::newRow("address refuses (vi)")
            << "vi" << "refused" << true << true << plenty << clean << danger
            << "Chưa sẵn sàng: địa chỉ của máy chủ thi không trả lời từ máy này. Hãy khởi động lại máy chủ thi; nếu "
               "vẫn lỗi, kiểm tra tường lửa của máy này."
            << QStringList{"Đạt", "Đạt", "Đạt", "Đạt", "Đạt", "Chưa đạt"};
        QTest::newRow("machine check fails") << "en" << "answers" << true << true << plenty << fail << danger
                                             << "Not ready: the machine check found 1 problems to fix. Open “Check "
                                                "this machine” below and fix them."
                                             << QStringList{Y, Y, N, Y, Y, Y};
        // Low disk space has two steps: 3 GiB gives a warning and 512 MiB, in the next row, gives
        // danger. The criterion itself is not met in either case; only the tone and the wording
        // differ.
        QTest::newRow("disk low") << "en" << "answers" << true << true << (3LL << 30) << clean << warning
                                  << "Free disk space is running low. Delete old backups or free up disk space before "
                                     "the exam."
                                  << QStringList{Y, Y, Y, N, Y, Y};
        QTest::newRow("disk nearly full (vi)") << "vi" << "answers" << true << true << (512LL << 20) << clean << danger
                                               << "Đĩa trống sắp đầy. Hãy xoá bớt bản sao lưu cũ hoặc giải phóng ổ "
                                                  "đĩa trước kỳ thi."
                                               << QStringList{"Đạt", "Đạt", "Đạt", "Chưa đạt", "Đạt", "Đạt"};
        // The -1 becomes an absent field, so the criterion is not checked yet instead of failed,
        // and the tone is warning rather than danger.
        QTest::newRow("disk not known") << "en" << "answers" << true << true << qint64(-1) << clean << warning
                                        << "Not confirmed: the free disk space is not known."
                                        << QStringList{Y, Y, Y, U, Y, Y};
        // Two criteria fail here, the server and the address, yet the line speaks only of the
        // server, the earlier one. With no address there is nothing to probe, so the last state is
        // not checked yet and not No.
        QTest::newRow("stopped") << "en" << "none" << false << false << plenty << clean << danger
                                 << "Not ready: the exam server is not running. Start it with “Start exam server” above."
                                 << QStringList{N, Y, Y, Y, N, U};
        // The address fails as well, but the line names the server that does not respond, since
        // that comes before the address in the list.
        QTest::newRow("not responding (vi)")
            << "vi" << "refused" << true << false << plenty << clean << danger
            << "Chưa sẵn sàng: máy chủ thi không trả lời. Hãy khởi động lại ở trên; nếu vẫn lỗi, sao chép báo cáo chẩn "
               "đoán và gửi cho bộ phận hỗ trợ."
            << QStringList{"Chưa đạt", "Đạt", "Đạt", "Đạt", "Đạt", "Chưa đạt"};
        QTest::newRow("no address") << "en" << "none" << true << true << plenty << clean << danger
                                    << "Not ready: the exam server has no address for exam machines. Check that this "
                                       "computer is connected to the network."
                                    << QStringList{Y, Y, Y, Y, N, U};
    }

    void lineAndList()
    {
        QFETCH(QString, lang);
        QFETCH(QString, address);
        QFETCH(bool, running);
        QFETCH(bool, responding);
        QFETCH(qint64, disk);
        QFETCH(QString, doctor);
        QFETCH(int, tone);
        QFETCH(QString, line);
        QFETCH(QStringList, states);

        // Held outside the branches so that the server lives until the end of the row; destroyed
        // earlier, an "answers" address would start refusing.
        std::unique_ptr<LocalServer> server;
        QStringList urls;
        if (address == "answers" || address == "hangs") {
            server = std::make_unique<LocalServer>(address == "answers");
            urls << server->url();
        } else if (address == "refused") {
            urls << refusedUrl();
        }
        QTemporaryDir dir;
        // Turns the table's -1 into nullopt, which makes status() leave the field out.
        const std::optional<qint64> diskBytes = disk < 0 ? std::nullopt : std::optional<qint64>(disk);
        AppFixture f(tool(dir.path(), status(urls, running, responding, diskBytes), doctor), lang, 1h,
                     state::RetryPolicy::none(), quickProbe());
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        auto *readiness = f.panel()->readinessLine();
        QVERIFY(readiness);
        // The probe and the machine check finish independently of the status, so both are awaited
        // before the tone is compared. Otherwise a line that still says it is checking could be
        // taken for the final one.
        QTRY_VERIFY_WITH_TIMEOUT(settled(f.container()->read(hostReachabilityProvider)), 5000);
        QTRY_VERIFY(!f.container()->read(hostDoctorProvider).isLoading());
        QTRY_COMPARE(int(readiness->readiness().tone), tone);
        // Only the ready sentences carry %1; arg() on a text without a marker would make Qt print
        // a warning.
        const QString expected = line.contains("%1") ? line.arg(urls.value(0)) : line;
        auto *text = readiness->findChild<orvan::ui::OrvanText *>("host-readiness-text");
        QTRY_COMPARE(text->text(), expected);

        // The list, behind the disclosure: every criterion with its state, in order.
        auto *details = readiness->findChild<QWidget *>("host-readiness-details");
        QVERIFY(!details->isVisible());
        auto *toggle = readiness->findChild<QPushButton *>("host-readiness-toggle");
        // The disclosure is worked by keyboard, which also shows that the toggle takes focus and
        // reacts to Space.
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QTRY_VERIFY(details->isVisible());
        QVERIFY(readiness->expanded());
        // A probe round may still be landing (slow under ASan): wait for the list to settle.
        const auto listed = [&] {
            const QStringList now = criteriaTexts(readiness);
            if (now.size() != states.size())
                return false;
            for (int i = 0; i < now.size(); ++i)
                if (!now[i].endsWith(QStringLiteral(": ") + states[i]))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), 5000);
        // Once the list has settled, the same comparison is made item by item so that a failure
        // names the text at fault. The copy in `shown` is also the reference for the reopened list
        // below.
        const QStringList shown = criteriaTexts(readiness);
        QCOMPARE(shown.size(), states.size());
        for (int i = 0; i < shown.size(); ++i)
            QVERIFY2(shown[i].endsWith(QStringLiteral(": ") + states[i]), qPrintable(shown[i]));
        QTest::keyClick(toggle, Qt::Key_Space);
        QTRY_VERIFY(!details->isVisible());
        // Opened again: the same list, each criterion once.
        QTest::keyClick(toggle, Qt::Key_Space);
        QTRY_VERIFY(details->isVisible());
        QCOMPARE(criteriaTexts(readiness), shown);
    }

    // A changed status updates the criteria where they are: the same lines with new texts,
    // a detail line per address, and a line that has the keyboard focus keeps it.
    void criteriaFollowAChangedStatusInPlace()
    {
        // Addresses that refuse are enough, because this test looks at the lines and their details
        // and not at the outcome of the probe.
        const QStringList three{refusedUrl(), refusedUrl(), refusedUrl()};
        ChangingTool changing(statusJson(three));
        // The test never invalidates the status itself, so a changed answer has to be picked up by
        // the app's own rereading; hence 100ms here where other tests pass 1h.
        AppFixture f(changing.path, "en", 100ms, state::RetryPolicy::none(), quickProbe());
        QTRY_VERIFY(f.panel() && f.panel()->readinessLine());
        auto *readiness = f.panel()->readinessLine();
        readiness->toggle();
        // Returns the line widgets that hold the criterion texts. Comparing these pointers later
        // tells an updated line from one that was deleted and built again with the same text.
        const auto lines = [&] {
            QList<QWidget *> out;
            for (auto *t : readiness->findChildren<orvan::ui::OrvanText *>(QStringLiteral("host-readiness-criterion")))
                out << t->parentWidget();
            return out;
        };
        // Finds the address criterion by the start of its English text, so the fixture's language
        // must stay "en". The result has one entry per address, in display order.
        const auto addressDetails = [&] {
            QStringList out;
            for (QWidget *line : lines())
                if (line->findChild<orvan::ui::OrvanText *>(QStringLiteral("host-readiness-criterion"))
                        ->text()
                        .startsWith(QStringLiteral("There is an address")))
                    for (auto *t : line->findChildren<orvan::ui::OrvanText *>(QStringLiteral("host-readiness-criterion-detail")))
                        out << t->text();
            return out;
        };
        QTRY_COMPARE(addressDetails(), three);
        const QList<QWidget *> before = lines();
        QWidget *focused = nullptr;
        for (QWidget *line : before)
            if (line->findChild<orvan::ui::OrvanText *>(QStringLiteral("host-readiness-criterion"))->text().startsWith(
                    QStringLiteral("There is an address")))
                focused = line;
        QVERIFY(focused);
        // Focus sits on the criterion line itself, the widget that would lose it if the list were
        // rebuilt.
        focused->setFocus(Qt::TabFocusReason);
        // focusWidget() of the window is used because it does not depend on the window being the
        // active one on the test machine.
        QCOMPARE(f.window->focusWidget(), focused);

        // The middle address is kept on purpose. Going from three details to one, a detail line
        // that is kept in first place must change its text from three[0] to three[1]; merely
        // dropping the surplus lines would leave the wrong address showing.
        changing.set(statusJson({three[1]}));
        QTRY_COMPARE(addressDetails(), QStringList{three[1]});
        QCOMPARE(lines(), before);
        QCOMPARE(f.window->focusWidget(), focused);
        // Growing back from one to three covers the other direction, where detail lines have to be
        // added under a line that keeps its identity and focus.
        changing.set(statusJson(three));
        QTRY_COMPARE(addressDetails(), three);
        QCOMPARE(lines(), before);
        QCOMPARE(f.window->focusWidget(), focused);
    }

    // The line never rests on an old answer: shown again or after a restart (which leaves the
    // status as it was), it asks at once, however long the renewal; a renewal that finds the
    // same answer leaves the line as it was drawn.
    void lineShownAgainAsksAtOnceAndAnUnchangedRenewalRedrawsNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("window shown again") << "shown";
        QTest::newRow("restart") << "restart";
    }

    void lineShownAgainAsksAtOnceAndAnUnchangedRenewalRedrawsNothing()
    {
        QFETCH(QString, trigger);
        QTemporaryDir dir;
        // The address refuses first, and its port is kept so that a server can be started on that
        // very address later without the status text changing.
        const QString url = refusedUrl();
        const quint16 port = quint16(QUrl(url).port());
        HostReachabilitySettings slow;
        slow.timeout = 600ms;
        // With a renewal of one hour, a change of tone within the five seconds allowed below can
        // come only from the trigger under test, not from the periodic renewal.
        slow.renewal = 1h;
        AppFixture f(tool(dir.path(), status({url})), "en", 1h, state::RetryPolicy::none(),
                     {hostReachabilitySettingsProvider.overrideWithValue(loopbackProbe(slow))});
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QTRY_VERIFY(!f.container()->read(hostDoctorProvider).isLoading());
        auto *readiness = f.panel()->readinessLine();
        // The refusal has to be on record before the server starts; otherwise the first probe
        // could already succeed and the trigger would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(readiness->readiness().tone, ReadinessTone::danger, 5000);

        // The server comes up where the status said; nothing tells the panel.
        LocalServer web(true, port);
        if (!web.listening())
            QSKIP("the port was taken meanwhile");
        if (trigger == "shown") {
            f.window->hide();
            f.window->show();
        } else {
            auto *restart = f.find<QPushButton>("host-restart");
            QTRY_VERIFY(restart->isVisible() && restart->isEnabled());
            restart->click(); // the tool answers 0 and the status stays as it was
        }
        QTRY_COMPARE_WITH_TIMEOUT(readiness->readiness().tone, ReadinessTone::success, 5000);

        // Renewed often now, always with the same answer: the criteria are not drawn anew.
        const auto criteria = readiness->findChildren<QWidget *>(QString(), Qt::FindChildrenRecursively);
        auto *probe = f.container()->notifier(hostReachabilityProvider);
        // The time of the last check is the only visible sign that a renewal with the same outcome
        // took place, so it is noted before asking.
        const QDateTime checked = f.container()->read(hostReachabilityProvider).addresses.value(0).checkedAt;
        probe->probeNow();
        // Waits for a later check time and for the round to end, so that the comparison below
        // happens after the new answer has arrived and not before.
        QTRY_VERIFY_WITH_TIMEOUT(f.container()->read(hostReachabilityProvider).addresses.value(0).checkedAt > checked
                                     && settled(f.container()->read(hostReachabilityProvider)),
                                 5000);
        QCOMPARE(readiness->findChildren<QWidget *>(QString(), Qt::FindChildrenRecursively), criteria);
    }

    // Try again on the failure card asks the addresses afresh at the press, beside the status
    // read, however long the renewal: the line that comes back reads the address that came up
    // meanwhile; and a view that kept the probe through the failure (the projection page does)
    // has its answer before the read even ends.
    void retryAsksAtOnce_data()
    {
        QTest::addColumn<bool>("watchedThroughout");
        QTest::newRow("the line comes back") << false;
        QTest::newRow("watched throughout") << true;
    }

    void retryAsksAtOnce()
    {
        QFETCH(bool, watchedThroughout);
        QTemporaryDir dir;
        const QString url = refusedUrl();
        const quint16 port = quint16(QUrl(url).port());
        // The status fails while dir/fail exists, and takes three seconds while dir/slow does.
        const QString tool = writeScript(
            dir.path(), QStringLiteral("tool"),
            recordLine(dir.path())
                + QStringLiteral("case \"$3\" in\nstatus) [ -e %1/fail ] && exit 1; [ -e %1/slow ] && sleep 3;"
                                 " printf '%s' %2 ;;\n"
                                 "doctor) printf '{\"checks\": []}' ;;\n"
                                 "update) printf '{\"available\": false}' ;;\nesac\n")
                      .arg(sh(dir.path()), sh(status({url}))));
        HostReachabilitySettings slow;
        slow.timeout = 600ms;
        slow.renewal = 1h;
        AppFixture f(tool, "en", 1h, state::RetryPolicy::none(),
                     {hostReachabilitySettingsProvider.overrideWithValue(loopbackProbe(slow))});
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QTRY_VERIFY(!f.container()->read(hostDoctorProvider).isLoading());
        QTRY_COMPARE_WITH_TIMEOUT(f.panel()->readinessLine()->readiness().tone, ReadinessTone::danger, 5000);
        // The listener does nothing with the value; its presence is what keeps the probe in use
        // while the panel is replaced by the failure card. Declared after the fixture, `watcher`
        // is destroyed before it.
        QObject watcher;
        if (watchedThroughout)
            f.container()->listen(hostReachabilityProvider, &watcher, [](const HostReachability &) {});

        // The status can no longer be read: the failure card.
        QFile(dir.filePath("fail")).open(QIODevice::WriteOnly);
        f.container()->invalidate(hostStatusProvider);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::failure);
        // Meanwhile the server comes up where the status said; nothing tells the panel.
        LocalServer web(true, port);
        if (!web.listening())
            QSKIP("the port was taken meanwhile");
        // Both flags change before the press, so the retried read succeeds but takes three
        // seconds. That gap is what makes it possible to see whether the probe waits for the
        // status.
        QFile::remove(dir.filePath("fail"));
        QFile(dir.filePath("slow")).open(QIODevice::WriteOnly);
        auto *retry = f.find<QPushButton>("host-failed-retry");
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        // The 2500 ms limit lies below the script's three second sleep, so an answer within it was
        // requested at the press and not after the read. The card still being shown confirms that
        // the read had not ended.
        if (watchedThroughout) {
            // Answered while the card still waits for the status.
            QTRY_VERIFY_WITH_TIMEOUT(f.container()->read(hostReachabilityProvider).addresses.value(0).outcome
                                         == ProbeOutcome::answers,
                                     2500);
            QCOMPARE(f.page()->shown(), HostPage::Shown::failure);
        }
        // The longer limit covers the three second sleep plus the start of the process. The line
        // is then fetched again through f.panel() rather than kept from before the failure.
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.panel()->readinessLine()->readiness().tone, ReadinessTone::success, 5000);
    }

    void whileTheProbeRunsTheAddressIsNotCheckedYet()
    {
        // The server accepts the connection and stays silent, so with the long timeout the probe
        // is still under way when the assertions run.
        LocalServer hangs(false);
        QTemporaryDir dir;
        HostReachabilitySettings s;
        s.timeout = 30s; // far beyond the first runs, however slow the machine
        AppFixture f(tool(dir.path(), status({hangs.url()})), "en", 1h, state::RetryPolicy::none(),
                     {hostReachabilitySettingsProvider.overrideWithValue(loopbackProbe(s))});
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QTRY_VERIFY(!f.container()->read(hostDoctorProvider).isLoading());
        auto *readiness = f.panel()->readinessLine();
        QTRY_COMPARE(readiness->readiness().line, QStringLiteral("Not confirmed yet: checking that the address answers…"));
        // An open question is a warning, not danger: the last criterion, whether the address
        // answers, is unknown rather than unmet.
        QCOMPARE(readiness->readiness().tone, ReadinessTone::warning);
        QCOMPARE(readiness->readiness().criteria.last().shown.state, CriterionState::unknown);
    }

    // No line, no probe: the addresses are contacted only while the line is shown.
    void notInstalledShowsNoLineAndProbesNothing()
    {
        // The server really answers and the status claims running and responding. Only `installed`
        // is false, so nothing else can explain why no request arrives.
        LocalServer answers(true);
        QTemporaryDir dir;
        QList<QUrl> contacted;
        AppFixture f(tool(dir.path(), status({answers.url()}, true, true, 100LL << 30, false)), "en", 1h,
                     state::RetryPolicy::none(), quickProbe(&contacted));
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        // An absence cannot be awaited like a result, so the condition is watched for a while; a
        // line or a request that turns up shortly after the panel appears is still caught.
        QVERIFY_NEVER_WITHIN(300, f.panel()->readinessLine() || !contacted.isEmpty());
        QVERIFY(!f.find("host-readiness"));
        // An empty request list alone could mean a probe that had not started yet; this shows that
        // the provider was never brought to life.
        QVERIFY(!f.container()->exists(hostReachabilityProvider));
        QVERIFY(contacted.isEmpty());
        // Only the footer offers the report then.
        auto *copy = f.find<QPushButton>("host-footer-copy-report");
        QVERIFY(copy->isVisibleTo(f.window.get()));
        QCOMPARE(copy->text(), QStringLiteral("Copy diagnostic report"));
    }

    void copiedReportHoldsTheFieldsAndNothingOfTheEnvironment_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QStringList>("labels");
        // The labels are fixed pieces the report must contain in that language. The version is
        // joined to its label at compile time, so ORVAN_APP_VERSION has to be a string literal.
        QTest::newRow("en") << "en" << "Diagnostic report copied"
                            << QStringList{"Orvan Testvale diagnostic report", "Control panel", "Version: " ORVAN_APP_VERSION,
                                           "Exam server tool", "Machine check", "Ready for the exam",
                                           "Last tool runs, oldest first", "[holds] The exam server runs and responds"};
        QTest::newRow("vi") << "vi" << "Đã sao chép báo cáo chẩn đoán" << QStringList{"Máy chủ thi đang chạy và trả lời"};
    }

    void copiedReportHoldsTheFieldsAndNothingOfTheEnvironment()
    {
        QFETCH(QString, lang);
        QFETCH(QString, copied);
        QFETCH(QStringList, labels);
        // Set before the fixture exists, so both the app and the tool processes it starts have the
        // variable in their environment when the report is made.
        qputenv("TESTVALE_REPORT_MARKER", "marker-5f2c9e-secret");
        LocalServer answers(true);
        QTemporaryDir dir;
        const QString statusText = status({answers.url()});
        // The warning brings a title and a remedy text, and both must reach the report. As a
        // warning it still lets the line become ready, which the test waits for below.
        const QString path = tool(dir.path(), statusText,
                                  R"({"checks": [{"level": "warn", "title": "Sleep is on", "fix": "pmset sleep 0"}]})");
        // Every run recorded, as the product's own tool is.
        auto history = std::make_shared<HostRunHistory>();
        std::vector<state::Override> more = quickProbe();
        more.push_back(hostRunHistoryProvider.overrideWithValue(history));
        more.push_back(hostCliProvider.overrideWith([path, history](state::Ref ref) -> std::shared_ptr<HostCli> {
            auto inner = std::make_shared<SystemHostCli>(path, trustAll, standinLauncher(), std::nullopt,
                                                         ref.read(hostCliLanguageProvider));
            return std::make_shared<RecordingHostCli>(inner, history);
        }));
        AppFixture f(path, lang, 1h, state::RetryPolicy::none(), std::move(more));
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        auto *readiness = f.panel()->readinessLine();
        // The report shows what is known at the press, so readiness and the update check are
        // awaited first; a press too early would copy a half-filled report.
        QTRY_VERIFY_WITH_TIMEOUT(readiness->readiness().ready(), 5000);
        QTRY_VERIFY(f.container()->read(hostUpdateProvider).hasValue());

        QGuiApplication::clipboard()->clear();
        readiness->toggle();
        auto *copy = readiness->findChild<QPushButton *>("host-readiness-copy-report");
        QTRY_VERIFY(copy->isVisible());
        QTest::mouseClick(copy, Qt::LeftButton);
        // Read right after the click without waiting, so the copy has to be complete when the
        // click handler returns.
        const QString report = QGuiApplication::clipboard()->text();
        for (const QString &label : labels)
            QVERIFY2(report.contains(label), qPrintable(label + "\n" + report));
        // The search is for the exact compact JSON the script printed; parsing it and writing it
        // out again with other spacing or key order would fail here.
        QVERIFY2(report.contains(statusText), qPrintable(report)); // the status as printed
        QVERIFY(report.contains(path));                             // the tool's path
        QVERIFY(report.contains(QString::fromLatin1(qVersion())));
        QVERIFY(report.contains("Sleep is on"));
        QVERIFY(report.contains("pmset sleep 0"));
        QVERIFY(report.contains(answers.url()));
        QVERIFY(report.contains("doctor --json"));
        // Status reads that went well are counted, not listed one by one.
        QVERIFY(!report.contains("status --json"));
        // The English piece " status read" fits the singular as well as the plural, so the test
        // does not depend on how many reads took place.
        QVERIFY(report.contains(lang == "vi" ? QStringLiteral(" lần đọc trạng thái từ ") : QStringLiteral(" status read")));
        // Name and value are looked for separately, as either one alone would show that the
        // environment had been copied in.
        QVERIFY(!report.contains("marker-5f2c9e-secret"));
        QVERIFY(!report.contains("TESTVALE_REPORT_MARKER"));
        auto *toast = shownToast(f);
        QVERIFY(toast);
        QCOMPARE(toast->message(), copied);
        QCOMPARE(toast->tone(), orvan::ui::OrvanTone::success);
        qunsetenv("TESTVALE_REPORT_MARKER");
    }

    void menuEntryAndFailureCardCopyTheReport()
    {
        LocalServer answers(true);
        QTemporaryDir dir;
        const QString flag = dir.filePath("fail");
        // While the flag file exists the script leaves with code 3 before the `case`, so each
        // command fails, not just the status. There is no update branch, so that command prints
        // nothing and ends with 0.
        const QString path = writeScript(dir.path(), "tool",
                                         QStringLiteral("[ -e %1 ] && exit 3\ncase \"$3\" in\nstatus) printf '%s' %2 ;;\n"
                                                        "doctor) printf '{\"checks\": []}' ;;\nesac\n")
                                             .arg(sh(flag), sh(status({answers.url()}))));
        AppFixture f(path, "en", 1h, state::RetryPolicy::none(), quickProbe());
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QGuiApplication::clipboard()->clear();
        auto *entry = f.find<QAction>("host-copy-report-entry");
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("Copy diagnostic report"));
        // Triggers the action directly, without opening the menu, and the clipboard is read at
        // once as the copy happens within the call.
        entry->trigger();
        QVERIFY(QGuiApplication::clipboard()->text().startsWith("Orvan Testvale diagnostic report"));

        // The status can no longer be read: the failure card offers the report.
        QFile(flag).open(QIODevice::WriteOnly);
        f.container()->invalidate(hostStatusProvider);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::failure);
        // Cleared again because the report copied from the menu starts with the same words and
        // would satisfy the checks below on its own.
        QGuiApplication::clipboard()->clear();
        auto *copy = f.find<QPushButton>("host-failed-copy-report");
        QCOMPARE(copy->text(), QStringLiteral("Copy diagnostic report"));
        QCOMPARE(f.find<QPushButton>("host-failed-save-report")->text(), QStringLiteral("Save report…"));
        QTest::mouseClick(copy, Qt::LeftButton);
        const QString report = QGuiApplication::clipboard()->text();
        QVERIFY(report.startsWith("Orvan Testvale diagnostic report"));
        QVERIFY(!report.contains("Ready for the exam:")); // no readiness without a status
        QCOMPARE(shownToast(f)->message(), QStringLiteral("Diagnostic report copied"));
    }

    void saveWritesTheFileOrSaysItCouldNot()
    {
        LocalServer answers(true);
        QTemporaryDir dir;
        AppFixture f(tool(dir.path(), status({answers.url()})), "en", 1h, state::RetryPolicy::none(), quickProbe());
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        auto *readiness = f.panel()->readinessLine();
        readiness->toggle();
        auto *save = readiness->findChild<QPushButton *>("host-readiness-save-report");
        QCOMPARE(save->text(), QStringLiteral("Save report…"));
        QTest::mouseClick(save, Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        // The assignment inside the condition is evaluated again on each poll, so `dialog` is
        // filled once the dialog exists, and the && keeps a null pointer from being used.
        QTRY_VERIFY((dialog = f.window->findChild<QFileDialog *>("host-save-report-dialog")) && dialog->isVisible());
        // A native dialog would not be made of Qt widgets the test can work, so selectFile() and
        // accept below depend on this option.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        const QString target = dir.filePath("report.txt");
        dialog->selectFile(target);
        // QFileDialog declares accept() as protected, so it is called by name through the
        // meta-object system.
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(QFile::exists(target));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().startsWith("Orvan Testvale diagnostic report"));
        QCOMPARE(shownToast(f)->message(), "Diagnostic report saved to " + target); // where it went

        // A folder that cannot hold a file (a plain file stands where the folder should be;
        // permissions alone do not stop a test run as root).
        const QString blocked = dir.filePath("not-a-folder");
        // Opening for writing creates a plain file under this name, so "not-a-folder/report.txt"
        // has a file where a directory is needed and cannot be opened by any user.
        QFile(blocked).open(QIODevice::WriteOnly);
        const QString unwritable = blocked + "/report.txt";
        // Calls the save function directly, without the dialog, to reach the failing write.
        // Failure shows in two ways: the false returned to the caller and the toast that names the
        // path.
        QVERIFY(!saveDiagnosticReportTo(readiness, unwritable));
        auto *toast = shownToast(f);
        QCOMPARE(toast->tone(), orvan::ui::OrvanTone::danger);
        QCOMPARE(toast->message(), "Could not save the report to " + unwritable + ". Choose another folder.");
        QVERIFY(!QFile::exists(unwritable));
    }
};

// Creates the QApplication these widget tests need and runs the private slots. The .moc include
// has to follow because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestReadinessLine)
#include "tst_readiness_line.moc"
