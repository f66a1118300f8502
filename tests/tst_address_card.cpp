/*
 * Runs the application against a scripted tool that prints a chosen status, then checks how the
 * address card shows, copies, opens and projects the addresses in it. The status travels from
 * statusJson() through the tool and the page's read of it to the card, so a test waits until
 * card() finds one before touching it. Fixed statuses use statusTool(); tests that follow changes
 * use ChangingTool with a poll of 100 ms. Clipboard and running tools are shared by the tests,
 * which is why init() empties the one and cleanup() waits for the other.
 */
#include <support/app_fixture.h>
#include <support/changing_tool.h>

#include <testvale_host/core/tool_text.h>
#include <testvale_host/host_page/address_card.h>
#include <testvale_host/host_page/footer.h>
#include <testvale_host/host_page/panel.h>
#include <testvale_host/host_page/readiness_line.h>
#include <testvale_host/host_page/settings_card.h>
#include <testvale_host/host_page/status_card.h>
#include <testvale_host/navigator.h>
#include <testvale_host/projection/projection_page.h>
#include <testvale_host/projection/qr_code_view.h>

#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/card.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/theme.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Null as long as the panel or its address card is not there, so it serves as the condition to
// wait on. Tests that change the status call it again instead of trusting an older pointer.
AddressCard *card(const AppFixture &f)
{
    return f.panel() ? f.panel()->addressCard() : nullptr;
}

// Read as plain text in the order of the rows: an address with tags in it matches only if it was
// shown literally, not rendered as markup.
QStringList rowTexts(const AddressCard *c)
{
    QStringList out;
    for (auto *row : c->rows())
        out << row->text()->toPlainText();
    return out;
}

// Null whenever the top route is something other than a projection, such as the host page after
// closing.
ProjectionPage *topProjection(const AppFixture &f)
{
    return qobject_cast<ProjectionPage *>(f.app->navigator()->topRoute());
}

// Tests index into this list: entry 0 is the one the QR code must hold. The three differ in form,
// with a bare host, a path and an IPv6 literal in brackets.
const QStringList three{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.2:8080/exam"),
                        QStringLiteral("http://[::1]:8080")};

} // namespace

// Each test builds its own tool folder and fixture as locals, so the tests can run alone or in
// another order.
class TestAddressCard : public QObject {
    Q_OBJECT
private slots:
    // Needed before the first window, since the tests compare font sizes, line heights and wrapped
    // text.
    void initTestCase() { orvan::ui::OrvanTheme::loadFonts(); }
    void init() { QGuiApplication::clipboard()->clear(); }
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }

    // ---- what the card shows --------------------------------------------------------------

    void cardShowsItsAddresses_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one") << QStringList{QStringLiteral("http://127.0.0.1:8080")};
        QTest::newRow("three, in the tool's order") << three;
        // Counted down from 12 to 1, so that a card which sorted its addresses would be caught.
        // The test wants a row for each, so maxShownAddresses must be at least 12.
        QStringList twelve;
        for (int i = 12; i >= 1; --i)
            twelve << QStringLiteral("http://127.0.0.%1:8080").arg(i);
        QTest::newRow("twelve") << twelve;
        // What the tool may print goes through as it stands, never as markup.
        QTest::newRow("odd addresses")
            << QStringList{QStringLiteral("http://127.0.0.1"), QStringLiteral("http://127.0.0.1:8080/thi?lớp=10A&tên=Đức"),
                           QStringLiteral("http://máy-chủ.local:8080"), QStringLiteral("<b>not a url</b> %zz"),
                           QStringLiteral("http://[fe80::1%eth0]:8080")};
    }

    void cardShowsItsAddresses()
    {
        QFETCH(QStringList, urls);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), statusJson(urls)));
        QTRY_VERIFY(card(f));
        AddressCard *c = card(f);
        QCOMPARE(c->card()->titleText()->text(), QStringLiteral("Address for exam machines"));
        // Without an address the card keeps its title and trades the rest for one sentence of
        // help: no subtitle, no rows and no buttons.
        if (urls.isEmpty()) {
            QVERIFY(!c->card()->subtitleText() || !c->card()->subtitleText()->isVisible());
            QVERIFY(c->noAddressText());
            QCOMPARE(c->noAddressText()->text(),
                     QStringLiteral("This machine is not on a local network. Plug in a cable or turn on Wi-Fi."));
            QVERIFY(c->rows().isEmpty());
            QVERIFY(!c->projectButton() && !c->openButton());
            // The accessors can be null while a removed button still waits for its deferred
            // deletion, so the children themselves are awaited.
            QTRY_VERIFY(c->findChildren<QAbstractButton *>().isEmpty()); // whatever was dropped is gone too
            return;
        }
        QCOMPARE(c->card()->subtitleText()->text(),
                 QStringLiteral("Exam machines on the same network open this address or scan the QR code."));
        QVERIFY(!c->noAddressText());
        QCOMPARE(rowTexts(c), urls);
        // shownAddresses() is the full list and rows() the part that got widgets. They agree here
        // because these lists are short; the tests with big answers see them differ.
        QCOMPARE(c->shownAddresses(), urls);
        // Expected font values come from the theme that applies to the card, so a change of the
        // type scale does not break the test.
        const auto &theme = orvan::ui::OrvanTheme::of(c);
        QWidget *body = c->card()->child();
        for (auto *row : c->rows()) {
            QCOMPARE(row->text()->font().pixelSize(), theme.style(orvan::ui::TextRole::titleMedium).font().pixelSize());
            QCOMPARE(row->text()->font().weight(), theme.style(orvan::ui::TextRole::titleMedium).font().weight());
            // The text can be selected with the mouse but not edited.
            QVERIFY(row->text()->isReadOnly());
            QVERIFY(row->text()->textInteractionFlags() & Qt::TextSelectableByMouse);
            QCOMPARE(row->copyButton()->toolTip(), QStringLiteral("Copy address"));
            QCOMPARE(row->copyButton()->accessibleName(), QStringLiteral("Copy address"));
            QCOMPARE(row->copyButton()->property("orvanGlyph").toString(), QStringLiteral("content_copy"));
            // Stretched to the card's width, the button at its end.
            QCOMPARE(row->width(), body->width());
            // QRect::right() is the last pixel inside, not the one after it: in a row 400 wide the
            // button must end at 399.
            QCOMPARE(row->copyButton()->geometry().right(), row->width() - 1);
        }
        QCOMPARE(c->projectButton()->text(), QStringLiteral("Project address and QR code"));
        QCOMPARE(c->projectButton()->property("orvanGlyph").toString(), QStringLiteral("qr_code_2"));
        QCOMPARE(c->projectButton()->property("orvanRole").toString(), QStringLiteral("filled"));
        QCOMPARE(c->openButton()->text(), QStringLiteral("Open on this machine"));
        QCOMPARE(c->openButton()->property("orvanRole").toString(), QStringLiteral("outlined"));
        // Rows first, then the buttons, 8 apart on one line.
        QWidget *lastRow = c->rows().last();
        // Row and button need not share a parent, so both points are brought into the coordinates
        // of the card's body. A row at y 40 that is 48 high gives 88, and the buttons then start
        // at 96.
        const QPoint belowRows = lastRow->mapTo(body, QPoint(0, lastRow->height()));
        const QPoint project = c->projectButton()->mapTo(body, QPoint(0, 0));
        QCOMPARE(project.y(), belowRows.y() + 8);
        // The 1 turns the last pixel of the first button into the first one after it, then comes
        // the gap. A button from 0 to 199 puts the next at 208.
        QCOMPARE(c->openButton()->x(), c->projectButton()->geometry().right() + 1 + 8);
    }

    // An address far wider than the card has to wrap inside its row, without running under the
    // copy button or into the row below.
    void longHostWrapsInsideTheCard()
    {
        QString host;
        // The piece is 24 characters long, so the loop ends after nine rounds at 216, and
        // left(200) cuts the host to its exact length.
        while (host.size() < 200)
            host += QStringLiteral("exam-server-room-twelve.");
        const QString url = QStringLiteral("http://") + host.left(200) + QStringLiteral(":8080/exam?room=12");
        QTemporaryDir dir;
        // The short second address gives a row underneath, to show that the tall one pushes it
        // down.
        AppFixture f(statusTool(dir.path(), statusJson({url, QStringLiteral("http://127.0.0.1:8080")})));
        QTRY_VERIFY(card(f));
        QTest::qWait(20);
        AddressCard *c = card(f);
        auto *row = c->rows().first();
        auto *text = row->text();
        QCOMPARE(text->toPlainText(), url); // whole, not cut and not broken up
        // Strictly less: the text must end before the pixel at which the button begins.
        QVERIFY(text->geometry().right() < row->copyButton()->x());
        QVERIFY(c->card()->rect().contains(c->card()->child()->geometry()));
        QVERIFY(c->width() <= f.app->width());
        // Every line of it is inside the box it was given.
        const int lineHeight = QFontMetrics(text->font()).lineSpacing();
        // The height settles once the layout has run for the final width (slower under ASan).
        QTRY_VERIFY2(text->height() >= 3 * lineHeight, "wrapped onto several lines");
        // Equal in both directions: a smaller height would cut off the last line, a larger one
        // would leave a gap.
        QTRY_COMPARE(text->height(), text->heightForWidth(text->width()));
        // The document's height is fractional and the widget's a whole number, hence the tolerance
        // of one pixel.
        QVERIFY(text->document()->size().height() <= text->height() + 1);
        QVERIFY(c->rows()[1]->y() >= row->geometry().bottom());
    }

    // ---- copy ------------------------------------------------------------------------------

    void copyPutsExactlyTheRowsAddressOnTheClipboard_data()
    {
        // The row column is an index from 0, so 1 means the second address.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("toast");
        QTest::newRow("second row") << "en" << 1 << QStringLiteral("Address copied");
        QTest::newRow("third row, vi") << "vi" << 2 << QStringLiteral("Đã sao chép địa chỉ");
    }

    void copyPutsExactlyTheRowsAddressOnTheClipboard()
    {
        QFETCH(QString, lang);
        QFETCH(int, row);
        QFETCH(QString, toast);
        QTemporaryDir dir;
        QStringList urls = three;
        // An address with letters beyond ASCII must reach the clipboard as it is shown, neither
        // percent-encoded nor otherwise rewritten.
        urls[2] = QStringLiteral("http://máy-chủ.local:8080/thi?lớp=10A");
        AppFixture f(statusTool(dir.path(), statusJson(urls)), lang);
        QTRY_VERIFY(card(f));
        card(f)->rows()[row]->copyButton()->click();
        // The clipboard is filled within the click, so this is compared at once. The toast comes
        // later and is waited for.
        QCOMPARE(QGuiApplication::clipboard()->text(), urls[row]);
        QTRY_COMPARE(toasts(f).size(), 1);
        QCOMPARE(toasts(f).first()->message(), toast);
        QCOMPARE(toasts(f).first()->tone(), orvan::ui::OrvanTone::success);
        // Copying again replaces the toast rather than stacking another one.
        card(f)->rows()[0]->copyButton()->click();
        // The watch below fails on two toasts and also on none, so the new toast has to take the
        // place of the old one without a gap that the watch can see.
        QCOMPARE(QGuiApplication::clipboard()->text(), urls[0]);
        QVERIFY_NEVER_WITHIN(200, toasts(f).size() != 1);
    }

    // The toast is reported after the click has returned. If the row is gone by then the report is
    // dropped, while the copy itself stands.
    void copyOfARowThatWentAwayShowsNoToast()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), statusJson(three)));
        QTRY_VERIFY(card(f));
        AddressCard *c = card(f);
        c->rows()[2]->copyButton()->click();
        // A status with fewer addresses arrives before the copy reports.
        HostStatus fewer;
        // The status is made by hand and applied directly, with no turn of the event loop since
        // the click. That guarantees it gets in before the toast.
        fewer.installed = fewer.running = fewer.responding = true;
        fewer.urls = QStringList{three[0]};
        c->apply(fewer, *f.container()->read(hostL10nProvider));
        QVERIFY_NEVER_WITHIN(200, !toasts(f).isEmpty());
        // The text of the removed row is still on the clipboard: only the message was suppressed.
        QCOMPARE(QGuiApplication::clipboard()->text(), three[2]);
        QCOMPARE(rowTexts(c), QStringList{three[0]});
    }

    void noClipboardIsNoCrashAndNoSuccess()
    {
        // The return value says whether the text was placed. A null clipboard gives false, so a
        // caller can tell that there is no success to report.
        QVERIFY(!putOnClipboard(nullptr, QStringLiteral("http://127.0.0.1:8080")));
        QVERIFY(putOnClipboard(QGuiApplication::clipboard(), QStringLiteral("http://127.0.0.1:8080")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:8080"));
    }

    // ---- open and project ------------------------------------------------------------------

    void openOnThisMachineOpensLocalhostAtThePort_data()
    {
        // The addresses in the status keep port 8080 in both rows. The row with 9443 therefore
        // shows that the link is built from the status's port and not taken from an address.
        QTest::addColumn<int>("port");
        QTest::newRow("8080") << 8080;
        QTest::newRow("9443") << 9443;
    }

    void openOnThisMachineOpensLocalhostAtThePort()
    {
        QFETCH(int, port);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), statusJson(three, true, port)));
        QTRY_VERIFY(card(f));
        card(f)->openButton()->click();
        // The fixture collects opened links in a list, and comparing the whole list also proves
        // that one click opens one link.
        QCOMPARE(f.opened, QStringList{QStringLiteral("http://localhost:%1").arg(port)}); // whatever the addresses
    }

    void projectButtonProjectsAllAddresses()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), statusJson(three)));
        QTRY_VERIFY(card(f));
        card(f)->projectButton()->click();
        QTRY_VERIFY(topProjection(f));
        ProjectionPage *page = topProjection(f);
        QCOMPARE(page->urls(), three);
        // The QR code carries a single address, the first, while the page lists all three.
        QCOMPARE(page->qrCode()->data(), three[0]);
        QCOMPARE(page->chips().size(), 3);
        // A second press while the page is up does not stack another projection.
        card(f)->projectButton()->click();
        // Two routes are the host page and one projection; a third would be a stacked copy.
        QVERIFY_NEVER_WITHIN(200, f.app->navigator()->routeCount() != 2);
        page->closeButton()->click();
        QTRY_COMPARE(f.app->navigator()->routeCount(), 1);
        // Gives the closing a few turns of the event loop to finish before the button is pressed
        // again.
        QTest::qWait(20);
        card(f)->projectButton()->click(); // and once it is closed, projecting works again
        QTRY_VERIFY(topProjection(f));
        topProjection(f)->closeButton()->click();
    }

    // ---- following the status ----------------------------------------------------------------

    void rowsFollowTheStatusAtTheNextPoll()
    {
        // Unlike a fixed tool, this one can be given another answer while the application runs,
        // and the next poll picks it up.
        ChangingTool tool(statusJson(three));
        AppFixture f(tool.path, QStringLiteral("en"), 100ms);
        // The card does not exist at first, so an empty list stands in for it until it does.
        QTRY_COMPARE(card(f) ? rowTexts(card(f)) : QStringList(), three);
        // Widget pointers are kept to prove reuse. They are compared only while the number of
        // addresses stays at three.
        const QList<detail::AddressRow *> before = card(f)->rows();
        QPushButton *project = card(f)->projectButton();
        // Unchanged polls (three in 350 ms): the very same widgets.
        QVERIFY_NEVER_WITHIN(350, card(f)->rows() != before || card(f)->projectButton() != project);

        // Again three addresses, but with new ones around the old first, which moves from index 0
        // to 1. Rows are matched by position, so the row at 0 changes its text and does not move
        // along.
        const QStringList moved{QStringLiteral("http://127.0.0.9:8080"), three[0], QStringLiteral("http://127.0.0.7:8080")};
        tool.set(statusJson(moved));
        QTRY_COMPARE(rowTexts(card(f)), moved);
        QCOMPARE(card(f)->rows(), before); // as many addresses: the rows stay, their texts follow

        // From here the count changes and rows are removed, so the pointers in before may no
        // longer be used.
        tool.set(statusJson({three[1]}));
        QTRY_COMPARE(rowTexts(card(f)), QStringList{three[1]});
        tool.set(statusJson({}));
        QTRY_VERIFY(card(f)->noAddressText());
        QVERIFY(card(f)->rows().isEmpty());
        QVERIFY(!card(f)->projectButton());
        // Back from no address at all: rows and buttons must be made again, so they are looked up
        // afresh rather than compared with the earlier ones.
        tool.set(statusJson(three));
        QTRY_COMPARE(rowTexts(card(f)), three);
        QVERIFY(!card(f)->noAddressText());
        QVERIFY(card(f)->projectButton());
    }

    // A card that a status adds to a shown panel is laid out in the same turn as it is made:
    // the first frame has it and its rows at the size they keep (the cards whose texts
    // changed follow as Qt's own layout requests come round).
    void aCardAddedToAShownPanelIsLaidOutAtOnce()
    {
        // A server that does not respond has no address card, which gives a panel that is complete
        // and shown but lacks just this card.
        ChangingTool tool(statusJson(three, /*responding=*/false));
        AppFixture f(tool.path, QStringLiteral("en"), 100ms);
        QTRY_VERIFY(f.panel() && f.panel()->readinessLine() && f.panel()->footer());
        QVERIFY(!card(f));
        // The card's own size comes first, then the size of each row, so two snapshots can be
        // compared as a whole.
        const auto sizes = [&f] {
            QList<QSize> out{card(f)->size()};
            for (QWidget *row : card(f)->rows())
                out << row->size();
            return out;
        };
        QList<QSize> atOnce;
        // Declared after the fixture and the list it fills, so it is destroyed before both of
        // them.
        QObject watcher; // called after the page's own watcher
        f.container()->listen(hostStatusProvider, &watcher, [&](const auto &) {
            // Takes the first moment at which the card has all its rows and ignores later calls.
            // Another snapshot would hide a size that was wrong at first and put right afterwards.
            if (atOnce.isEmpty() && card(f) && card(f)->rows().size() == three.size())
                atOnce = sizes();
        });
        tool.set(statusJson(three));
        QTRY_VERIFY(!atOnce.isEmpty());
        // Time for late layout requests and a further poll or two. If the sizes were final at
        // once, nothing moves in this while.
        QTest::qWait(200);
        QCOMPARE(sizes(), atOnce);
        QCOMPARE(atOnce.first().width(), f.panel()->width());
        // Equal sizes alone could mean equally collapsed ones, so a real height is asked for too.
        for (const QSize &size : atOnce)
            QVERIFY(size.height() > 20);
    }

    // Answers of a megabyte (parsed away from the UI thread) reach the card as small ones do,
    // and a small answer after a big one is not overtaken by it.
    void bigAnswersAreShownAndFollowed()
    {
        const auto many = [](int salt) {
            QStringList urls;
            for (int i = 0; i < 22700; ++i)
                urls << QStringLiteral("http://127.%1.%2.%3:8080/exam-room-%4-%5")
                            .arg(i >> 16)
                            .arg((i >> 8) & 255)
                            .arg((i & 255) | 1)
                            .arg(salt)
                            .arg(i, 6, 10, QLatin1Char('0'));
            return urls;
        };
        const QStringList a = many(1), b = many(2);
        // Guards the test itself: a shorter answer might be parsed the ordinary way, and the case
        // meant here would go unchecked.
        QVERIFY(statusJson(a).toUtf8().size() > 900000); // about a megabyte
        ChangingTool tool(statusJson(a));
        AppFixture f(tool.path, QStringLiteral("en"), 100ms);
        QTRY_COMPARE_WITH_TIMEOUT(card(f) ? rowTexts(card(f)) : QStringList(), a.mid(0, maxShownAddresses), 10000);
        // The cap applies to widgets alone; the card still holds the full list.
        QCOMPARE(card(f)->shownAddresses().size(), a.size());
        auto *more = f.find<orvan::ui::OrvanText>(QStringLiteral("host-address-more"));
        QVERIFY(more);
        // The line below the rows names the remainder: with a cap of n it speaks of 22,700 - n
        // further addresses.
        QCOMPARE(more->text(), HostL10nEn().moreItems(a.size() - maxShownAddresses));
        tool.set(statusJson(b));
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(card(f)), b.mid(0, maxShownAddresses), 10000);
        // Sent as soon as the second big list is on show, so polls that still carry the big answer
        // may be in progress when the small one arrives.
        tool.set(statusJson({QStringLiteral("http://127.0.0.9:8080")}));
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(card(f)), QStringList{QStringLiteral("http://127.0.0.9:8080")}, 10000);
        // Later polls bring the same small answer: nothing older comes back over it.
        QVERIFY_NEVER_WITHIN(600, rowTexts(card(f)) != QStringList{QStringLiteral("http://127.0.0.9:8080")});
    }

    // A first status with many addresses builds the page over several turns of the loop: the
    // status card first, then the rest. No frame shows the rest part-built (cards without the
    // address card between them), and once settled the page is whole.
    void aBigFirstStatusIsNeverPaintedHalfBuilt_data()
    {
        // One size is handled on the UI thread and the other away from it, so the page is built
        // along both routes.
        QTest::addColumn<int>("count");
        QTest::newRow("40 addresses") << 40;
        QTest::newRow("22,700 addresses (parsed away from the UI thread)") << 22700;
    }

    void aBigFirstStatusIsNeverPaintedHalfBuilt()
    {
        QFETCH(int, count);
        QStringList urls;
        for (int i = 0; i < count; ++i)
            urls << QStringLiteral("http://127.%1.%2.%3:8080/room-%4").arg(i >> 16).arg((i >> 8) & 255).arg((i & 255) | 1).arg(i);
        QTemporaryDir dir;
        const QString tool = statusTool(dir.path(), statusJson(urls));
        // Every paint of a widget of the panel below its status card, and how many of them
        // came while the panel lacked a card it ends with. The window is also painted whole
        // once while the panel is part-made, as an expose of the window system may ask.
        struct PaintWatch final : QObject {
            // Null while the fixture is being constructed. Events from that time pass through the
            // filter without being judged.
            const AppFixture *f = nullptr;
            int paints = 0;
            int partial = 0;
            bool exposed = false;
            // Only watches: each path returns false, so events reach their widgets unchanged.
            bool eventFilter(QObject *o, QEvent *e) override
            {
                auto *w = qobject_cast<QWidget *>(o);
                Panel *p = f ? f->panel() : nullptr;
                if (p && !exposed && p->readinessLine() && !p->addressCard()) {
                    // Set before repaint(), which paints synchronously and so comes back into this
                    // filter. The other way round, the nested call would repaint again without
                    // end.
                    exposed = true;
                    f->window->repaint();
                }
                // Paints of the panel itself are left out, as its own background is no part-built
                // content; what counts is a widget inside it.
                if (e->type() != QEvent::Paint || !w || !p || w == p || !p->isAncestorOf(w))
                    return false;
                // The status card may appear ahead of the rest, so painting it or its children is
                // no sign of a half-built page.
                if (StatusCard *s = p->statusCard(); s && (w == s || s->isAncestorOf(w)))
                    return false;
                ++paints;
                if (!p->readinessLine() || !p->addressCard() || p->addressCard()->rows().isEmpty() || !p->settingsCard()
                    || !p->footer())
                    ++partial;
                return false;
            }
        } watch;
        // Installed on the application object, it sees the events of all widgets, including those
        // that don't exist yet.
        qApp->installEventFilter(&watch);
        AppFixture f(tool);
        watch.f = &f;
        QTRY_VERIFY_WITH_TIMEOUT(card(f) && !card(f)->rows().isEmpty(), 10000);
        // With no paint counted, a partial count of zero would prove nothing.
        QTRY_VERIFY(watch.paints > 0);
        // The filter reads through its pointer to f, and f is destroyed before watch, so it is
        // taken off while both still live.
        qApp->removeEventFilter(&watch);
        QCOMPARE(watch.partial, 0);
        // Shows that the part-built state did occur and was painted on demand. Otherwise the zero
        // above could come from a page that was built in one go.
        QVERIFY(watch.exposed);
        QCOMPARE(rowTexts(card(f)), urls.mid(0, maxShownAddresses));
        QCOMPARE(card(f)->shownAddresses().size(), count);
        // Painting of a panel may be held back while it is built. If it were left off, the
        // finished page would stay blank.
        QVERIFY(f.panel()->updatesEnabled());
        // The order of this list is the order on the page, with the address card between the
        // readiness line and the settings although it may be ready last.
        const QList<QWidget *> cards = f.panel()->cards();
        QCOMPARE(cards.size(), 5);
        QCOMPARE(cards[0], f.panel()->statusCard());
        QCOMPARE(cards[1], f.panel()->readinessLine());
        QCOMPARE(cards[2], card(f));
        QCOMPARE(cards[3], f.panel()->settingsCard());
        QCOMPARE(cards[4], f.panel()->footer());
        for (QWidget *c : cards)
            QVERIFY(c->isVisible());
    }

    void languageSwitchSetsEveryTextAgain_data()
    {
        // The card has different texts with and without addresses, so the switch of language is
        // tried on both forms.
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("no address") << QStringList{};
        QTest::newRow("three addresses") << three;
    }

    void languageSwitchSetsEveryTextAgain()
    {
        QFETCH(QStringList, urls);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), statusJson(urls)), QStringLiteral("vi"));
        QTRY_VERIFY(card(f));
        // Kept across the switch on purpose: the card has to take its new texts in place, and the
        // comparison below shows that it is still the same object.
        AddressCard *c = card(f);
        QCOMPARE(c->card()->titleText()->text(), QStringLiteral("Địa chỉ cho máy thi"));
        if (urls.isEmpty())
            QCOMPARE(c->noAddressText()->text(), QStringLiteral("Máy này chưa kết nối mạng LAN. Hãy cắm dây mạng hoặc bật Wi-Fi."));
        else {
            QCOMPARE(c->card()->subtitleText()->text(), QStringLiteral("Máy thi trong cùng mạng mở địa chỉ này, hoặc quét mã QR."));
            QCOMPARE(c->projectButton()->text(), QStringLiteral("Chiếu địa chỉ và mã QR"));
            QCOMPARE(c->openButton()->text(), QStringLiteral("Mở trên máy này"));
            QCOMPARE(c->rows()[1]->copyButton()->toolTip(), QStringLiteral("Sao chép địa chỉ"));
        }
        // The status is not read again on a language switch: the same list, new texts.
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("en"));
        // One text is waited for and the others are then compared directly, so they must change in
        // the same turn as the title.
        QTRY_COMPARE(c->card()->titleText()->text(), QStringLiteral("Address for exam machines"));
        QCOMPARE(card(f), c);
        if (urls.isEmpty()) {
            QCOMPARE(c->noAddressText()->text(), QStringLiteral("This machine is not on a local network. Plug in a cable or turn on Wi-Fi."));
        } else {
            QCOMPARE(c->card()->subtitleText()->text(),
                     QStringLiteral("Exam machines on the same network open this address or scan the QR code."));
            QCOMPARE(c->projectButton()->text(), QStringLiteral("Project address and QR code"));
            // The accessible name is held apart from the visible text and could stay in the old
            // language, so it is checked as well.
            QCOMPARE(c->projectButton()->accessibleName(), QStringLiteral("Project address and QR code"));
            QCOMPARE(c->openButton()->text(), QStringLiteral("Open on this machine"));
            for (auto *row : c->rows()) {
                QCOMPARE(row->copyButton()->toolTip(), QStringLiteral("Copy address"));
                QCOMPARE(row->copyButton()->accessibleName(), QStringLiteral("Copy address"));
            }
            // Addresses are data, not wording: the switch must leave them and their order alone.
            QCOMPARE(rowTexts(c), urls);
        }
    }
};

QTEST_MAIN(TestAddressCard)
#include "tst_address_card.moc"
