#include "support/test_support.h"

#include <host_cli.h>
#include <host_status.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace testvale;
using namespace testsupport;

// The simulator is the demo backend and the end-to-end fixture: it must honour the tool's
// contract as the panel reads it.
class TestSimulator : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

    std::unique_ptr<SystemHostCli> cli()
    {
        return std::make_unique<SystemHostCli>(QStringLiteral(SIM_PATH), trustAll, standinLauncher());
    }
    void scenario(const QByteArray &json)
    {
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        QFile f(m_home.filePath("scenario.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
    }

private slots:
    void initTestCase()
    {
        qputenv("TESTVALE_SIM_HOME", m_home.path().toUtf8());
        qunsetenv("TESTVALE_SIM_ADMIN");
    }

    void controlNeedsAdministratorRights()
    {
        scenario(R"({"running": false, "rootExists": false})");
        auto c = cli();
        setHostCliLanguage(QStringLiteral("en"));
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
            setHostCliLanguage(QString::fromLatin1(lang));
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
        scenario(R"({"running": true, "update": {"latest": "2.1.0", "available": true, "stepMs": 150}})");
        auto c = cli();
        setHostCliLanguage(QStringLiteral("en"));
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
        QTest::qWait(60);
        QCOMPARE(seen.first(), QStringLiteral("downloading"));
        QCOMPARE(seen.last(), QStringLiteral("done"));
        const auto after = HostStatus::fromJson(decodeJsonObject(await(c->run({"status", "--json"}))->stdoutText));
        QCOMPARE(*after.version, QStringLiteral("2.1.0"));
    }
};

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
