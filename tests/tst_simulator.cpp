#include <support/process_check.h>
#include <support/test_support.h>

#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/host_status.h>

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <testvale_host/core/system_network.h>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <unistd.h>

using namespace testvale;
using namespace testsupport;

namespace {

// 127.0.0.0/8 or ::1, written as an address (a name could resolve anywhere).
bool isLoopbackUrl(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid())
        return false;
    const QString host = u.host();
    if (host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n < 0 || n > 255)
            return false;
    }
    return true;
}

// The state in the progress file, marked when the file was last written before `since`.
QString progressState(const QString &file, const QDateTime &since)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString s = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("state")).toString();
    if (s.isEmpty())
        return {};
    return QFileInfo(file).lastModified() < since ? s + QStringLiteral(" (stale)") : s;
}

const QStringList kTerminal{QStringLiteral("done"), QStringLiteral("rolledBack"), QStringLiteral("failed")};

// A port nothing listens on right now, on 127.0.0.1.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        qFatal("no free port");
    return probe.serverPort();
}

// What an HTTP request to host:port gets within `ms`: "refused", "silent" (accepted, no
// answer) or the first line of the answer.
QString askHttp(const QString &host, int port, int ms = 1500)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress(host), static_cast<quint16>(port));
    if (!s.waitForConnected(ms))
        return QStringLiteral("refused");
    s.write("GET / HTTP/1.0\r\nHost: x\r\n\r\n");
    s.waitForBytesWritten(ms);
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!got.contains('\n') && t.elapsed() < ms) {
        if (s.waitForReadyRead(50))
            got += s.readAll();
        if (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0)
            break;
    }
    if (got.isEmpty())
        return s.state() == QAbstractSocket::ConnectedState ? QStringLiteral("silent") : QStringLiteral("closed");
    return QString::fromLatin1(got.left(got.indexOf('\n'))).trimmed();
}

qint64 serverPid(const QString &home)
{
    QFile f(home + QStringLiteral("/server.pid"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// Ends the stand-in server of a home, if one runs; no test leaves one behind.
void killServer(const QString &home)
{
    const qint64 pid = serverPid(home);
    if (!processAlive(pid))
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 3000);
}

} // namespace

// The simulator is the demo backend and the end-to-end fixture: it must honour the tool's
// contract as the panel reads it.
class TestSimulator : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // The language every bridge of this suite passes; a test sets it when its output is checked.
    std::shared_ptr<HostCliLanguage> m_language = std::make_shared<HostCliLanguage>();

    std::unique_ptr<SystemHostCli> cli()
    {
        return std::make_unique<SystemHostCli>(QStringLiteral(SIM_PATH), trustAll, standinLauncher(), std::nullopt, m_language);
    }
    // A scenario without a port of its own serves on a free one: two suites that run at once
    // never meet on one port.
    void scenario(const QByteArray &json)
    {
        killServer(m_home.path());
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        QJsonObject sc = QJsonDocument::fromJson(json).object();
        if (!sc.contains("port"))
            sc["port"] = freePort();
        QFile f(m_home.filePath("scenario.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(sc).toJson());
    }

private slots:
    void initTestCase()
    {
        qputenv("TESTVALE_SIM_HOME", m_home.path().toUtf8());
        qunsetenv("TESTVALE_SIM_ADMIN");
    }
    void cleanup() { killServer(m_home.path()); }

    void controlNeedsAdministratorRights()
    {
        scenario(R"({"running": false, "rootExists": false})");
        auto c = cli();
        m_language->set(QStringLiteral("en"));
        auto st = HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        QVERIFY(st.installed && !st.running && st.rootExists == std::optional<bool>(false));
        QCOMPARE(await(c->run({"start"}))->exitCode, 77);
        QCOMPARE(await(c->runElevated({"start"}))->exitCode, 0);
        st = HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        QVERIFY(st.live());
        QCOMPARE(await(c->run({"update"}))->exitCode, 77);
    }

    void outputsParseInBothLanguages()
    {
        scenario(R"({"running": true, "update": {"latest": "2.1.0", "available": true}})");
        auto c = cli();
        for (const char *lang : {"en", "vi"}) {
            m_language->set(QString::fromLatin1(lang));
            const auto checks = parseHostChecks(await(c->run({"doctor", "--json"}))->stdoutText);
            QVERIFY(checks.size() >= 3);
            const auto info = HostUpdateInfo::fromJson(decodeJsonObject(await(c->run({"update", "--check", "--json"}))->stdoutText));
            QVERIFY(info.available);
            QCOMPARE(*info.latest, QStringLiteral("2.1.0"));
        }
        QVERIFY(parseHostChecks(await(c->run({"doctor", "--json"}))->stdoutText)[0].title.contains(QStringLiteral("đĩa")));
    }

    void faultScenarios()
    {
        scenario(R"({"notJson": ["status"], "wrongType": ["doctor"], "exitCode": {"start": 3}})");
        auto c = cli();
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, parseHostChecks(await(c->run({"doctor", "--json"}))->stdoutText));
        QCOMPARE(await(c->run({"start"}))->exitCode, 3);
    }

    void updateMovesThroughItsStates()
    {
        // Steps long enough for a loaded machine's polls to see each one.
        scenario(R"({"running": true, "update": {"latest": "2.1.0", "available": true, "stepMs": 300, "returns": "finished"}})");
        auto c = cli();
        m_language->set(QStringLiteral("en"));
        const auto st = HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        QStringList seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QFile f(posixDirname(st.logDir) + "/update-status.json");
            if (f.open(QIODevice::ReadOnly)) {
                const QString s = QJsonDocument::fromJson(f.readAll()).object().value("state").toString();
                if (!s.isEmpty() && (seen.isEmpty() || seen.last() != s))
                    seen << s;
            }
        });
        poll.start(20);
        QCOMPARE(await(c->runElevated({"update"}))->exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty() && seen.last() == QStringLiteral("done"), 5000);
        QCOMPARE(seen.first(), QStringLiteral("downloading"));
        const auto after = HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        QCOMPARE(*after.version, QStringLiteral("2.1.0"));
    }
    // Every way an update ends, as the panel sees it: the exit code, standard error, the
    // states of the progress file in order (with one left by an earlier update marked stale),
    // where the file stands when the command returns, and the version the status reports after.
    void updateEnds_data()
    {
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<QString>("atReturn");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("versionAfter");

        const QStringList steps{"downloading", "stopping", "installing", "verifying"};
        const QString old = QStringLiteral("2.0.3");
        const QString next = QStringLiteral("2.1.0");
        QTest::newRow("done, handed to the updater")
            << QByteArray(R"({})") << "en" << true << 0 << "" << "downloading" << (steps + QStringList{"done"}) << next;
        QTest::newRow("done, returns at the end")
            << QByteArray(R"({"returns": "finished"})") << "en" << true << 0 << "" << "done" << (steps + QStringList{"done"}) << next;
        QTest::newRow("rolled back, handed to the updater")
            << QByteArray(R"({"outcome": "rolledBack"})") << "en" << true << 0 << "" << "downloading"
            << (steps + QStringList{"rolledBack"}) << old;
        QTest::newRow("rolled back, returns at the end, English")
            << QByteArray(R"({"outcome": "rolledBack", "returns": "finished"})") << "en" << true << 1 << "Returned to"
            << "rolledBack" << (steps + QStringList{"rolledBack"}) << old;
        QTest::newRow("rolled back, returns at the end, Vietnamese")
            << QByteArray(R"({"outcome": "rolledBack", "returns": "finished"})") << "vi" << true << 1 << "quay về"
            << "rolledBack" << (steps + QStringList{"rolledBack"}) << old;
        QTest::newRow("failed")
            << QByteArray(R"({"outcome": "failed"})") << "en" << true << 0 << "" << "downloading"
            << (steps + QStringList{"failed"}) << old;
        QTest::newRow("exam open")
            << QByteArray(R"({"outcome": "examOpen"})") << "vi" << true << 75 << "ca thi" << "" << QStringList{} << old;
        QTest::newRow("no administrator rights")
            << QByteArray(R"({})") << "en" << false << 77 << "" << "" << QStringList{} << old;
        QTest::newRow("status file never created, handed over")
            << QByteArray(R"({"outcome": "noStatus"})") << "en" << true << 0 << "" << "" << QStringList{} << old;
        QTest::newRow("status file never created, returns at the end")
            << QByteArray(R"({"outcome": "noStatus", "returns": "finished"})") << "en" << true << 0 << "" << ""
            << QStringList{} << old;
        QTest::newRow("stale done and nothing newer")
            << QByteArray(R"({"outcome": "staleDone"})") << "en" << true << 0 << "" << "done (stale)"
            << QStringList{"done (stale)"} << old;
        QTest::newRow("stale done, then this run's states")
            << QByteArray(R"({"staleDone": true, "outcome": "failed"})") << "en" << true << 0 << "" << "done (stale)"
            << (QStringList{"done (stale)"} + steps + QStringList{"failed"}) << old;
    }
    void updateEnds()
    {
        QFETCH(QByteArray, update);
        QFETCH(QString, lang);
        QFETCH(bool, admin);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrHas);
        QFETCH(QString, atReturn);
        QFETCH(QStringList, states);
        QFETCH(QString, versionAfter);

        constexpr int stepMs = 200;
        QJsonObject up = QJsonDocument::fromJson(update).object();
        up["latest"] = "2.1.0";
        up["available"] = true;
        up["stepMs"] = stepMs;
        scenario(QJsonDocument(QJsonObject{{"running", true}, {"update", up}}).toJson());
        auto c = cli();
        m_language->set(lang);
        const auto st = HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        QCOMPARE(*st.version, QStringLiteral("2.0.3"));
        const QString file = posixDirname(st.logDir) + "/update-status.json";
        QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(m_home.path()).absoluteFilePath());
        QVERIFY(!QFile::exists(file));

        const QDateTime runStart = QDateTime::currentDateTime().addSecs(-30);
        QStringList seen;
        const auto look = [&] {
            const QString s = progressState(file, runStart);
            if (!s.isEmpty() && (seen.isEmpty() || seen.last() != s))
                seen << s;
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, look);
        poll.start(10);
        const auto r = admin ? await(c->runElevated({"update"})) : await(c->run({"update"}));
        QCOMPARE(progressState(file, runStart), atReturn);
        QCOMPARE(r->exitCode, exitCode);
        if (stderrHas.isEmpty() && exitCode != 77)
            QCOMPARE(r->stderrText, QString());
        else
            QVERIFY2(r->stderrText.contains(stderrHas), qPrintable(r->stderrText));

        // Once the detached updater (where one was started) has ended, the file holds all it
        // ever will: one more look, then what was seen is the whole story.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(m_home.filePath("updater.running")), 8 * stepMs + 5000);
        look();
        QCOMPARE(seen, states);

        const auto after = HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        QCOMPARE(*after.version, versionAfter);
        const auto info = HostUpdateInfo::fromJson(decodeJsonObject(await(c->run({"update", "--check", "--json"}))->stdoutText));
        QCOMPARE(*info.current, versionAfter);
        QCOMPARE(info.available, versionAfter != QStringLiteral("2.1.0"));
    }

    // The update check answers in the format the panel reads, and the scenario can make it
    // answer anything at all, for the panel's own tests of bad answers.
    void checkAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<QVariant>("latest");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QVariant>("error");
        const QVariant none;
        QTest::newRow("newer version") << QByteArray(R"({"update": {"latest": "2.1.0", "available": true}})") << "en" << ""
                                       << QVariant("2.0.3") << QVariant("2.1.0") << true << none;
        QTest::newRow("nothing newer") << QByteArray(R"({})") << "en" << "" << QVariant("2.0.3") << QVariant("2.0.3") << false << none;
        QTest::newRow("check failed, English")
            << QByteArray(R"({"update": {"latest": "2.1.0", "available": true, "error": true}})") << "en" << ""
            << QVariant("2.0.3") << none << false << QVariant("The update server cannot be reached.");
        QTest::newRow("check failed, Vietnamese")
            << QByteArray(R"({"update": {"error": true}})") << "vi" << "" << QVariant("2.0.3") << none << false
            << QVariant("Không kết nối được máy chủ cập nhật.");
        QTest::newRow("check failed, the scenario's words")
            << QByteArray(R"({"update": {"error": "<b>Proxy</b> refused"}})") << "en" << "" << QVariant("2.0.3") << none
            << false << QVariant("<b>Proxy</b> refused");
        QTest::newRow("all null") << QByteArray(R"({"update": {"answer": {"current": null, "latest": null, "available": null, "error": null}}})")
                                  << "en" << "" << none << none << false << none;
        QTest::newRow("latest a number") << QByteArray(R"({"update": {"answer": {"latest": 210, "available": true}}})") << "en"
                                         << "type" << none << none << false << none;
        QTest::newRow("wrongType lists update") << QByteArray(R"({"wrongType": ["update"]})") << "en" << "type" << none << none
                                                << false << none;
        QTest::newRow("wrongType lists check") << QByteArray(R"({"wrongType": ["check"]})") << "en" << "type" << none << none
                                               << false << none;
        QTest::newRow("an array") << QByteArray(R"({"update": {"answer": [1, 2]}})") << "en" << "format" << none << none << false << none;
        QTest::newRow("a string") << QByteArray(R"({"update": {"answer": "2.1.0"}})") << "en" << "format" << none << none << false << none;
        QTest::newRow("not JSON") << QByteArray(R"({"update": {"answerText": "Update server says hi"}})") << "en" << "format"
                                  << none << none << false << none;
        QTest::newRow("nothing printed") << QByteArray(R"({"update": {"answerText": ""}})") << "en" << "format" << none << none
                                         << false << none;
        QTest::newRow("notJson lists update") << QByteArray(R"({"notJson": ["update"]})") << "en" << "format" << none << none
                                              << false << none;
    }
    void checkAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, lang);
        QFETCH(QString, fault);
        QFETCH(QVariant, current);
        QFETCH(QVariant, latest);
        QFETCH(bool, available);
        QFETCH(QVariant, error);
        scenario(json);
        m_language->set(lang);
        const auto r = await(cli()->run({"update", "--check", "--json"}));
        QCOMPARE(r->exitCode, 0);
        if (fault == QLatin1String("format")) {
            QVERIFY_THROWS_EXCEPTION(JsonFormatError, decodeJsonObject(r->stdoutText));
            return;
        }
        if (fault == QLatin1String("type")) {
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, HostUpdateInfo::fromJson(decodeJsonObject(r->stdoutText)));
            return;
        }
        const auto info = HostUpdateInfo::fromJson(decodeJsonObject(r->stdoutText));
        const auto opt = [](const QVariant &v) { return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt; };
        QCOMPARE(info.current, opt(current));
        QCOMPARE(info.latest, opt(latest));
        QCOMPARE(info.available, available);
        QCOMPARE(info.error, opt(error));
    }

    // "update" in the per-command keys is the run, "check" the check: a failing run still
    // leaves a check that offers the update, and the other way round.
    void runAndCheckFailSeparately()
    {
        scenario(R"({"running": true, "exitCode": {"update": 1}, "update": {"latest": "2.1.0", "available": true}})");
        auto c = cli();
        m_language->set(QStringLiteral("en"));
        QVERIFY(HostUpdateInfo::fromJson(decodeJsonObject(await(c->run({"update", "--check", "--json"}))->stdoutText)).available);
        const auto failed = await(c->runElevated({"update"}));
        QCOMPARE(failed->exitCode, 1);
        QVERIFY(!failed->stderrText.contains(QStringLiteral("Returned to")));

        scenario(R"({"running": true, "exitCode": {"check": 1}, "update": {"latest": "2.1.0", "available": true, "returns": "finished", "stepMs": 10}})");
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, decodeJsonObject(await(c->run({"update", "--check", "--json"}))->stdoutText));
        QCOMPARE(await(c->runElevated({"update"}))->exitCode, 0);
        QCOMPARE(*HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText)).version,
                 QStringLiteral("2.1.0"));
    }

    // The stand-in server follows the simulated service: nothing listens while it is stopped;
    // start makes 127.0.0.1 and the loopback addresses of the urls answer HTTP on their port;
    // restart replaces the process; stop ends it. An address off loopback is never bound.
    void serverFollowsStartRestartStop()
    {
        const int port = freePort();
        scenario(QJsonDocument(QJsonObject{{"running", false},
                                           {"port", port},
                                           {"urls", QJsonArray{QStringLiteral("http://127.0.0.20:%1").arg(port),
                                                               QStringLiteral("http://127.0.0.5:%1/exam").arg(port),
                                                               QStringLiteral("http://192.0.2.7:%1").arg(port)}}})
                     .toJson());
        auto c = cli();
        m_language->set(QStringLiteral("en"));
        const auto status = [&] {
            return HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        };
        QVERIFY(!status().running);
        QCOMPARE(askHttp("127.0.0.1", port), QStringLiteral("refused"));

        QCOMPARE(await(c->runElevated({"start"}))->exitCode, 0);
        QVERIFY(status().live());
        for (const char *host : {"127.0.0.1", "127.0.0.20", "127.0.0.5"})
            QCOMPARE(askHttp(QString::fromLatin1(host), port), QStringLiteral("HTTP/1.1 200 OK"));
        const qint64 first = serverPid(m_home.path());
        QVERIFY(processAlive(first));
        QVERIFY(!commandLineOf(first).contains(QStringLiteral("192.0.2.7")));
        QVERIFY(commandLineOf(first).contains(QStringLiteral("127.0.0.20")));
        // Like a service, it runs in a session and an environment of its own: the panel's
        // teardown of a tool run's process group cannot reach it, nor does it pass for a run.
        QCOMPARE(qint64(::getsid(static_cast<pid_t>(first))), first);
        if (const auto environment = environmentOf(first)) // where the platform shows it
            QVERIFY(!environment->contains("TESTVALE_SIM_HOME="));

        QCOMPARE(await(c->runElevated({"restart"}))->exitCode, 0);
        const qint64 second = serverPid(m_home.path());
        QVERIFY(second != first);
        QVERIFY(!processAlive(first));
        QVERIFY(status().live());
        QCOMPARE(askHttp("127.0.0.20", port), QStringLiteral("HTTP/1.1 200 OK"));

        QCOMPARE(await(c->runElevated({"stop"}))->exitCode, 0);
        QVERIFY(!processAlive(second));
        QCOMPARE(askHttp("127.0.0.1", port), QStringLiteral("refused"));
        QCOMPARE(askHttp("127.0.0.20", port), QStringLiteral("refused"));
        const HostStatus after = status();
        QVERIFY(!after.running && !after.responding);
    }

    // Exam machines that stay: a request for "/hold" is answered and its connection kept, as
    // many as connect; the panel's reader counts them.
    void serverKeepsHeldConnectionsOpen()
    {
        const int port = freePort();
        scenario(QJsonDocument(QJsonObject{{"running", true}, {"port", port}}).toJson());
        auto c = cli();
        QVERIFY(HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText)).live());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 80; ++i) { // more than a browser's few
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), quint16(port));
            QVERIFY(s->waitForConnected(2000));
            s->write("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
            held.push_back(std::move(s));
        }
        for (auto &s : held) {
            QByteArray got;
            while (!got.contains("\r\n\r\n") && s->waitForReadyRead(2000))
                got += s->readAll();
            QVERIFY(got.startsWith("HTTP/1.1 200 OK"));
        }
        // Each still open after its answer (a server that closed one would be seen at once by
        // its client); a plain request's connection still ends. The panel's own reader leaves
        // this process's sockets out, so the clients themselves are watched.
        const auto anyClosed = [&held] {
            for (auto &s : held)
                if (s->state() != QAbstractSocket::ConnectedState || s->bytesAvailable() > 0)
                    return true;
            return false;
        };
        QVERIFY_NEVER_WITHIN(1000, anyClosed());
        QCOMPARE(askHttp("127.0.0.1", port), QStringLiteral("HTTP/1.1 200 OK"));
        held.resize(3);
        QVERIFY_NEVER_WITHIN(300, anyClosed());
        QCOMPARE(await(c->runElevated({"stop"}))->exitCode, 0);
        for (auto &s : held)
            QVERIFY(s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(5000));
    }

    // Another program on the port: listening, named apart from the server, start fails.
    void portHeldByAnotherProgram()
    {
        const int port = freePort();
        scenario(QJsonDocument(QJsonObject{{"running", false}, {"port", port}, {"holdPort", true},
                                           {"exitCode", QJsonObject{{"start", 1}}}})
                     .toJson());
        auto c = cli();
        QVERIFY(!HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText)).running);
        QCOMPARE(askHttp("127.0.0.1", port), QStringLiteral("silent"));
        auto net = newSystemNetwork();
        const auto holder = QCoro::waitFor(net->portHolder(quint16(port)));
        QVERIFY(holder);
#ifdef Q_OS_LINUX
        QCOMPARE(holder->program, QStringLiteral("sim-holder"));
#endif
        QVERIFY(holder->pid > 0);
        QCOMPARE(await(c->runElevated({"start"}))->exitCode, 1);
        // A scenario without it lets the port go.
        QFile f(m_home.filePath("scenario.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"running", false}, {"port", port}}).toJson());
        f.close();
        await(c->run({"status", "--json"}));
        QTRY_VERIFY(!processAlive(holder->pid));
        QCOMPARE(QCoro::waitFor(net->portHolder(quint16(port))), std::nullopt);
    }

    // What the scenario makes the server do, and what the status says about it.
    void serverModes_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("responding");
        QTest::addColumn<bool>("processRuns");
        QTest::newRow("answers") << QByteArray("{}") << "HTTP/1.1 200 OK" << "HTTP/1.1 200 OK" << true << true;
        QTest::newRow("hangs") << QByteArray(R"({"server": "hangs"})") << "silent" << "silent" << false << true;
        QTest::newRow("refuses") << QByteArray(R"({"server": "refuses"})") << "refused" << "refused" << false << false;
        QTest::newRow("urls not served") << QByteArray(R"({"serveUrls": false})") << "HTTP/1.1 200 OK" << "refused" << true << true;
        QTest::newRow("responding forced off") << QByteArray(R"({"responding": false})") << "HTTP/1.1 200 OK"
                                               << "HTTP/1.1 200 OK" << false << true;
        QTest::newRow("hangs, responding forced on") << QByteArray(R"({"server": "hangs", "responding": true})") << "silent"
                                                     << "silent" << true << true;
    }
    void serverModes()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, local);
        QFETCH(QString, address);
        QFETCH(bool, responding);
        QFETCH(bool, processRuns);
        const int port = freePort();
        QJsonObject sc = QJsonDocument::fromJson(extra).object();
        sc["running"] = true;
        sc["port"] = port;
        sc["urls"] = QJsonArray{QStringLiteral("http://127.0.0.20:%1").arg(port)};
        scenario(QJsonDocument(sc).toJson());
        const auto st = HostStatus::fromJson(decodeJsonObject(await(cli()->run({"status", "--json"}))->stdoutText));
        QVERIFY(st.running);
        QCOMPARE(st.responding, responding);
        QCOMPARE(processAlive(serverPid(m_home.path())), processRuns);
        QCOMPARE(askHttp("127.0.0.1", port, 1000), local);
        QCOMPARE(askHttp("127.0.0.20", port, 1000), address);
    }

    // A server whose sim home is removed ends by itself, and one that died comes back at the
    // next command while the service runs.
    void serverEndsWithItsHome()
    {
        const int port = freePort();
        scenario(QJsonDocument(QJsonObject{{"running", true}, {"port", port}}).toJson());
        auto c = cli();
        QVERIFY(HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText)).live());
        const qint64 pid = serverPid(m_home.path());
        QVERIFY(processAlive(pid));
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 3000);
        QVERIFY(HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText)).live());
        const qint64 again = serverPid(m_home.path());
        QVERIFY(again != pid && processAlive(again));

        QDir(m_home.path()).removeRecursively();
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(again), 4000);
        QCOMPARE(askHttp("127.0.0.1", port), QStringLiteral("refused"));
        QDir().mkpath(m_home.path());
    }

    // No preset hands the panel an address off this machine: checked on the presets' own
    // list and on what their status really prints.
    // pkexec clears the environment: a run it let through takes its folder from the program
    // that asked for the prompt (here a shell started with a folder of its own, which stays
    // the run's parent), counts as elevated by PKEXEC_UID, and its detached updater finds the
    // same folder.
    void runThroughPkexecFindsItsCallersFolder()
    {
        scenario(R"({"running": false, "rootExists": true, "update": {"latest": "2.1.0", "available": true, "stepMs": 50}})");
        QTemporaryDir other;
        const auto throughPkexec = [](const QString &home, const QString &command) {
            QProcess caller;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TESTVALE_SIM_HOME"), home);
            env.remove(QStringLiteral("TESTVALE_SIM_ADMIN"));
            caller.setProcessEnvironment(env);
            // The status is echoed after the run, so the shell stays its parent.
            caller.start(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"), QStringLiteral("\"$0\" --disable-internal-agent \"$1\" --lang en \"$2\"; echo $?"),
                          pkexecStandin().program, QStringLiteral(SIM_PATH), command});
            caller.waitForFinished();
            return caller.readAllStandardOutput().trimmed().toInt();
        };
        auto c = cli();
        m_language->set(QStringLiteral("en"));
        const auto status = [&] {
            return HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        };
        QCOMPARE(throughPkexec(m_home.path(), QStringLiteral("start")), 0);
        QVERIFY(status().running);
        // Another caller's run keeps to its caller's folder.
        QCOMPARE(throughPkexec(other.path(), QStringLiteral("stop")), 0);
        QVERIFY(status().running);
        QVERIFY(QFile::exists(other.filePath("state.json")));
        killServer(other.path());

        const QString progress = posixDirname(status().logDir) + QStringLiteral("/update-status.json");
        QCOMPARE(throughPkexec(m_home.path(), QStringLiteral("update")), 0);
        const auto state = [&] {
            QFile f(progress);
            return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object().value("state").toString()
                                               : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("done"), 10000);
        QCOMPARE(*status().version, QStringLiteral("2.1.0"));
    }

    void presetsHandOutOnlyLoopbackAddresses()
    {
        QVERIFY(isLoopbackUrl("http://127.0.0.20:8080") && isLoopbackUrl("http://[::1]:8080"));
        QVERIFY(!isLoopbackUrl("http://192.168.1.20:8080") && !isLoopbackUrl("http://localhost.example:8080")
                && !isLoopbackUrl("http://127.0.0.1.example:8080"));

        const auto dump = await(cli()->run({"sim-presets"}));
        QCOMPARE(dump->exitCode, 0);
        const QJsonObject presets = decodeJsonObject(dump->stdoutText);
        for (const char *name : {"stopped", "running", "several-addresses", "update", "update-stale-done"})
            QVERIFY2(presets.contains(QLatin1String(name)), name);
        const QByteArray oldHome = qgetenv("TESTVALE_SIM_HOME");
        for (auto it = presets.begin(); it != presets.end(); ++it) {
            const QJsonArray urls = it.value().toObject().value("urls").toArray();
            QVERIFY2(!urls.isEmpty(), qPrintable(it.key()));
            for (const QJsonValue &u : urls)
                QVERIFY2(isLoopbackUrl(u.toString()), qPrintable(it.key() + ": " + u.toString()));
            if (it.value().toObject().contains("hang"))
                continue;
            // The preset as it stands, on a free port instead of its own (a running preset
            // serves there, and a fixed port is shared by every suite on the machine).
            QTemporaryDir home;
            const int port = freePort();
            QJsonObject sc = it.value().toObject();
            const QString fixed = QStringLiteral(":%1").arg(sc.value("port").toInt(8080));
            QJsonArray moved;
            for (const QJsonValue &u : urls)
                moved.append(u.toString().replace(fixed, QStringLiteral(":%1").arg(port)));
            sc["port"] = port;
            sc["urls"] = moved;
            writeWhole(home.filePath("scenario.json"), QJsonDocument(sc).toJson());
            qputenv("TESTVALE_SIM_HOME", home.path().toUtf8());
            const auto r = await(cli()->run({"status", "--json"}));
            killServer(home.path());
            qputenv("TESTVALE_SIM_HOME", oldHome);
            const QJsonObject status = QJsonDocument::fromJson(r->stdoutText.toUtf8()).object();
            if (status.contains("urls"))
                QCOMPARE(status.value("urls").toArray(), moved);
        }
    }
};

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
