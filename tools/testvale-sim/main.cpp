// A stand-in for the exam server tool, for demos and end-to-end tests. It keeps its state in
// a folder of its own (TESTVALE_SIM_HOME, default ~/.cache/testvale-sim) and takes its
// scenario from scenario.json in that folder, else from the preset named by
// TESTVALE_SIM_SCENARIO. It counts as running with administrator rights when pkexec let the
// run through (PKEXEC_UID is set, as pkexec sets it), when TESTVALE_SIM_ADMIN is 1 (the
// osascript stand-in sets it) or when the scenario says adminAlways.
// pkexec clears the environment, so a run it let through takes both variables from the
// program that asked for the prompt (the panel: pkexec replaces itself with the tool, so that
// is the run's parent), else uses the default folder of the user PKEXEC_UID names.
// Its `update` hands the work to a detached copy of itself ("sim-updater") by default, as a
// tool that replaces itself must, so the panel has to follow the progress file to the end.
// The folder holds "updater.running" from before that copy starts until it has ended.
// While the simulated service runs, a detached stand-in exam server ("sim-serve", serve.cpp)
// answers HTTP on the scenario's port on 127.0.0.1 and on the loopback hosts of its urls.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include "caller_env.h"
#include "serve.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include <pwd.h>
#include <sys/time.h>

namespace {

struct Sim {
    QString home;
    QString lang = QStringLiteral("en");
    QJsonObject scenario;
    QJsonObject state;

    bool vi() const { return lang == QLatin1String("vi"); }
    QString tr(const char *en, const char *viText) const { return QString::fromUtf8(vi() ? viText : en); }
    QString path(const QString &name) const { return home + QLatin1Char('/') + name; }
    QString logDir() const { return path(QStringLiteral("logs")); }
};

// The presets, by name; the first is the default. Every address they hand out is a loopback
// address, so no demo or test sends traffic off this machine.
struct Preset {
    const char *name;
    const char *json;
};
constexpr Preset kPresets[] = {
    {"stopped", R"({"running": false, "rootExists": false})"},
    {"running", R"({"running": true, "rootExists": true})"},
    {"not-installed", R"({"installed": false})"},
    {"not-responding", R"({"running": true, "responding": false, "server": "hangs", "rootExists": false})"},
    {"no-admin", R"({"running": true, "rootExists": false})"},
    {"several-addresses", R"({"running": true, "rootExists": true,
        "urls": ["http://127.0.0.20:8080", "http://127.0.0.5:8080", "http://127.16.4.2:8080"]})"},
    {"address-unreachable", R"({"running": true, "rootExists": true, "serveUrls": false})"},
    {"low-disk", R"({"running": true, "rootExists": true, "diskFreeBytes": 3221225472})"},
    {"update", R"({"running": true, "rootExists": true, "update": {"latest": "2.1.0", "available": true}})"},
    {"update-rolled-back", R"({"running": true, "rootExists": true,
        "update": {"latest": "2.1.0", "available": true, "outcome": "rolledBack", "returns": "finished"}})"},
    {"update-failed", R"({"running": true, "rootExists": true,
        "update": {"latest": "2.1.0", "available": true, "outcome": "failed"}})"},
    {"update-exam-open", R"({"running": true, "rootExists": true,
        "update": {"latest": "2.1.0", "available": true, "outcome": "examOpen"}})"},
    {"update-no-status", R"({"running": true, "rootExists": true,
        "update": {"latest": "2.1.0", "available": true, "outcome": "noStatus"}})"},
    {"update-stale-done", R"({"running": true, "rootExists": true,
        "update": {"latest": "2.1.0", "available": true, "outcome": "noStatus", "staleDone": true}})"},
    {"hang", R"({"hang": {"status": 12}})"},
    {"not-json", R"({"notJson": ["status", "doctor", "update"]})"},
    {"wrong-type", R"({"wrongType": ["status", "doctor", "update"]})"},
    {"failing", R"({"exitCode": {"status": 1, "start": 3, "stop": 3, "restart": 3, "enable": 3, "disable": 3}})"},
    // Another program (named sim-holder) listens on the port, so the server cannot start.
    {"port-held", R"({"running": false, "rootExists": true, "holdPort": true, "exitCode": {"start": 1, "restart": 1}})"},
    // A virtual adapter's address first, as a machine with Docker or a VPN lists it. On a
    // real machine these loopback addresses belong to no interface of their own, so the
    // panel labels them "This computer only"; its tests give an interface list instead.
    {"virtual-first", R"({"running": true, "rootExists": true,
        "urls": ["http://127.0.0.30:8080", "http://127.0.0.20:8080"]})"},
};

QJsonObject preset(const QString &name)
{
    for (const Preset &p : kPresets) {
        if (name == QLatin1String(p.name))
            return QJsonDocument::fromJson(QByteArray(p.json)).object();
    }
    return QJsonDocument::fromJson(QByteArray(kPresets[0].json)).object();
}

QJsonObject readJsonFile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void writeJsonFile(const QString &file, const QJsonObject &o)
{
    QSaveFile f(file);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        f.commit();
    }
}

void out(const QString &text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    std::fflush(stdout);
}

void err(const QString &text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stderr);
    std::fflush(stderr);
}

bool listed(const QJsonObject &scenario, const char *key, const QString &cmd)
{
    return scenario.value(QLatin1String(key)).toArray().contains(cmd);
}

// A run pkexec let through: it sets PKEXEC_UID to the caller's user id.
std::optional<uid_t> pkexecCaller()
{
    bool ok = false;
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    return ok ? std::optional<uid_t>(uid_t(uid)) : std::nullopt;
}

bool elevated(const Sim &sim)
{
    return pkexecCaller() || qEnvironmentVariable("TESTVALE_SIM_ADMIN") == QLatin1String("1")
        || sim.scenario.value(QStringLiteral("adminAlways")).toBool();
}

// One of the simulator's own settings: from the environment, else, in a run that pkexec let
// through (which cleared the environment), from the program that asked for the prompt.
QString setting(const char *name)
{
    const QString own = qEnvironmentVariable(name);
    if (!own.isEmpty() || !pkexecCaller())
        return own;
    return sim::callerVariable(QString::fromLatin1(name)).value_or(QString());
}

// The default state folder: the user's own, or for a run that pkexec let through, that of
// the user who asked for it (HOME is root's then).
QString defaultHome()
{
    QString base = QDir::homePath();
    if (const auto caller = pkexecCaller()) {
        if (const passwd *pw = ::getpwuid(*caller); pw && pw->pw_dir)
            base = QFile::decodeName(pw->pw_dir);
    }
    return base + QStringLiteral("/.cache/testvale-sim");
}

QString version(const Sim &sim)
{
    return sim.state.value(QStringLiteral("version")).toString(QStringLiteral("2.0.3"));
}

int port(const QJsonObject &scenario)
{
    return scenario.value(QStringLiteral("port")).toInt(8080);
}

// The addresses the status reports: the scenario's own, else one on loopback that does not
// look like localhost, so the panel shows a believable address.
QJsonArray urls(const QJsonObject &scenario)
{
    if (scenario.contains(QStringLiteral("urls")))
        return scenario.value(QStringLiteral("urls")).toArray();
    return QJsonArray{QStringLiteral("http://127.0.0.20:%1").arg(port(scenario))};
}

QString serverMode(const QJsonObject &scenario)
{
    return scenario.value(QStringLiteral("server")).toString(QStringLiteral("answers"));
}

// Starts the scenario's port holder when it asks for one and none is alive: a detached copy of
// this program, named so that the system lists it as another program.
void syncHolder(const Sim &sim)
{
    if (!sim.scenario.value(QStringLiteral("holdPort")).toBool()) {
        sim::stopHolder(sim.home);
        return;
    }
    if (sim::holderAlive(sim.home))
        return;
    QProcess holder;
    holder.setProgram(QCoreApplication::applicationFilePath());
    holder.setArguments({QStringLiteral("sim-hold"), sim.home, QString::number(port(sim.scenario))});
    holder.setWorkingDirectory(QStringLiteral("/"));
    holder.setStandardInputFile(QProcess::nullDevice());
    holder.setStandardOutputFile(QProcess::nullDevice());
    holder.setStandardErrorFile(QProcess::nullDevice());
    if (!holder.startDetached())
        return;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && !sim::canConnect(QStringLiteral("127.0.0.1"), port(sim.scenario), 200))
        QThread::msleep(20);
}

// Keeps the stand-in server in step with the simulated service: running while the service
// runs (launched again if it died), gone while it does not. `replace` ends the old one first.
void syncServer(const Sim &sim, bool replace)
{
    const QJsonObject &sc = sim.scenario;
    const bool wanted = sc.value(QStringLiteral("installed")).toBool(true)
        && sim.state.value(QStringLiteral("running")).toBool() && serverMode(sc) != QLatin1String("refuses");
    if (!wanted || replace)
        sim::stopServer(sim.home);
    if (!wanted || sim::serverAlive(sim.home))
        return;
    QStringList args{QStringLiteral("sim-serve"), sim.home, serverMode(sc)};
    for (const sim::Endpoint &e : sim::serverEndpoints(port(sc), urls(sc), sc.value(QStringLiteral("serveUrls")).toBool(true)))
        args << e.host << QString::number(e.port);
    QProcess server;
    server.setProgram(QCoreApplication::applicationFilePath());
    server.setArguments(args);
    server.setWorkingDirectory(QStringLiteral("/"));
    // A service starts with an environment of its own, not the one of the tool run that
    // asked for it (it is told its home on the command line).
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    server.setProcessEnvironment(env);
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    if (!server.startDetached())
        return;
    // Started means listening: wait until the local address accepts connections.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && !sim::canConnect(QStringLiteral("127.0.0.1"), port(sc), 200))
        QThread::msleep(20);
}

// The scenario may force `responding`; otherwise the server responds when its local
// address answers an HTTP request.
bool responding(const Sim &sim)
{
    const QJsonValue forced = sim.scenario.value(QStringLiteral("responding"));
    if (forced.isBool())
        return forced.toBool();
    return sim::answersHttp(QStringLiteral("127.0.0.1"), port(sim.scenario), 1000);
}

int status(const Sim &sim)
{
    const QJsonObject &sc = sim.scenario;
    QJsonObject o;
    const bool installed = sc.value(QStringLiteral("installed")).toBool(true);
    o[QStringLiteral("installed")] = installed;
    o[QStringLiteral("cliVersion")] = QStringLiteral("2.0.3");
    if (installed) {
        const bool running = sim.state.value(QStringLiteral("running")).toBool();
        o[QStringLiteral("running")] = running;
        o[QStringLiteral("responding")] = running && responding(sim);
        o[QStringLiteral("autostart")] = sim.state.value(QStringLiteral("autostart")).toBool();
        o[QStringLiteral("version")] = version(sim);
        o[QStringLiteral("build")] = QStringLiteral("57");
        o[QStringLiteral("port")] = port(sc);
        o[QStringLiteral("urls")] = urls(sc);
        o[QStringLiteral("logDir")] = sim.logDir();
        const QJsonValue root = sim.state.value(QStringLiteral("rootExists"));
        if (root.isBool())
            o[QStringLiteral("rootExists")] = root;
        o[QStringLiteral("diskFreeBytes")] = sc.value(QStringLiteral("diskFreeBytes")).toDouble(68719476736.0);
    }
    if (listed(sc, "wrongType", QStringLiteral("status")))
        o[QStringLiteral("installed")] = QStringLiteral("yes");
    out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    return 0;
}

int doctor(const Sim &sim)
{
    QJsonArray checks;
    const auto add = [&](const char *id, const char *level, const QString &title, const QString &detail,
                         const QString &fix = QString()) {
        QJsonObject c{{QStringLiteral("id"), QString::fromLatin1(id)},
                      {QStringLiteral("level"), QString::fromLatin1(level)},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("detail"), detail}};
        if (!fix.isEmpty())
            c[QStringLiteral("fix")] = fix;
        checks.append(c);
    };
    if (sim.scenario.contains(QStringLiteral("checks"))) {
        checks = sim.scenario.value(QStringLiteral("checks")).toArray();
    } else {
        add("disk", "ok", sim.tr("Disk space", "Dung lượng đĩa"), sim.tr("64 GB free.", "Còn trống 64 GB."));
        add("sleep", "warn", sim.tr("Sleep is on", "Chế độ ngủ đang bật"),
            sim.tr("The machine may sleep during an exam.", "Máy có thể ngủ giữa giờ thi."),
            QStringLiteral("sudo pmset -a sleep 0"));
        add("network", "info", sim.tr("Wired network", "Mạng có dây"),
            sim.tr("Connected through Ethernet.", "Đang nối bằng dây mạng."));
    }
    if (listed(sim.scenario, "wrongType", QStringLiteral("doctor")))
        checks.append(QJsonObject{{QStringLiteral("id"), 7}});
    out(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("checks"), checks}}).toJson(QJsonDocument::Compact))
        + QLatin1Char('\n'));
    return 0;
}

// Writes a JSON value as the tool would print it (QJsonDocument takes only objects and arrays).
QString jsonText(const QJsonValue &v)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QJsonObject updateScenario(const Sim &sim)
{
    return sim.scenario.value(QStringLiteral("update")).toObject();
}

QString latestOf(const Sim &sim)
{
    return updateScenario(sim).value(QStringLiteral("latest")).toString(QStringLiteral("2.1.0"));
}

// `update --check --json`: "current", "latest", "available" and "error". The scenario can
// replace the answer by any JSON value ("answer") or any text ("answerText").
int updateCheck(const Sim &sim)
{
    const QJsonObject up = updateScenario(sim);
    if (up.value(QStringLiteral("answerText")).isString()) {
        out(up.value(QStringLiteral("answerText")).toString());
        return 0;
    }
    if (up.contains(QStringLiteral("answer"))) {
        out(jsonText(up.value(QStringLiteral("answer"))) + QLatin1Char('\n'));
        return 0;
    }
    if (listed(sim.scenario, "notJson", QStringLiteral("update")) || listed(sim.scenario, "notJson", QStringLiteral("check"))) {
        out(QStringLiteral("this is not JSON\n"));
        return 0;
    }
    const QString latest = up.value(QStringLiteral("latest")).toString(version(sim));
    const bool available = up.value(QStringLiteral("available")).toBool(false) && latest != version(sim);
    QJsonObject o{{QStringLiteral("current"), version(sim)},
                  {QStringLiteral("latest"), latest},
                  {QStringLiteral("available"), available},
                  {QStringLiteral("error"), QJsonValue::Null}};
    if (up.contains(QStringLiteral("error"))) {
        // A check that failed knows no newer version.
        const QJsonValue e = up.value(QStringLiteral("error"));
        o[QStringLiteral("latest")] = QJsonValue::Null;
        o[QStringLiteral("available")] = false;
        o[QStringLiteral("error")] = e.isString()
            ? e.toString()
            : sim.tr("The update server cannot be reached.", "Không kết nối được máy chủ cập nhật.");
    }
    if (listed(sim.scenario, "wrongType", QStringLiteral("update")) || listed(sim.scenario, "wrongType", QStringLiteral("check")))
        o[QStringLiteral("available")] = QStringLiteral("yes");
    out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    return 0;
}

// The progress file lives beside the log folder, in its parent.
QString updateStatusFile(const Sim &sim)
{
    return QFileInfo(sim.logDir()).absolutePath() + QStringLiteral("/update-status.json");
}

void writeUpdateState(const Sim &sim, const QString &state)
{
    writeJsonFile(updateStatusFile(sim), QJsonObject{{QStringLiteral("state"), state}});
}

// A "done" left by an earlier update: last written an hour before this run. It is dated
// before it takes its place, so that no reader ever sees it as this run's "done".
void leaveStaleDone(const Sim &sim)
{
    const QString target = updateStatusFile(sim);
    const QString staged = target + QStringLiteral(".stale");
    QFile::remove(staged);
    writeJsonFile(staged, QJsonObject{{QStringLiteral("state"), QStringLiteral("done")}});
    const std::time_t past = std::time(nullptr) - 3600;
    struct timeval times[2] = {{past, 0}, {past, 0}};
    ::utimes(QFile::encodeName(staged).constData(), times);
    ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData());
}

const QStringList &updateSteps()
{
    static const QStringList steps{QStringLiteral("downloading"), QStringLiteral("stopping"),
                                   QStringLiteral("installing"), QStringLiteral("verifying")};
    return steps;
}

QString outcomeOf(const QJsonObject &up)
{
    const QString outcome = up.value(QStringLiteral("outcome")).toString(QStringLiteral("done"));
    return outcome == QLatin1String("staleDone") ? QStringLiteral("noStatus") : outcome;
}

bool staleDoneOf(const QJsonObject &up)
{
    return up.value(QStringLiteral("staleDone")).toBool()
        || up.value(QStringLiteral("outcome")).toString() == QLatin1String("staleDone");
}

// Writes the progress states from step `from` on, `stepMs` apart, then the outcome's terminal
// state. A done update records the new version before it says "done", so a status read after
// "done" already shows it.
void runSteps(Sim &sim, qsizetype from)
{
    const QJsonObject up = updateScenario(sim);
    const QString outcome = outcomeOf(up);
    const auto stepMs = static_cast<unsigned long>(up.value(QStringLiteral("stepMs")).toInt(800));
    if (outcome == QLatin1String("noStatus")) {
        for (qsizetype i = from; i <= updateSteps().size(); ++i)
            QThread::msleep(stepMs);
        return;
    }
    for (qsizetype i = from; i < updateSteps().size(); ++i) {
        QThread::msleep(stepMs);
        writeUpdateState(sim, updateSteps().at(i));
    }
    QThread::msleep(stepMs);
    if (outcome == QLatin1String("rolledBack") || outcome == QLatin1String("failed")) {
        writeUpdateState(sim, outcome);
        return;
    }
    QJsonObject state = readJsonFile(sim.path(QStringLiteral("state.json")));
    state[QStringLiteral("version")] = latestOf(sim);
    writeJsonFile(sim.path(QStringLiteral("state.json")), state);
    sim.state = state;
    writeUpdateState(sim, QStringLiteral("done"));
}

// `update`, with administrator rights. By default it hands the work to a detached updater
// and returns at once, as a tool must that replaces itself; with "returns": "finished" it
// does the work itself and returns at the end, reporting a roll-back on standard error.
int update(Sim &sim)
{
    const QJsonObject up = updateScenario(sim);
    const QString outcome = outcomeOf(up);
    if (outcome == QLatin1String("examOpen")) {
        err(sim.tr("An exam is open. Updates wait until it is closed.\n",
                   "Đang có ca thi mở. Chỉ cập nhật khi ca thi đã đóng.\n"));
        return 75;
    }
    qsizetype from = 0;
    if (staleDoneOf(up))
        leaveStaleDone(sim);
    else if (outcome != QLatin1String("noStatus")) {
        writeUpdateState(sim, updateSteps().first());
        from = 1;
    }

    if (up.value(QStringLiteral("returns")).toString() != QLatin1String("finished")) {
        if (outcome == QLatin1String("noStatus"))
            return 0;
        QProcess updater;
        updater.setProgram(QCoreApplication::applicationFilePath());
        updater.setArguments({QStringLiteral("--lang"), sim.lang, QStringLiteral("sim-updater"), QString::number(from)});
        updater.setStandardInputFile(QProcess::nullDevice());
        updater.setStandardOutputFile(QProcess::nullDevice());
        updater.setStandardErrorFile(QProcess::nullDevice());
        // The same folder and scenario, however this run found them (PKEXEC_UID, the mark of
        // its rights, goes with the rest of the environment).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESTVALE_SIM_HOME"), sim.home);
        if (const QString scenario = setting("TESTVALE_SIM_SCENARIO"); !scenario.isEmpty())
            env.insert(QStringLiteral("TESTVALE_SIM_SCENARIO"), scenario);
        updater.setProcessEnvironment(env);
        // Marked before it starts, so nobody who reads the mark finds it not yet there.
        const QString mark = sim.path(QStringLiteral("updater.running"));
        QFile(mark).open(QIODevice::WriteOnly);
        if (!updater.startDetached()) {
            QFile::remove(mark);
            err(sim.tr("The updater could not be started.\n", "Không khởi động được trình cập nhật.\n"));
            return 1;
        }
        return 0;
    }
    const QString before = version(sim);
    runSteps(sim, from);
    if (outcome == QLatin1String("rolledBack")) {
        err(sim.tr("The new version did not start. Returned to version %1.\n",
                   "Bản mới không chạy được. Đã quay về bản %1.\n")
                .arg(before));
        return 1;
    }
    return 0;
}

int control(Sim &sim, const QString &cmd)
{
    if (!sim.scenario.value(QStringLiteral("installed")).toBool(true)) {
        err(sim.tr("The exam server is not installed.\n", "Chưa cài máy chủ thi.\n"));
        return 1;
    }
    if (!elevated(sim))
        return 77;
    if (cmd == QLatin1String("start") || cmd == QLatin1String("restart"))
        sim.state[QStringLiteral("running")] = true;
    else if (cmd == QLatin1String("stop"))
        sim.state[QStringLiteral("running")] = false;
    else if (cmd == QLatin1String("enable"))
        sim.state[QStringLiteral("autostart")] = true;
    else if (cmd == QLatin1String("disable"))
        sim.state[QStringLiteral("autostart")] = false;
    writeJsonFile(sim.path(QStringLiteral("state.json")), sim.state);
    syncServer(sim, cmd == QLatin1String("restart"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    Sim sim;
    if (args.size() >= 2 && args.first() == QLatin1String("--lang")) {
        sim.lang = args.at(1);
        args = args.mid(2);
    }
    if (args.value(0) == QLatin1String("sim-serve")) {
        // sim-serve HOME MODE [HOST PORT]...: the stand-in server, started by syncServer.
        QList<sim::Endpoint> endpoints;
        for (qsizetype i = 3; i + 1 < args.size(); i += 2)
            endpoints.append({args.at(i), args.at(i + 1).toInt()});
        return sim::serve(args.value(1), endpoints, args.value(2) == QLatin1String("hangs"));
    }
    if (args.value(0) == QLatin1String("sim-hold")) // sim-hold HOME PORT: started by syncHolder
        return sim::holdPort(args.value(1), args.value(2).toInt());
    sim.home = setting("TESTVALE_SIM_HOME");
    if (sim.home.isEmpty())
        sim.home = defaultHome();
    QDir().mkpath(sim.home);
    QDir().mkpath(sim.logDir());

    sim.scenario = QFile::exists(sim.path(QStringLiteral("scenario.json")))
        ? readJsonFile(sim.path(QStringLiteral("scenario.json")))
        : preset(setting("TESTVALE_SIM_SCENARIO"));
    sim.state = readJsonFile(sim.path(QStringLiteral("state.json")));
    if (!QFile::exists(sim.path(QStringLiteral("state.json")))) {
        // First run: take the starting point from the scenario.
        sim.state[QStringLiteral("running")] = sim.scenario.value(QStringLiteral("running")).toBool(false);
        sim.state[QStringLiteral("autostart")] = sim.scenario.value(QStringLiteral("autostart")).toBool(false);
        if (sim.scenario.value(QStringLiteral("rootExists")).isBool())
            sim.state[QStringLiteral("rootExists")] = sim.scenario.value(QStringLiteral("rootExists"));
        writeJsonFile(sim.path(QStringLiteral("state.json")), sim.state);
    }

    const QString cmd = args.value(0);
    static const QStringList controls{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("restart"),
                                      QStringLiteral("enable"), QStringLiteral("disable")};
    if (cmd == QLatin1String("status") || cmd == QLatin1String("doctor") || cmd == QLatin1String("update")
        || controls.contains(cmd)) {
        syncServer(sim, false);
        syncHolder(sim);
    }
    const bool isCheck = cmd == QLatin1String("update") && args.contains(QStringLiteral("--check"));
    // Per-command keys call the update check "check", so "update" there is the run alone.
    const QString key = isCheck ? QStringLiteral("check") : cmd;
    const double hang = sim.scenario.value(QStringLiteral("hang")).toObject().value(key).toDouble(0);
    if (hang > 0)
        QThread::msleep(static_cast<unsigned long>(hang * 1000));
    if (!isCheck && cmd != QLatin1String("update") && listed(sim.scenario, "notJson", cmd)) {
        out(QStringLiteral("this is not JSON\n"));
        return 0;
    }
    const QJsonValue forced = sim.scenario.value(QStringLiteral("exitCode")).toObject().value(key);
    if (forced.isDouble() && !(cmd == QLatin1String("status") && forced.toInt() == 0)) {
        err(sim.tr("Simulated failure.\n", "Lỗi giả lập.\n"));
        return forced.toInt();
    }

    if (cmd == QLatin1String("status") && args.contains(QStringLiteral("--json")))
        return status(sim);
    if (cmd == QLatin1String("doctor") && args.contains(QStringLiteral("--json")))
        return doctor(sim);
    if (isCheck)
        return updateCheck(sim);
    if (cmd == QLatin1String("update")) {
        if (!elevated(sim))
            return 77;
        return update(sim);
    }
    if (cmd == QLatin1String("sim-updater")) {
        // The detached half of `update`; it inherits the rights of the run that started it.
        const bool allowed = elevated(sim);
        if (allowed)
            runSteps(sim, args.value(1).toLongLong());
        QFile::remove(sim.path(QStringLiteral("updater.running")));
        return allowed ? 0 : 77;
    }
    if (cmd == QLatin1String("sim-presets")) {
        // Every preset as the scenario it stands for, with the addresses its status hands out.
        QJsonObject all;
        for (const Preset &p : kPresets) {
            QJsonObject sc = preset(QString::fromLatin1(p.name));
            sc[QStringLiteral("urls")] = urls(sc);
            all[QString::fromLatin1(p.name)] = sc;
        }
        out(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
        return 0;
    }
    if (controls.contains(cmd))
        return control(sim, cmd);
    err(QStringLiteral("usage: testvale-sim --lang en|vi status --json | doctor --json | update [--check --json] | "
                       "start | stop | restart | enable | disable | sim-presets\n"));
    return 2;
}
