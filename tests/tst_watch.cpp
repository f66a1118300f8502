// The once-per-change rule of the status icon's notifications, and the setting that keeps it
// watching after the window is closed.

#include <testvale_host/core/keep_watching.h>
#include <testvale_host/core/l10n/watch_l10n.h>
#include <testvale_host/core/watch.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace testvale;

Q_DECLARE_METATYPE(QList<int>)

namespace {

using L = ServerLook;
using E = WatchEvent;

// One letter per look, so that a row of the table reads as the sequence it is.
ServerLook lookOf(QChar c)
{
    switch (c.toLatin1()) {
    case 'r': return L::running;
    case 's': return L::stopped;
    case 'n': return L::notResponding;
    case 'u': return L::unreadable;
    default: return L::unknown; // '.'
    }
}

QString eventName(E e)
{
    switch (e) {
    case E::stoppedAnswering: return QStringLiteral("down");
    case E::answersAgain: return QStringLiteral("up");
    default: return QStringLiteral("other");
    }
}

HostStatus statusOf(bool installed, bool running, bool responding)
{
    HostStatus s;
    s.installed = installed;
    s.running = running;
    s.responding = responding;
    return s;
}

} // namespace

class TestWatch final : public QObject {
    Q_OBJECT
private slots:
    void serverSequences_data();
    void serverSequences();
    void ownActionsAreNotNews();
    void looksOfTheStatus();
    void projectionSequences();
    void everyUpdateEndIsTold();
    void texts_data();
    void texts();
    void settingIsOffUntilTurnedOnAndKept();
};

void TestWatch::serverSequences_data()
{
    QTest::addColumn<QString>("looks"); // r running, s stopped, n not responding, u unreadable, . no answer yet
    QTest::addColumn<QStringList>("told");
    QTest::newRow("steady polls say nothing") << "rrrrrr" << QStringList{};
    QTest::newRow("the first look only sets the start") << "n" << QStringList{};
    QTest::newRow("started down, then answers") << "nnr" << QStringList{"up"};
    QTest::newRow("stops answering once, however many polls") << "rrnnnn" << QStringList{"down"};
    QTest::newRow("down then up") << "rnnrr" << QStringList{"down", "up"};
    QTest::newRow("one kind of down to another is told once") << "rnsuns" << QStringList{"down"};
    QTest::newRow("stopped outright") << "rs" << QStringList{"down"};
    QTest::newRow("status unreadable") << "ru" << QStringList{"down"};
    QTest::newRow("flapping: each change") << "rnrnr" << QStringList{"down", "up", "down", "up"};
    QTest::newRow("a poll still running changes nothing") << "r.r.n.n" << QStringList{"down"};
    QTest::newRow("loading first, then up") << "..r" << QStringList{};
}

void TestWatch::serverSequences()
{
    QFETCH(QString, looks);
    QFETCH(QStringList, told);
    HostWatch watch;
    QStringList heard;
    connect(&watch, &HostWatch::notice, this, [&heard](const WatchNotice &n) { heard << eventName(n.event); });
    for (QChar c : looks)
        watch.observeServer(lookOf(c));
    QCOMPARE(heard, told);
}

void TestWatch::ownActionsAreNotNews()
{
    // The user stops the server in the panel: the panel shows it; no notice. It answers again
    // later (started by someone else): that is news.
    WatchRule rule;
    QVERIFY(!rule.observeServer(L::running));
    QVERIFY(!rule.observeServer(L::stopped, /*ownAction=*/true));
    QVERIFY(!rule.observeServer(L::stopped));
    const auto up = rule.observeServer(L::running);
    QVERIFY(up);
    QCOMPARE(up->event, E::answersAgain);
    // A restart of their own that passes through down says nothing either.
    QVERIFY(!rule.observeServer(L::notResponding, true));
    QVERIFY(!rule.observeServer(L::running, true));
    const auto down = rule.observeServer(L::notResponding);
    QVERIFY(down);
    QCOMPARE(down->event, E::stoppedAnswering);

    // An update stops and starts the server: only its end is told.
    HostWatch watch;
    QList<E> heard;
    connect(&watch, &HostWatch::notice, this, [&heard](const WatchNotice &n) { heard << n.event; });
    watch.observeServer(L::running);
    watch.ownWorkBegins();
    watch.observeServer(L::notResponding);
    watch.observeServer(L::stopped);
    watch.observeServer(L::running);
    watch.ownWorkEnds();
    watch.updateEnded(UpdateEnd::installed, QStringLiteral("2.1.0"));
    watch.observeServer(L::notResponding); // after it, news again
    QCOMPARE(heard, (QList<E>{E::updateInstalled, E::stoppedAnswering}));
}

void TestWatch::looksOfTheStatus()
{
    using AV = state::AsyncValue<HostStatus>;
    QCOMPARE(serverLook(AV::loading()), L::unknown);
    QCOMPARE(serverLook(AV::data(statusOf(true, true, true))), L::running);
    QCOMPARE(serverLook(AV::data(statusOf(true, true, false))), L::notResponding);
    QCOMPARE(serverLook(AV::data(statusOf(true, false, false))), L::stopped);
    QCOMPARE(serverLook(AV::data(statusOf(false, false, false))), L::stopped);
    // A failure keeps the last value beside it; the failure is what the window shows.
    const AV failed = AV::data(statusOf(true, true, true)).withError(std::make_exception_ptr(std::runtime_error("x")));
    QCOMPARE(serverLook(failed), L::unreadable);
    // A rebuild under way keeps the last outcome.
    QCOMPARE(serverLook(AV::data(statusOf(true, true, true)).asLoading()), L::running);
}

void TestWatch::projectionSequences()
{
    using P = ProjectedLook;
    HostWatch watch;
    QList<WatchNotice> heard;
    connect(&watch, &HostWatch::notice, this, [&heard](const WatchNotice &n) { heard << n; });
    const QString a = QStringLiteral("192.168.1.20:8080");
    const QString b = QStringLiteral("10.0.0.5:8080");
    watch.observeProjection(P::fine, a);
    watch.observeProjection(P::fine, a);
    QVERIFY(heard.isEmpty());
    watch.observeProjection(P::notAnswering, a);
    watch.observeProjection(P::notAnswering, a); // the next probe finds the same
    QCOMPARE(heard, (QList<WatchNotice>{{E::projectedAddressNotAnswering, a}}));
    watch.observeProjection(P::notAnswering, b); // another chip, the same trouble: nothing new
    QCOMPARE(heard.size(), 1);
    watch.observeProjection(P::changed, b);
    QCOMPARE(heard.last(), (WatchNotice{E::projectedAddressChanged, b}));
    // The server going down is the server's own notice.
    watch.observeProjection(P::serverDown, b);
    QCOMPARE(heard.size(), 2);
    watch.observeProjection(P::fine, b);
    watch.observeProjection(P::notAnswering, b); // answered again, then not: a new change
    QCOMPARE(heard.size(), 3);
    watch.observeProjection(P::fine, QString()); // the page closed
    watch.observeProjection(P::notAnswering, a); // a new projection that does not answer
    QCOMPARE(heard.size(), 4);
}

void TestWatch::everyUpdateEndIsTold()
{
    HostWatch watch;
    QList<WatchNotice> heard;
    connect(&watch, &HostWatch::notice, this, [&heard](const WatchNotice &n) { heard << n; });
    watch.updateEnded(UpdateEnd::failed, QStringLiteral("x"));
    watch.updateEnded(UpdateEnd::failed, QStringLiteral("x")); // a second run that failed too
    watch.updateEnded(UpdateEnd::rolledBack, QStringLiteral("y"));
    watch.updateEnded(UpdateEnd::installed, QStringLiteral("z"));
    QCOMPARE(heard, (QList<WatchNotice>{{E::updateFailed, "x"}, {E::updateFailed, "x"}, {E::updateRolledBack, "y"},
                                        {E::updateInstalled, "z"}}));
}

void TestWatch::texts_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << "en";
    QTest::newRow("vi") << "vi";
}

void TestWatch::texts()
{
    QFETCH(QString, lang);
    const auto l10n = lookupHostL10n(QLocale(lang));
    const WatchTexts &t = watchTexts(*l10n);
    QCOMPARE(t.localeName, lang);
    const QString address = QStringLiteral("192.168.1.20:8080");
    QSet<QString> titles;
    for (E e : {E::stoppedAnswering, E::answersAgain, E::projectedAddressChanged, E::projectedAddressNotAnswering,
                E::updateInstalled, E::updateRolledBack, E::updateFailed}) {
        QVERIFY(!t.title(e).isEmpty());
        titles.insert(t.title(e));
        const QString body = t.body({e, address});
        QVERIFY2(!body.isEmpty(), qPrintable(t.title(e)));
        if (e == E::projectedAddressChanged || e == E::projectedAddressNotAnswering)
            QVERIFY(body.contains(address));
    }
    QCOMPARE(titles.size(), 7); // each change says which it is
    for (const QString &s : {t.openPanel, t.projectAddress, t.quit, t.keepWatchingTitle, t.keepWatchingSubtitle})
        QVERIFY(!s.isEmpty());
    if (lang == QLatin1String("vi"))
        QCOMPARE(t.keepWatchingTitle, QStringLiteral("Tiếp tục theo dõi sau khi đóng cửa sổ"));
    else
        QCOMPARE(t.keepWatchingTitle, QStringLiteral("Keep watching after the window is closed"));
}

void TestWatch::settingIsOffUntilTurnedOnAndKept()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state/orvan-testvale/keep-watching"));
    auto makeContainer = [&file] {
        std::vector<state::Override> ov{hostKeepWatchingStoreProvider.overrideWith(
            [file](state::Ref) -> std::shared_ptr<HostKeepWatchingStore> { return std::make_shared<FileKeepWatchingStore>(file); })};
        return std::make_unique<state::ProviderContainer>(std::move(ov));
    };
    {
        auto c = makeContainer();
        QCOMPARE(c->read(hostKeepWatchingProvider), false); // off by default
        QVERIFY(!QFile::exists(file));                       // and reading writes nothing
        c->notifier(hostKeepWatchingProvider)->set(true);
        QCOMPARE(c->read(hostKeepWatchingProvider), true);
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("on\n"));
    f.close();
    QCOMPARE(QFile::permissions(QFileInfo(file).path()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    {
        auto c = makeContainer(); // the next run reads it back
        QCOMPARE(c->read(hostKeepWatchingProvider), true);
        c->notifier(hostKeepWatchingProvider)->set(false);
    }
    QCOMPARE(makeContainer()->read(hostKeepWatchingProvider), false);
    // Anything else in the file reads as never set: off.
    for (const QByteArray &junk : {QByteArray("yes"), QByteArray(""), QByteArray(100, 'o')}) {
        QFile w(file);
        QVERIFY(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(junk);
        w.close();
        QCOMPARE(makeContainer()->read(hostKeepWatchingProvider), false);
    }
    // A folder in the file's place (or a FIFO) is not read as a setting.
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(file));
    QCOMPARE(makeContainer()->read(hostKeepWatchingProvider), false);
}

QTEST_GUILESS_MAIN(TestWatch)
#include "tst_watch.moc"
