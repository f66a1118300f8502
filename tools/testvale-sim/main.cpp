// A stand-in for the exam server tool, for demos and end-to-end tests. It keeps its state in
// a folder of its own (TESTVALE_SIM_HOME, default ~/.cache/testvale-sim) and takes its
// scenario from scenario.json in that folder, else from the preset named by
// TESTVALE_SIM_SCENARIO. It counts as running with administrator rights when
// TESTVALE_SIM_ADMIN is 1 (the osascript stand-in sets it) or the scenario says adminAlways.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <cstdio>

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

QJsonObject preset(const QString &name)
{
    const auto parse = [](const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); };
    if (name == QLatin1String("not-installed"))
        return parse(R"({"installed": false})");
    if (name == QLatin1String("running"))
        return parse(R"({"running": true, "rootExists": true})");
    if (name == QLatin1String("not-responding"))
        return parse(R"({"running": true, "responding": false, "rootExists": false})");
    if (name == QLatin1String("no-admin"))
        return parse(R"({"running": true, "rootExists": false})");
    if (name == QLatin1String("several-addresses"))
        return parse(R"({"running": true, "rootExists": true,
            "urls": ["http://192.168.1.20:8080", "http://10.0.0.5:8080", "http://172.16.4.2:8080"]})");
    if (name == QLatin1String("low-disk"))
        return parse(R"({"running": true, "rootExists": true, "diskFreeBytes": 3221225472})");
    if (name == QLatin1String("update"))
        return parse(R"({"running": true, "rootExists": true, "update": {"latest": "2.1.0", "available": true}})");
    if (name == QLatin1String("hang"))
        return parse(R"({"hang": {"status": 12}})");
    if (name == QLatin1String("not-json"))
        return parse(R"({"notJson": ["status", "doctor", "update"]})");
    if (name == QLatin1String("wrong-type"))
        return parse(R"({"wrongType": ["status", "doctor", "update"]})");
    if (name == QLatin1String("failing"))
        return parse(R"({"exitCode": {"status": 1, "start": 3, "stop": 3, "restart": 3, "enable": 3, "disable": 3}})");
    return parse(R"({"running": false, "rootExists": false})"); // "stopped", the default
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

bool elevated(const Sim &sim)
{
    return qEnvironmentVariable("TESTVALE_SIM_ADMIN") == QLatin1String("1")
        || sim.scenario.value(QStringLiteral("adminAlways")).toBool();
}

QString version(const Sim &sim)
{
    return sim.state.value(QStringLiteral("version")).toString(QStringLiteral("2.0.3"));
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
        o[QStringLiteral("responding")] = running && sc.value(QStringLiteral("responding")).toBool(true);
        o[QStringLiteral("autostart")] = sim.state.value(QStringLiteral("autostart")).toBool();
        o[QStringLiteral("version")] = version(sim);
        o[QStringLiteral("build")] = QStringLiteral("57");
        o[QStringLiteral("port")] = sc.value(QStringLiteral("port")).toInt(8080);
        o[QStringLiteral("urls")] = sc.contains(QStringLiteral("urls"))
            ? sc.value(QStringLiteral("urls")).toArray()
            : QJsonArray{QStringLiteral("http://192.168.1.20:8080")};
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

int updateCheck(const Sim &sim)
{
    const QJsonObject up = sim.scenario.value(QStringLiteral("update")).toObject();
    const QString latest = up.value(QStringLiteral("latest")).toString(version(sim));
    const bool available = up.value(QStringLiteral("available")).toBool(false) && latest != version(sim);
    QJsonObject o{{QStringLiteral("current"), version(sim)},
                  {QStringLiteral("latest"), latest},
                  {QStringLiteral("available"), available},
                  {QStringLiteral("error"), QJsonValue::Null}};
    if (up.contains(QStringLiteral("error")))
        o[QStringLiteral("error")] = sim.tr("The update server cannot be reached.", "Không kết nối được máy chủ cập nhật.");
    if (listed(sim.scenario, "wrongType", QStringLiteral("update")))
        o[QStringLiteral("available")] = QStringLiteral("yes");
    out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    return 0;
}

int update(Sim &sim)
{
    const QJsonObject up = sim.scenario.value(QStringLiteral("update")).toObject();
    const QString outcome = up.value(QStringLiteral("outcome")).toString(QStringLiteral("done"));
    if (outcome == QLatin1String("examOpen")) {
        err(sim.tr("An exam is open.\n", "Đang có ca thi mở.\n"));
        return 75;
    }
    const int stepMs = up.value(QStringLiteral("stepMs")).toInt(800);
    const QString statusFile = sim.path(QStringLiteral("update-status.json"));
    const char *steps[] = {"downloading", "stopping", "installing", "verifying"};
    for (const char *s : steps) {
        writeJsonFile(statusFile, QJsonObject{{QStringLiteral("state"), QString::fromLatin1(s)}});
        QThread::msleep(static_cast<unsigned long>(stepMs));
    }
    if (outcome == QLatin1String("rolledBack")) {
        writeJsonFile(statusFile, QJsonObject{{QStringLiteral("state"), QStringLiteral("rolledBack")}});
        err(sim.tr("Returned to version %1.\n", "Đã quay về bản %1.\n").arg(version(sim)));
        return 1;
    }
    if (outcome == QLatin1String("failed")) {
        writeJsonFile(statusFile, QJsonObject{{QStringLiteral("state"), QStringLiteral("failed")}});
        return 0;
    }
    sim.state[QStringLiteral("version")] = up.value(QStringLiteral("latest")).toString(QStringLiteral("2.1.0"));
    writeJsonFile(sim.path(QStringLiteral("state.json")), sim.state);
    writeJsonFile(statusFile, QJsonObject{{QStringLiteral("state"), QStringLiteral("done")}});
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
    sim.home = qEnvironmentVariable("TESTVALE_SIM_HOME");
    if (sim.home.isEmpty())
        sim.home = QDir::homePath() + QStringLiteral("/.cache/testvale-sim");
    QDir().mkpath(sim.home);
    QDir().mkpath(sim.logDir());

    sim.scenario = QFile::exists(sim.path(QStringLiteral("scenario.json")))
        ? readJsonFile(sim.path(QStringLiteral("scenario.json")))
        : preset(qEnvironmentVariable("TESTVALE_SIM_SCENARIO"));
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
    const double hang = sim.scenario.value(QStringLiteral("hang")).toObject().value(cmd).toDouble(0);
    if (hang > 0)
        QThread::msleep(static_cast<unsigned long>(hang * 1000));
    if (listed(sim.scenario, "notJson", cmd)) {
        out(QStringLiteral("this is not JSON\n"));
        return 0;
    }
    const QJsonValue forced = sim.scenario.value(QStringLiteral("exitCode")).toObject().value(cmd);
    if (forced.isDouble() && !(cmd == QLatin1String("status") && forced.toInt() == 0)) {
        err(sim.tr("Simulated failure.\n", "Lỗi giả lập.\n"));
        return forced.toInt();
    }

    if (cmd == QLatin1String("status") && args.contains(QStringLiteral("--json")))
        return status(sim);
    if (cmd == QLatin1String("doctor") && args.contains(QStringLiteral("--json")))
        return doctor(sim);
    if (cmd == QLatin1String("update") && args.contains(QStringLiteral("--check")))
        return updateCheck(sim);
    if (cmd == QLatin1String("update")) {
        if (!elevated(sim))
            return 77;
        return update(sim);
    }
    static const QStringList controls{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("restart"),
                                      QStringLiteral("enable"), QStringLiteral("disable")};
    if (controls.contains(cmd))
        return control(sim, cmd);
    err(QStringLiteral("usage: testvale-sim --lang en|vi status --json | doctor --json | update [--check --json] | "
                       "start | stop | restart | enable | disable\n"));
    return 2;
}
