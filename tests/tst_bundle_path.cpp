// The relaunch reopens the bundle the program runs from, else the installed one.
#include <testvale_host/core/bundle_path.h>

#include <QtTest>

using namespace testvale;

// Each row gives an executable folder and the exact bundle path runningBundlePath must return for
// it. The comparison is on the whole string, so a leftover slash or dot segment fails a row.
class TestBundlePath : public QObject {
    Q_OBJECT
private slots:
    void fromTheExecutableFolder_data()
    {
        QTest::addColumn<QString>("executableDir");
        QTest::addColumn<QString>("expected");
        // fromUtf16 without a length reads up to a zero unit, so the constant has to end in one.
        const QString installed = QString::fromUtf16(installedBundlePath);
        QTest::newRow("installed") << QStringLiteral("/Applications/Orvan Testvale.app/Contents/MacOS") << installed;
        QTest::newRow("a copy elsewhere")
            << QStringLiteral("/Users/lan/Downloads/Orvan Testvale.app/Contents/MacOS")
            << QStringLiteral("/Users/lan/Downloads/Orvan Testvale.app");
        QTest::newRow("renamed copy")
            << QStringLiteral("/Volumes/Orvan Testvale/Testvale 2.app/Contents/MacOS")
            << QStringLiteral("/Volumes/Orvan Testvale/Testvale 2.app");
        // Expects a normalised path: "./" drops out, "Apps/.." cancels itself and the last slash
        // goes, leaving /Users/lan/Orvan Testvale.app.
        QTest::newRow("trailing slash, dot segments")
            << QStringLiteral("/Users/lan/./Apps/../Orvan Testvale.app/Contents/MacOS/")
            << QStringLiteral("/Users/lan/Orvan Testvale.app");
        // Not inside a bundle: the installed one.
        QTest::newRow("build folder") << QStringLiteral("/home/lan/build/bin") << installed;
        // The tail matches, but the folder above Contents is "tools", without the .app ending.
        QTest::newRow("MacOS outside a bundle") << QStringLiteral("/opt/tools/Contents/MacOS") << installed;
        QTest::newRow("bundle named only .app") << QStringLiteral("/.app/Contents/MacOS") << installed;
        // The right shape but no leading slash, so it counts as no bundle.
        QTest::newRow("relative") << QStringLiteral("Orvan Testvale.app/Contents/MacOS") << installed;
        QTest::newRow("empty") << QString() << installed;
        // Contents/MacOS has to be the end of the path; a bundle further up is not searched for.
        QTest::newRow("deeper than MacOS")
            << QStringLiteral("/Applications/Orvan Testvale.app/Contents/MacOS/helpers") << installed;
    }
    void fromTheExecutableFolder()
    {
        QFETCH(QString, executableDir);
        QFETCH(QString, expected);
        QCOMPARE(runningBundlePath(executableDir), expected);
    }
};

QTEST_GUILESS_MAIN(TestBundlePath)
#include "tst_bundle_path.moc"
