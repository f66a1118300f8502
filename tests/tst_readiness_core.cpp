#include <support/test_support.h>

#include <testvale_host/core/diagnostic_report.h>
#include <testvale_host/core/http_probe.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/core/reachability.h>
#include <testvale_host/core/readiness.h>
#include <testvale_host/core/tool_text.h>
#include <testvale_host/core/run_history.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <csignal>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A server of the test's own on 127.0.0.1 that behaves as it is told, and counts what it sees.
class TestServer final : public QObject {
public:
    enum Mode { answer, hang, close, redirect, flood, notHttp };

    explicit TestServer(Mode mode, QString redirectTo = {})
        : m_mode(mode)
        , m_redirectTo(std::move(redirectTo))
    {
        if (!m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
            qFatal("cannot listen");
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                accept(s);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }

    int connections = 0;
    int open = 0;
    int maxOpen = 0;
    qint64 written = 0;
    qint64 received = 0; // all that the probes wrote
    QStringList requests;
    QList<quint16> peers; // the client port of each connection, in the order they came

private:
    void accept(QTcpSocket *s)
    {
        ++connections;
        peers << s->peerPort();
        maxOpen = qMax(maxOpen, ++open);
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
            --open;
            s->deleteLater();
        });
        if (m_mode == notHttp)
            s->write("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n");
        auto *buffer = new QByteArray;
        QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            const QByteArray bytes = s->readAll();
            received += bytes.size();
            *buffer += bytes;
            if (m_mode == notHttp || !buffer->contains("\r\n\r\n") || buffer->startsWith("done"))
                return;
            requests << QString::fromLatin1(buffer->left(buffer->indexOf("\r\n")));
            buffer->prepend("done");
            respond(s);
        });
    }
    void respond(QTcpSocket *s)
    {
        switch (m_mode) {
        case answer:
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            s->disconnectFromHost();
            break;
        case hang:
            break;
        case close:
            s->close();
            break;
        case redirect:
            s->write("HTTP/1.1 302 Found\r\nLocation: " + m_redirectTo.toLatin1() + "\r\nContent-Length: 0\r\n\r\n");
            break;
        case flood:
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 4294967296\r\n\r\n");
            QObject::connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
                if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 256 * 1024)
                    written += s->write(QByteArray(256 * 1024, 'x'));
            });
            written += s->write(QByteArray(256 * 1024, 'x'));
            break;
        case notHttp:
            break;
        }
    }

    QTcpServer m_server;
    Mode m_mode;
    QString m_redirectTo;
};

class MemoryLangStore final : public HostLangStore {
public:
    std::optional<QString> load() override { return QStringLiteral("en"); }
    std::optional<HostLangSaveFailure> save(const QString &) override { return std::nullopt; }
};

QByteArray statusJson(const QStringList &urls, bool running = true)
{
    return QJsonDocument(QJsonObject{{"installed", true},
                                     {"running", running},
                                     {"responding", running},
                                     {"urls", QJsonArray::fromStringList(urls)}})
        .toJson(QJsonDocument::Compact);
}

// A tool whose status is whatever `dir`/status.json holds at each run.
struct StatusFixture {
    QTemporaryDir dir;
    QString tool;
    StatusFixture()
    {
        tool = writeScript(dir.path(), "tool",
                           QStringLiteral("echo run >> %1\ncat %2\n")
                               .arg(sh(dir.filePath("runs")), sh(dir.filePath("status.json"))));
    }
    void set(const QByteArray &json) { writeWhole(dir.filePath("status.json"), json); }
    // How many times the tool has been run.
    int runs() const
    {
        QFile f(dir.filePath("runs"));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }
    // Waits until `more` further polls have been answered (the next one has started).
    bool waitForPolls(int more, int timeoutMs = 5000) const
    {
        const int target = runs() + more + 1;
        QElapsedTimer t;
        t.start();
        while (runs() < target && t.elapsed() < timeoutMs)
            QTest::qWait(10);
        return runs() >= target;
    }
};

// How many connections `server` had before one the test makes now: the server accepts them
// in the order they were made, so every connection begun earlier has come by then. A check
// that something was never contacted waits on this instead of on a fixed time.
int connectionsBeforeNow(TestServer &server)
{
    QTcpSocket marker;
    marker.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server.port());
    if (!marker.waitForConnected(3000))
        qFatal("the marker connection failed");
    const quint16 mine = marker.localPort();
    QElapsedTimer t;
    t.start();
    while (!server.peers.contains(mine) && t.elapsed() < 3000)
        QTest::qWait(5);
    const qsizetype at = server.peers.indexOf(mine);
    if (at < 0)
        qFatal("the marker connection never came");
    server.peers.removeAt(at);
    --server.connections;
    return int(at);
}

// A name lookup that never answers, and that knows which lookups are still under way: no
// name leaves this machine, and a cancelled lookup is seen to be cancelled.
struct StandinLookup {
    int started = 0;
    int mostLive = 0;
    QList<int> live;
    QStringList names;
    QList<int> cancelled;
    NameLookup lookup()
    {
        return {[this](const QString &name, QObject *, std::function<void(QList<QHostAddress>)>) {
                    names << name;
                    live << ++started;
                    mostLive = qMax(mostLive, int(live.size()));
                    return started;
                },
                [this](int id) {
                    cancelled << id;
                    live.removeOne(id);
                }};
    }
};

// The probe's outcome, waited for.
std::optional<ProbeResult> probeOnce(const QUrl &target, std::chrono::milliseconds timeout = 3000ms)
{
    std::optional<ProbeResult> got;
    HttpProbe probe(target, timeout, [&](const ProbeResult &r) { got = r; });
    probe.start();
    if (got)
        qFatal("the probe answered from inside start()");
    QElapsedTimer t;
    t.start();
    while (!got && t.elapsed() < timeout.count() + 3000)
        QTest::qWait(5);
    return got;
}

// A TLS server of the test's own on 127.0.0.1, with the committed self-signed certificate
// (tests/fixtures/tls_self_signed.{pem,key}, made once with `openssl req -x509 -newkey ec
// -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 36500 -subj /CN=localhost
// -addext subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1`).
class TlsServer final : public QTcpServer {
public:
    enum Mode {
        answer,         // handshake, then an HTTP answer
        closeAfterTls,  // handshake, then closes without a word
        hangAfterTls,   // handshake, then nothing
        alert,          // answers the greeting with a fatal TLS alert
        closeInGreeting, // reads the greeting and closes
        plainHttp,      // a plain HTTP server on the https address
    };

    explicit TlsServer(Mode mode, const QString &at = QStringLiteral("127.0.0.1"))
        : m_mode(mode)
    {
        if (!listen(QHostAddress(at), 0))
            qFatal("cannot listen");
    }
    static QSslCertificate certificate() { return QSslCertificate(fixture("tls_self_signed.pem"), QSsl::Pem); }
    static QSslKey key() { return QSslKey(fixture("tls_self_signed.key"), QSsl::Ec, QSsl::Pem); }
    QUrl url(const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QUrl(QStringLiteral("https://%1:%2/exam").arg(host).arg(serverPort()));
    }

    int connections = 0;
    int handshakes = 0;
    qint64 received = 0; // what came after the handshake, in the clear

protected:
    void incomingConnection(qintptr fd) override
    {
        ++connections;
        const bool tls = m_mode == answer || m_mode == closeAfterTls || m_mode == hangAfterTls;
        QTcpSocket *s = tls ? new QSslSocket(this) : new QTcpSocket(this);
        s->setSocketDescriptor(fd);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        if (!tls) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                if (s->readAll().isEmpty())
                    return;
                if (m_mode == alert)
                    s->write(QByteArray("\x15\x03\x03\x00\x02\x02\x28", 7)); // fatal, handshake failure
                else if (m_mode == plainHttp)
                    s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
            });
            return;
        }
        auto *ssl = static_cast<QSslSocket *>(s);
        ssl->setLocalCertificate(certificate());
        ssl->setPrivateKey(key());
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(ssl, &QSslSocket::encrypted, ssl, [this, ssl] {
            ++handshakes;
            if (m_mode == closeAfterTls)
                ssl->disconnectFromHost();
        });
        auto *buffer = new QByteArray;
        QObject::connect(ssl, &QObject::destroyed, [buffer] { delete buffer; });
        QObject::connect(ssl, &QSslSocket::readyRead, ssl, [this, ssl, buffer] {
            const QByteArray bytes = ssl->readAll();
            received += bytes.size();
            *buffer += bytes;
            if (m_mode == answer && buffer->contains("\r\n\r\n") && !buffer->startsWith("done")) {
                buffer->prepend("done");
                ssl->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                ssl->disconnectFromHost();
            }
        });
        ssl->startServerEncryption();
    }

private:
    static QByteArray fixture(const char *name)
    {
        QFile f(QStringLiteral(FIXTURES_DIR "/") + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", name);
        return f.readAll();
    }
    Mode m_mode;
};

// The suites' probe settings; with a stand-in lookup, names under .invalid may be probed too:
// the stand-in looks nothing up.
HostReachabilitySettings probeSettings(HostReachabilitySettings settings)
{
    const bool standin = bool(settings.lookup.start);
    settings = loopbackProbe(settings);
    if (standin)
        settings.mayContact = [](const QUrl &u) { return isLoopbackTarget(u) || u.host().endsWith(QLatin1String(".invalid")); };
    return settings;
}

// The probe runs only while something watches it, as a view does.
void watchProbe(state::ProviderContainer &c)
{
    c.listen(hostReachabilityProvider, &c, [](const HostReachability &) {});
}

std::unique_ptr<state::ProviderContainer> containerFor(const QString &tool, HostReachabilitySettings settings,
                                                       std::chrono::milliseconds poll = 1h)
{
    std::vector<state::Override> ov{
        hostCliProvider.overrideWith([tool](state::Ref ref) -> std::shared_ptr<HostCli> {
            return std::make_shared<SystemHostCli>(tool, trustAll, standinLauncher(), std::nullopt, ref.read(hostCliLanguageProvider));
        }),
        hostLangStoreProvider.overrideWith([](state::Ref) -> std::shared_ptr<HostLangStore> {
            return std::make_shared<MemoryLangStore>();
        }),
        hostStatusPollIntervalProvider.overrideWithValue(poll),
        hostReachabilitySettingsProvider.overrideWithValue(probeSettings(settings)),
    };
    auto c = std::make_unique<state::ProviderContainer>(std::move(ov), state::RetryPolicy::none());
    c->read(hostLocaleProvider);
    return c;
}

bool settled(const HostReachability &r)
{
    return std::all_of(r.addresses.begin(), r.addresses.end(),
                       [](const AddressProbe &p) { return p.outcome != ProbeOutcome::unknown && !p.running; });
}

quint16 freePort()
{
    QTcpServer free;
    if (!free.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        qFatal("cannot listen");
    return free.serverPort();
}

// A simulator scenario moved to a port of the test's own, its addresses with it: other
// suites' simulators may hold the presets' port.
quint16 writeScenarioOnFreePort(QJsonObject sc, const QString &home, bool keepUrls)
{
    const int oldPort = sc.value(QStringLiteral("port")).toInt(8080);
    const quint16 port = freePort();
    sc[QStringLiteral("port")] = port;
    if (keepUrls) {
        QJsonArray urls;
        for (const QJsonValue &v : sc.value(QStringLiteral("urls")).toArray()) {
            QUrl u(v.toString());
            if (u.port() == oldPort)
                u.setPort(port);
            urls << u.toString();
        }
        sc[QStringLiteral("urls")] = urls;
    } else {
        sc.remove(QStringLiteral("urls"));
    }
    QFile f(home + QStringLiteral("/scenario.json"));
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the scenario");
    f.write(QJsonDocument(sc).toJson());
    return port;
}

bool loopbackHost(const QString &host)
{
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

void killSimServer(const QString &home)
{
    QFile f(home + QStringLiteral("/server.pid"));
    const qint64 pid = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    if (pid > 1)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
}

HostRunRecord record(quint64 id, QStringList args, qint64 exitCode, QString stderrTail = {})
{
    HostRunRecord r;
    r.id = id;
    r.args = std::move(args);
    r.startedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 0, 0).addSecs(static_cast<int>(id)), Qt::UTC);
    r.durationMs = 40 + static_cast<qint64>(id);
    r.exitCode = exitCode;
    r.stderrTail = std::move(stderrTail);
    return r;
}

// One known state of everything the report shows.
DiagnosticInputs knownInputs()
{
    DiagnosticInputs in;
    in.createdAt = QDateTime(QDate(2026, 12, 21), QTime(9, 30, 5), Qt::UTC);
    in.panelVersion = QStringLiteral("0.1.0");
    in.panelBuild = QStringLiteral("57-g1a2b3c");
    in.systemName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    in.qtVersion = QStringLiteral("6.4.2");
    in.tool.path = QStringLiteral("/usr/local/orvan-testvale/bin/orvan-testvale");
    in.tool.present = true;
    in.tool.trustChecked = true;
    in.tool.trustProblem = QStringLiteral("/usr/local is writable by group");
    in.statusText = QStringLiteral("{\"installed\":true,\"running\":true,\"responding\":false,\"urls\":[\"http://127.0.0.20:8080\"]}\n");
    HostCheck disk;
    disk.level = QStringLiteral("ok");
    disk.title = QStringLiteral("Disk space");
    disk.detail = QStringLiteral("64 GB free.");
    HostCheck sleep;
    sleep.level = QStringLiteral("warn");
    sleep.title = QStringLiteral("Sleep is on");
    sleep.detail = QStringLiteral("The machine may sleep\nduring an exam.");
    sleep.fix = QStringLiteral("sudo pmset -a sleep 0");
    in.checks = QList<HostCheck>{disk, sleep};
    HostUpdateInfo up;
    up.current = QStringLiteral("2.0.3");
    up.latest = QStringLiteral("2.1.0");
    up.available = true;
    in.update = up;
    in.lastUpdateRun = DiagnosticUpdateRun{QDateTime(QDate(2026, 12, 21), QTime(9, 10, 0), Qt::UTC), 1,
                                           QStringLiteral("rolledBack"), QStringLiteral("Returned to version 2.0.3.")};
    in.readiness = DiagnosticReadiness{{
        {QStringLiteral("The server runs and responds"), CriterionState::fails, QStringLiteral("running, not responding")},
        {QStringLiteral("Free disk"), CriterionState::holds, {}},
        {QStringLiteral("The address answers"), CriterionState::unknown, {}},
    }};
    HostReachability reach;
    AddressProbe a;
    a.url = QStringLiteral("http://127.0.0.20:8080");
    a.outcome = ProbeOutcome::answers;
    a.httpStatus = 302;
    a.checkedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 29, 0), Qt::UTC);
    AddressProbe b;
    b.url = QStringLiteral("http://127.0.0.5:8080");
    b.outcome = ProbeOutcome::noAnswer;
    b.reason = ProbeReason::timeout;
    b.checkedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 29, 3), Qt::UTC);
    AddressProbe c;
    c.url = QStringLiteral("http://127.0.0.6:8080");
    c.running = true;
    AddressProbe tls;
    tls.url = QStringLiteral("https://127.0.0.21:8443");
    tls.outcome = ProbeOutcome::answers;
    tls.httpStatus = 200;
    tls.untrustedCertificate = true;
    tls.checkedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 29, 1), Qt::UTC);
    reach.addresses = {a, b, c, tls};
    in.reachability = reach;
    for (quint64 i = 1; i <= 25; ++i)
        in.runs << record(i, {QStringLiteral("status"), QStringLiteral("--json")}, 0);
    in.runs[23] = record(24, {QStringLiteral("start")}, 77);
    in.runs[24] = record(25, {QStringLiteral("start")}, 1, QStringLiteral("first line\nlast line \x1b[31m"));
    in.runs[24].elevated = true;
    return in;
}

} // namespace

class TestReadinessCore : public QObject {
    Q_OBJECT

private slots:
    // ---- reachability -------------------------------------------------------------------

    // Each kind of answer a local server gives, as the probe reports it. A redirect is an
    // answer and is not followed: the server it points at never hears from the probe.
    void probeOutcomes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("httpStatus");
        QTest::newRow("answers") << int(TestServer::answer) << int(ProbeOutcome::answers) << int(ProbeReason::none) << 200;
        QTest::newRow("redirects to another host") << int(TestServer::redirect) << int(ProbeOutcome::answers)
                                                   << int(ProbeReason::none) << 302;
        QTest::newRow("floods a huge body") << int(TestServer::flood) << int(ProbeOutcome::answers) << int(ProbeReason::none)
                                            << 200;
        QTest::newRow("hangs") << int(TestServer::hang) << int(ProbeOutcome::noAnswer) << int(ProbeReason::timeout) << 0;
        QTest::newRow("closes") << int(TestServer::close) << int(ProbeOutcome::noAnswer) << int(ProbeReason::notHttp) << 0;
        QTest::newRow("not HTTP") << int(TestServer::notHttp) << int(ProbeOutcome::noAnswer) << int(ProbeReason::notHttp) << 0;
        QTest::newRow("refused") << -1 << int(ProbeOutcome::noAnswer) << int(ProbeReason::refused) << 0;
    }
    void probeOutcomes()
    {
        QFETCH(int, mode);
        QFETCH(int, outcome);
        QFETCH(int, reason);
        QFETCH(int, httpStatus);
        TestServer elsewhere(TestServer::answer);
        const QString elsewhereUrl = QStringLiteral("http://127.0.0.2:%1/").arg(elsewhere.port());
        std::unique_ptr<TestServer> server;
        QString url;
        if (mode >= 0) {
            server = std::make_unique<TestServer>(static_cast<TestServer::Mode>(mode), elsewhereUrl);
            url = server->url(QStringLiteral("/exam"));
        } else {
            quint16 port = 0;
            {
                QTcpServer gone;
                QVERIFY(gone.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
                port = gone.serverPort();
            }
            url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        }
        StatusFixture fx;
        fx.set(statusJson({url}));
        QList<QUrl> contacted;
        HostReachabilitySettings settings;
        settings.timeout = 700ms;
        settings.onRequest = [&](const QUrl &u) { contacted << u; };
        auto c = containerFor(fx.tool, settings);
        QElapsedTimer t;
        t.start();
        watchProbe(*c);
        QTRY_VERIFY_WITH_TIMEOUT(!c->read(hostReachabilityProvider).addresses.isEmpty()
                                     && settled(c->read(hostReachabilityProvider)),
                                 5000);
        const AddressProbe p = *c->read(hostReachabilityProvider).of(url);
        QCOMPARE(int(p.outcome), outcome);
        QCOMPARE(int(p.reason), reason);
        QCOMPARE(p.httpStatus.value_or(0), httpStatus);
        QVERIFY(p.checkedAt.isValid());
        QCOMPARE(contacted, QList<QUrl>{QUrl(url)});
        QCOMPARE(connectionsBeforeNow(elsewhere), 0);
        if (server) {
            // One connection per probe, whatever the answer, and nothing but the request sent.
            QCOMPARE(connectionsBeforeNow(*server), 1);
            const qint64 requestSize = HttpProbe::request(QUrl(url)).size();
            QVERIFY2(server->received <= requestSize, qPrintable(QString::number(server->received)));
            if (mode != TestServer::notHttp)
                QCOMPARE(server->received, requestSize);
            // The flood stops once the headers are in: far less than its body is sent.
            QVERIFY2(server->written < 32LL * 1024 * 1024, qPrintable(QString::number(server->written)));
            QTRY_COMPARE_WITH_TIMEOUT(server->open, 0, 2000);
        }
        if (reason == int(ProbeReason::timeout))
            QVERIFY(t.elapsed() >= 600);
    }

    // What the probe makes of an answer's first bytes, whole or in part.
    void probeReadsAnswers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("outcome"); // -1: more bytes needed
        QTest::addColumn<int>("httpStatus");
        const int answers = int(ProbeOutcome::answers);
        const int none = int(ProbeOutcome::noAnswer);
        QTest::newRow("status line") << QByteArray("HTTP/1.1 204 No Content\r\n") << answers << 204;
        QTest::newRow("HTTP/1.0, bare newline") << QByteArray("HTTP/1.0 503\n") << answers << 503;
        QTest::newRow("status without reason") << QByteArray("HTTP/1.1 200\r\n") << answers << 200;
        QTest::newRow("a part of a status line") << QByteArray("HTTP/1.1 2") << -1 << 0;
        QTest::newRow("a part of HTTP/") << QByteArray("HTT") << -1 << 0;
        QTest::newRow("another protocol") << QByteArray("SSH-2.0-OpenSSH") << none << 0;
        QTest::newRow("a bad status") << QByteArray("HTTP/1.1 20 OK\r\n") << none << 0;
        QTest::newRow("HTTP/2 without a minor version") << QByteArray("HTTP/2 404\r\n") << answers << 404;
        QTest::newRow("a status with a leading zero") << QByteArray("HTTP/1.1 099 x\r\n") << none << 0;
        QTest::newRow("four digits") << QByteArray("HTTP/1.1 2000\r\n") << none << 0;
        QTest::newRow("a tab after the code") << QByteArray("HTTP/1.1 200\tOK\n") << answers << 200;
        QTest::newRow("two spaces before the code") << QByteArray("HTTP/1.1  200\r\n") << none << 0;
        QTest::newRow("a version without digits") << QByteArray("HTTP/x.1 200\r\n") << none << 0;
        QTest::newRow("a header first") << QByteArray("Server: x\r\n") << none << 0;
        QTest::newRow("a long line without end") << QByteArray("HTTP/1.1 ") + QByteArray(20000, 'x') << none << 0;
        QTest::newRow("100 Continue, then the answer") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 503 Busy\r\n")
                                                       << answers << 503;
        QTest::newRow("103 with headers, bare newlines") << QByteArray("HTTP/1.1 103 Early Hints\nLink: </a>\n\nHTTP/1.1 200 OK\n")
                                                         << answers << 200;
        QTest::newRow("an interim answer alone") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << -1 << 0;
        QTest::newRow("101 is an answer") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n") << answers << 101;
    }
    void probeReadsAnswers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, outcome);
        QFETCH(int, httpStatus);
        const auto r = HttpProbe::read(bytes);
        QCOMPARE(r.has_value(), outcome >= 0);
        if (!r)
            return;
        QCOMPARE(int(r->outcome), outcome);
        QCOMPARE(r->httpStatus.value_or(0), httpStatus);
        QCOMPARE(r->reason, r->outcome == ProbeOutcome::answers ? ProbeReason::none : ProbeReason::notHttp);
    }

    // The request names the address's own path, query and host, and nothing of the user.
    void probeRequests()
    {
        QCOMPARE(HttpProbe::request(*probeTarget(QStringLiteral("http://127.0.0.20:8080"))),
                 QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.20:8080\r\nUser-Agent: OrvanTestvalePanel\r\nAccept: */*\r\n"
                            "Connection: close\r\n\r\n"));
        const QByteArray r = HttpProbe::request(*probeTarget(QStringLiteral("http://u:pw@[::1]/exam%20room?a=1&b=%C3%A9#top")));
        QVERIFY2(r.startsWith("GET /exam%20room?a=1&b=%C3%A9 HTTP/1.1\r\nHost: [::1]\r\n"), r.constData());
        QVERIFY(!r.contains("pw") && !r.contains("top"));
    }

    // https against a real TLS server: a completed handshake and then a status line is an
    // answer, marked untrusted when the certificate is not one this machine trusts; an alert,
    // a handshake cut off, a plain HTTP server, or silence after the handshake is not.
    void probesTlsAddresses_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("trusted"); // the fixture's certificate made trusted for the probe
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<bool>("untrusted");
        const int answers = int(ProbeOutcome::answers);
        const int none = int(ProbeOutcome::noAnswer);
        const int notHttp = int(ProbeReason::notHttp);
        QTest::newRow("self-signed, answers HTTP") << int(TlsServer::answer) << false << answers << 0 << 204 << true;
        QTest::newRow("trusted, answers HTTP") << int(TlsServer::answer) << true << answers << 0 << 204 << false;
        QTest::newRow("a fatal alert") << int(TlsServer::alert) << false << none << notHttp << 0 << false;
        QTest::newRow("closes during the greeting") << int(TlsServer::closeInGreeting) << false << none << notHttp << 0 << false;
        QTest::newRow("plain HTTP on the https address") << int(TlsServer::plainHttp) << false << none << notHttp << 0 << false;
        QTest::newRow("closes after the handshake") << int(TlsServer::closeAfterTls) << false << none << notHttp << 0 << false;
        QTest::newRow("silent after the handshake") << int(TlsServer::hangAfterTls) << false << none << int(ProbeReason::timeout)
                                                    << 0 << false;
    }
    void probesTlsAddresses()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP(qPrintable(QStringLiteral("no TLS backend in this Qt (backends: %1): https cannot be probed here")
                                 .arg(QSslSocket::availableBackends().join(QStringLiteral(", ")))));
        QFETCH(int, mode);
        QFETCH(bool, trusted);
        QFETCH(int, outcome);
        QFETCH(int, reason);
        QFETCH(int, httpStatus);
        QFETCH(bool, untrusted);
        TlsServer server(static_cast<TlsServer::Mode>(mode));
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        if (trusted) {
            QSslConfiguration c = before;
            c.addCaCertificate(TlsServer::certificate());
            QSslConfiguration::setDefaultConfiguration(c);
        }
        const std::optional<ProbeResult> got = probeOnce(server.url(), 1500ms);
        QSslConfiguration::setDefaultConfiguration(before);
        QVERIFY(got.has_value());
        QCOMPARE(int(got->outcome), outcome);
        QCOMPARE(int(got->reason), reason);
        QCOMPARE(got->httpStatus.value_or(0), httpStatus);
        QCOMPARE(got->untrustedCertificate, untrusted);
        QCOMPARE(server.connections, 1);
        // Over TLS, nothing but the request.
        QVERIFY2(server.received <= HttpProbe::request(server.url()).size(), qPrintable(QString::number(server.received)));
        if (mode == TlsServer::answer) {
            QCOMPARE(server.handshakes, 1);
            QCOMPARE(server.received, HttpProbe::request(server.url()).size());
        }
    }

    // With the certificate trusted, it is still checked against the address's own host:
    // "localhost" and 127.0.0.1 are names it carries, 127.0.0.2 is not.
    void probesTlsCheckTheName_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("untrusted");
        QTest::newRow("by its name") << "localhost" << false;
        QTest::newRow("another address") << "127.0.0.2" << true;
    }
    void probesTlsCheckTheName()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend in this Qt: https cannot be probed here");
        QFETCH(QString, host);
        QFETCH(bool, untrusted);
        TlsServer server(TlsServer::answer, host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host);
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration c = before;
        c.addCaCertificate(TlsServer::certificate());
        QSslConfiguration::setDefaultConfiguration(c);
        const std::optional<ProbeResult> got = probeOnce(server.url(host));
        QSslConfiguration::setDefaultConfiguration(before);
        QVERIFY(got.has_value());
        QCOMPARE(got->outcome, ProbeOutcome::answers);
        QCOMPARE(got->untrustedCertificate, untrusted);
    }

    // A name is looked up off the UI thread by Qt's own lookup (localhost only: no lookup
    // leaves this machine).
    void probesNames()
    {
        TestServer server(TestServer::answer);
        const std::optional<ProbeResult> got = probeOnce(*probeTarget(QStringLiteral("http://localhost:%1/").arg(server.port())));
        QVERIFY(got.has_value());
        QCOMPARE(got->outcome, ProbeOutcome::answers);
        QCOMPARE(got->httpStatus, std::optional<int>(200));
        QCOMPARE(connectionsBeforeNow(server), 1);
    }

    // A probe that goes while its name is looked up cancels the lookup, and so does one whose
    // deadline passes during it.
    void droppedProbeCancelsItsLookup()
    {
        StandinLookup standin;
        {
            std::optional<ProbeResult> got;
            auto probe = std::make_unique<HttpProbe>(QUrl(QStringLiteral("http://exam.invalid:8080/")), 30s,
                                                     [&](const ProbeResult &r) { got = r; }, nullptr, standin.lookup());
            probe->start();
            QTRY_COMPARE(standin.started, 1);
            QVERIFY(probe->lookingUp());
            probe.reset();
            QCOMPARE(standin.cancelled, QList<int>{1});
            QVERIFY(standin.live.isEmpty());
            QVERIFY(!got);
        }
        {
            // Its deadline passing ends the lookup too, before the probe reports.
            bool liveAtTheEnd = true;
            std::optional<ProbeResult> got;
            HttpProbe probe(QUrl(QStringLiteral("http://exam.invalid:8080/")), 200ms,
                            [&](const ProbeResult &r) {
                                got = r;
                                liveAtTheEnd = !standin.live.isEmpty();
                            },
                            nullptr, standin.lookup());
            probe.start();
            QTRY_VERIFY(got.has_value());
            QCOMPARE(got->reason, ProbeReason::timeout);
            QVERIFY(!liveAtTheEnd);
            QCOMPARE(standin.cancelled, (QList<int>{1, 2}));
        }
    }

    // Names whose lookups never end, a new one at every poll: the lookup of an address that
    // went is cancelled, so lookups never pile up; the last one ends with the container.
    void lookupsNeverPileUp()
    {
        StandinLookup standin;
        QTemporaryDir dir;
        const QString tool = writeScript(
            dir.path(), "tool",
            QStringLiteral("printf '{\"installed\":true,\"running\":true,\"responding\":true,\"urls\":[\"http://exam-%s.invalid:8080/\"]}' "
                           "\"$(date +%N)\"\n"));
        HostReachabilitySettings settings;
        settings.timeout = 30s;
        settings.maxConcurrent = 2;
        settings.lookup = standin.lookup();
        {
            auto c = containerFor(tool, settings, 50ms);
            watchProbe(*c);
            QTRY_VERIFY_WITH_TIMEOUT(standin.started >= 6, 5000);
            // One address at a time: at most one lookup under way, every earlier one cancelled.
            QCOMPARE(standin.mostLive, 1);
            QCOMPARE(standin.cancelled.size(), standin.started - int(standin.live.size()));
            QVERIFY(standin.live.size() <= 1);
        }
        QVERIFY(standin.live.isEmpty());
        QCOMPARE(QSet<QString>(standin.names.begin(), standin.names.end()).size(), standin.names.size());
        for (const QString &name : std::as_const(standin.names))
            QVERIFY2(name.endsWith(QLatin1String(".invalid")), qPrintable(name));
    }

    // Many names at once, none answering: never more lookups under way than probes allowed.
    void lookupsAreBoundedWithTheProbes()
    {
        StandinLookup standin;
        QStringList urls;
        for (int i = 0; i < 10; ++i)
            urls << QStringLiteral("http://exam-%1.invalid/").arg(i);
        StatusFixture fx;
        fx.set(statusJson(urls));
        HostReachabilitySettings settings;
        settings.timeout = 150ms;
        settings.maxConcurrent = 3;
        settings.lookup = standin.lookup();
        auto c = containerFor(fx.tool, settings);
        watchProbe(*c);
        QTRY_VERIFY_WITH_TIMEOUT(c->read(hostReachabilityProvider).addresses.size() == 10
                                     && settled(c->read(hostReachabilityProvider)),
                                 5000);
        QCOMPARE(standin.started, 10);
        QCOMPARE(standin.mostLive, 3);
        QVERIFY(standin.live.isEmpty());
        for (const AddressProbe &p : c->read(hostReachabilityProvider).addresses)
            QCOMPARE(p.reason, ProbeReason::timeout);
    }

    // Addresses that are not http(s) addresses with a host are not contacted at all, and a
    // user name or password in an address is never sent.
    void invalidAddressesAreNotContacted()
    {
        TestServer server(TestServer::answer);
        const QString withUser = QStringLiteral("http://exam:secret@127.0.0.1:%1/").arg(server.port());
        StatusFixture fx;
        fx.set(statusJson({QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("not an address"), withUser}));
        QList<QUrl> contacted;
        HostReachabilitySettings settings;
        settings.onRequest = [&](const QUrl &u) { contacted << u; };
        auto c = containerFor(fx.tool, settings);
        watchProbe(*c);
        QTRY_VERIFY_WITH_TIMEOUT(c->read(hostReachabilityProvider).addresses.size() == 3
                                     && settled(c->read(hostReachabilityProvider)),
                                 5000);
        const HostReachability r = c->read(hostReachabilityProvider);
        QCOMPARE(r.addresses[0].reason, ProbeReason::invalidAddress);
        QCOMPARE(r.addresses[1].reason, ProbeReason::invalidAddress);
        QCOMPARE(r.addresses[2].outcome, ProbeOutcome::answers);
        QCOMPARE(contacted.size(), 1);
        QCOMPARE(contacted[0].userInfo(), QString());
        QCOMPARE(contacted[0].port(), int(server.port()));
    }

    // Ten addresses that all hang: never more probes at once than allowed, each address once.
    void concurrencyIsBounded()
    {
        TestServer server(TestServer::hang);
        QStringList urls;
        for (int i = 0; i < 10; ++i)
            urls << server.url(QStringLiteral("/%1").arg(i));
        StatusFixture fx;
        fx.set(statusJson(urls));
        HostReachabilitySettings settings;
        settings.timeout = 300ms;
        settings.maxConcurrent = 3;
        auto c = containerFor(fx.tool, settings);
        watchProbe(*c);
        auto *probe = c->notifier(hostReachabilityProvider);
        int most = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !(c->read(hostReachabilityProvider).addresses.size() == 10
                                       && settled(c->read(hostReachabilityProvider)))) {
            most = qMax(most, probe->probesInFlight());
            QTest::qWait(5);
        }
        QVERIFY(settled(c->read(hostReachabilityProvider)));
        QCOMPARE(most, 3);
        // The server sees an aborted connection go a moment after the next one came.
        QVERIFY2(server.maxOpen <= 6, qPrintable(QString::number(server.maxOpen)));
        QCOMPARE(server.connections, 10);
        for (const AddressProbe &p : c->read(hostReachabilityProvider).addresses)
            QCOMPARE(p.reason, ProbeReason::timeout);
    }

    // A status whose address changes at every poll: the probe of an address that went is
    // dropped, so probes never pile up.
    void addressesChangingEveryPoll()
    {
        TestServer server(TestServer::hang);
        QTemporaryDir dir;
        const QString tool = writeScript(
            dir.path(), "tool",
            QStringLiteral("printf '{\"installed\":true,\"running\":true,\"responding\":true,\"urls\":[\"http://127.0.0.1:%1/%s\"]}' "
                           "\"$(date +%N)\"\n")
                .arg(server.port()));
        HostReachabilitySettings settings;
        settings.timeout = 5s;
        settings.maxConcurrent = 2;
        auto c = containerFor(tool, settings, 100ms);
        watchProbe(*c);
        auto *probe = c->notifier(hostReachabilityProvider);
        int most = 0;
        int mostOpen = 0;
        QElapsedTimer t;
        t.start();
        while (server.connections < 6 && t.elapsed() < 5000) {
            most = qMax(most, probe->probesInFlight());
            mostOpen = qMax(mostOpen, server.open);
            QVERIFY(c->read(hostReachabilityProvider).addresses.size() <= 1);
            QTest::qWait(5);
        }
        QVERIFY(server.connections >= 6);
        QCOMPARE(most, 1);
        QVERIFY2(mostOpen <= 2, qPrintable(QString::number(mostOpen)));
        QVERIFY(probe->probesInFlight() <= 1);
    }

    // The same status poll after poll probes once; a changed status probes again at once;
    // otherwise the renewal period decides.
    void probesAgainOnChangeAndOnRenewal()
    {
        TestServer server(TestServer::answer);
        StatusFixture fx;
        fx.set(statusJson({server.url()}));
        {
            auto c = containerFor(fx.tool, HostReachabilitySettings{}, 100ms);
            watchProbe(*c);
            QTRY_COMPARE_WITH_TIMEOUT(server.connections, 1, 3000);
            QVERIFY(fx.waitForPolls(4));
            QCOMPARE(connectionsBeforeNow(server), 1);
            fx.set(statusJson({server.url()}, false));
            QTRY_COMPARE_WITH_TIMEOUT(server.connections, 2, 3000);
            QVERIFY(fx.waitForPolls(4));
            QCOMPARE(connectionsBeforeNow(server), 2);
            c->invalidate(hostReachabilityProvider);
            watchProbe(*c);
            QTRY_COMPARE_WITH_TIMEOUT(server.connections, 3, 3000);
            QTRY_COMPARE_WITH_TIMEOUT(c->read(hostReachabilityProvider).addresses.value(0).outcome, ProbeOutcome::answers, 3000);
        }
        HostReachabilitySettings often;
        often.renewal = 300ms;
        auto c = containerFor(fx.tool, often, 1h);
        watchProbe(*c);
        QTRY_VERIFY_WITH_TIMEOUT(server.connections >= 5, 3000);
        QCOMPARE(c->read(hostReachabilityProvider).addresses[0].outcome, ProbeOutcome::answers);
    }

    // The probe lives while a view watches it: when the last one goes, the renewal stops and
    // nothing more is contacted; a new watcher starts afresh.
    void probeStopsWhenNothingWatches()
    {
        TestServer server(TestServer::answer);
        StatusFixture fx;
        fx.set(statusJson({server.url()}));
        HostReachabilitySettings often;
        often.renewal = 200ms;
        auto c = containerFor(fx.tool, often, 1h);
        auto view = std::make_unique<QObject>();
        c->listen(hostReachabilityProvider, view.get(), [](const HostReachability &) {});
        QTRY_VERIFY_WITH_TIMEOUT(server.connections >= 2, 3000); // renewed while watched
        view.reset();
        QTRY_VERIFY(!c->exists(hostReachabilityProvider));
        const int before = server.connections;
        QVERIFY_NEVER_WITHIN(1000, server.connections > before);
        watchProbe(*c);
        QTRY_VERIFY_WITH_TIMEOUT(server.connections > before, 3000);
    }

    // With the simulator's own scenarios (each on a port of the test's own), everything the
    // probe contacts is on loopback, and it is exactly the addresses the status hands out.
    void simulatorPresetsContactOnlyLoopback()
    {
        auto dumpCli = std::make_shared<SystemHostCli>(QStringLiteral(SIM_PATH), trustAll, standinLauncher());
        const auto dump = await(dumpCli->run({"sim-presets"}));
        const QJsonObject presets = decodeJsonObject(dump->stdoutText);
        QVERIFY(presets.size() >= 10);
        const QByteArray oldHome = qgetenv("TESTVALE_SIM_HOME");
        int contactedPresets = 0;
        for (auto it = presets.begin(); it != presets.end(); ++it) {
            if (it.value().toObject().contains("hang"))
                continue; // its status takes seconds and hands out the default address anyway
            QTemporaryDir home;
            qputenv("TESTVALE_SIM_HOME", home.path().toUtf8());
            writeScenarioOnFreePort(it.value().toObject(), home.path(), true);
            QStringList hosts;
            HostReachabilitySettings settings;
            settings.timeout = 1500ms;
            settings.onRequest = [&](const QUrl &u) { hosts << u.host(); };
            {
                auto c = containerFor(QStringLiteral(SIM_PATH), settings);
                watchProbe(*c);
                QTRY_VERIFY_WITH_TIMEOUT(c->read(hostStatusProvider).hasValue() || c->read(hostStatusProvider).hasError(), 5000);
                const auto status = c->read(hostStatusProvider);
                QStringList expected;
                if (status.hasValue()) {
                    for (const QString &u : status.value().urls)
                        expected << QUrl(u).host();
                }
                QTRY_VERIFY_WITH_TIMEOUT(c->read(hostReachabilityProvider).addresses.size() == expected.size()
                                             && settled(c->read(hostReachabilityProvider)),
                                         5000);
                QCOMPARE(hosts, expected);
            }
            killSimServer(home.path());
            qputenv("TESTVALE_SIM_HOME", oldHome);
            for (const QString &h : hosts)
                QVERIFY2(loopbackHost(h), qPrintable(it.key() + ": " + h));
            contactedPresets += hosts.isEmpty() ? 0 : 1;
        }
        QVERIFY(contactedPresets >= 8);
    }

    // The probe against the simulator's server for real: the "running" preset's address
    // answers, the "address-unreachable" one's refuses while the server responds locally.
    void simulatorServerAnswersTheProbe_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<bool>("responding");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("reason");
        QTest::newRow("running") << "running" << true << int(ProbeOutcome::answers) << int(ProbeReason::none);
        QTest::newRow("address-unreachable") << "address-unreachable" << true << int(ProbeOutcome::noAnswer)
                                             << int(ProbeReason::refused);
        QTest::newRow("not-responding") << "not-responding" << false << int(ProbeOutcome::noAnswer)
                                        << int(ProbeReason::timeout);
    }
    void simulatorServerAnswersTheProbe()
    {
        QFETCH(QString, preset);
        QFETCH(bool, responding);
        QFETCH(int, outcome);
        QFETCH(int, reason);
        auto dumpCli = std::make_shared<SystemHostCli>(QStringLiteral(SIM_PATH), trustAll, standinLauncher());
        QJsonObject sc = decodeJsonObject(await(dumpCli->run({"sim-presets"}))->stdoutText).value(preset).toObject();
        QVERIFY(!sc.isEmpty());
        QTemporaryDir home;
        const quint16 port = writeScenarioOnFreePort(sc, home.path(), false);
        const QByteArray oldHome = qgetenv("TESTVALE_SIM_HOME");
        qputenv("TESTVALE_SIM_HOME", home.path().toUtf8());
        HostReachabilitySettings settings;
        settings.timeout = 1500ms;
        {
            auto c = containerFor(QStringLiteral(SIM_PATH), settings);
            watchProbe(*c);
            QTRY_VERIFY_WITH_TIMEOUT(c->read(hostReachabilityProvider).addresses.size() == 1
                                         && settled(c->read(hostReachabilityProvider)),
                                     8000);
            const HostStatus st = c->read(hostStatusProvider).value();
            QCOMPARE(st.urls, QStringList{QStringLiteral("http://127.0.0.20:%1").arg(port)});
            QCOMPARE(st.responding, responding);
            const AddressProbe p = c->read(hostReachabilityProvider).addresses.value(0);
            QCOMPARE(int(p.outcome), outcome);
            QCOMPARE(int(p.reason), reason);
        }
        killSimServer(home.path());
        qputenv("TESTVALE_SIM_HOME", oldHome);
    }

    // ---- run history --------------------------------------------------------------------

    // Every run and elevated run through the recording tool, in the order they started:
    // arguments, exit code, duration, the end of standard error, and runs that never ran.
    void recordsEachRun()
    {
        QTemporaryDir dir;
        QString err;
        for (int i = 1; i <= 12; ++i)
            err += QStringLiteral("line %1\n").arg(i);
        const QString tool = writeTool(dir.path(), ToolSpec(QStringLiteral("{\"installed\":true}"), 3, 0.2, err));
        auto history = std::make_shared<HostRunHistory>();
        RecordingHostCli cli(std::make_shared<SystemHostCli>(tool, trustAll, standinLauncher(), std::nullopt,
                                                             std::make_shared<HostCliLanguage>(QStringLiteral("vi"))),
                             history);
        const auto r = await(cli.run({"doctor", "--json"}));
        QCOMPARE(r->exitCode, 3);
        await(cli.runElevated({"start"}));

        RecordingHostCli refused(std::make_shared<SystemHostCli>(
                                     tool, [](const QString &) { return std::optional<QString>(QStringLiteral("no")); },
                                     standinLauncher()),
                                 history);
        QVERIFY(await(refused.runElevated({"update"}))->refusedTool.has_value());

        RecordingHostCli missing(std::make_shared<SystemHostCli>(dir.filePath("nothing-here"), trustAll, standinLauncher()),
                                 history);
        QVERIFY_THROWS_EXCEPTION(ProcessStartException, await(missing.run({"status", "--json"})));

        const QList<HostRunRecord> runs = history->records();
        QCOMPARE(runs.size(), 4);
        QCOMPARE(runs[0].args, (QStringList{"doctor", "--json"}));
        QVERIFY(!runs[0].elevated);
        QCOMPARE(runs[0].exitCode, std::optional<qint64>(3));
        QVERIFY(*runs[0].durationMs >= 150);
        QCOMPARE(runs[0].stderrTail, QStringLiteral("line 5\nline 6\nline 7\nline 8\nline 9\nline 10\nline 11\nline 12"));
        QCOMPARE(runs[1].args, QStringList{"start"});
        QVERIFY(runs[1].elevated);
        QCOMPARE(runs[1].exitCode, std::optional<qint64>(3));
        QVERIFY(runs[2].refusedByTrustCheck && !runs[2].exitCode);
        QVERIFY(runs[3].startFailed && !runs[3].exitCode && runs[3].durationMs);
        for (int i = 1; i < runs.size(); ++i)
            QVERIFY(runs[i - 1].startedAt <= runs[i].startedAt && runs[i - 1].id < runs[i].id);
        QCOMPARE(history->lastStatusText(), std::nullopt);
    }

    // Two runs that overlap are listed in the order they started; the status output kept is
    // that of the last status read that succeeded, exactly as printed.
    void overlappingRunsAndTheLastStatus()
    {
        QTemporaryDir dir;
        const QString slow = writeTool(dir.path(), ToolSpec(QStringLiteral("{\"a\": 1}\n"), 0, 0.4), "slow");
        const QString quick = writeTool(dir.path(), ToolSpec(QStringLiteral("{\"b\":\t2}\n"), 0), "quick");
        const QString failing = writeTool(dir.path(), ToolSpec(QStringLiteral("{}"), 1), "failing");
        auto history = std::make_shared<HostRunHistory>();
        RecordingHostCli slowCli(std::make_shared<SystemHostCli>(slow, trustAll, standinLauncher()), history);
        RecordingHostCli quickCli(std::make_shared<SystemHostCli>(quick, trustAll, standinLauncher()), history);
        RecordingHostCli failingCli(std::make_shared<SystemHostCli>(failing, trustAll, standinLauncher()), history);
        QStringList args{"status", "--json"};
        auto first = slowCli.run(args);
        auto second = quickCli.run(args);
        QTRY_VERIFY_WITH_TIMEOUT(history->records().value(1).durationMs.has_value(), 3000);
        QVERIFY(!history->records().value(0).durationMs.has_value());
        QCOMPARE(history->lastStatusText(), std::optional<QString>(QStringLiteral("{\"b\":\t2}\n")));
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(history->lastStatusText(), std::optional<QString>(QStringLiteral("{\"a\": 1}\n")));
        await(failingCli.run(args));
        QCOMPARE(history->lastStatusText(), std::optional<QString>(QStringLiteral("{\"a\": 1}\n")));
        QCOMPARE(history->records().size(), 3);
    }

    // The history and what it keeps of standard error stay bounded.
    void historyIsBounded()
    {
        HostRunHistory h;
        CliResult longStderr;
        longStderr.stderrText = QString(5000, 'e');
        for (int i = 0; i < 60; ++i)
            h.end(h.begin({QStringLiteral("status"), QString::number(i)}, false), longStderr);
        QCOMPARE(h.records().size(), HostRunHistory::kept);
        QCOMPARE(h.records().first().args.value(1), QStringLiteral("10"));
        QCOMPARE(h.records(20).size(), 20);
        QCOMPARE(h.records(20).first().args.value(1), QStringLiteral("40"));
        QCOMPARE(h.records().last().stderrTail.size(), HostRunHistory::stderrChars);
        QVERIFY(h.records().last().stderrTail.startsWith(QChar(0x2026)));
        QCOMPARE(HostRunHistory::tail(QStringLiteral("a\r\nb\n\n\n")), QStringLiteral("a\nb"));
    }

    // ---- diagnostic report --------------------------------------------------------------

    // The report of a known state, line by line in English; the Vietnamese one has the same
    // structure with the labels translated and every value as it is.
    void reportOfAKnownState()
    {
        const DiagnosticInputs in = knownInputs();
        const QString en = diagnosticReport(in, HostL10nEn());
        QString expectedRuns;
        for (int i = 6; i <= 23; ++i)
            expectedRuns += QStringLiteral("- 2026-12-21 09:00:%1.000 UTC  status --json  (exit code 0, %2 ms)\n")
                                .arg(i, 2, 10, QLatin1Char('0'))
                                .arg(40 + i);
        const QString expected = QStringLiteral(
            "Orvan Testvale diagnostic report\n"
            "Created: 2026-12-21 09:30:05 UTC\n"
            "\n== Control panel ==\n"
            "Version: 0.1.0\n"
            "Build: 57-g1a2b3c\n"
            "Operating system: Debian GNU/Linux 12 (bookworm)\n"
            "Qt: 6.4.2\n"
            "\n== Exam server tool ==\n"
            "Path: /usr/local/orvan-testvale/bin/orvan-testvale\n"
            "Present: yes\n"
            "Safe to run with administrator rights: no (/usr/local is writable by group)\n"
            "\n== Last status, as the tool printed it ==\n"
            "    {\"installed\":true,\"running\":true,\"responding\":false,\"urls\":[\"http://127.0.0.20:8080\"]}\n"
            "\n== Machine check ==\n"
            "- [ok] Disk space: 64 GB free.\n"
            "- [warn] Sleep is on: The machine may sleep\n"
            "    during an exam.\n"
            "    Fix: sudo pmset -a sleep 0\n"
            "\n== Updates ==\n"
            "Installed version: 2.0.3\n"
            "Latest version: 2.1.0\n"
            "New version available: yes\n"
            "Error: (none)\n"
            "Last update run: 2026-12-21 09:10:00 UTC, exit code 1, state rolledBack, message \"Returned to version 2.0.3.\"\n"
            "\n== Ready for the exam ==\n"
            "- [does not hold] The server runs and responds\n"
            "    running, not responding\n"
            "- [holds] Free disk\n"
            "- [not known yet] The address answers\n"
            "Addresses, from this machine:\n"
            "- http://127.0.0.20:8080: answers (HTTP 302), checked 2026-12-21 09:29:00 UTC\n"
            "- http://127.0.0.5:8080: no answer (timed out), checked 2026-12-21 09:29:03 UTC\n"
            "- http://127.0.0.6:8080: checking\n"
            "- https://127.0.0.21:8443: answers (HTTP 200, certificate not trusted by this machine), checked 2026-12-21 09:29:01 UTC\n"
            "\n== Last tool runs, oldest first ==\n")
            + expectedRuns
            + QStringLiteral("- 2026-12-21 09:00:24.000 UTC  start  (exit code 77, 64 ms)\n"
                             "- 2026-12-21 09:00:25.000 UTC  start  (exit code 1, 65 ms, with administrator rights)\n"
                             "    standard error:\n"
                             "      first line\n"
                             "      last line \uFFFD[31m\n");
        QCOMPARE(en, expected);

        const QString vi = diagnosticReport(in, HostL10nVi());
        const QStringList enLines = en.split(QLatin1Char('\n'));
        const QStringList viLines = vi.split(QLatin1Char('\n'));
        QCOMPARE(viLines.size(), enLines.size());
        for (int i = 0; i < enLines.size(); ++i) {
            const QString &e = enLines[i];
            const QString &v = viLines[i];
            QCOMPARE(v.startsWith(QStringLiteral("== ")), e.startsWith(QStringLiteral("== ")));
            QCOMPARE(v.startsWith(QStringLiteral("- ")), e.startsWith(QStringLiteral("- ")));
            // Values are the same in both: every value line is kept, only labels change.
            if (e.startsWith(QStringLiteral("    {")) || e.startsWith(QStringLiteral("      ")))
                QCOMPARE(v, e);
        }
        QVERIFY(vi.startsWith(QStringLiteral("Báo cáo chẩn đoán Orvan Testvale\n")));
        QVERIFY(vi.contains(QStringLiteral("\n== Kiểm tra máy ==\n- [ok] Disk space: 64 GB free.\n")));
        QVERIFY(vi.contains(QStringLiteral("An toàn để chạy với quyền quản trị: không (/usr/local is writable by group)\n")));
        QVERIFY(vi.contains(QStringLiteral("- http://127.0.0.5:8080: không trả lời (hết thời gian chờ), lúc 2026-12-21 09:29:03 UTC\n")));
        QVERIFY(vi.contains(QStringLiteral("- https://127.0.0.21:8443: có trả lời (HTTP 200, chứng chỉ không được máy này tin cậy), lúc 2026-12-21 09:29:01 UTC\n")));
        QVERIFY(vi.contains(QStringLiteral("  start  (mã thoát 1, 65 ms, với quyền quản trị)\n")));
    }

    // What is missing says so, instead of a made-up value.
    void reportOfAnEmptyState()
    {
        DiagnosticInputs in;
        in.panelVersion = QStringLiteral("0.1.0");
        const QString en = diagnosticReport(in, HostL10nEn());
        QVERIFY(en.contains(QStringLiteral("Safe to run with administrator rights: not checked\n")));
        QVERIFY(en.contains(QStringLiteral("== Last status, as the tool printed it ==\n(none)\n")));
        QVERIFY(en.contains(QStringLiteral("== Machine check ==\nnot known yet\n")));
        QVERIFY(en.contains(QStringLiteral("Latest version: not known yet\nLast update run: (none)\n")));
        QVERIFY(en.contains(QStringLiteral("== Ready for the exam ==\nnot known yet\nAddresses, from this machine:\n    not known yet\n")));
        QVERIFY(en.endsWith(QStringLiteral("== Last tool runs, oldest first ==\n(none)\n")));
        in.checksFailed = true;
        QVERIFY(diagnosticReport(in, HostL10nEn()).contains(QStringLiteral("== Machine check ==\nCould not check\n")));
    }

    // Nothing of the environment gets into the report, not even through the tool runs it
    // lists (the tools ran with the marker in their environment).
    void reportHoldsNothingFromTheEnvironment()
    {
        const QByteArray marker = "orvan-marker-7f3a9c";
        qputenv("ORVAN_REPORT_MARKER", marker);
        QTemporaryDir dir;
        const QString tool = writeTool(dir.path(), ToolSpec(QStringLiteral("{\"installed\":true}"), 0, 0, QStringLiteral("warning: x\n")));
        auto history = std::make_shared<HostRunHistory>();
        RecordingHostCli cli(std::make_shared<SystemHostCli>(tool, trustAll, standinLauncher()), history);
        await(cli.run({"status", "--json"}));
        DiagnosticInputs in = knownInputs();
        in.systemName = diagnosticSystemName();
        in.qtVersion = diagnosticQtVersion();
        in.statusText = history->lastStatusText();
        in.runs = history->records(reportedRuns);
        for (const HostL10n *l : std::initializer_list<const HostL10n *>{new HostL10nEn, new HostL10nVi}) {
            const QString report = diagnosticReport(in, *l);
            QVERIFY(!report.contains(QString::fromLatin1(marker)));
            QVERIFY(report.contains(QStringLiteral("    {\"installed\":true}\n")));
            QVERIFY(report.contains(QStringLiteral("      warning: x\n")));
            QVERIFY(report.contains(QString::fromLatin1(qVersion())));
            delete l;
        }
        qunsetenv("ORVAN_REPORT_MARKER");
    }

    void supportMail_data()
    {
        QTest::addColumn<bool>("vietnamese");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QVariant>("server");
        QTest::addColumn<QString>("subject");
        QTest::newRow("en") << false << "0.1.0" << QVariant("2.0.3") << "Orvan Testvale support: panel 0.1.0, server 2.0.3";
        QTest::newRow("en, server not known") << false << "0.1.0" << QVariant() << "Orvan Testvale support: panel 0.1.0, server not known";
        QTest::newRow("vi") << true << "0.1.0" << QVariant("2.0.3") << "Hỗ trợ Orvan Testvale: bảng điều khiển 0.1.0, máy chủ 2.0.3";
        QTest::newRow("en, odd version") << false << "0.1.0" << QVariant("2.0&x=1#y") << "Orvan Testvale support: panel 0.1.0, server 2.0&x=1#y";
    }
    // The footer's link: the subject carries both versions and survives any character in them.
    void supportMail()
    {
        QFETCH(bool, vietnamese);
        QFETCH(QString, panel);
        QFETCH(QVariant, server);
        QFETCH(QString, subject);
        const std::optional<QString> serverVersion = server.isValid() ? std::optional<QString>(server.toString()) : std::nullopt;
        const QString made = vietnamese ? HostL10nVi().supportMailSubject(panel, serverVersion)
                                        : HostL10nEn().supportMailSubject(panel, serverVersion);
        QCOMPARE(made, subject);
        const QUrl url = supportMailUrl(QStringLiteral("support@example.test"), made);
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), QStringLiteral("support@example.test"));
        const QUrl again(url.toString(QUrl::FullyEncoded));
        const QUrlQuery q(again);
        QCOMPARE(q.queryItems().size(), 1);
        QCOMPARE(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
    }

    // A status with thousands of addresses: the details list the first ones and count the
    // rest, and an address the probe never reached still counts as not known.
    void readinessListsTheFirstAddressesOfALongList()
    {
        HostL10nEn en;
        HostStatus s;
        s.installed = s.running = s.responding = true;
        s.diskFreeBytes = 100LL << 30;
        for (int i = 0; i < 3000; ++i)
            s.urls << QStringLiteral("http://127.0.%1.%2:8080").arg(i / 250).arg(i % 250 + 1);
        const auto clean = state::AsyncValue<QList<HostCheck>>::data({});
        HostReachability r;
        for (int i = 0; i < 16; ++i) {
            AddressProbe p;
            p.url = s.urls[i];
            p.outcome = ProbeOutcome::noAnswer;
            p.reason = ProbeReason::refused;
            r.addresses << p;
        }
        const HostReadiness ready = assessReadiness(s, clean, r, en);
        const QStringList listed = ready.criteria[3].shown.detail.split('\n');
        QCOMPARE(listed.size(), maxShownAddresses + 1);
        QCOMPARE(listed.first(), s.urls.first());
        QCOMPARE(listed[maxShownAddresses - 1], s.urls[maxShownAddresses - 1]);
        QCOMPARE(listed.last(), en.moreItems(3000 - maxShownAddresses));
        const QStringList probed = ready.criteria.last().shown.detail.split('\n');
        QCOMPARE(probed.size(), maxShownAddresses + 1);
        QVERIFY(probed[0].startsWith(s.urls[0] + ": no answer"));
        QCOMPARE(probed[16], s.urls[16] + ": " + en.readinessUnknown);
        QCOMPARE(probed.last(), en.moreItems(3000 - maxShownAddresses));
        // Sixteen refusals, the rest never probed: not known yet, not a failure.
        QCOMPARE(ready.criteria.last().shown.state, CriterionState::unknown);
        QCOMPARE(ready.line, en.readinessProbing);
        // An answering address far down the list is still found.
        AddressProbe far;
        far.url = s.urls[2999];
        far.outcome = ProbeOutcome::answers;
        r.addresses << far;
        const HostReadiness found = assessReadiness(s, clean, r, en);
        QVERIFY(found.ready());
        QCOMPARE(found.readyUrl, std::optional<QString>(s.urls[2999]));
    }

    // The pure assessment: a known failure comes before an answer not known yet, and the
    // sentence names the first address that answers, not the first of the list.
    void readinessPrefersFailuresAndNamesTheAnsweringAddress()
    {
        HostL10nEn en;
        HostStatus s;
        s.installed = s.running = s.responding = true;
        s.urls = QStringList{"http://127.0.0.5:8080", "http://127.0.0.20:8080"};
        s.diskFreeBytes = 100LL << 30;
        const auto clean = state::AsyncValue<QList<HostCheck>>::data({});
        HostReachability r;
        AddressProbe silent;
        silent.url = s.urls[0];
        silent.outcome = ProbeOutcome::noAnswer;
        silent.reason = ProbeReason::timeout;
        AddressProbe answers;
        answers.url = s.urls[1];
        answers.outcome = ProbeOutcome::answers;
        r.addresses = {silent, answers};
        HostReadiness ready = assessReadiness(s, clean, r, en);
        QVERIFY(ready.ready());
        QCOMPARE(ready.line, QStringLiteral("Ready for the exam: exam machines can open http://127.0.0.20:8080"));
        QCOMPARE(ready.readyUrl, std::optional<QString>(s.urls[1]));
        QVERIFY(ready.criteria.last().shown.detail.contains("http://127.0.0.5:8080: no answer (timed out)"));
        QVERIFY(ready.criteria.last().shown.detail.contains("http://127.0.0.20:8080: answers\n")
                || ready.criteria.last().shown.detail.endsWith("http://127.0.0.20:8080: answers"));
        // An answer over TLS with a certificate this machine does not trust is still an
        // answer, and the criterion says what was not trusted.
        r.addresses[1].untrustedCertificate = true;
        const HostReadiness untrusted = assessReadiness(s, clean, r, en);
        QVERIFY(untrusted.ready());
        QVERIFY(untrusted.criteria.last().shown.detail.endsWith(
            "http://127.0.0.20:8080: answers (certificate not trusted by this machine)"));
        r.addresses[1].untrustedCertificate = false;

        // The checks still run (unknown) and the disk is low (fails): the failure is named.
        s.diskFreeBytes = 2LL << 30;
        const HostReadiness low = assessReadiness(s, state::AsyncValue<QList<HostCheck>>::loading(), r, en);
        QCOMPARE(low.tone, ReadinessTone::warning);
        QCOMPARE(low.line, en.readinessDiskLow);
        QCOMPARE(low.criteria[1].shown.state, CriterionState::unknown);
        QCOMPARE(low.criteria[2].shown.state, CriterionState::fails);
        // The report lists the same criteria, in the same order.
        const DiagnosticReadiness forReport = low.forReport();
        QCOMPARE(forReport.criteria.size(), 5);
        QCOMPARE(forReport.criteria[2].name, en.readinessDiskCriterion);

        // An address the probe has not reached yet is not an answer.
        s.diskFreeBytes = 100LL << 30;
        const HostReadiness pending = assessReadiness(s, clean, HostReachability{}, en);
        QCOMPARE(pending.tone, ReadinessTone::warning);
        QCOMPARE(pending.line, en.readinessProbing);
        QVERIFY(!pending.readyUrl);
    }
};

QTEST_GUILESS_MAIN(TestReadinessCore)
#include "tst_readiness_core.moc"
