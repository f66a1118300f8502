// The longest busy period of the UI thread while the panel takes in big tool answers, on the
// offscreen platform with real widgets and a real tool (a script that prints prepared files).
//   bench-busy [CASE...]     the cases below, all of them by default
//   bench-busy --polls N     the big changing status N times, then ends (for a memory soak:
//                            the caller reads the process's memory between the polls)
//
// Two marks, both taken inside the program:
//   event  the time the UI thread spends in one event of the top level (QApplication::notify
//          at depth 0: a timer, a socket notifier, a posted call, a paint), wall clock and the
//          thread's own CPU time (the CPU figure does not move when the machine is loaded);
//   late   a watchdog timer every 2 ms: how late it ran at worst, wall clock (all the work
//          between two turns of the loop, whatever event or none it came in).
// A frame is 16 ms: no figure of a case should pass it.
#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/core/network_state.h>
#include <testvale_host/core/reachability.h>
#include <testvale_host/core/system_network.h>
#include <testvale_host/host_page/address_card.h>
#include <testvale_host/host_page/host_page.h>
#include <testvale_host/host_page/machine_check_row.h>
#include <testvale_host/main.h>
#include <testvale_host/navigator.h>
#include <orvan_ui/theme.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

using namespace testvale;

#ifdef Q_OS_LINUX
void mirrorProcWithoutSelf(const QString &dir); // busy_proc_linux.cpp
#endif

namespace {

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Longest {
    qint64 eventWallNs = 0;
    qint64 eventCpuNs = 0;
    qint64 turnNs = 0;
    QByteArray eventWhat; // the event type and receiver class of the longest one
};

class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool recording = false;
    Longest longest;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !recording) {
            ++m_depth;
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        const int type = event->type();
        const char *cls = receiver->metaObject()->className();
        ++m_depth;
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu0 = threadCpuNs();
        const bool r = QApplication::notify(receiver, event);
        const qint64 cpu = threadCpuNs() - cpu0;
        const qint64 ns = wall.nsecsElapsed();
        --m_depth;
        if (cpu > longest.eventCpuNs) {
            longest.eventCpuNs = cpu;
            longest.eventWhat = QByteArray::number(type) + ' ' + cls;
        }
        longest.eventWallNs = std::max(longest.eventWallNs, ns);
        return r;
    }

    // A watchdog: a timer every 2 ms; the time past its due moment is the time the loop could
    // not come back to it (what a frame waiting to be drawn would have waited).
    void watchTurns()
    {
        m_heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_heartbeat, &QTimer::timeout, this, [this] {
            if (recording && m_turn.isValid())
                longest.turnNs = std::max(longest.turnNs, m_turn.nsecsElapsed() - 2000000);
            m_turn.start();
        });
        m_heartbeat.start(2);
    }
    void reset()
    {
        longest = {};
        m_turn.invalidate();
    }

private:
    int m_depth = 0;
    QTimer m_heartbeat;
    QElapsedTimer m_turn;
};

TimedApplication *tapp() { return static_cast<TimedApplication *>(qApp); }

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() >= ms)
            loop.quit();
    });
    check.start(10);
    if (!done())
        loop.exec();
    return done();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("bench-busy: cannot write %s", qPrintable(path));
}

// A port on this machine where nothing listens: the probes are refused at once.
int closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

QByteArray statusAnswer(const QStringList &urls, bool autostart = false)
{
    QJsonObject o{{"installed", true}, {"running", true}, {"responding", true}, {"autostart", autostart},
                  {"version", "2.0.3"}, {"build", "57"}, {"cliVersion", "2.0.3"}, {"port", 8080},
                  {"urls", QJsonArray::fromStringList(urls)}, {"logDir", "/tmp"}, {"rootExists", true},
                  {"diskFreeBytes", 68719476736.0}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Loopback addresses only; `salt` makes a list that differs from another in every address.
QStringList manyAddresses(int count, int port, int salt = 0)
{
    QStringList urls;
    urls.reserve(count);
    for (int i = 0; i < count; ++i)
        urls << QStringLiteral("http://127.%1.%2.%3:%4/room-%5")
                    .arg((i >> 16) & 255)
                    .arg((i >> 8) & 255)
                    .arg((i & 255) | 1)
                    .arg(port)
                    .arg(i * 7 + salt, 6, 10, QLatin1Char('0'));
    return urls;
}

// `salt` makes a list that differs from another in every entry.
QByteArray doctorAnswer(int count, int salt = 0)
{
    QJsonArray checks;
    for (int i = 0; i < count; ++i)
        checks.append(QJsonObject{{"id", QStringLiteral("check-%1").arg(i)},
                                  {"level", i % 97 == 0 ? "warn" : "ok"},
                                  {"title", QStringLiteral("Check number %1 of the exam machine").arg(i + salt)},
                                  {"detail", QStringLiteral("Item %1 looks as it should.").arg(i + salt)}});
    return QJsonDocument(QJsonObject{{"checks", checks}}).toJson(QJsonDocument::Compact);
}

// The tool: prints the files of its folder; with "status-b" there, the status alternates.
struct BenchTool {
    QTemporaryDir dir;
    QString path;
    BenchTool()
    {
        path = dir.filePath(QStringLiteral("tool"));
        const QByteArray d = dir.path().toUtf8();
        writeFile(path, "#!/bin/sh\nd='" + d + "'\ncase \"$3\" in\n"
                        "status) if [ -e \"$d/status-b\" ]; then\n"
                        "    if [ -e \"$d/turn\" ]; then rm -f \"$d/turn\"; exec cat \"$d/status-b\"; fi\n"
                        "    : >\"$d/turn\"; fi\n"
                        "  exec cat \"$d/status\" ;;\n"
                        "doctor) exec cat \"$d/doctor\" ;;\n"
                        "update) printf '{\"current\": \"2.0.3\", \"latest\": \"2.0.3\", \"available\": false}' ;;\n"
                        "esac\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setDoctor(R"({"checks": [{"level": "ok", "title": "Disk space", "detail": "64 GB free."}]})");
    }
    void setStatus(const QByteArray &a, const QByteArray &b = {})
    {
        writeFile(dir.filePath(QStringLiteral("status")), a);
        QFile::remove(dir.filePath(QStringLiteral("turn")));
        if (b.isEmpty())
            QFile::remove(dir.filePath(QStringLiteral("status-b")));
        else
            writeFile(dir.filePath(QStringLiteral("status-b")), b);
    }
    void setDoctor(const QByteArray &a) { writeFile(dir.filePath(QStringLiteral("doctor")), a); }
};

class FixedLangStore final : public HostLangStore {
public:
    std::optional<QString> load() override { return QStringLiteral("en"); }
    std::optional<HostLangSaveFailure> save(const QString &) override { return std::nullopt; }
};

struct Panel {
    std::unique_ptr<QWidget> window;
    TestvaleHostApp *app = nullptr;

    Panel(const BenchTool &tool, std::chrono::milliseconds poll, std::shared_ptr<SystemNetwork> network = nullptr)
    {
        auto cli = std::make_shared<SystemHostCli>(tool.path, [](const QString &) { return std::optional<QString>(); });
        std::vector<state::Override> o;
        o.push_back(hostCliProvider.overrideWith([cli](state::Ref) -> std::shared_ptr<HostCli> { return cli; }));
        o.push_back(hostLangStoreProvider.overrideWith(
            [](state::Ref) -> std::shared_ptr<HostLangStore> { return std::make_shared<FixedLangStore>(); }));
        o.push_back(hostStatusPollIntervalProvider.overrideWithValue(poll));
        HostReachabilitySettings probe;
        probe.mayContact = [](const QUrl &u) { return QHostAddress(u.host()).isLoopback(); };
        o.push_back(hostReachabilitySettingsProvider.overrideWithValue(probe));
        if (network)
            o.push_back(hostSystemNetworkProvider.overrideWithValue(network));
        window = std::make_unique<QWidget>();
        window->resize(760, 820);
        app = new TestvaleHostApp(std::make_unique<state::ProviderContainer>(std::move(o)), window.get());
        app->setGeometry(0, 0, 760, 820);
        window->show();
    }
    bool shown() const { return app->hostPage()->shown() == HostPage::Shown::panel; }
    state::ProviderContainer *container() const { return app->container(); }
    int statusRuns() const { return container()->notifier(hostStatusProvider)->statusRunsInFlight(); }
    AddressCard *addresses() const { return window->findChild<AddressCard *>(); }
    HostNavigator *navigator() const { return HostNavigator::of(app->hostPage()); }
};

// Recording from here, the watchdog's first beat already taken: an action posted right after
// a reset ran before that beat and was never seen as late.
void recordFromABeat()
{
    tapp()->reset();
    tapp()->recording = true;
    runFor(20);
}

void report(const char *name, const char *note = "")
{
    const Longest &l = tapp()->longest;
    std::printf("%-46s %8.1f %8.1f %8.1f   %s%s\n", name, l.eventCpuNs / 1e6, l.eventWallNs / 1e6, l.turnNs / 1e6,
                l.eventWhat.constData(), note);
    std::fflush(stdout);
}

// The start of the panel against `status`, to the settled page.
void caseStart(const char *name, const QByteArray &status)
{
    BenchTool tool;
    tool.setStatus(status);
    tapp()->reset();
    tapp()->recording = true;
    Panel p(tool, std::chrono::hours(1));
    const bool ok = runUntil([&] { return p.shown(); });
    runFor(1500);
    tapp()->recording = false;
    report(name, ok ? "" : "  (the panel did not appear)");
}

// Polls that each bring another big status, after a settled start.
void caseChangingPolls(const char *name, const QByteArray &a, const QByteArray &b, int polls)
{
    BenchTool tool;
    tool.setStatus(a);
    Panel p(tool, std::chrono::milliseconds(400));
    runUntil([&] { return p.shown(); });
    runFor(1000);
    tool.setStatus(a, b);
    tapp()->reset();
    tapp()->recording = true;
    runFor(400 * polls + 200);
    tapp()->recording = false;
    report(name);
}

// A machine check asked again, with a big answer.
void caseDoctor(const char *name, const QByteArray &doctor)
{
    BenchTool tool;
    tool.setStatus(statusAnswer({QStringLiteral("http://127.0.0.1:%1").arg(closedPort())}));
    Panel p(tool, std::chrono::hours(1));
    runUntil([&] { return p.shown(); });
    runFor(1000);
    tool.setDoctor(doctor);
    recordFromABeat();
    // Asked from inside the event loop, as a click would.
    QTimer::singleShot(0, p.app, [&p] { p.container()->invalidate(hostDoctorProvider); });
    runFor(2500);
    tapp()->recording = false;
    report(name);
}

// The machine check's list opened (its first lines shown) after a big answer came in.
void caseDoctorOpened(const char *name, const QByteArray &doctor)
{
    BenchTool tool;
    tool.setStatus(statusAnswer({QStringLiteral("http://127.0.0.1:%1").arg(closedPort())}));
    tool.setDoctor(doctor);
    Panel p(tool, std::chrono::hours(1));
    runUntil([&] { return p.shown(); });
    runFor(2000);
    auto *row = p.window->findChild<MachineCheckRow *>(QStringLiteral("host-machine-check"));
    if (!row) {
        report(name, "  (no machine check row)");
        return;
    }
    // On a loaded machine the answer may come later than the wait above: the list is opened
    // once it is there, or the case measures an empty row.
    if (!runUntil([row] { return row->summary().tone != orvan::ui::OrvanTone::neutral; })) {
        report(name, "  (the checks did not come)");
        return;
    }
    runFor(300);
    recordFromABeat();
    QTimer::singleShot(0, row, [row] { row->toggle(); }); // as a click on the row does
    runFor(1000);
    tapp()->recording = false;
    report(name);
}

// The machine check asked again while its list is open: the new answer replaces the lines.
void caseDoctorRerunOpen(const char *name, const QByteArray &doctor)
{
    BenchTool tool;
    tool.setStatus(statusAnswer({QStringLiteral("http://127.0.0.1:%1").arg(closedPort())}));
    tool.setDoctor(doctor);
    Panel p(tool, std::chrono::hours(1));
    runUntil([&] { return p.shown(); });
    auto *row = p.window->findChild<MachineCheckRow *>(QStringLiteral("host-machine-check"));
    if (!row || !runUntil([row] { return row->summary().tone != orvan::ui::OrvanTone::neutral; })) {
        report(name, "  (no checks)");
        return;
    }
    row->toggle();
    runFor(500);
    tool.setDoctor(doctorAnswer(20000, 1));
    recordFromABeat();
    QTimer::singleShot(0, p.app, [&p] { p.container()->invalidate(hostDoctorProvider); });
    runFor(2500);
    tapp()->recording = false;
    report(name, row->shownLines() > 0 ? "" : "  (no lines shown)");
}

// The projection page opened from the address card, left open a moment, then closed.
void caseProjection(const char *name, const QByteArray &status)
{
    BenchTool tool;
    tool.setStatus(status);
    Panel p(tool, std::chrono::hours(1));
    runUntil([&] { return p.shown(); });
    runFor(1000);
    QPushButton *project = p.addresses() ? p.addresses()->projectButton() : nullptr;
    if (!project) {
        report(name, "  (no projection button)");
        return;
    }
    recordFromABeat();
    QTimer::singleShot(0, project, &QPushButton::click); // from inside the loop, as a click comes
    const bool open = runUntil([&] { return p.navigator()->routeCount() >= 2; }, 5000);
    runFor(1500);
    tapp()->recording = false;
    report(name, open ? "" : "  (the page did not open)");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    if (QWidget *top = p.navigator()->topRoute())
        QCoreApplication::sendEvent(top, &esc);
    runFor(300);
}

#ifdef Q_OS_LINUX
// Polls while the server is stopped and a listener nobody can be named for holds its port:
// each poll looks for the holder among every process's descriptors. The system's own proc
// file system, seen without this process (as a holder of another user is: its descriptors
// cannot be read), so that the look walks every other process and finds nobody.
void casePortHolder(const char *name)
{
    QTcpServer holder;
    if (!holder.listen(QHostAddress::LocalHost, 0)) {
        report(name, "  (cannot listen)");
        return;
    }
    QTemporaryDir proc;
    mirrorProcWithoutSelf(proc.path());
    QJsonObject stopped = QJsonDocument::fromJson(statusAnswer({})).object();
    stopped[QStringLiteral("running")] = false;
    stopped[QStringLiteral("responding")] = false;
    stopped[QStringLiteral("port")] = holder.serverPort();
    BenchTool tool;
    tool.setStatus(QJsonDocument(stopped).toJson(QJsonDocument::Compact));
    Panel p(tool, std::chrono::milliseconds(400), newProcNetwork(proc.path()));
    runUntil([&] { return p.shown(); });
    runFor(1000);
    tapp()->reset();
    tapp()->recording = true;
    runFor(400 * 6 + 200);
    tapp()->recording = false;
    const auto &network = p.container()->read(hostNetworkProvider);
    const bool unnamed = network.portHolder && network.portHolder->pid == 0;
    report(name, unnamed ? "" : "  (the holder was not looked for)");
}
#endif

// Polls while a room of exam machines is connected: a listener and 300 connections from 300
// loopback addresses in another process, read from this machine's own tables at each poll.
void caseRoom(const char *name)
{
    QProcess room;
    room.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import socket,sys\n"
                               "l=socket.socket(); l.bind(('127.0.0.1',0)); l.listen(512)\n"
                               "port=l.getsockname()[1]\n"
                               "c=[socket.create_connection(('127.0.0.1',port),source_address=('127.0.%d.%d'%(1+i//250,2+i%250),0)) for i in range(300)]\n"
                               "a=[l.accept() for _ in c]\n"
                               "print(port,flush=True)\nsys.stdin.read()\n")});
    if (!room.waitForReadyRead(20000)) {
        report(name, "  (the room did not connect)");
        return;
    }
    const int port = room.readAllStandardOutput().trimmed().toInt();
    QJsonObject running = QJsonDocument::fromJson(statusAnswer({QStringLiteral("http://127.0.0.1:%1").arg(port)})).object();
    running[QStringLiteral("port")] = port;
    BenchTool tool;
    tool.setStatus(QJsonDocument(running).toJson(QJsonDocument::Compact));
    Panel p(tool, std::chrono::milliseconds(400));
    runUntil([&] { return p.shown(); });
    runFor(2000);
    tapp()->reset();
    tapp()->recording = true;
    runFor(400 * 6 + 200);
    tapp()->recording = false;
    const auto &network = p.container()->read(hostNetworkProvider);
    const qsizetype seen = network.connected.remote.size() + network.connected.local.size();
    report(name, seen == 300 ? "" : qPrintable(QStringLiteral("  (%1 machines seen, not 300)").arg(seen)));
    room.closeWriteChannel();
    room.waitForFinished(5000);
}

int pollsOnly(int polls)
{
    const int port = closedPort();
    const QByteArray a = statusAnswer(manyAddresses(22700, port, 0));
    const QByteArray b = statusAnswer(manyAddresses(22700, port, 3), true);
    BenchTool tool;
    tool.setStatus(a, b);
    Panel p(tool, std::chrono::milliseconds(1000));
    runUntil([&] { return p.shown(); });
    for (int i = 0; i < polls; ++i) {
        runFor(1000);
        std::printf("poll %d\n", i + 1);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication qapp(argc, argv);
    orvan::ui::OrvanTheme::loadFonts();
    qapp.watchTurns();
    if (argc == 3 && std::strcmp(argv[1], "--polls") == 0)
        return pollsOnly(std::atoi(argv[2]));

    QStringList only;
    for (int i = 1; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    const auto wanted = [&](const char *key) { return only.isEmpty() || only.contains(QLatin1String(key)); };

    const int port = closedPort();
    std::printf("%-46s %8s %8s %8s   %s\n", "case (longest UI-thread busy period, ms)", "event", "ev-wall", "late",
                "longest event: type, receiver");
    std::printf("%-46s %8s %8s %8s\n", "", "cpu", "", "wall");
    if (wanted("start-small"))
        caseStart("start, small status (reference)", statusAnswer({QStringLiteral("http://127.0.0.1:%1").arg(port)}));
    const QByteArray big = statusAnswer(manyAddresses(22700, port, 0));
    const QByteArray bigB = statusAnswer(manyAddresses(22700, port, 3), true);
    if (wanted("start-big"))
        caseStart(qPrintable(QStringLiteral("start, status of %1 KiB, 22,700 addresses").arg(big.size() / 1024)), big);
    if (wanted("polls-big"))
        caseChangingPolls("6 polls, each another 1 MB status", big, bigB, 6);
    if (wanted("polls-cap")) {
        // Near the output cap (4 MiB): the largest status the panel accepts.
        const QByteArray capA = statusAnswer(manyAddresses(90000, port, 0));
        const QByteArray capB = statusAnswer(manyAddresses(90000, port, 3), true);
        caseChangingPolls(qPrintable(QStringLiteral("6 polls, each another status of %1 KiB").arg(capA.size() / 1024)),
                          capA, capB, 6);
    }
    if (wanted("doctor-big")) {
        const QByteArray doctor = doctorAnswer(20000);
        caseDoctor(qPrintable(QStringLiteral("machine check, 20,000 entries (%1 KiB)").arg(doctor.size() / 1024)), doctor);
    }
    if (wanted("doctor-open"))
        caseDoctorOpened("machine check list opened, 20,000 entries", doctorAnswer(20000));
    if (wanted("doctor-rerun-open"))
        caseDoctorRerunOpen("machine check again, list open, 20,000 entries", doctorAnswer(20000));
    if (wanted("projection-3000"))
        caseProjection("projection opened, 3,000 addresses", statusAnswer(manyAddresses(3000, port)));
    if (wanted("projection-qr")) {
        QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        url += QString(2331 - url.size(), QLatin1Char('q'));
        caseProjection("projection opened, QR of 2,331 bytes", statusAnswer({url}));
    }
    if (wanted("room-300"))
        caseRoom("6 polls, 300 machines connected");
#ifdef Q_OS_LINUX
    if (wanted("holder-unnamed"))
        casePortHolder("6 polls, port held by a process not readable");
#endif
    return 0;
}
