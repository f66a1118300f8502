#include <orvan_ui/color/scheme.h>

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
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject all = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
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
        static QMap<quint32, QMap<QString, Argb>> schemes; // one scheme per seed
        if (!schemes.contains(seed))
            schemes.insert(seed, DynamicScheme::fidelityOf(seed).roles());
        const auto roles = schemes.value(seed);
        QVERIFY2(roles.contains(role), qPrintable(role));
        QCOMPARE(QString::number(roles.value(role), 16).toUpper(), QString::number(expected, 16).toUpper());
    }

    void hctRoundTrip()
    {
        for (quint32 argb : {0xFF6D28D9u, 0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
            const Hct h = Hct::fromArgb(argb);
            QCOMPARE(Hct::from(h.hue(), h.chroma(), h.tone()).argb(), argb);
        }
    }
};

QTEST_GUILESS_MAIN(TestColor)
#include "tst_color.moc"
