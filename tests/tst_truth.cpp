// What the panel shows, keeps and saves is what is so: addresses that cannot hide a part of
// themselves, saves that never leave a cut file, readiness and the report.

#include "full_disk.h"

#include <testvale_host/core/lang_store.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/readiness.h>
#include <testvale_host/core/visible_text.h>
#include <testvale_host/core/whole_save.h>

#include <QFile>
#include <QSaveFile>
#include <QTest>

using namespace testvale;
using namespace testsupport;

namespace {

// A live status with one address that answers and plenty of disk: ready unless a test says otherwise.
struct ReadyWorld {
    HostStatus status;
    HostReachability reach;
    ReadyWorld()
    {
        status.installed = status.running = status.responding = true;
        status.urls = QStringList{QStringLiteral("http://127.0.0.1:8080")};
        status.diskFreeBytes = 100LL << 30;
        AddressProbe p;
        p.url = status.urls[0];
        p.outcome = ProbeOutcome::answers;
        reach.addresses = {p};
    }
    HostReadiness assess(const HostL10n &l, const QList<HostCheck> &checks = {}) const
    {
        return assessReadiness(status, state::AsyncValue<QList<HostCheck>>::data(checks), reach, l);
    }
};

const ReadinessCriterion *criterion(const HostReadiness &r, ReadinessCriterionId id)
{
    for (const ReadinessCriterion &c : r.criteria)
        if (c.id == id)
            return &c;
    return nullptr;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

} // namespace

class TestTruth : public QObject {
    Q_OBJECT
private slots:
    // ---- addresses that cannot lie ----------------------------------------------------------

    void hiddenCharactersAreWrittenOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain address") << "http://127.0.0.1:8080/thi?lớp=10A" << "http://127.0.0.1:8080/thi?lớp=10A";
        QTest::newRow("right-to-left override") << QString::fromUtf8("http://\u202Eevil.com") << "http://\\u202Eevil.com";
        QTest::newRow("embeddings and pop") << QString::fromUtf8("a\u202Ab\u202Bc\u202Cd\u202De")
                                             << "a\\u202Ab\\u202Bc\\u202Cd\\u202De";
        QTest::newRow("isolates") << QString::fromUtf8("\u2066x\u2067y\u2068z\u2069") << "\\u2066x\\u2067y\\u2068z\\u2069";
        QTest::newRow("marks") << QString::fromUtf8("l\u200Er\u200Fa\u061C") << "l\\u200Er\\u200Fa\\u061C";
        QTest::newRow("zero width and byte order mark") << QString::fromUtf8("ab\u200Bc\u200Dd\uFEFF")
                                                        << "ab\\u200Bc\\u200Dd\\uFEFF";
        QTest::newRow("C0, DEL and C1 controls") << QStringLiteral("a\x1b[31mb\nc\x7f") + QChar(0x85) + QChar(0x9B)
                                                 << "a\\u001B[31mb\\u000Ac\\u007F\\u0085\\u009B";
        QTest::newRow("line and paragraph separators") << QString::fromUtf8("a\u2028b\u2029") << "a\\u2028b\\u2029";
        QTest::newRow("tag past U+FFFF") << QString::fromUcs4(U"x\U000E0041y") << "x\\U0E0041y";
        QTest::newRow("letters past U+FFFF stay") << QString::fromUcs4(U"m\U0001F600n") << QString::fromUcs4(U"m\U0001F600n");
        QTest::newRow("right-to-left letters stay") << QString::fromUtf8("http://שלום.example") << QString::fromUtf8("http://שלום.example");
    }

    void hiddenCharactersAreWrittenOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(visibleText(text), shown);
        // What is written out has nothing hidden left in it.
        for (char32_t c : visibleText(text).toUcs4())
            QVERIFY2(!isHiddenCodePoint(c), qPrintable(QString::number(uint(c), 16)));
    }

    // ---- readiness ----------------------------------------------------------------------------

    void readinessNeedsAnAdministrator_data()
    {
        QTest::addColumn<bool>("vietnamese");
        QTest::addColumn<QVariant>("rootExists"); // invalid: not in the status
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("line");
        QTest::newRow("none yet") << false << QVariant(false) << false
                                  << "Not ready: the exam server has no administrator yet. Create one with “Create administrator” below.";
        QTest::newRow("none yet (vi)") << true << QVariant(false) << false
                                       << "Chưa sẵn sàng: máy chủ thi chưa có tài khoản quản trị. Hãy bấm “Tạo tài khoản quản trị” bên dưới.";
        QTest::newRow("exists") << false << QVariant(true) << true << "Ready for the exam: exam machines can open http://127.0.0.1:8080";
        QTest::newRow("not said") << false << QVariant() << true << "Ready for the exam: exam machines can open http://127.0.0.1:8080";
    }

    void readinessNeedsAnAdministrator()
    {
        QFETCH(bool, vietnamese);
        QFETCH(QVariant, rootExists);
        QFETCH(bool, ready);
        QFETCH(QString, line);
        HostL10nEn en;
        HostL10nVi vi;
        const HostL10n &l = vietnamese ? static_cast<const HostL10n &>(vi) : en;
        ReadyWorld w;
        if (rootExists.isValid())
            w.status.rootExists = rootExists.toBool();
        const HostReadiness r = w.assess(l);
        QCOMPARE(r.ready(), ready);
        QCOMPARE(r.line, line);
        const ReadinessCriterion *c = criterion(r, ReadinessCriterionId::hasAdministrator);
        if (!rootExists.isValid()) {
            QVERIFY(!c); // a tool that does not say is not taken to say either
            return;
        }
        QVERIFY(c);
        QCOMPARE(c->shown.name, l.readinessRootCriterion);
        QCOMPARE(c->shown.state, rootExists.toBool() ? CriterionState::holds : CriterionState::fails);
        QCOMPARE(r.criteria[1].id, ReadinessCriterionId::hasAdministrator); // right after the server itself
        if (!rootExists.toBool())
            QCOMPARE(r.tone, ReadinessTone::danger);
        // The report lists it with the rest.
        QCOMPARE(r.forReport().criteria[1].name, l.readinessRootCriterion);
    }

    void warningsReadAsNotInTheWay_data()
    {
        QTest::addColumn<bool>("vietnamese");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("detail");
        QTest::newRow("one") << false << 1 << "The machine check finds nothing that stops the exam"
                             << "1 warning, none of them in the way of the exam";
        QTest::newRow("two (vi)") << true << 2 << "Kiểm tra máy không thấy lỗi cản trở kỳ thi"
                                  << "2 cảnh báo, không cảnh báo nào cản trở kỳ thi";
        QTest::newRow("none") << false << 0 << "The machine check finds nothing that stops the exam" << "Ready";
    }

    void warningsReadAsNotInTheWay()
    {
        QFETCH(bool, vietnamese);
        QFETCH(int, warnings);
        QFETCH(QString, name);
        QFETCH(QString, detail);
        HostL10nEn en;
        HostL10nVi vi;
        const HostL10n &l = vietnamese ? static_cast<const HostL10n &>(vi) : en;
        QList<HostCheck> checks;
        for (int i = 0; i < warnings; ++i) {
            HostCheck c;
            c.level = QStringLiteral("warn");
            c.title = QStringLiteral("Sleep is on");
            checks << c;
        }
        const HostReadiness r = ReadyWorld().assess(l, checks);
        QVERIFY(r.ready());
        const ReadinessCriterion *c = criterion(r, ReadinessCriterionId::machineCheck);
        QVERIFY(c);
        QCOMPARE(c->shown.state, CriterionState::holds);
        QCOMPARE(c->shown.name, name);
        QCOMPARE(c->shown.detail, detail);
    }

    // ---- saves that are whole or not made -----------------------------------------------------

    void saveReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("report.txt");
        QVERIFY(!saveWhole(path, "first"));
        QCOMPARE(contentOf(path), QByteArray("first"));
        QVERIFY(!saveWhole(path, "second, longer"));
        QCOMPARE(contentOf(path), QByteArray("second, longer"));
        // A folder that does not exist is a failure with a reason, and nothing is made.
        const auto failed = saveWhole(dir.filePath("no/such/report.txt"), "x");
        QVERIFY(failed && !failed->isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("no/such/report.txt")));
    }

    void saveOnAFullDiskFailsAndKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("a few bytes") << 12;
        QTest::newRow("more than the buffer") << 100 * 1024;
    }

    void saveOnAFullDiskFailsAndKeepsTheOldFile()
    {
        QFETCH(int, size);
        FullDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString path = disk.filePath("report.txt");
        const QByteArray old = "the report saved before\n";
        QVERIFY(!saveWhole(path, old));
        QVERIFY(disk.fill());
        const auto failed = saveWhole(path, QByteArray(size, 'n'));
        QVERIFY2(failed, "a save on a full disk said it was done");
        QVERIFY(!failed->isEmpty());
        QCOMPARE(contentOf(path), old);
        // No half-written file is left beside it.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".filler", "report.txt"}));
    }

    void languageSaveOnAFullDiskKeepsTheOldChoice()
    {
        FullDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(disk.path()));
        FileHostLangStore store;
        store.save(QStringLiteral("vi"));
        QCOMPARE(store.load(), std::optional<QString>(QStringLiteral("vi")));
        QVERIFY(disk.fill());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The language could not be saved"));
        store.save(QStringLiteral("en"));
        const std::optional<QString> kept = store.load();
        qputenv("HOME", home);
        QCOMPARE(kept, std::optional<QString>(QStringLiteral("vi")));
        QCOMPARE(contentOf(disk.filePath(".orvan-testvale-lang")), QByteArray("vi"));
    }
};

QTEST_GUILESS_MAIN(TestTruth)
#include "tst_truth.moc"
