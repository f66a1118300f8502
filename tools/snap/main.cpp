// Renders named states of the window to PNG (760 x 820 unless a state says otherwise) on the
// offscreen platform:
//   snap [--scale=F] [--size=WxH] OUTPUT_DIR [STATE...]
// (--size renders the states at another window size, e.g. the window's minimum; --scale
// renders them as on a screen scaled by F, e.g. 1.5 or 2 for large text.)
// Each state runs the real App against a small fixture tool.
#include <testvale_host/core/network_state.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/host_page/host_page.h>
#include <testvale_host/host_page/machine_check_row.h>
#include <testvale_host/host_page/panel.h>
#include <testvale_host/core/reachability.h>
#include <testvale_host/host_page/readiness_line.h>
#include <testvale_host/host_page/report_actions.h>
#include <testvale_host/platform/url_opener.h>
#include <testvale_host/projection/projection_page.h>
#include <testvale_host/host_page/update_section.h>
#include <testvale_host/core/update_run.h>
#include <testvale_host/main.h>
#include <testvale_host/core/keep_watching.h>
#include <testvale_host/tray/desktop_notifier.h>
#include <testvale_host/tray/status_tray.h>
#include <orvan_ui/components/dialog.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/progress.h>

#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/card.h>
#include <orvan_ui/components/chip.h>
#include <orvan_ui/components/list_row.h>
#include <orvan_ui/components/switch.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/theme.h>

#include <QAction>
#include <QMenu>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace testvale;

namespace {

// One picture to make. render() writes toolBody out as a shell script, builds the app over it,
// polls ready, runs act once and saves the window under name, which is also the STATE word main()
// accepts. scenes() fills these by position, so a field added in the middle shifts the values of
// the entries that go past it; new fields belong at the end with a default.
struct Scene {
    QString name;
    QString toolBody; // empty: no tool at all
    QString lang = QStringLiteral("en");
    // Must be set: render() calls it without a check, and an empty std::function throws. It is
    // asked from the first event round on, when the page may not have its widgets yet, so it has
    // to answer false on a null lookup instead of using it.
    std::function<bool(TestvaleHostApp *)> ready;
    // Runs straight after ready said yes, with no events handled in between, so widgets that ready
    // found are still there and may be used without a null check. A scene that never gets ready
    // skips it.
    std::function<void(TestvaleHostApp *)> act = nullptr; // done once ready, then it settles again
    QSize size = QSize(760, 820);
    std::shared_ptr<SystemNetwork> network = nullptr; // nothing: a machine with nothing on it
    // Shortened only by update-still-waiting, to 500 ms, so that the message falls inside the 1200
    // ms render() waits after act.
    std::chrono::milliseconds stillWaitingAfter = updateStillWaitingAfter; // of an update that waits
    bool tray = false; // the platform has a tray or menu bar (the status icon and its setting)
};

// Pictures send no notification anywhere.
class SilentNotifier final : public DesktopNotifier {
public:
    // Does nothing with the title and text, so a picture with the tray turned on leaves no message
    // on the desktop of whoever runs the tool.
    void notify(const QString &, const QString &, const QString &) override {}
};

// The sockets and interfaces of a machine the picture makes up (loopback addresses only).
class PictureNetwork final : public SystemNetwork {
public:
    // Filled in before the app starts, by pictureNetwork(); left as they are, the three fields
    // describe a machine with no client, no port holder and no interface, which is what a scene
    // without a network gets.
    QList<QHostAddress> peers;
    std::optional<PortHolder> holder;
    QList<NetworkInterfaceFacts> ifaces;
    QCoro::Task<QList<QHostAddress>> connectedPeers(quint16) override
    {
        // The coroutine gives away a copy, so the field still holds the list when the app asks
        // again. The port argument is ignored: the answer is the same for whichever port is asked
        // about.
        QList<QHostAddress> copy = peers;
        co_return copy;
    }
    QCoro::Task<std::optional<PortHolder>> portHolder(quint16) override
    {
        // An empty optional says that nobody holds the port, while a PortHolder with blank fields
        // says that somebody does but is not known; network-port-held-unknown relies on that
        // difference.
        std::optional<PortHolder> copy = holder;
        co_return copy;
    }
    QList<NetworkInterfaceFacts> interfaces() override { return ifaces; }
};

// Builds the made-up machine for the network scenes: `clients` connected peers, an optional holder
// of the port and a fixed set of three interfaces. With 0 clients the peer list stays empty, and
// the interfaces are still there for the scenes about addresses.
std::shared_ptr<SystemNetwork> pictureNetwork(int clients, std::optional<PortHolder> holder = std::nullopt)
{
    auto n = std::make_shared<PictureNetwork>();
    for (int i = 0; i < clients; ++i)
        n->peers << QHostAddress(quint32(0x7F000002 + i));
    n->holder = holder;
    // The docker0 and wlan0 addresses are the ones virtualFirst in scenes() prints as server
    // addresses. Change them together, or those addresses no longer belong to an interface of this
    // machine.
    n->ifaces = {{QStringLiteral("docker0"), InterfaceKind::virtualAdapter, true, {QHostAddress(QStringLiteral("127.0.0.30"))}, false},
                 {QStringLiteral("wlan0"), InterfaceKind::wifi, true, {QHostAddress(QStringLiteral("127.0.0.20"))}, false},
                 {QStringLiteral("lo"), InterfaceKind::loopback, true, {QHostAddress(QStringLiteral("127.0.0.1"))}, false}};
    return n;
}

// One check of each level: ok, warn, fail and info. The text goes into a single-quoted shell word
// in statusTool(), so it must not contain an apostrophe.
const char *mixedChecks = R"({"checks": [{"level": "ok", "title": "Disk space", "detail": "64 GB free."}, {"level": "warn", "title": "Sleep is on", "detail": "The machine may sleep during an exam.", "fix": "sudo pmset -a sleep 0"}, {"level": "fail", "title": "Firewall blocks port 8080", "detail": "Exam machines cannot connect.", "fix": "sudo /usr/libexec/ApplicationFirewall/socketfilterfw --add /usr/local/orvan-testvale/bin/server"}, {"level": "info", "title": "Wired network", "detail": "Connected through Ethernet."}]})";

// Builds a script that picks its answer by the third argument: status and doctor print the given
// JSON, update reports that none is available, and everything else, such as a start, runs
// `control`. With "exit 3" as control, reading the status still works and only the pressed action
// fails.
QString statusTool(const QString &json, const QString &doctor = QStringLiteral(R"({"checks": []})"), const QString &control = QStringLiteral("exit 0"))
{
    // The JSON is passed to printf as the argument of '%s' and not as the format, so a percent
    // sign or backslash in it comes out unchanged. A single quote in it would end the shell word
    // early and break the script.
    return QStringLiteral("case \"$3\" in\nstatus) printf '%s' '") + json + QStringLiteral("' ;;\ndoctor) printf '%s' '") + doctor
        + QStringLiteral("' ;;\nupdate) printf '{\"available\": false}' ;;\n*) ") + control + QStringLiteral(" ;;\nesac\n");
}

// A tool whose first status answer is `first` and every later one `then`.
QString changingStatusTool(const QString &first, const QString &then)
{
    // The count lives in a file beside the script, named after it with ".n" added. On the first
    // call the file is missing, n is 0 and `first` is printed while 1 is stored; the second call
    // reads 1 and prints `then`. Each picture has its own temporary folder, so the count starts at
    // 0 every time. Subcommands without a branch print nothing and succeed.
    return QStringLiteral("case \"$3\" in\nstatus) n=$(cat \"$0.n\" 2>/dev/null || echo 0); echo $((n+1)) > \"$0.n\"\n"
                          "  if [ \"$n\" -eq 0 ]; then printf '%s' '")
        + first + QStringLiteral("'; else printf '%s' '") + then
        + QStringLiteral("'; fi ;;\ndoctor) printf '{\"checks\": []}' ;;\nupdate) printf '{\"available\": false}' ;;\nesac\n");
}

// A tool for the update section: the status points its log folder next to the tool, so a run
// can write the status file there.
QString updateTool(const QString &check, const QString &update = QStringLiteral("exit 0"), qint64 disk = 68719476736LL)
{
    // The disk size replaces %1 first; the two-argument arg() then fills %2 and %3 in one pass, so
    // a %1 or %2 inside the inserted commands would not be taken for a marker. The %s marks stay
    // for the shell's printf. The version depends on the status file: {"state": "done"} makes grep
    // match and status say 2.1.0, while {"state": "installing"} leaves it at 2.0.3.
    return QStringLiteral("d=$(dirname \"$0\")\ncase \"$3\" in\n"
                          // Once the updater has said "done", the server runs the new version.
                          "status) v=2.0.3; grep -q done \"$d/update-status.json\" 2>/dev/null && v=2.1.0\n"
                          "  printf '{\"installed\": true, \"running\": false, \"responding\": false, \"autostart\": true, "
                          "\"version\": \"%s\", \"build\": \"57\", \"cliVersion\": \"2.0.3\", \"logDir\": \"%s/logs\", "
                          "\"rootExists\": true, \"diskFreeBytes\": %1}' \"$v\" \"$d\" ;;\n"
                          "doctor) printf '{\"checks\": []}' ;;\n"
                          "update) if [ \"$4\" = --check ]; then %2; exit 0; fi\n%3 ;;\nesac\n")
        .arg(disk)
        .arg(check, update);
}

UpdateSection *updateSection(TestvaleHostApp *app)
{
    // Null until the page has built the section, which the ready functions of the update scenes
    // use as "not yet".
    return app->findChild<UpdateSection *>(QStringLiteral("host-update-section"));
}

// Returns the first visible dialog, or null when none is open. Hidden dialogs are passed over
// because they can still be in the widget tree. The app argument is not used: the search goes over
// the top-level widgets of the whole process.
orvan::ui::OrvanDialog *openDialog(TestvaleHostApp *)
{
    // Dialogs are drawn inside the window, so look below every top-level widget.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *d : top->findChildren<orvan::ui::OrvanDialog *>())
            if (d->isVisible())
                return d;
    return nullptr;
}

// Finds a button by its object name, null when the page does not have it. The scenes click the
// result directly, so their ready function must first wait for a page that has the button.
QPushButton *button(TestvaleHostApp *app, const char *name)
{
    return app->findChild<QPushButton *>(QString::fromLatin1(name));
}

bool shows(TestvaleHostApp *app, HostPage::Shown s)
{
    return app->hostPage()->shown() == s;
}

// The address list is captured by value, because the function runs in render(), long after the
// local lists of scenes() are gone.
std::function<void(TestvaleHostApp *)> project(QStringList urls)
{
    return [urls](TestvaleHostApp *a) { showProjection(a, urls); };
}

// Projects, then reads the status again while the page is shown.
std::function<void(TestvaleHostApp *)> projectThenPoll(QStringList urls)
{
    // Invalidating the status makes the app run the tool a second time, and changingStatusTool()
    // then gives its other answer. Without it the picture would keep the first one, since render()
    // sets the poll interval to an hour.
    return [urls](TestvaleHostApp *a) {
        showProjection(a, urls);
        a->container()->invalidate(hostStatusProvider);
    };
}

// Web servers of the snapshot's own on 127.0.0.1, so the readiness line has a real answer
// (or a real silence) to show; made once, answered by the render loop.
QString localServerUrl(bool answers)
{
    // Slot 1 holds the server that answers and slot 0 the silent one. Being static, they are
    // reachable from the connection handler without a capture, and later calls return the same
    // address instead of opening another port.
    static QTcpServer *servers[2] = {nullptr, nullptr};
    // A reference to the slot, so that the assignment below fills the static array and not a local
    // copy.
    QTcpServer *&server = servers[answers ? 1 : 0];
    if (!server) {
        // Owned by the application object, which therefore has to exist before scenes() is called.
        server = new QTcpServer(qApp);
        // Port 0 lets the system choose a free port; serverPort() below reads which one it was.
        server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(server, &QTcpServer::newConnection, server, [answers] {
            QTcpServer *srv = servers[answers ? 1 : 0];
            while (QTcpSocket *c = srv->nextPendingConnection()) {
                QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
                // The silent server still accepts the connection but never writes, so the client
                // is left waiting. That differs from closedPortUrl(), where the connection itself
                // is refused.
                if (answers) {
                    QObject::connect(c, &QTcpSocket::readyRead, c, [c] {
                        c->readAll();
                        // Content-Length counts the two bytes of "ok"; change both together, or
                        // the client waits for more or cuts the body short.
                        c->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                        // Closes only after the pending bytes are written, so the answer is not
                        // lost; the disconnected signal then deletes the socket.
                        c->disconnectFromHost();
                    });
                }
            }
        });
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());
}

// An address on 127.0.0.1 where nothing listens (8080 may be taken by a demo's server).
QString closedPortUrl()
{
    // Listening for a moment makes the system name a free port, and the destructor closes it again
    // on return. The text is built before that, while serverPort() still knows the number; once
    // closed, it would give 0.
    QTcpServer gone;
    gone.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
}

// Folders deep enough that the saved report's path takes more than a line of the toast.
constexpr const char *longFolder = "/exam-room-twelve/diagnostics/2026-12-26/morning-session/second-attempt";

// Saves the report where the picture can leave it and shows the toast that says so.
std::function<void(TestvaleHostApp *)> saveReport(bool focusAction, QString folder = QString())
{
    // Both values are captured by copy, as the function runs after its maker has returned. An
    // empty folder means the temporary folder itself.
    return [focusAction, folder](TestvaleHostApp *a) {
        QWidget *view = a->findChild<QWidget *>(QStringLiteral("host-readiness"));
        const QString dir = QDir::tempPath() + folder;
        // Creates the whole chain of folders, which longFolder needs with its five levels; a
        // folder that is already there is no error.
        QDir().mkpath(dir);
        // The file name carries a fixed time, so the path in the toast reads the same on every
        // run. If the readiness line is not on the page, the app widget stands in as the starting
        // point.
        saveDiagnosticReportTo(view ? view : a, dir + QStringLiteral("/orvan-testvale-report-20261226-045500.txt"));
        if (!focusAction)
            return;
        // Focus is given with the Tab reason, as if it came from the keyboard, so that the focus
        // ring is part of the picture. Toasts that are hidden or have no action are passed over.
        for (auto *t : a->findChildren<orvan::ui::OrvanToast *>())
            if (t->isVisible() && t->actionButton())
                t->actionButton()->setFocus(Qt::TabFocusReason);
    };
}

// Builds every scene, also when only a few are rendered, and opens the local web servers on the
// way, so it needs a running QApplication. The lambdas kept in the scenes capture nothing or
// copies; those that capture by reference, withUrls and served, are called only while the list is
// being built.
QList<Scene> scenes()
{
    const QStringList oneAddress{QStringLiteral("http://127.0.0.20:8080")};
    const QStringList twoAddresses{QStringLiteral("http://127.0.0.20:8080"), QStringLiteral("http://127.0.0.5:8080")};
    QString host;
    // The piece is 24 characters long, so the loop ends at nine pieces, 216 characters. left(195)
    // keeps eight of them (192) and "exa", and "local" is added: the last label becomes "exalocal"
    // and the host 200 characters long.
    while (host.size() < 195)
        host += QStringLiteral("exam-server-room-twelve.");
    const QStringList longHost{QStringLiteral("http://") + host.left(195) + QStringLiteral("local:8080/exam?room=12")};
    const QString installedStopped = QStringLiteral(
        R"({"installed": true, "running": false, "responding": false, "autostart": true, "version": "2.0.3", "build": "57", "cliVersion": "2.0.3", "port": 8080, "urls": ["http://127.0.0.20:8080"], "logDir": "/var/log/orvan", "rootExists": true, "diskFreeBytes": 68719476736})");
    // The other states are made from this text by replacing parts of it. replace() changes nothing
    // when it finds no match and does not say so, so the spelling and spacing here, such as one
    // space after each colon, must agree with the searches below.
    const QString running = QStringLiteral(
        R"({"installed": true, "running": true, "responding": true, "autostart": true, "version": "2.0.3", "build": "57", "cliVersion": "2.0.3", "port": 8080, "urls": ["http://127.0.0.20:8080", "http://127.0.0.5:8080"], "logDir": "/var/log/orvan", "rootExists": false, "diskFreeBytes": 68719476736})");
    // replace() edits the string in place, so each variant starts from a copy and the base text
    // stays as it was.
    const QString notResponding = QString(running).replace(QStringLiteral("\"responding\": true"), QStringLiteral("\"responding\": false"));
    const QString rootKnown = QString(running).replace(QStringLiteral("\"rootExists\": false"), QStringLiteral("\"rootExists\": true"));
    // What a hostile tool may print: thousands of addresses and checks, a 100 KB version.
    QStringList manyUrls;
    for (int i = 0; i < 3000; ++i)
        manyUrls << QStringLiteral("\"http://127.%1.%2.1:8080\"").arg(i / 250).arg(i % 250);
    const QString huge = QStringLiteral(R"({"installed": true, "running": true, "responding": true, "rootExists": true, "version": "%1", "urls": [%2]})")
                             .arg(QString(100 * 1024, QLatin1Char('9')), manyUrls.join(QLatin1Char(',')));
    QStringList manyChecks;
    // The first check has a detail of 2000 characters and the other 19999 have 20 each, so one
    // picture tests both a very long text and a very long list.
    for (int i = 0; i < 20000; ++i)
        manyChecks << QStringLiteral(R"({"level": "warn", "title": "Check %1", "detail": "%2"})").arg(i).arg(QString(i ? 20 : 2000, QLatin1Char('d')));
    const QString hugeChecks = QStringLiteral(R"({"checks": [%1]})").arg(manyChecks.join(QLatin1Char(',')));
    const auto panel = [](TestvaleHostApp *a) { return shows(a, HostPage::Shown::panel); };
    const auto checked = [](TestvaleHostApp *a) {
        auto *row = a->findChild<MachineCheckRow *>(QStringLiteral("host-machine-check"));
        return row && row->summary().text != QStringLiteral("Checking\u2026");
    };
    const auto failure = [](TestvaleHostApp *a) { return shows(a, HostPage::Shown::failure); };
    const auto withUrls = [&](const QStringList &urls) {
        QStringList quoted;
        for (const QString &u : urls)
            quoted << QLatin1Char('"') + u + QLatin1Char('"');
        return QString(rootKnown).replace(QStringLiteral(R"(["http://127.0.0.20:8080", "http://127.0.0.5:8080"])"),
                                          QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
    };
    const QStringList threeAddresses{QStringLiteral("http://127.0.0.20:8080"), QStringLiteral("http://127.0.0.5:8080"),
                                     QStringLiteral("http://[::1]:8080")};
    const QString rootKnownDown = QString(rootKnown).replace(QStringLiteral("\"responding\": true"), QStringLiteral("\"responding\": false"));
    // An address that is in neither projected list, so after the second status read the one on the
    // wall is no longer among the server's.
    const QString moved = withUrls({QStringLiteral("http://127.16.4.9:8080")});
    // Index 1 is the second copy button found, so the scene's status must list at least two
    // addresses; value(1) is null otherwise. The scenes that use it have three.
    const auto copySecond = [](TestvaleHostApp *a) {
        a->findChildren<QToolButton *>(QStringLiteral("host-address-copy")).value(1)->click();
    };
    // Puts the address of docker0, a virtual adapter, ahead of the wlan0 one, so the pictures show
    // what the page does when the tool's first address is not on a real network card.
    const QString virtualFirst = withUrls({QStringLiteral("http://127.0.0.30:8080"), QStringLiteral("http://127.0.0.20:8080"),
                                           QStringLiteral("http://[::1]:8080")});
    const auto stopEntry = [](TestvaleHostApp *a) { a->findChild<QAction *>(QStringLiteral("host-stop-entry"))->trigger(); };
    const auto restart = [](TestvaleHostApp *a) { button(a, "host-restart")->click(); };
    const auto details = [](TestvaleHostApp *a) { a->findChild<ReadinessLine *>(QStringLiteral("host-readiness"))->toggle(); };
    // Waiting for the panel alone is not enough here: the peers come from a separate asynchronous
    // read and may arrive after the status. The panel pointer is tested first because it is null
    // until the panel is shown.
    const auto connected = [](TestvaleHostApp *a) {
        auto *p = a->hostPage()->panel();
        return p && !p->network().connected.empty();
    };
    // Like `connected`, but waits for the port's holder; has_value() is also true for the blank
    // PortHolder of network-port-held-unknown.
    const auto held = [](TestvaleHostApp *a) {
        auto *p = a->hostPage()->panel();
        return p && p->network().portHolder.has_value();
    };
    const PortHolder python{QStringLiteral("python3"), 4242};
    // Entries are positional, so a scene that sets a late field also spells out those before it;
    // that is why QSize(760, 820) appears wherever a network follows. A tool that runs "sleep 30"
    // outlasts the picture, which takes at most about 5 seconds to get ready and 1.2 more after
    // act, so it shows a state still in progress.
    QList<Scene> list{
        // Who is connected, which address to give the room, who holds the port.
        {QStringLiteral("network-connected"), statusTool(rootKnown), QStringLiteral("en"), connected, nullptr, QSize(760, 820), pictureNetwork(3)},
        {QStringLiteral("network-connected-vi"), statusTool(rootKnown), QStringLiteral("vi"), connected, nullptr, QSize(760, 820), pictureNetwork(3)},
        {QStringLiteral("network-stop-dialog"), statusTool(rootKnown), QStringLiteral("en"), connected, stopEntry, QSize(760, 820), pictureNetwork(3)},
        {QStringLiteral("network-stop-dialog-vi"), statusTool(rootKnown), QStringLiteral("vi"), connected, stopEntry, QSize(760, 820), pictureNetwork(3)},
        {QStringLiteral("network-restart-dialog"), statusTool(rootKnown), QStringLiteral("en"), connected, restart, QSize(760, 820), pictureNetwork(1)},
        {QStringLiteral("network-restart-dialog-vi"), statusTool(rootKnown), QStringLiteral("vi"), connected, restart, QSize(760, 820), pictureNetwork(1)},
        {QStringLiteral("network-addresses"), statusTool(virtualFirst), QStringLiteral("en"), panel, nullptr, QSize(760, 820), pictureNetwork(0)},
        {QStringLiteral("network-addresses-vi"), statusTool(virtualFirst), QStringLiteral("vi"), panel, nullptr, QSize(760, 820), pictureNetwork(0)},
        {QStringLiteral("network-projection"), statusTool(virtualFirst), QStringLiteral("en"), panel,
         [](TestvaleHostApp *a) { button(a, "host-address-project")->click(); }, QSize(1920, 1080), pictureNetwork(0)},
        {QStringLiteral("network-port-held"), statusTool(installedStopped), QStringLiteral("en"), held, details, QSize(760, 820), pictureNetwork(0, python)},
        {QStringLiteral("network-port-held-vi"), statusTool(installedStopped), QStringLiteral("vi"), held, details, QSize(760, 820), pictureNetwork(0, python)},
        {QStringLiteral("network-port-held-unknown"), statusTool(installedStopped), QStringLiteral("en"), held, details, QSize(760, 820), pictureNetwork(0, PortHolder{})},
        {QStringLiteral("loading"), QStringLiteral("sleep 30\n"), QStringLiteral("en"),
         [](TestvaleHostApp *a) { return shows(a, HostPage::Shown::loading); }},
        {QStringLiteral("failure-tool-missing"), QString(), QStringLiteral("en"), failure},
        {QStringLiteral("failure-unreadable"), QStringLiteral("exit 1\n"), QStringLiteral("en"), failure},
        {QStringLiteral("failure-unreadable-vi"), QStringLiteral("exit 1\n"), QStringLiteral("vi"), failure},
        {QStringLiteral("panel-not-installed"), statusTool(QStringLiteral(R"({"installed": false, "cliVersion": "2.0.3"})")), QStringLiteral("en"), panel},
        {QStringLiteral("panel-stopped"), statusTool(installedStopped), QStringLiteral("en"), panel},
        {QStringLiteral("panel-running"), statusTool(running), QStringLiteral("en"), panel},
        // The settings card with the status icon's setting, off and (pressed) on; tall enough
        // to show the whole card.
        {QStringLiteral("settings-watching"), statusTool(running), QStringLiteral("en"), panel, nullptr, QSize(760, 1040),
         nullptr, updateStillWaitingAfter, true},
        {QStringLiteral("settings-watching-on-vi"), statusTool(running), QStringLiteral("vi"), panel,
         [](TestvaleHostApp *a) { a->findChild<orvan::ui::OrvanSwitch *>(QStringLiteral("host-keep-watching-switch"))->click(); },
         QSize(760, 1040), nullptr, updateStillWaitingAfter, true},
        {QStringLiteral("panel-running-vi"), statusTool(running), QStringLiteral("vi"), panel},
        {QStringLiteral("status-not-responding"), statusTool(notResponding), QStringLiteral("en"), panel},
        {QStringLiteral("status-not-responding-vi"), statusTool(notResponding), QStringLiteral("vi"), panel},
        {QStringLiteral("panel-not-installed-vi"), statusTool(QStringLiteral(R"({"installed": false, "cliVersion": "2.0.3"})")), QStringLiteral("vi"), panel},
        {QStringLiteral("panel-stopped-vi"), statusTool(installedStopped), QStringLiteral("vi"), panel},
        {QStringLiteral("status-busy"), statusTool(installedStopped, QStringLiteral(R"({"checks": []})"), QStringLiteral("sleep 30")),
         QStringLiteral("en"), panel, [](TestvaleHostApp *a) { button(a, "host-start")->click(); }},
        {QStringLiteral("stop-dialog"), statusTool(rootKnown), QStringLiteral("en"), panel,
         [](TestvaleHostApp *a) { a->findChild<QAction *>(QStringLiteral("host-stop-entry"))->trigger(); }},
        {QStringLiteral("stop-dialog-vi"), statusTool(rootKnown), QStringLiteral("vi"), panel,
         [](TestvaleHostApp *a) { a->findChild<QAction *>(QStringLiteral("host-stop-entry"))->trigger(); }},
        {QStringLiteral("checks-collapsed"), statusTool(rootKnown, QString::fromUtf8(mixedChecks)), QStringLiteral("en"), checked},
        {QStringLiteral("checks-expanded"), statusTool(installedStopped, QString::fromUtf8(mixedChecks)), QStringLiteral("en"), checked,
         [](TestvaleHostApp *a) { a->findChild<MachineCheckRow *>(QStringLiteral("host-machine-check"))->toggle(); }},
        {QStringLiteral("checks-running"), statusTool(installedStopped, QString::fromUtf8(mixedChecks)), QStringLiteral("vi"), panel},
        {QStringLiteral("danger-toast"), statusTool(installedStopped, QStringLiteral(R"({"checks": []})"), QStringLiteral("exit 3")),
         QStringLiteral("en"), panel, [](TestvaleHostApp *a) { button(a, "host-start")->click(); }},
        // A tool in /tmp asks for administrator rights: the trust check refuses it.
        {QStringLiteral("refused-toast"), statusTool(installedStopped, QStringLiteral(R"({"checks": []})"), QStringLiteral("exit 77")),
         QStringLiteral("en"), panel, [](TestvaleHostApp *a) { button(a, "host-start")->click(); }},
        {QStringLiteral("refused-toast-vi"), statusTool(installedStopped, QStringLiteral(R"({"checks": []})"), QStringLiteral("exit 77")),
         QStringLiteral("vi"), panel, [](TestvaleHostApp *a) { button(a, "host-start")->click(); }},
        // The saved report's toast with its folder action, and the action with keyboard focus.
        {QStringLiteral("report-saved-toast"), statusTool(rootKnown), QStringLiteral("en"), panel, saveReport(false)},
        {QStringLiteral("report-saved-toast-vi"), statusTool(rootKnown), QStringLiteral("vi"), panel, saveReport(false)},
        {QStringLiteral("report-saved-toast-focus"), statusTool(rootKnown), QStringLiteral("en"), panel, saveReport(true)},
        // A path longer than a line of the toast, and the folder that could not be opened.
        {QStringLiteral("report-saved-toast-long-path"), statusTool(rootKnown), QStringLiteral("en"), panel,
         saveReport(false, QString::fromLatin1(longFolder))},
        {QStringLiteral("report-saved-toast-long-path-vi"), statusTool(rootKnown), QStringLiteral("vi"), panel,
         saveReport(false, QString::fromLatin1(longFolder))},
        {QStringLiteral("folder-not-opened-toast-long-path"), statusTool(rootKnown), QStringLiteral("en"), panel,
         [](TestvaleHostApp *a) { openFolderFrom(a, QDir::tempPath() + QString::fromLatin1(longFolder)); }},
        {QStringLiteral("report-saved-toast-long-segment"), statusTool(rootKnown), QStringLiteral("en"), panel,
         saveReport(false, QStringLiteral("/") + QString(90, QLatin1Char('x')))},
        {QStringLiteral("footer-vi"), statusTool(installedStopped), QStringLiteral("vi"), checked},
        {QStringLiteral("huge-status"), statusTool(huge, hugeChecks), QStringLiteral("en"), checked,
         [](TestvaleHostApp *a) { a->findChild<MachineCheckRow *>(QStringLiteral("host-machine-check"))->toggle(); }},
        {QStringLiteral("more-actions-menu"), statusTool(rootKnown), QStringLiteral("en"), panel,
         [](TestvaleHostApp *a) { a->findChild<QToolButton *>(QStringLiteral("host-more-actions"))->click(); }},
        // The projection full screen on a projector, and inside the normal window when there is
        // no window manager to make it full screen.
        {QStringLiteral("projection-landscape"), statusTool(rootKnown), QStringLiteral("en"), panel, project(twoAddresses),
         QSize(1920, 1080)},
        {QStringLiteral("projection-landscape-vi"), statusTool(rootKnown), QStringLiteral("vi"), panel, project(oneAddress),
         QSize(1920, 1080)},
        {QStringLiteral("projection-portrait"), statusTool(rootKnown), QStringLiteral("en"), panel, project(oneAddress),
         QSize(1080, 1920)},
        {QStringLiteral("projection-portrait-vi"), statusTool(rootKnown), QStringLiteral("vi"), panel, project(twoAddresses),
         QSize(1080, 1920)},
        {QStringLiteral("projection-window"), statusTool(rootKnown), QStringLiteral("en"), panel, project(twoAddresses)},
        // The address card with none, one and three addresses; a copy; a host too long for a line.
        {QStringLiteral("address-none"), statusTool(withUrls({})), QStringLiteral("en"), panel},
        {QStringLiteral("address-none-vi"), statusTool(withUrls({})), QStringLiteral("vi"), panel},
        {QStringLiteral("address-one"), statusTool(withUrls(oneAddress)), QStringLiteral("en"), panel},
        {QStringLiteral("address-three"), statusTool(withUrls(threeAddresses)), QStringLiteral("en"), panel},
        {QStringLiteral("address-three-vi"), statusTool(withUrls(threeAddresses)), QStringLiteral("vi"), panel},
        {QStringLiteral("address-copied"), statusTool(withUrls(threeAddresses)), QStringLiteral("en"), panel, copySecond},
        {QStringLiteral("address-copied-vi"), statusTool(withUrls(threeAddresses)), QStringLiteral("vi"), panel, copySecond},
        {QStringLiteral("address-long-host"), statusTool(withUrls(longHost + oneAddress)), QStringLiteral("en"), panel},
        // The projection warns when the server stops responding or the address goes away.
        {QStringLiteral("projection-banner-not-responding"), changingStatusTool(rootKnown, rootKnownDown), QStringLiteral("en"), panel,
         projectThenPoll(twoAddresses), QSize(1920, 1080)},
        {QStringLiteral("projection-banner-not-responding-vi"), changingStatusTool(rootKnown, rootKnownDown), QStringLiteral("vi"), panel,
         projectThenPoll(twoAddresses), QSize(1920, 1080)},
        {QStringLiteral("projection-banner-address-changed"), changingStatusTool(rootKnown, moved), QStringLiteral("en"), panel,
         projectThenPoll(oneAddress), QSize(1920, 1080)},
        {QStringLiteral("projection-banner-address-changed-vi"), changingStatusTool(rootKnown, moved), QStringLiteral("vi"), panel,
         projectThenPoll(oneAddress), QSize(1080, 1920)},
        {QStringLiteral("projection-banner-window"), changingStatusTool(rootKnown, rootKnownDown), QStringLiteral("en"), panel,
         projectThenPoll(twoAddresses)},
        {QStringLiteral("projection-long-host"), statusTool(rootKnown), QStringLiteral("en"), panel, project(longHost),
         QSize(1920, 1080)},
    };
    // The readiness line: ready against a server that answers, and each way it is not.
    const auto readinessSettled = [](TestvaleHostApp *a) {
        // Ready only when the last criterion has a verdict and the machine checks are in. The
        // empty list is ruled out before last() is called, as last() needs at least one element.
        auto *line = a->findChild<ReadinessLine *>(QStringLiteral("host-readiness"));
        return line && !line->readiness().criteria.isEmpty()
               && line->readiness().criteria.last().shown.state != CriterionState::unknown
               && !a->container()->read(hostDoctorProvider).isLoading();
    };
    // Does not ask for verdicts, unlike readinessSettled. The scenes with the silent server and
    // with the stopped one use it, so they do not depend on an answer from the address.
    const auto readinessShown = [](TestvaleHostApp *a) {
        return a->findChild<ReadinessLine *>(QStringLiteral("host-readiness")) != nullptr
               && !a->container()->read(hostDoctorProvider).isLoading();
    };
    const auto expand = [](TestvaleHostApp *a) { a->findChild<ReadinessLine *>(QStringLiteral("host-readiness"))->toggle(); };
    // Points the status at one of the local servers and can change the free disk space by
    // replacing the number as text. 3LL << 30 gives 3221225472 bytes, 3 GiB, in place of the usual
    // 64 GiB; with the default the number is replaced by itself.
    const auto served = [&](bool answers, qint64 disk = 68719476736LL) {
        return QString(withUrls({localServerUrl(answers)}))
            .replace(QStringLiteral("68719476736"), QString::number(disk));
    };
    // Each state is made once per language; the English one keeps the plain name and the
    // Vietnamese one gets "-vi", so the two never write to the same file.
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("vi")}) {
        const QString suffix = lang == QLatin1String("vi") ? QStringLiteral("-vi") : QString();
        list << Scene{QStringLiteral("readiness-ready") + suffix, statusTool(served(true)), lang, readinessSettled}
             << Scene{QStringLiteral("readiness-ready-expanded") + suffix, statusTool(served(true)), lang, readinessSettled, expand}
             << Scene{QStringLiteral("readiness-no-answer") + suffix, statusTool(withUrls({closedPortUrl()})), lang, readinessSettled, expand}
             << Scene{QStringLiteral("readiness-checking") + suffix, statusTool(served(false)), lang, readinessShown, expand}
             << Scene{QStringLiteral("readiness-disk-low") + suffix, statusTool(served(true, 3LL << 30)), lang, readinessSettled, expand}
             << Scene{QStringLiteral("readiness-problems") + suffix, statusTool(served(true), QString::fromUtf8(mixedChecks)), lang,
                      readinessSettled}
             << Scene{QStringLiteral("readiness-stopped") + suffix, statusTool(installedStopped), lang, readinessShown, expand}
             // Two addresses, one line each; warnings that do not stand in the way; no administrator.
             << Scene{QStringLiteral("readiness-two-addresses") + suffix,
                      statusTool(QString(withUrls({localServerUrl(true), closedPortUrl()}))
                                     .replace(QStringLiteral("\"rootExists\": true"), QStringLiteral("\"rootExists\": false")),
                                 QStringLiteral(R"({"checks": [{"level": "warn", "title": "Sleep is on"}]})")),
                      lang, readinessSettled, expand};
    }
    // An address that holds a right-to-left override, on the card and on the wall.
    const QString hidden = QStringLiteral("http://\u202Eevil.com");
    list << Scene{QStringLiteral("address-hidden-characters"), statusTool(withUrls({hidden, QStringLiteral("http://127.0.0.20:8080")})),
                  QStringLiteral("en"), panel}
         << Scene{QStringLiteral("projection-hidden-characters"), statusTool(withUrls({hidden, QStringLiteral("http://127.0.0.20:8080")})),
                  QStringLiteral("en"), panel,
                  project({QString::fromUtf8("http://\u202Eevil.com"), QStringLiteral("http://127.0.0.20:8080")}), QSize(1920, 1080)};
    // The update section in each of its blocks, in both languages.
    const QString latest = QStringLiteral("printf '{\"current\": \"2.0.3\", \"latest\": \"2.0.3\", \"available\": false}'");
    // Inserted as the --check command of updateTool(). The offered 2.1.0 is also the version that
    // script reports once the status file says done, so the offer and the finished update agree;
    // change both together.
    const QString offer = QStringLiteral("printf '{\"current\": \"2.0.3\", \"latest\": \"2.1.0\", \"available\": true}'");
    // Asks only whether the check is over, not how it ended, so the scene with a failed check can
    // use it as well.
    const auto updateChecked = [](TestvaleHostApp *a) {
        auto *s = updateSection(a);
        return s && !a->container()->read(hostUpdateProvider).isLoading();
    };
    const auto offered = [](TestvaleHostApp *a) { return openDialog(a) != nullptr; };
    // Closes the offer with the result `dismissed`, so the picture shows the section as it is
    // after the user turned the dialog away.
    const auto dismiss = [](TestvaleHostApp *a) { openDialog(a)->done(orvan::ui::OrvanDialog::dismissed); };
    // Looks for the button inside the open dialog. It is used only with `offered`, which has just
    // found that dialog.
    const auto updateNow = [](TestvaleHostApp *a) { openDialog(a)->findChild<QPushButton *>(QStringLiteral("host-update-now"))->click(); };
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("vi")}) {
        const QString suffix = lang == QLatin1String("vi") ? QStringLiteral("-vi") : QString();
        // The text ends up inside JSON, inside a single-quoted printf format in the script. A
        // double quote, an apostrophe or a percent sign in a translation would break one of the
        // three.
        const QString error = lang == QLatin1String("vi") ? QStringLiteral("Không kết nối được máy chủ cập nhật.")
                                                          : QStringLiteral("The update server cannot be reached.");
        // The update command decides the block: a sleep with no status file is an update that
        // still waits, "installing" one in progress, and "done" one that has ended, after which
        // status reports the new version. The script's $d is its own folder, beside the logs
        // folder named in the status.
        list << Scene{QStringLiteral("update-latest") + suffix, updateTool(latest), lang, updateChecked}
             << Scene{QStringLiteral("update-checking") + suffix, updateTool(QStringLiteral("sleep 30")), lang,
                      [](TestvaleHostApp *a) { return updateSection(a) != nullptr; }}
             << Scene{QStringLiteral("update-check-failed") + suffix,
                      updateTool(QStringLiteral("printf '{\"error\": \"%1\"}'").arg(error), QStringLiteral("exit 0"), 3LL << 30), lang, updateChecked}
             << Scene{QStringLiteral("update-offer") + suffix, updateTool(offer), lang, offered}
             << Scene{QStringLiteral("update-available") + suffix, updateTool(offer, QStringLiteral("exit 0"), 536870912LL), lang, offered, dismiss}
             << Scene{QStringLiteral("update-progress") + suffix,
                      updateTool(offer, QStringLiteral("printf '{\"state\": \"installing\"}' > \"$d/update-status.json\"; sleep 30")), lang,
                      offered, updateNow}
             << Scene{QStringLiteral("update-still-waiting") + suffix,
                      updateTool(offer, QStringLiteral("sleep 30")), lang, offered, updateNow, QSize(760, 820),
                      nullptr, std::chrono::milliseconds(500)}
             << Scene{QStringLiteral("update-installed") + suffix,
                      updateTool(offer, QStringLiteral("printf '{\"state\": \"done\"}' > \"$d/update-status.json\"")), lang, offered,
                      updateNow};
        // The offer while machines are connected: it says who will lose the connection.
        list << Scene{QStringLiteral("network-update-offer") + suffix,
                      QString(updateTool(offer)).replace(QStringLiteral("\"running\": false, \"responding\": false"),
                                                         QStringLiteral("\"running\": true, \"responding\": true")),
                      lang, offered, nullptr, QSize(760, 820), pictureNetwork(2)};
    }
    return list;
}

// Starts out invalid, which render() reads as "use the scene's own size". The two galleries do not
// look at it.
QSize windowSize; // set by --size

// Makes one picture from start to end with its own tool, providers and window, so scenes do not
// share state through them. A state that is not reached in time is still saved, to show what was
// there instead, but the result is then false and the program ends with 1.
bool render(const Scene &scene, const QString &outDir)
{
    // Holds the tool and whatever it writes: the call counter and the update status file. It is
    // declared before the window, so it is removed only after the window and the app in it are
    // gone.
    QTemporaryDir dir;
    // The path is passed on even when the scene has no tool body; the file is then never created,
    // which is how failure-tool-missing comes about.
    QString tool = dir.filePath(QStringLiteral("tool"));
    if (!scene.toolBody.isEmpty()) {
        QFile f(tool);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + scene.toolBody.toUtf8());
        // Closed before it is run: Linux refuses to execute a file that is still open for writing,
        // and buffered text might not be on disk yet.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    }
    // One object shared by the tool runner and the provider, so both refer to the same language
    // setting.
    auto language = std::make_shared<HostCliLanguage>();
    auto cli = std::make_shared<SystemHostCli>(tool, &untrustedToolReason, ElevationLauncher(), std::nullopt, language);
    auto store = std::make_shared<MemoryHostLangStore>(scene.lang);
    // Replaces whatever would make a picture depend on the user's machine or on long waits. The
    // one-hour poll keeps a timed second status read out of the picture, and the 100 ms intervals
    // let an update's progress show within the 1200 ms after act. Further overrides are added
    // below, all before the list is moved into the container.
    std::vector<state::Override> ov{
        hostCliLanguageProvider.overrideWithValue(language),
        hostCliProvider.overrideWith([cli](state::Ref) -> std::shared_ptr<HostCli> { return cli; }),
        hostLangStoreProvider.overrideWith([store](state::Ref) -> std::shared_ptr<HostLangStore> { return store; }),
        hostRunHistoryFileProvider.overrideWithValue(std::optional<QString>()), // pictures leave the history file alone
        hostUpdateStillWaitingAfterProvider.overrideWithValue(scene.stillWaitingAfter),
        hostStatusPollIntervalProvider.overrideWithValue(std::chrono::hours(1)),
        // Update progress shows within the picture's settling time.
        hostUpdateProgressEveryProvider.overrideWithValue(std::chrono::milliseconds(100)),
        hostUpdateEndWaitEveryProvider.overrideWithValue(std::chrono::milliseconds(100)),
    };
    // Only tray scenes get these. The setting is kept in memory, so pressing its switch in a
    // picture does not change the user's own setting.
    if (scene.tray) {
        ov.push_back(hostTrayAvailableProvider.overrideWithValue(true));
        ov.push_back(hostKeepWatchingStoreProvider.overrideWith(
            [](state::Ref) -> std::shared_ptr<HostKeepWatchingStore> { return std::make_shared<MemoryKeepWatchingStore>(); }));
        ov.push_back(hostNotifierFactoryProvider.overrideWithValue(
            std::function<std::unique_ptr<DesktopNotifier>(QSystemTrayIcon *)>([](QSystemTrayIcon *) { return std::make_unique<SilentNotifier>(); })));
    }
    // The picture's own machine: what other programs of this one hold never shows.
    auto n = scene.network ? scene.network : std::make_shared<PictureNetwork>();
    // The lambda holds its own shared pointer, so the made-up machine lives as long as the
    // container that may ask for it.
    ov.push_back(hostSystemNetworkProvider.overrideWith([n](state::Ref) -> std::shared_ptr<SystemNetwork> { return n; }));
    QWidget window;
    // --size wins over a state's own size.
    const QSize size = windowSize.isValid() ? windowSize : scene.size;
    window.resize(size);
    // The window owns the app and deletes it on return. The overrides are moved away here, so `ov`
    // must not be used afterwards. No retries are asked for, so a tool that fails is not run again
    // behind the failure picture.
    auto *app = new TestvaleHostApp(std::make_unique<state::ProviderContainer>(std::move(ov), state::RetryPolicy::none()), &window);
    // The window has no layout, so the app would keep its own default size unless it is set here.
    app->setGeometry(QRect(QPoint(0, 0), size));
    window.show();
    QElapsedTimer clock;
    clock.start();
    bool settled = false;
    // Runs the event loop by hand, since exec() is never called; timers, the tool's output and the
    // local web servers all move forward only here and in the loops below. After 5 seconds it
    // gives up and `settled` stays false.
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A state that is ready after 50 ms is still given until just past 300 ms for fonts,
        // layout and late signals to come to rest; one that is ready after 2 seconds is taken at
        // once.
        if (scene.ready(app) && clock.elapsed() > 300) {
            settled = true;
            break;
        }
    }
    // The whole 1200 ms are always spent, as there is no second ready to ask. What act sets off,
    // such as a dialog, a toast, a second status read or an update run, has to show within that
    // time.
    if (settled && scene.act) {
        scene.act(app);
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 1200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (auto *p : window.findChildren<orvan::ui::OrvanCircularProgress *>())
        p->freezeAt(0.3); // the same picture every time
    // These rounds deliver the repaints asked for by freezing the progress rings, before the
    // window is grabbed.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString file = outDir + QLatin1Char('/') + scene.name + QStringLiteral(".png");
    // Grabs the window with its child widgets only; other top-level windows are not in it.
    QPixmap shot = window.grab();
    // Menus are windows of their own over the main one: lay them on top (dialogs are drawn
    // inside the window).
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Only visible menus are laid over the picture. Other top-level widgets and the window
        // itself are left out, as drawing the window again would cover what is already there.
        if (auto *d = top; d != &window && d->isVisible() && qobject_cast<QMenu *>(d)) {
            QPainter p(&shot);
            // Both positions are screen coordinates, so their difference is the place inside the
            // picture: a menu at (500, 300) over a window at (100, 50) is drawn at (400, 250).
            p.drawPixmap(d->geometry().topLeft() - window.geometry().topLeft(), d->grab());
        }
    }
    const bool saved = shot.save(file);
    qInfo("%s: %s%s", qPrintable(file), saved ? "written" : "NOT written", settled ? "" : " (state not reached)");
    return saved && settled;
}

// Every kit component in its states, the six tones of alert and toast, the fifteen styles.
bool renderGallery(const QString &outDir)
{
    using namespace orvan::ui;
    // Built from the kit's widgets alone, without the app or a tool, and owned by this local
    // widget, so everything goes away on return.
    QWidget root;
    auto theme = std::make_shared<const OrvanTheme>(OrvanTheme::light());
    OrvanTheme::attach(&root, theme);
    theme->applyTo(qApp);
    root.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&root);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    const auto heading = [&](const QString &text) {
        column->addWidget(new OrvanText(text, theme->style(TextRole::titleSmall), &root));
    };
    // Adds a line to the column and returns both the widget, which the controls take as parent,
    // and its layout, which places them from left to right.
    const auto row = [&]() {
        auto *w = new QWidget(&root);
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(12);
        column->addWidget(w);
        return std::make_pair(w, l);
    };

    heading(QStringLiteral("Buttons: enabled, hovered, pressed, disabled"));
    for (ButtonKind kind : {ButtonKind::filled, ButtonKind::outlined, ButtonKind::text}) {
        auto [w, l] = row();
        // The index picks both the caption and the state, so the order of the captions must match
        // the tests below. No pointer is there to hover or press: the under-mouse attribute and
        // setDown() make the button look so without sending a click.
        for (int state = 0; state < 4; ++state) {
            auto *b = makeButton(kind, QStringList{"Start exam server", "Hovered", "Pressed", "Disabled"}[state], w);
            if (state == 1)
                b->setAttribute(Qt::WA_UnderMouse, true);
            if (state == 2)
                b->setDown(true);
            if (state == 3)
                b->setEnabled(false);
            l->addWidget(b);
        }
        if (kind == ButtonKind::filled)
            l->addWidget(makeDangerButton(QStringLiteral("Stop exam server"), w));
        l->addWidget(makeButton(kind, QStringLiteral("A"), w));
        l->addStretch(1);
    }
    {
        auto [w, l] = row();
        auto *glyph = makeButton(ButtonKind::filled, QStringLiteral("Create administrator"), w);
        setButtonGlyph(glyph, QStringLiteral("admin_panel_settings_outlined"));
        l->addWidget(glyph);
        auto *icon = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More actions"), w);
        l->addWidget(icon);
        auto *hovered = makeIconButton(QStringLiteral("content_copy"), QStringLiteral("Copy address"), w);
        hovered->setAttribute(Qt::WA_UnderMouse, true);
        l->addWidget(hovered);
        auto *disabled = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More actions"), w);
        disabled->setEnabled(false);
        l->addWidget(disabled);
        l->addStretch(1);
    }
    heading(QStringLiteral("Switch, chips, progress"));
    {
        auto [w, l] = row();
        // Covers the four combinations: 0 is off, 1 is on, 2 is off and disabled, 3 is on and
        // disabled.
        for (int state = 0; state < 4; ++state) {
            auto *sw = new OrvanSwitch(w);
            sw->setValue(state % 2 == 1);
            sw->setEnabled(state < 2);
            l->addWidget(sw);
        }
        // Three of the chip's states: selected, not selected, and not selected while disabled.
        for (int state = 0; state < 3; ++state) {
            auto *chip = new OrvanChoiceChip(QStringLiteral("http://127.0.0.20:8080"), w);
            chip->setSelected(state == 0);
            chip->setEnabled(state < 2);
            l->addWidget(chip);
        }
        auto *big = new OrvanCircularProgress(36, 4, w);
        // A moving ring would differ from run to run; stopping it at a fixed point keeps the
        // picture the same.
        big->freezeAt(0.3);
        l->addWidget(big);
        auto *small = OrvanCircularProgress::small(w);
        small->freezeAt(0.3);
        l->addWidget(small);
        l->addStretch(1);
    }
    heading(QStringLiteral("Card with list rows"));
    {
        auto *body = new QWidget(&root);
        auto *l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto *first = new OrvanListRow(body);
        first->setTexts(QStringLiteral("Check this machine"), QStringLiteral("Personal computers have limits that servers do not."));
        l->addWidget(first);
        l->addWidget(makeOrvanDivider(body));
        auto *second = new OrvanListRow(body);
        second->setTexts(QStringLiteral("Start at boot"), QStringLiteral("Turn on for a fixed exam server."));
        auto *sw = new OrvanSwitch;
        sw->setValue(true);
        second->addTrailing(sw);
        l->addWidget(second);
        // The designated initialisers must stay in the order in which the card's options declare
        // them, or the code does not compile.
        column->addWidget(new OrvanCard({.title = QStringLiteral("Card title"), .subtitle = QStringLiteral("A subtitle in body small, muted."),
                                         .child = body, .padding = QMargins(0, 4, 0, 4)},
                                        &root));
    }
    heading(QStringLiteral("Alerts and toasts in the six tones"));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    const QStringList names{"neutral", "primary", "success", "warning", "danger", "info"};
    // The index is cast to the tone, so `names` must list the tones in the order of the enum, or a
    // caption would name the wrong colour.
    for (int i = 0; i < 6; ++i) {
        const auto tone = OrvanTone(i);
        grid->addWidget(new OrvanAlert(tone, names[i] + QStringLiteral(": an inline message in its tone."), &root), i, 0);
        auto *toast = new OrvanToast(names[i] + QStringLiteral(": a toast"), tone, OrvanPalette::of(&root), &root);
        // With its graphics effect off the toast is painted plainly, at full strength, whatever
        // point its fade is at.
        if (auto *fade = toast->graphicsEffect())
            fade->setEnabled(false);
        toast->setFixedWidth(330);
        grid->addWidget(toast, i, 1);
    }
    column->addLayout(grid);
    heading(QStringLiteral("The fifteen text styles"));
    const QStringList roles{"display large", "display medium", "display small", "headline large", "headline medium",
                            "headline small", "title large", "title medium", "title small", "body large",
                            "body medium", "body small", "label large", "label medium", "label small"};
    // roles[i] is read for every index below textRoleCount, so the list needs a caption for each
    // role, in the order of the enum. The Vietnamese words show letters with marks in each style.
    for (int i = 0; i < textRoleCount; ++i)
        column->addWidget(new OrvanText(roles[i] + QStringLiteral(" — Máy chủ thi"), theme->style(TextRole(i)), &root));
    // The width is fixed first, so adjustSize() works out the height the wrapped content needs at
    // that width.
    root.setFixedWidth(760);
    root.adjustSize();
    root.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QString file = outDir + QStringLiteral("/gallery.png");
    const bool saved = root.grab().save(file);
    qInfo("%s: %s", qPrintable(file), saved ? "written" : "NOT written");
    return saved;
}

// Every focusable kit control as it shows keyboard focus (the ring), one beside the other,
// each first without focus, then focused from the keyboard.
bool renderFocusGallery(const QString &outDir)
{
    using namespace orvan::ui;
    auto theme = std::make_shared<const OrvanTheme>(OrvanTheme::light());
    theme->applyTo(qApp);
    const QStringList kinds{"filled", "outlined", "text", "danger", "icon", "switch", "chip", "row", "toast-close"};
    // Nine kinds give a sheet of 48 + 72 * 9 = 696 pixels. Rows start at y = 40, so the last one
    // begins at 616 and ends by 688; a kind added to the list gets its space by itself.
    QImage sheet(760, 48 + 72 * int(kinds.size()), QImage::Format_ARGB32);
    sheet.fill(theme->windowBackground);
    QPainter out(&sheet);
    out.setFont(theme->style(TextRole::labelMedium).font());
    out.setPen(theme->scheme.onSurface);
    out.drawText(QRect(24, 8, 700, 24), Qt::AlignVCenter, QStringLiteral("Keyboard focus: without, then with the ring"));
    int y = 40;
    for (const QString &kind : kinds) {
        // Each control has a window of its own, destroyed at the end of the round, so the focus of
        // one cannot show in the picture of the next.
        QWidget root;
        OrvanTheme::attach(&root, theme);
        root.setAutoFillBackground(true);
        QPalette pal = root.palette();
        pal.setColor(QPalette::Window, Qt::white);
        root.setPalette(pal);
        auto *l = new QHBoxLayout(&root);
        l->setContentsMargins(12, 12, 12, 12);
        QWidget *control = nullptr;
        if (kind == QLatin1String("filled"))
            control = makeButton(ButtonKind::filled, QStringLiteral("Start exam server"), &root);
        else if (kind == QLatin1String("outlined"))
            control = makeButton(ButtonKind::outlined, QStringLiteral("Restart exam server"), &root);
        else if (kind == QLatin1String("text"))
            control = makeButton(ButtonKind::text, QStringLiteral("Keep running"), &root);
        else if (kind == QLatin1String("danger"))
            control = makeDangerButton(QStringLiteral("Stop exam server"), &root);
        else if (kind == QLatin1String("icon"))
            control = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More actions"), &root);
        else if (kind == QLatin1String("switch"))
            control = new OrvanSwitch(&root);
        else if (kind == QLatin1String("chip"))
            control = new OrvanChoiceChip(QStringLiteral("http://127.0.0.20:8080"), &root);
        else if (kind == QLatin1String("row")) {
            // The row is made focusable here and given its ring explicitly, drawn inside its edge.
            // Its width of 316 is the 340 of the window less the two margins of 12.
            auto *row = new OrvanListRow(&root);
            row->setTexts(QStringLiteral("Check this machine"), QStringLiteral("Personal computers have limits."));
            row->setFocusPolicy(Qt::StrongFocus);
            row->setFixedWidth(316);
            enableFocusRing(row, 0, FocusRingPlacement::inside);
            control = row;
        } else {
            // The final branch is for toast-close, but any kind without a branch of its own lands
            // here too, so a new name in `kinds` needs its own test above. The control that gets
            // the focus is the close button, not the toast.
            auto *toast = new OrvanToast(QStringLiteral("Address copied"), OrvanTone::success, OrvanPalette::of(&root), &root);
            if (auto *fade = toast->graphicsEffect())
                fade->setEnabled(false);
            toast->setFixedWidth(300);
            l->addWidget(toast);
            control = toast->closeButton();
        }
        // The toast's close button is left out: adding it to this layout would take it away from
        // the toast. The toast itself is already in the layout.
        if (control->parentWidget() == &root)
            l->addWidget(control);
        l->addStretch(1);
        root.resize(340, kind == QLatin1String("row") ? 72 : 64);
        root.show();
        root.activateWindow();
        QElapsedTimer wait;
        wait.start();
        // Waits until the window is active and at least 100 ms have passed, but never beyond 2
        // seconds. A window active after 30 ms is waited on until 100; one that never becomes
        // active is drawn anyway after 2000.
        while ((!root.isActiveWindow() || wait.elapsed() < 100) && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (QWidget *had = QApplication::focusWidget())
            had->clearFocus(); // the window gave its first control focus on activation
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        out.drawImage(24, y, root.grab().toImage());
        // The Tab reason marks this as focus from the keyboard, which the ring is meant for.
        control->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Only a warning: the sheet is still written and the result does not change, so a missing
        // ring is seen in the output and in the picture, not in the exit code.
        if (!hasVisibleFocus(control))
            qWarning("gallery-focus: %s did not show its ring", qPrintable(kind));
        // The second picture starts 360 to the right, at 384; with a window 340 wide it ends at
        // 724, inside the 760 of the sheet.
        out.drawImage(24 + 360, y, root.grab().toImage());
        y += 72;
    }
    // The painter lets go of the sheet before it is saved.
    out.end();
    const QString file = outDir + QStringLiteral("/gallery-focus.png");
    const bool saved = sheet.save(file);
    qInfo("%s: %s", qPrintable(file), saved ? "written" : "NOT written");
    return saved;
}

} // namespace

// Ends with 0 when each requested picture was written in its state, 1 when one was not, and 2 when
// no output folder was given.
int main(int argc, char **argv)
{
    // Set before the application object is made, since that is when Qt picks its platform; this
    // overrides a value from the caller's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The scale must be known before the application exists.
    for (int i = 1; i < argc; ++i)
        if (qstrncmp(argv[i], "--scale=", 8) == 0)
            qputenv("QT_SCALE_FACTOR", argv[i] + 8);
    QApplication qapp(argc, argv);
    QStringList args = qapp.arguments().mid(1);
    // Already dealt with above; left in the list, it would be taken for the output folder or a
    // state name.
    args.removeIf([](const QString &a) { return a.startsWith(QLatin1String("--scale=")); });
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--size="))) {
        // Recognised only as the first word that is left, ahead of the folder. "--size=900x700"
        // loses its 7 leading characters and splits into 900 and 700; text that does not split
        // into two parts leaves each scene at its own size.
        const QStringList wh = args.takeFirst().mid(7).split(QLatin1Char('x'));
        if (wh.size() == 2)
            windowSize = QSize(wh.at(0).toInt(), wh.at(1).toInt());
    }
    if (args.isEmpty()) {
        qWarning("usage: snap OUTPUT_DIR [STATE...]");
        return 2;
    }
    QDir().mkpath(args.first());
    bool ok = true;
    // A lone argument is the output folder, which means everything is rendered; otherwise only the
    // states named after it.
    if (args.size() == 1 || args.contains(QStringLiteral("gallery")))
        ok = renderGallery(args.first()) && ok;
    if (args.size() == 1 || args.contains(QStringLiteral("gallery-focus")))
        ok = renderFocusGallery(args.first()) && ok;
    // Called only now because the local servers in the list need the application object. render()
    // stands before `&& ok`, so one failed picture does not stop the ones after it.
    for (const Scene &s : scenes())
        if (args.size() == 1 || args.contains(s.name))
            ok = render(s, args.first()) && ok;
    return ok ? 0 : 1;
}
