/*
 * Pins the exact colours of the light palette and the pixel layout a card gives its header, rule
 * and body. The palette tests compare packed 0xAARRGGBB values and mostly need no widget. The card
 * tests build a root on the stack, parent the card to it, show the root and wait for exposure
 * before measuring, because positions are final only once the layout has run. Expected positions
 * are written as sums of padding, text height and rule, so a failure tells which part moved.
 */
#include <orvan_ui/components/card.h>
#include <orvan_ui/theme.h>
#include <orvan_ui/tokens.h>

#include <QLabel>
#include <QLayout>
#include <QTest>

using namespace orvan::ui;

// The test table passes its cells through Qt's metatype system, which is how the enum gets from
// addColumn to QFETCH.
Q_DECLARE_METATYPE(OrvanTone)

class TestKit : public QObject {
    Q_OBJECT
private slots:
    void lightPaletteTones_data()
    {
        QTest::addColumn<OrvanTone>("tone");
        QTest::addColumn<quint32>("fg");
        QTest::addColumn<quint32>("bg");
        QTest::addColumn<quint32>("border");
        QTest::newRow("neutral") << OrvanTone::neutral << 0xFF334155u << 0xFFF1F5F9u << 0xFFE2E8F0u;
        // The only row with see-through colours: background and border keep the foreground's RGB
        // at alpha 0x14 (20 of 255, about 8 %) and 0x40 (64 of 255, about 25 %). The u suffix
        // matters here, since these two literals fit a signed int and the table checks each cell
        // against its quint32 column.
        QTest::newRow("primary") << OrvanTone::primary << 0xFF6D28D9u << 0x146D28D9u << 0x406D28D9u;
        QTest::newRow("success") << OrvanTone::success << 0xFF047857u << 0xFFECFDF5u << 0xFFA7F3D0u;
        QTest::newRow("warning") << OrvanTone::warning << 0xFFB45309u << 0xFFFFFBEBu << 0xFFFDE68Au;
        QTest::newRow("danger") << OrvanTone::danger << 0xFFB91C1Cu << 0xFFFEF2F2u << 0xFFFECACAu;
        QTest::newRow("info") << OrvanTone::info << 0xFF0369A1u << 0xFFF0F9FFu << 0xFFBAE6FDu;
    }

    void lightPaletteTones()
    {
        QFETCH(OrvanTone, tone);
        QFETCH(quint32, fg);
        QFETCH(quint32, bg);
        QFETCH(quint32, border);
        // The same seed serves each row, so only the primary row can follow it; the others must
        // hold their fixed colours.
        const OrvanPalette p = OrvanPalette::light(argb(0xFF6D28D9));
        QCOMPARE(p.tone(tone).foreground.rgba(), fg);
        QCOMPARE(p.tone(tone).background.rgba(), bg);
        QCOMPARE(p.tone(tone).border.rgba(), border);
        // These two do not depend on the tone; line equals the neutral tone's border.
        QCOMPARE(p.line.rgba(), 0xFFE2E8F0u);
        QCOMPARE(p.muted.rgba(), 0xFF64748Bu);
    }

    void primaryAlphaIsReplacedNotMultiplied()
    {
        // The seed is half transparent (0x80). Multiplying would turn 0x14 into about 0x0A and
        // 0x40 into about 0x20; the result must match that of an opaque seed.
        const OrvanPalette p = OrvanPalette::light(argb(0x806D28D9));
        QCOMPARE(p.tone(OrvanTone::primary).background.rgba(), 0x146D28D9u);
        QCOMPARE(p.tone(OrvanTone::primary).border.rgba(), 0x406D28D9u);
    }

    void paletteOfFallsBackToThePlainThemesPrimary()
    {
        QWidget plain;
        const OrvanPalette fallback = OrvanPalette::of(&plain);
        // Nothing is attached to this widget, yet OrvanTheme::of must still give a scheme whose
        // primary can seed the palette.
        QCOMPARE(fallback, OrvanPalette::light(OrvanTheme::of(&plain).scheme.primary));

        QWidget root;
        OrvanTheme::attach(&root, std::make_shared<const OrvanTheme>(OrvanTheme::light()));
        // The theme sits on the root alone; the child has to find it through its parent.
        QWidget child(&root);
        QCOMPARE(OrvanPalette::of(&child), OrvanPalette::light(argb(0xFF6D28D9)));
        QVERIFY(OrvanTheme::of(&child).palette.has_value());
    }

    void cardWithoutTitleHasNoHeader()
    {
        QWidget root;
        auto *body = new QLabel(QStringLiteral("body"));
        // A subtitle and trailing view without a title are not shown either.
        auto *trailing = new QLabel(QStringLiteral("t"));
        auto *card = new OrvanCard({.subtitle = QStringLiteral("sub"), .trailing = trailing, .child = body,
                                    .padding = QMargins(16, 16, 16, 16)},
                                   &root);
        // The root has no layout, so the card keeps this size and the widths below can be worked
        // out from 400.
        card->resize(400, 200);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(!card->hasHeader());
        QVERIFY(!card->rule());
        QVERIFY(!trailing->isVisible());
        QCOMPARE(body->geometry().top(), 16);
        QCOMPARE(body->geometry().left(), 16);
        QCOMPARE(body->width(), 400 - 32);
    }

    // A header given to a card on screen is there at once, before any turn of the loop: the
    // next frame shows it, not a card without it that then moves everything below.
    void headerOfAShownCardIsShownAtOnce()
    {
        QWidget root;
        OrvanTheme::attach(&root, std::make_shared<const OrvanTheme>(OrvanTheme::light()));
        auto *body = new QLabel(QStringLiteral("body"));
        auto *card = new OrvanCard({.child = body, .padding = QMargins(16, 16, 16, 16)}, &root);
        card->resize(400, 200);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        for (const auto &[title, subtitle] : {std::pair<QString, std::optional<QString>>{QStringLiteral("Title"), std::nullopt},
                                              {QStringLiteral("Title"), QStringLiteral("sub")}}) {
            // The second pass starts with the header of the first still there, so it tests adding
            // a subtitle to a header already on screen.
            card->setTitle(title);
            card->setSubtitle(subtitle);
            QVERIFY(card->hasHeader());
            QVERIFY(card->titleText()->isVisible());
            QCOMPARE(bool(card->subtitleText()), subtitle.has_value());
            if (subtitle)
                QVERIFY(card->subtitleText()->isVisible());
            QVERIFY(card->rule()->isVisible());
            // Laid out without the loop: the body sits below the header and its rule.
            card->layout()->activate();
            QVERIFY(body->geometry().top() > card->rule()->mapTo(card, QPoint(0, 0)).y());
        }
    }

    void titleOnlyHeaderKeepsItsPaddingsAndRule()
    {
        QWidget root;
        OrvanTheme::attach(&root, std::make_shared<const OrvanTheme>(OrvanTheme::light()));
        auto *body = new QLabel(QStringLiteral("body"));
        auto *card = new OrvanCard({.title = QStringLiteral("Title"), .child = body, .padding = QMargins(16, 16, 16, 16)}, &root);
        card->resize(400, 200);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(card->hasHeader());
        QVERIFY(!card->subtitleText());
        const QPoint titleAt = card->titleText()->mapTo(card, QPoint(0, 0));
        QCOMPARE(titleAt, QPoint(16, 16));
        QCOMPARE(card->titleText()->textStyle().size, 14.0);
        QCOMPARE(card->titleText()->textStyle().weight, 600);
        QCOMPARE(card->rule()->height(), 1);
        // The rule runs from edge to edge: the padding of 16 insets the texts and the body, not
        // the rule.
        QCOMPARE(card->rule()->width(), 400);
        const int ruleY = card->rule()->mapTo(card, QPoint(0, 0)).y();
        QCOMPARE(ruleY, 16 + 20 + 16); // padding, one title line, padding
        // With the rule at 52, the body starts at 52 + 1 + 16 = 69.
        QCOMPARE(body->mapTo(card, QPoint(0, 0)).y(), ruleY + 1 + 16);
        QCOMPARE(card->rule()->palette().color(QPalette::Window).rgba(), 0xFFE2E8F0u);
    }

    void subtitleSitsTwoBelowTheTitleInBodySmall()
    {
        QWidget root;
        OrvanTheme::attach(&root, std::make_shared<const OrvanTheme>(OrvanTheme::light()));
        // No padding is passed, so the 16 expected below is the card's default.
        auto *card = new OrvanCard({.title = QStringLiteral("Title"), .subtitle = QStringLiteral("Sub"), .child = new QWidget}, &root);
        card->resize(400, 200);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QCOMPARE(card->subtitleText()->mapTo(card, QPoint(0, 0)).y(), 16 + 20 + 2);
        QCOMPARE(card->subtitleText()->textStyle().color.rgba(), 0xFF64748Bu);
        QCOMPARE(card->subtitleText()->textStyle().size, 12.0);
    }
};

// Supplies main() with an application object, which widgets need before they are built. The moc
// output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestKit)
#include "tst_kit.moc"
