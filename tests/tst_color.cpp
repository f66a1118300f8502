/*
 * Checks colour schemes made from a seed colour in three ways: against recorded reference values,
 * through a conversion to Hct and back, and against the table built ahead for one seed. The
 * reference rows test DynamicScheme itself, which the table tests then take as their measure.
 * fidelityRoles must give the same roles as DynamicScheme whether the seed is the built one or
 * another.
 */
#include <orvan_ui/color/scheme.h>
#include <orvan_ui/color/seed_scheme.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace orvan::ui::color;

// The colour scheme against values the published reference implementation produced
// (tests/fixtures/material_reference.json, made by tools/material-reference).
class TestColor : public QObject {
    Q_OBJECT
private slots:
    void referenceSchemes_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QString>("role");
        QTest::addColumn<quint32>("expected");
        QFile f(QStringLiteral(FIXTURES_DIR "/material_reference.json"));
        // A failure here leaves the data function before it adds a row.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject all = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            // Colours are stored as hexadecimal text, so "FF6D28D9" is read in base 16 as
            // 0xFF6D28D9.
            const quint32 seed = entry.value("seed").toString().toUInt(nullptr, 16);
            const QJsonObject roles = entry.value("roles").toObject();
            for (auto r = roles.begin(); r != roles.end(); ++r)
                QTest::addRow("%s %s", qPrintable(it.key()), qPrintable(r.key()))
                    << seed << r.key() << r.value().toString().toUInt(nullptr, 16);
        }
    }

    void referenceSchemes()
    {
        QFETCH(quint32, seed);
        QFETCH(QString, role);
        QFETCH(quint32, expected);
        // Static because the slot runs again for each role; rows with the same seed then share one
        // computed scheme.
        static QMap<quint32, QMap<QString, Argb>> schemes; // one scheme per seed
        if (!schemes.contains(seed))
            schemes.insert(seed, DynamicScheme::fidelityOf(seed).roles());
        const auto roles = schemes.value(seed);
        // Checked first, since value() gives 0 for a missing role and would report a wrong colour
        // instead of a missing name.
        QVERIFY2(roles.contains(role), qPrintable(role));
        QCOMPARE(QString::number(roles.value(role), 16).toUpper(), QString::number(expected, 16).toUpper());
    }

    void hctRoundTrip()
    {
        // Black, white and grey have almost no chroma to carry a hue, and the pure primaries lie
        // at the corners of sRGB; all must come back bit for bit.
        for (quint32 argb : {0xFF6D28D9u, 0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
            const Hct h = Hct::fromArgb(argb);
            QCOMPARE(Hct::from(h.hue(), h.chroma(), h.tone()).argb(), argb);
        }
    }

    // The kit's seed comes from a table made at build time: it must be exactly what the
    // algorithm gives now, role for role, and every other seed still goes to the algorithm.
    void builtTableIsTheAlgorithmsScheme()
    {
        QCOMPARE(builtSeed(), 0xFF6D28D9u);
        const auto computed = DynamicScheme::fidelityOf(builtSeed()).roles();
        QMap<QString, Argb> table;
        for (const SeedRole &r : builtSeedRoles()) {
            // insert() would silently replace an earlier entry, so a repeated name has to be
            // caught before it.
            QVERIFY2(!table.contains(QString::fromLatin1(r.name)), r.name);
            table.insert(QString::fromLatin1(r.name), r.argb);
        }
        // QMap keys come sorted, so the table's own order does not matter. Equal keys also rule
        // out extra roles, which the loop over computed would not notice.
        QCOMPARE(table.keys(), computed.keys());
        for (auto it = computed.cbegin(); it != computed.cend(); ++it)
            QCOMPARE(QString::number(table.value(it.key()), 16), QString::number(it.value(), 16));
        QCOMPARE(fidelityRoles(builtSeed()), computed);
    }

    void otherSeedsUseTheAlgorithm_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("blue") << 0xFF0000FFu;
        // Only the last blue step differs, D8 against D9, so a lookup that accepted a near match
        // would fail.
        QTest::newRow("one step from the kit's seed") << 0xFF6D28D8u;
        QTest::newRow("green") << 0xFF16A34Au;
    }
    void otherSeedsUseTheAlgorithm()
    {
        QFETCH(quint32, seed);
        const auto roles = fidelityRoles(seed);
        QCOMPARE(roles, DynamicScheme::fidelityOf(seed).roles());
        // Shows that the seed really changes the result: two equal but seed-blind schemes would
        // pass the comparison above.
        QVERIFY(roles.value(QStringLiteral("primaryContainer")) != fidelityRoles(builtSeed()).value(QStringLiteral("primaryContainer")));
    }
};

QTEST_GUILESS_MAIN(TestColor)
#include "tst_color.moc"
