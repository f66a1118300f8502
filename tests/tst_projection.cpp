/*
 * Tests the projection of exam server addresses as large text and a QR code, from the encoder and
 * its painting up to the runner's own window going full screen. Painted codes are read back by an
 * external decoder, so encoding and painting are judged together by what a scanner would see. The
 * page cases build an AppFixture on a status tool, open a ProjectionPage directly or through
 * showProjection, and inspect its widgets. Changes of status, language, probe and window manager
 * arrive through the event loop, so their effects are awaited with QTRY macros, while immediate
 * effects are compared at once. The cases that open a projection end it by closing its page, and
 * cleanup waits for outstanding runs before the next case starts.
 */
#include <support/app_fixture.h>
#include <support/changing_tool.h>

#include <testvale_host/core/tool_text.h>
#include <testvale_host/branding.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/navigator.h>
#include <testvale_host/platform/plugins.h>
#include <testvale_host/projection/projection_page.h>
#include <testvale_host/projection/qr_code_view.h>

#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/chip.h>
#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/theme.h>

#include <engine/plugin_registry.h>
#include <engine/view_controller.h>
#include <runner/main_window.h>
#include <state/signal_wait.h>

#include <QAccessible>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QApplication>
#include <QPushButton>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QToolButton>

using namespace testvale;
using namespace testsupport;
using namespace orvan::engine;
using namespace std::chrono_literals;

namespace {

// A web server of the test's own on a free loopback port: answers every request until it
// stops; started again, it listens on the same port.
class WebServer final : public QObject {
public:
    // Listens at once, so url() is usable as soon as the object exists. Port 0 lets the system
    // pick a free port, and the one it picked is kept for url() and restart().
    WebServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection, so none stays queued if several have arrived by the
            // time the signal is handled.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                // The socket is the context object, so this handler is dropped together with it.
                // The request is not parsed: the first bytes to arrive get the answer.
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    // disconnectFromHost lets the written answer drain before it closes. The
                    // disconnected signal then deletes the socket through the connection made
                    // above.
                    s->disconnectFromHost();
                });
            }
        });
        if (!m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
            qFatal("cannot listen");
        // Kept in a member because the server no longer reports a port once it has been closed,
        // and restart() needs the same one.
        m_port = m_server.serverPort();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void stop() { m_server.close(); }
    // False when the port can't be bound again, for instance because another process took it in
    // the meantime; the caller has to handle that.
    bool restart() { return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), m_port); }

private:
    QTcpServer m_server;
    quint16 m_port = 0;
};

// Reads a QR code back from a picture with zbar's own decoder; nothing when it finds none.
std::optional<QByteArray> decodeQr(const QImage &image)
{
    // The directory and the picture in it are removed when the function returns, so the decoder
    // must be finished by then.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(file))
        qFatal("cannot write %s", qPrintable(file));
    QProcess zbar;
    // The raw, quiet and binary options keep the output down to the payload, because callers
    // compare it byte for byte with the UTF-8 text.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), file});
    // A decoder that does not start, runs longer than 30 seconds, crashes or exits with a non-zero
    // code gives nullopt, the same as a picture without a code.
    if (!zbar.waitForFinished(30000) || zbar.exitStatus() != QProcess::NormalExit || zbar.exitCode() != 0)
        return std::nullopt;
    return zbar.readAllStandardOutput();
}

// Paints a view into a picture of exactly the given size without showing it. The view keeps that
// size afterwards, so successive calls on one view resize it.
QImage renderView(QWidget &view, const QSize &size)
{
    view.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red); // whatever the view leaves unpainted shows
    view.render(&image);
    return image;
}

QString bytesOfLength(int n)
{
    // An address with a long query, as long as asked.
    QString s = QStringLiteral("http://127.0.0.1:8080/exam?token=");
    for (int i = 0; s.size() < n; ++i)
        s += QChar(u'a' + i % 26);
    return s.left(n);
}

// The status of a running server, for the catalogue and the panel behind the page.
const QString runningStatus = QStringLiteral(
    "{\"installed\": true, \"running\": true, \"responding\": true, \"port\": 8080, \"cliVersion\": \"2.0.3\", "
    "\"urls\": [\"http://127.0.0.1:8080\"], \"rootExists\": true}");

// One answer the test gives by hand.
class AnswerGate final : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    void success()
    {
        // Set before the signal goes out, because the predicate given to the SignalWait in
        // setFullScreen reads this flag.
        answered = true;
        emit done();
    }
signals:
    void done();
};

// A window manager plug-in that records each request and answers when told to.
class FakeWindowManager final : public WindowManagerFacility {
public:
    // The requests in the order they came, failed ones included. An entry appears one event loop
    // turn after the call, so tests wait for it rather than compare straight away.
    QList<bool> requests;
    // Holds one gate per request still unanswered, oldest first. A test answers with
    // takeFirst()->success(), which drops the list's share of the gate; the waiting coroutine
    // holds its own, so the gate outlives the call.
    QList<std::shared_ptr<AnswerGate>> pending;
    // When false, a request stays suspended on its gate until the test answers it, which makes the
    // time between request and answer observable.
    bool answerAtOnce = true;
    QString failOn; // "on" or "off": answer that request with an error

    QCoro::Task<void> ensureInitialized() override { co_await laterTurn(); }
    // Suspends for a turn, records the request, then fails, finishes or waits for its gate, in
    // that order. The turn at the start means that a caller sees no result inside its own call.
    QCoro::Task<void> setFullScreen(bool on) override
    {
        co_await laterTurn();
        requests << on;
        // Checked after the request is recorded and before answerAtOnce, so a request set to fail
        // shows up in requests but leaves no gate in pending.
        if (failOn == (on ? QLatin1String("on") : QLatin1String("off")))
            throw PluginError(QStringLiteral("WM_FAILED"), QStringLiteral("the window manager said no"));
        if (answerAtOnce)
            co_return;
        auto gate = std::make_shared<AnswerGate>();
        pending << gate;
        // The raw pointers are good for the whole wait, because the local shared_ptr lives in the
        // coroutine's frame.
        state::SignalWait answered(gate.get(), &AnswerGate::done, [g = gate.get()] { return g->answered; });
        const bool ok = co_await answered;
        Q_UNUSED(ok);
    }

    // Takes the shared pointer to the object itself, because the provider needs shared ownership
    // and the class can't make such a pointer from this.
    std::vector<state::Override> overrides(const std::shared_ptr<FakeWindowManager> &self)
    {
        std::vector<state::Override> o;
        // Converts to a pointer to the interface, since the provider's value is of that type and
        // not of the fake's.
        o.push_back(hostWindowManagerProvider.overrideWithValue(std::shared_ptr<WindowManagerFacility>(self)));
        return o;
    }
};

// A fixture whose window manager is `wm`.
std::unique_ptr<AppFixture> fixtureWith(const QString &tool, const std::shared_ptr<FakeWindowManager> &wm)
{
    // A poll interval of one hour and no retries keep status reads out of the way, so a case sees
    // the requests that the projection itself causes.
    return std::make_unique<AppFixture>(tool, QStringLiteral("en"), std::chrono::hours(1), state::RetryPolicy::none(),
                                        wm->overrides(wm));
}

// Projects `urls` and raises the flag once the projection is over.
QCoro::Task<> projectAndFlag(QPointer<QWidget> context, QStringList urls, bool *flag)
{
    // The arguments are taken by value so that they live in the coroutine's frame across the
    // suspension. The flag is a bare pointer, so the caller's variable must outlive the
    // projection; an exception from showProjection leaves the flag false.
    co_await showProjection(context, urls);
    *flag = true;
}

// Projects and keeps the code of the channel error that reaches the caller ("none" without).
QCoro::Task<> projectAndKeepError(QPointer<QWidget> context, QStringList urls, QString *error)
{
    // The error text stays empty while the projection runs, which lets a test tell "still open"
    // from "ended well" and from "failed". Exceptions of other types pass through to the task.
    try {
        co_await showProjection(context, urls);
        *error = QStringLiteral("none");
    } catch (const PluginError &e) {
        *error = e.code;
    }
}

// True only when the whole widget lies inside the viewport; one cut by an edge counts as out of
// view. The viewport must be an ancestor of the widget, as mapTo requires.
bool inView(QWidget *w, QScrollArea *scroll)
{
    const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
    return scroll->viewport()->rect().contains(r);
}

ProjectionPage *topProjection(const AppFixture &f)
{
    // Null when another kind of route is on top, so the same call also checks that the page has
    // gone. Tests call it again after closing instead of keeping a pointer to a page that may be
    // deleted.
    return qobject_cast<ProjectionPage *>(f.app->navigator()->topRoute());
}

} // namespace

// Qt Test runs the private slots as cases, with initTestCase once at the start and cleanup after
// each case. A slot ending in _data fills the table of rows for the slot of the same name, which
// then runs once per row.
class TestProjection : public QObject {
    Q_OBJECT
private slots:
    // Loaded before the cases run, because several of them measure text or compare text styles.
    void initTestCase() { orvan::ui::OrvanTheme::loadFonts(); }
    // Waits up to ten seconds for the count of runs to reach zero, so that work left by one case
    // doesn't reach into the next. A run that doesn't end fails the case that left it.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }

    // ---- the QR code ----------------------------------------------------------------------

    void paintedCodeDecodesToExactlyTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("side");
        // These 21 bytes need version 2, which has 25 modules a side. With a quiet zone of 4
        // modules on both sides that makes 33, so a module is 120 / 33, about 3.6 pixels wide.
        QTest::newRow("ascii, smallest square") << QStringLiteral("http://127.0.0.1:8080") << 120;
        // These 41 bytes need version 3: 29 modules and the quiet zone make 37, and 757 / 37 is
        // about 20.46. Module edges fall between pixels, and the picture must decode all the same.
        QTest::newRow("ascii, fractional modules") << QStringLiteral("http://127.0.0.1:8080/exam?room=12&seat=7") << 757;
        QTest::newRow("vietnamese") << QStringLiteral("http://máy-chủ.local:8080/thi?lớp=Toán 10A&tên=Nguyễn Văn Đức") << 420;
        // Version 40 has 177 modules, 185 with the quiet zone, so 1000 pixels leave about 5.4 for
        // a module.
        QTest::newRow("2331 bytes, version 40") << bytesOfLength(2331) << 1000;
        QString mixed = QStringLiteral("http://127.0.0.1:8080/?q=");
        // Fills up to the byte limit with a letter of three bytes. From 25 bytes, 768 letters
        // reach 2329; another would make 2332, so the loop stops and the next one adds two
        // single-byte letters to land on exactly 2331.
        while (mixed.toUtf8().size() + 3 <= 2331)
            mixed += QStringLiteral("ệ");
        while (mixed.toUtf8().size() < 2331)
            mixed += QLatin1Char('x');
        QTest::newRow("2331 bytes of vietnamese letters") << mixed << 1000;
    }

    void paintedCodeDecodesToExactlyTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, side);
        QrCodeView view(text);
        QTRY_VERIFY(view.symbol()); // a long text is encoded off the UI thread
        const auto decoded = decodeQr(renderView(view, QSize(side, side)));
        QVERIFY2(decoded, "zbarimg found no QR code");
        // The expected value is the UTF-8 form, so a code made in another encoding fails on the
        // Vietnamese rows even though it could be read.
        QCOMPARE(*decoded, text.toUtf8());
    }

    void versionIsTheSmallestThatHoldsThePayloadAtLevelM_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("version");
        // Byte-mode capacities at level M; level L or Q would move every boundary.
        QTest::newRow("empty") << 0 << 1;
        // The rows come in pairs around a boundary: 14 bytes fill version 1 and 15 need version 2,
        // then 26 and 27, then 42 and 43. The last row is the largest payload that fits at all.
        QTest::newRow("14") << 14 << 1;
        QTest::newRow("15") << 15 << 2;
        QTest::newRow("26") << 26 << 2;
        QTest::newRow("27") << 27 << 3;
        QTest::newRow("42") << 42 << 3;
        QTest::newRow("43") << 43 << 4;
        QTest::newRow("2331") << 2331 << 40;
    }

    void versionIsTheSmallestThatHoldsThePayloadAtLevelM()
    {
        QFETCH(int, bytes);
        QFETCH(int, version);
        const auto symbol = QrSymbol::encode(bytesOfLength(bytes).left(bytes));
        QVERIFY(symbol);
        QCOMPARE(symbol->version(), version);
        // A symbol has 17 modules a side plus 4 for each version, so version 1 gives 21 and
        // version 40 gives 177.
        QCOMPARE(symbol->size(), 4 * version + 17);
    }

    void nonAsciiTextCountsItsUtf8Bytes()
    {
        // Fourteen letters would fit version 1; their UTF-8 bytes do not.
        const QString word = QStringLiteral("Nguyễn Văn Đức");
        // Pins the composed spelling of the literal. With separate combining accents the word
        // would have more than 14 units, and the byte count below would differ too.
        QCOMPARE(word.size(), 14);
        QCOMPARE(word.toUtf8().size(), 20);
        // Twenty bytes are over the 14 of version 1 and within the 26 of version 2. Counting
        // letters instead of bytes would choose version 1.
        QCOMPARE(QrSymbol::encode(word)->version(), 2);
    }

    void levelStaysMWhenTheVersionHasRoomForMore_data()
    {
        // The rows leave different amounts of spare room, down to none at 2331 bytes. An encoder
        // that raises the correction level when there is room would pass the last row and fail the
        // first two.
        QTest::addColumn<int>("bytes");
        QTest::newRow("15 bytes: version 2 could carry them at level Q") << 15;
        QTest::newRow("1 byte: version 1 could carry it at level H") << 1;
        QTest::newRow("2331 bytes") << 2331;
    }

    void levelStaysMWhenTheVersionHasRoomForMore()
    {
        QFETCH(int, bytes);
        const auto symbol = QrSymbol::encode(bytesOfLength(bytes));
        // The format information beside the top-left finder: bits 14..10 at row 8, columns 0..4,
        // under the fixed mask 101010000010010.
        int data = 0;
        // Reads column 0 as bit 14 and column 4 as bit 10, then shifts them down, so column 0 ends
        // up as bit 4 of data and column 4 as bit 0.
        for (int i = 10; i <= 14; ++i)
            data |= int(symbol->isDark(8, 14 - i)) << (i - 10);
        // The top five bits of the fixed mask are 10101. For level M with mask 3 the plain bits
        // are 00011 and the symbol shows 10110; the exclusive or turns 10110 back into 00011.
        data ^= 0x5412 >> 10;
        // The upper two of the five bits hold the level, where 00 stands for M; the lower three
        // hold the mask number, compared next with what the symbol reports.
        QCOMPARE(data >> 3, 0); // level M
        QCOMPARE(data & 7, symbol->mask());
    }

    void smallestSquareStartsTheFinderAtFourModules()
    {
        // Version 2 in 120 x 120: m = 120 / 33, the finder's first module at about (14.5, 14.5).
        const auto symbol = QrSymbol::encode(QStringLiteral("http://127.0.0.1:80"));
        // Nineteen bytes take version 2, so 25 modules. The pixel positions below depend on that
        // number.
        QCOMPARE(symbol->size(), 25);
        QVERIFY(symbol->isDark(0, 0));
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter p(&image);
        // Paints through the free function and not through a view, so that the rounding of module
        // edges is tested on its own.
        paintQrSymbol(p, QSizeF(120, 120), *symbol);
        // Ends the painting before the pixels are read.
        p.end();
        const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
        // The quiet zone is white up to 4 m = 14.545...
        for (int i = 0; i <= 14; ++i) {
            // One line runs in from the left edge and one down from the top. Pixel 14 has its
            // middle at 14.5, just short of 14.545, so it still belongs to the quiet zone, and
            // pixel 15 is the first dark one.
            QCOMPARE(image.pixel(i, 20), white);
            QCOMPARE(image.pixel(20, i), white);
        }
        // The finder runs from 4 to 11 modules, which is 14.545 to 40 pixels. Row 16 lies within
        // its first row of modules, so pixels 15 to 39 must be black without a gap.
        QCOMPARE(image.pixel(15, 15), black);
        // ...and the finder's top row is one dark bar, without seams between its 7 modules.
        for (int x = 15; x < int(11 * 120.0 / 33); ++x)
            QCOMPARE(image.pixel(x, 16), black);
        // Every pixel is black or white: no anti-aliased greys.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                QVERIFY(image.pixel(x, y) == black || image.pixel(x, y) == white);
    }

    void wideAreaKeepsTheCodeInItsLeftSquare()
    {
        QrCodeView view(QStringLiteral("http://127.0.0.1:8080"));
        const QImage wide = renderView(view, QSize(400, 200));
        const QImage square = renderView(view, QSize(200, 200));
        // The left part must equal the square picture pixel by pixel, so the extra width neither
        // moves nor scales the code. The rest has to be white, since red would mean that the view
        // left it unpainted.
        QCOMPARE(wide.copy(0, 0, 200, 200), square);
        for (int y = 0; y < 200; ++y)
            for (int x = 200; x < 400; ++x)
                QCOMPARE(wide.pixel(x, y), qRgb(255, 255, 255));
        const QImage tall = renderView(view, QSize(200, 400));
        // The same for extra height: the code keeps to the top square and the space below it is
        // white.
        QCOMPARE(tall.copy(0, 0, 200, 200), square);
        for (int y = 200; y < 400; ++y)
            for (int x = 0; x < 200; ++x)
                QCOMPARE(tall.pixel(x, y), qRgb(255, 255, 255));
    }

    void textTooLongForAnyVersionSaysSoInTheSquare()
    {
        // One byte more than the 2331 that version 40 holds at level M.
        QrCodeView view(bytesOfLength(2332));
        // Checked without waiting: a text that can't fit leaves the view without a symbol from the
        // start, unlike a long one that is still being encoded.
        QVERIFY(!view.symbol());
        QCOMPARE(view.label(), QStringLiteral("This address is too long for a QR code. Type it in the browser instead."));
        const QImage image = renderView(view, QSize(120, 120));
        QVERIFY(!decodeQr(image));
        // Counts dark pixels as a sign that the message was drawn. Pure red has a qGray of 87,
        // which is below 128, so unpainted pixels have to be left out by name or a blank view
        // would pass.
        int dark = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                dark += qGray(image.pixel(x, y)) < 128 && image.pixel(x, y) != qRgb(255, 0, 0);
        QVERIFY2(dark > 200, "the message is drawn");
        QCOMPARE(image.pixel(60, 60) == qRgb(255, 0, 0), false);
        // A text that fits again gives a code again.
        view.setData(QStringLiteral("http://127.0.0.1:8080"));
        // A short text has its symbol as soon as setData returns, so there is nothing to wait for
        // here.
        QVERIFY(view.symbol());
        QCOMPARE(*decodeQr(renderView(view, QSize(200, 200))), QByteArray("http://127.0.0.1:8080"));
    }

    void labelIsAnImageNamedAfterTheText_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("label");
        QTest::newRow("en") << "en" << QStringLiteral("QR code of the address http://127.0.0.1:8080");
        QTest::newRow("vi") << "vi" << QStringLiteral("Mã QR của địa chỉ http://127.0.0.1:8080");
    }

    void labelIsAnImageNamedAfterTheText()
    {
        QFETCH(QString, lang);
        QFETCH(QString, label);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus), lang);
        auto *view = new QrCodeView(QStringLiteral("http://127.0.0.1:8080"), f.app);
        QCOMPARE(view->accessibleName(), label);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(view);
        QVERIFY(node);
        // Assistive technology must see a picture with a name, so the role and the name are read
        // through the accessibility interface as well as from the widget.
        QCOMPARE(node->role(), QAccessible::Graphic);
        QCOMPARE(node->text(QAccessible::Name), label);
        // The label follows a language switch.
        f.container()->notifier(hostLocaleProvider)->set(lang == QLatin1String("en") ? QStringLiteral("vi") : QStringLiteral("en"));
        QTRY_VERIFY(view->accessibleName() != label);
        QVERIFY(view->accessibleName().endsWith(QStringLiteral("http://127.0.0.1:8080")));
    }

    // ---- layout -----------------------------------------------------------------------------

    void contentLayoutFollowsTheArea_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QRectF>("text");
        QTest::addColumn<QRectF>("qr");
        // In landscape the rows expect a side of 0.42 of the width, here 756, placed at the right
        // edge and centred in height: (1000 - 756) / 2 = 122. The text gets what is left after a
        // gap of 32, so 1800 - 756 - 32 = 1012.
        QTest::newRow("1800 x 1000") << QSizeF(1800, 1000) << true << QRectF(0, 0, 1012, 1000) << QRectF(1044, 122, 756, 756);
        // In portrait the code sits at the bottom, centred in width: (900 - 700) / 2 = 100. The
        // text gets the height above it less a gap of 24, so 1400 - 700 - 24 = 676.
        QTest::newRow("900 x 1400") << QSizeF(900, 1400) << false << QRectF(0, 0, 900, 676) << QRectF(100, 700, 700, 700);
        // Equal sides count as landscape, so the comparison of width and height must include
        // equality.
        QTest::newRow("1000 x 1000 is landscape") << QSizeF(1000, 1000) << true << QRectF(0, 0, 548, 1000) << QRectF(580, 290, 420, 420);
        // 0.42 of 250 is 105, which is raised to 120. The text keeps 250 - 120 - 32 = 98.
        QTest::newRow("narrow landscape: at least 120") << QSizeF(250, 200) << true << QRectF(0, 0, 98, 200) << QRectF(130, 40, 120, 120);
        QTest::newRow("wide portrait: at most 0.5 h") << QSizeF(700, 800) << false << QRectF(0, 0, 700, 376) << QRectF(150, 400, 400, 400);
        // Too small for the lower bound: the upper one wins and nothing leaves the area.
        QTest::newRow("too low for 120, landscape") << QSizeF(300, 100) << true << QRectF(0, 0, 178, 100) << QRectF(210, 5, 90, 90);
        QTest::newRow("too low for 120, portrait") << QSizeF(100, 200) << false << QRectF(0, 0, 100, 76) << QRectF(0, 100, 100, 100);
        // An empty area must give empty rectangles. Taking the gap of 32 from a width of zero
        // would otherwise make the text area negative.
        QTest::newRow("nothing") << QSizeF(0, 0) << true << QRectF(0, 0, 0, 0) << QRectF(0, 0, 0, 0);
    }

    void contentLayoutFollowsTheArea()
    {
        QFETCH(QSizeF, area);
        QFETCH(bool, landscape);
        QFETCH(QRectF, text);
        QFETCH(QRectF, qr);
        const ProjectionLayout l = projectionLayout(area);
        QCOMPARE(l.landscape, landscape);
        QCOMPARE(l.side, qr.width());
        // Compared as whole rectangles, so position and size are both pinned, not just the side.
        QCOMPARE(l.textArea, text);
        QCOMPARE(l.qr, qr);
    }

    void pagePlacesItsLayersAndContent_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QRect>("qr");
        // The page keeps 32 free at the left, right and bottom and 64 at the top, so 1864 x 1096
        // leaves a content area of 1800 x 1000. The expected squares are the layout rows for these
        // areas, moved by 32 and 64.
        QTest::newRow("landscape") << QSize(1864, 1096) << QRect(32 + 1044, 64 + 122, 756, 756);
        QTest::newRow("portrait") << QSize(964, 1496) << QRect(32 + 100, 64 + 700, 700, 700);
        QTest::newRow("square") << QSize(1064, 1096) << QRect(32 + 580, 64 + 290, 420, 420);
    }

    void pagePlacesItsLayersAndContent()
    {
        QFETCH(QSize, page);
        QFETCH(QRect, qr);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        ProjectionPage p({QStringLiteral("http://127.0.0.1:8080/exam")}, f.app);
        p.resize(page);
        p.show();
        QCOMPARE(p.qrSquare()->objectName(), QStringLiteral("projection-qr"));
        QCOMPARE(p.qrSquare()->geometry(), qr);
        QCOMPARE(p.qrCode()->size(), qr.size());
        QCOMPARE(p.qrCode()->data(), QStringLiteral("http://127.0.0.1:8080/exam")); // all of it
        QCOMPARE(p.brandMark()->pos(), QPoint(24, 16));
        QCOMPARE(p.brandMark()->logo()->size(), QSize(32, 32));
        QVERIFY(!p.brandMark()->subtitleText());
        // The right edge of a QRect is inclusive, hence the extra 1: the button ends 8 pixels from
        // the page's edge.
        QCOMPARE(p.closeButton()->geometry().topRight(), QPoint(page.width() - 1 - 8, 8));
        QCOMPARE(p.closeButton()->iconSize(), QSize(32, 32));
        QCOMPARE(p.closeButton()->toolTip(), QStringLiteral("Close"));
        // The text block sits in the content area beside or above the code, not on it.
        auto *block = p.findChild<QWidget *>(QStringLiteral("projection-address-text"));
        const QRect content(32, 64, page.width() - 64, page.height() - 96);
        QVERIFY(content.contains(block->geometry()));
        QVERIFY(!block->geometry().intersects(qr));
        if (p.currentLayout().landscape) {
            QCOMPARE(block->x(), 32);
            // The text block ends 32 before the code: in the landscape row 1076 - 32 - 32 = 1012,
            // the text width that the layout table gives.
            QCOMPARE(block->width(), qr.left() - 32 - 32);
        } else {
            QVERIFY(qAbs(block->geometry().center().x() - content.center().x()) <= 1); // centred
        }
        // Opaque white, edge to edge.
        const QImage shot = p.grab().toImage();
        // Samples a corner and a point in the strip above the content, where neither text nor code
        // is expected.
        QCOMPARE(shot.pixelColor(2, shot.height() - 2), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(shot.width() / 2, 40), QColor(Qt::white));
    }

    void addressLineIsHostColonPort_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("chip");
        // The line shows host and port, while the chip shows the host alone.
        QTest::newRow("port written") << "http://127.0.0.1:8080" << "127.0.0.1:8080" << "127.0.0.1";
        // A missing port is filled in from the scheme, 80 for http and 443 for https, because the
        // line is meant to be typed by hand.
        QTest::newRow("http without port") << "http://127.0.0.1" << "127.0.0.1:80" << "127.0.0.1";
        QTest::newRow("https without port, path and query") << "https://localhost/exam?room=2#x" << "localhost:443" << "localhost";
        QTest::newRow("ipv6 in brackets") << "http://[::1]:8080/" << "[::1]:8080" << "[::1]";
        QTest::newRow("vietnamese host as written") << "http://máy-chủ.local:8080/" << "máy-chủ.local:8080" << "máy-chủ.local";
        // Without a known default port the line is just the host, with no colon after it.
        QTest::newRow("unknown scheme, no port") << "ftp://127.0.0.1/" << "127.0.0.1" << "127.0.0.1";
        // Text that can't be read as an address is shown whole, in the line and in the chip,
        // rather than as an empty or half-parsed one.
        QTest::newRow("does not parse") << "127.0.0.1 port 8080" << "127.0.0.1 port 8080" << "127.0.0.1 port 8080";
        QTest::newRow("port out of range") << "http://127.0.0.1:99999" << "http://127.0.0.1:99999" << "http://127.0.0.1:99999";
    }

    void addressLineIsHostColonPort()
    {
        QFETCH(QString, url);
        QFETCH(QString, line);
        QFETCH(QString, chip);
        QCOMPARE(projectedAddress(url).line(), line);
        QCOMPARE(projectedAddress(url).host, chip);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        // The second address is here because the page makes no chips for a single one, and the
        // first chip's text is checked below.
        ProjectionPage p({url, QStringLiteral("http://127.0.0.2:8080")}, f.app);
        p.resize(1864, 1096);
        p.show();
        QCOMPARE(p.addressLine()->accessibleName(), line);
        QCOMPARE(p.chips().first()->text(), chip);
        QCOMPARE(p.qrCode()->data(), url); // the code carries the whole text
    }

    void longHostShrinksToTheBlockNeverGrows_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QSize>("page");
        QString longHost;
        // Nine repeats of 24 characters give 216. Cut to 195 and followed by "local" they make
        // exactly 200, a single run of text with no spaces.
        while (longHost.size() < 200)
            longHost += QStringLiteral("exam-server-room-twelve.");
        longHost = longHost.left(195) + QStringLiteral("local");
        QTest::newRow("200 characters, landscape") << longHost << QSize(1864, 1096);
        QTest::newRow("200 characters, portrait") << longHost << QSize(964, 1496);
        QTest::newRow("200 characters, normal window") << longHost << QSize(760, 820);
        QTest::newRow("short host") << QStringLiteral("127.0.0.1") << QSize(1864, 1096);
    }

    void longHostShrinksToTheBlockNeverGrows()
    {
        QFETCH(QString, host);
        QFETCH(QSize, page);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        ProjectionPage p({QStringLiteral("http://") + host + QStringLiteral(":8080/")}, f.app);
        p.resize(page);
        p.show();
        QWidget *line = p.addressLine();
        QWidget *block = line->parentWidget();
        // Read from the accessible name, which must hold the full line even when it is drawn
        // smaller.
        QCOMPARE(line->accessibleName(), host + QStringLiteral(":8080")); // whole, not cut
        QCOMPARE(line->x(), 0);                                           // stays at the left
        QVERIFY(line->width() <= block->width());
        QVERIFY(block->geometry().right() < page.width() - 32 + 1);
        // Measures the line in its unscaled style, built here by hand, as the reference for the
        // shrunken one.
        const QFontMetricsF natural(orvan::ui::OrvanTextStyle{96, 700, 0, 0, {}}.font());
        const qreal naturalWidth = natural.horizontalAdvance(host + QStringLiteral(":8080"));
        // Tells the 200-character rows from the short one: the long ones must have shrunk, while
        // the short one must keep its natural size although there is room to grow.
        if (host.size() > 100) {
            QVERIFY(line->width() < naturalWidth);
            // Uniformly: the height shrinks by the same factor.
            QVERIFY(qAbs(line->height() / natural.height() - line->width() / naturalWidth) < 0.02);
        } else {
            QVERIFY(qAbs(line->width() - naturalWidth) <= 1);
            QCOMPARE(line->height(), int(std::ceil(natural.height())));
        }
        // No dark pixel of the line lands outside the block.
        const QImage shot = p.grab(QRect(block->geometry().right() + 1, block->y(), 31, block->height())).toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                QCOMPARE(shot.pixelColor(x, y), QColor(Qt::white));
    }

    void oneAddressHasNoChipsAndNothingAfterTheNote()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        ProjectionPage p({QStringLiteral("http://127.0.0.1:8080")}, f.app);
        p.resize(1864, 1096);
        p.show();
        QVERIFY(p.chips().isEmpty());
        // The selector must not exist at all, since an empty one would still take up space below
        // the note.
        QVERIFY(!p.findChild<QWidget *>(QStringLiteral("projection-selector")));
        auto *instruction = p.findChild<orvan::ui::OrvanText *>(QStringLiteral("projection-instruction"));
        auto *note = p.findChild<orvan::ui::OrvanText *>(QStringLiteral("projection-note"));
        QCOMPARE(instruction->text(), QStringLiteral("Open a browser, enter the address or scan the QR code"));
        QCOMPARE(instruction->textStyle(), orvan::ui::OrvanTheme::of(&p).style(orvan::ui::TextRole::headlineSmall));
        QCOMPARE(note->text(), QStringLiteral("The machine must be on the same network as the exam server."));
        QCOMPARE(note->textStyle(), orvan::ui::OrvanTheme::of(&p).style(orvan::ui::TextRole::titleLarge));
        QWidget *line = p.addressLine();
        // bottom() is the last row inside the rectangle, so 1 is added to get the edge before the
        // spacing of 16.
        QCOMPARE(line->y(), instruction->geometry().bottom() + 1 + 16);
        QCOMPARE(note->y(), line->geometry().bottom() + 1 + 16);
        // Centred vertically: as much room above the instruction as below the note.
        QWidget *block = line->parentWidget();
        // One pixel of difference is allowed, because an odd remainder can't be split evenly.
        QVERIFY(qAbs(instruction->y() - (block->height() - note->geometry().bottom() - 1)) <= 1);
    }

    void chipsPickTheAddressAndNeverDeselect()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        ProjectionPage p({QStringLiteral("http://127.0.0.1:8080/"), QStringLiteral("http://[::1]:8080/")}, f.app);
        p.resize(1864, 1096);
        p.show();
        const auto chips = p.chips();
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips[0]->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(chips[1]->text(), QStringLiteral("[::1]"));
        QCOMPARE(p.selectedIndex(), 0);
        QVERIFY(chips[0]->selected() && !chips[1]->selected());
        auto *note = p.findChild<QWidget *>(QStringLiteral("projection-note"));
        auto *selector = p.findChild<QWidget *>(QStringLiteral("projection-selector"));
        QCOMPARE(selector->y(), note->geometry().bottom() + 1 + 24);
        // Kept so that the code can be shown to change on screen with the choice, besides the text
        // it holds.
        const QImage before = p.qrCode()->grab().toImage();

        QTest::mouseClick(chips[1], Qt::LeftButton);
        QCOMPARE(p.selectedIndex(), 1);
        QVERIFY(!chips[0]->selected() && chips[1]->selected());
        QCOMPARE(p.addressLine()->accessibleName(), QStringLiteral("[::1]:8080"));
        QCOMPARE(p.qrCode()->data(), QStringLiteral("http://[::1]:8080/"));
        // Decodes what is on the page, so a view that took the new text but still painted the old
        // code would fail.
        QCOMPARE(*decodeQr(p.qrCode()->grab().toImage()), QByteArray("http://[::1]:8080/"));
        QVERIFY(p.qrCode()->grab().toImage() != before);

        QTest::mouseClick(chips[1], Qt::LeftButton); // the chosen one again: stays chosen
        // A plain toggle would clear the chip on the second click and leave no address chosen.
        QCOMPARE(p.selectedIndex(), 1);
        QVERIFY(chips[1]->selected());
        QTest::mouseClick(chips[0], Qt::LeftButton);
        QCOMPARE(p.addressLine()->accessibleName(), QStringLiteral("127.0.0.1:8080"));
        QCOMPARE(*decodeQr(p.qrCode()->grab().toImage()), QByteArray("http://127.0.0.1:8080/"));
    }

    void twelveAddressesWrapInsideTheBlock()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        QStringList urls;
        for (int i = 1; i <= 12; ++i)
            urls << QStringLiteral("http://127.0.0.%1:8080").arg(i);
        ProjectionPage p(urls, f.app);
        p.resize(1864, 1096);
        p.show();
        QCOMPARE(p.chips().size(), 12);
        auto *selector = p.findChild<QWidget *>(QStringLiteral("projection-selector"));
        // The selector's geometry is in its parent's coordinates and the chips' geometry in the
        // selector's, so each is compared with the rectangle of its own parent.
        QVERIFY(selector->parentWidget()->rect().contains(selector->geometry()));
        for (auto *chip : p.chips())
            QVERIFY(selector->rect().contains(chip->geometry()));
        QVERIFY(p.chips().last()->y() > p.chips().first()->y()); // wrapped onto another line
    }

    // Thousands of addresses: chips for the first ones and a line that counts the rest.
    void longListGetsChipsForTheFirstAddressesOnly()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        QStringList urls;
        for (int i = 0; i < 3000; ++i)
            urls << QStringLiteral("http://127.0.%1.%2:8080").arg(i / 250).arg(i % 250 + 1);
        ProjectionPage p(urls, f.app);
        p.resize(1864, 1096);
        p.show();
        QCOMPARE(p.chips().size(), int(maxShownAddresses));
        // Counts the chip widgets under the page too, so chips created but left out of chips()
        // would be noticed.
        QCOMPARE(p.findChildren<orvan::ui::OrvanChoiceChip *>().size(), int(maxShownAddresses));
        auto *more = p.findChild<orvan::ui::OrvanText *>(QStringLiteral("projection-more"));
        QVERIFY(more);
        QCOMPARE(more->text(), HostL10nEn().moreItems(3000 - maxShownAddresses));
        auto *selector = p.findChild<QWidget *>(QStringLiteral("projection-selector"));
        QVERIFY(selector->parentWidget()->rect().contains(selector->geometry()));
        QTest::mouseClick(p.chips().last(), Qt::LeftButton);
        // The last chip must stand for the last shown address, not for the last of the whole list.
        QCOMPARE(p.selectedIndex(), int(maxShownAddresses) - 1);
        QCOMPARE(p.qrCode()->data(), urls[maxShownAddresses - 1]);
        // The language switch reaches the count too.
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
        QTRY_COMPARE(more->text(), HostL10nVi().moreItems(3000 - maxShownAddresses));
    }

    // A long address is encoded off the UI thread: the square stays white, then shows the
    // code; the view takes the text it holds now, not one it held while the code was made.
    void longAddressIsEncodedOffTheUiThread()
    {
        QString first = QStringLiteral("http://127.0.0.1:8080/?a=");
        // Pads to 1500 bytes, and the second text to 2000. Both fit into a code and differ, so a
        // decoded picture tells which of them it was made from.
        first += QString(1500 - first.size(), QLatin1Char('a'));
        QString second = QStringLiteral("http://127.0.0.1:8080/?b=");
        second += QString(2000 - second.size(), QLatin1Char('b'));
        QrCodeView view(first);
        // Must be checked before the event loop runs again, while the first text is still being
        // encoded.
        QVERIFY(view.encoding());
        QVERIFY(!view.symbol());
        QCOMPARE(view.label(), QStringLiteral("QR code of the address ") + first);
        const QImage white = renderView(view, QSize(300, 300));
        for (int y = 0; y < 300; y += 7)
            for (int x = 0; x < 300; x += 7)
                QCOMPARE(white.pixel(x, y), qRgb(255, 255, 255));
        // Replaces the text while the first may still be in work. The decoded picture below must
        // be the second one, so a late result for the first has to be dropped.
        view.setData(second);
        QTRY_VERIFY(view.symbol());
        QVERIFY(!view.encoding());
        QCOMPARE(*decodeQr(renderView(view, QSize(1000, 1000))), second.toUtf8());
        // Made once: the same text again finds its code at once.
        QrCodeView again(second);
        // No waiting here: a new view must find the symbol kept from the earlier encoding as soon
        // as it is constructed.
        QVERIFY(again.symbol());
        QCOMPARE(again.symbol()->version(), view.symbol()->version());
        // Prepared before any view asks: the view finds it made.
        QString third = QStringLiteral("http://127.0.0.1:8080/?c=");
        third += QString(900 - third.size(), QLatin1Char('c'));
        QrSymbol::prepare(third);
        // Makes a new view on every try and looks at it straight away. Its symbol is there only if
        // the code was finished before that view was constructed.
        const auto madeAlready = [&] { return QrCodeView(third).symbol() != nullptr; };
        QTRY_VERIFY(madeAlready());
    }

    void textsFollowTheLanguage()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus), QStringLiteral("vi"));
        ProjectionPage p({QStringLiteral("http://127.0.0.1:8080")}, f.app);
        p.resize(1864, 1096);
        p.show();
        auto text = [&](const char *name) { return p.findChild<orvan::ui::OrvanText *>(QLatin1String(name))->text(); };
        QCOMPARE(text("projection-instruction"), QStringLiteral("Mở trình duyệt, nhập địa chỉ hoặc quét mã QR"));
        QCOMPARE(text("projection-note"), QStringLiteral("Máy phải kết nối cùng mạng với máy chủ thi."));
        QCOMPARE(p.closeButton()->toolTip(), QStringLiteral("Đóng"));
        QCOMPARE(p.closeButton()->accessibleName(), QStringLiteral("Đóng"));
        QCOMPARE(p.qrCode()->accessibleName(), QStringLiteral("Mã QR của địa chỉ http://127.0.0.1:8080"));
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("en"));
        // Waits for one text to change; the checks after it don't wait, so the tooltip and the
        // code's name must have switched by then.
        QTRY_COMPARE(text("projection-note"), QStringLiteral("The machine must be on the same network as the exam server."));
        QCOMPARE(p.closeButton()->toolTip(), QStringLiteral("Close"));
        QCOMPARE(p.qrCode()->accessibleName(), QStringLiteral("QR code of the address http://127.0.0.1:8080"));
    }

    // ---- the watch on the server --------------------------------------------------------------

    void warningFollowsTheLatestOutcome()
    {
        using V = state::AsyncValue<HostStatus>;
        HostStatus live;
        live.installed = live.running = live.responding = true;
        // The cases ask about the second of these addresses, so looking at the first entry alone
        // would not be enough.
        live.urls = QStringList{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.2:8080")};
        HostStatus notResponding = live;
        notResponding.responding = false;
        HostStatus stopped = live;
        stopped.running = false;
        HostStatus moved = live;
        moved.urls = QStringList{QStringLiteral("http://127.0.0.3:8080")};
        const auto error = std::make_exception_ptr(CliFailedException());
        // The pairs show that the last outcome counts and not the last good value. Loading with
        // nothing read gives no warning, an error on top of a live status does, and a rebuild
        // keeps the verdict of the value it still carries.
        const struct {
            const char *name;
            V status;
            ProjectionWarning warning;
        } cases[] = {
            {"nothing read yet", V::loading(), ProjectionWarning::none},
            {"live, listed", V::data(live), ProjectionWarning::none},
            {"running, not responding", V::data(notResponding), ProjectionWarning::notResponding},
            {"not running", V::data(stopped), ProjectionWarning::notResponding},
            {"read failed", V::failure(error), ProjectionWarning::notResponding},
            {"read failed after a live status", V::data(live).withError(error), ProjectionWarning::notResponding},
            {"live, address gone", V::data(moved), ProjectionWarning::addressChanged},
            {"rebuilding after a live status", V::data(live).asLoading(), ProjectionWarning::none},
            {"rebuilding after a dead one", V::data(stopped).asLoading(), ProjectionWarning::notResponding},
        };
        for (const auto &c : cases)
            QVERIFY2(projectionWarning(c.status, QStringLiteral("http://127.0.0.2:8080")) == c.warning, c.name);
    }

    void bannerComesWithinAPollAndGoesByItself()
    {
        // Two real servers stand behind the projected addresses, so the page's own probe gets
        // answers and the warnings here come from the status alone.
        WebServer first, second;
        const QStringList urls{first.url(), second.url()};
        ChangingTool tool(statusJson(urls));
        // Polls every 100 milliseconds, so a changed status is seen well within the three seconds
        // allowed below.
        AppFixture f(tool.path, QStringLiteral("en"), std::chrono::milliseconds(100));
        f.window->resize(1864, 1096);
        f.app->setGeometry(0, 0, 1864, 1096);
        QTRY_VERIFY(f.panel());
        auto task = showProjection(f.app, urls);
        // Found without waiting, because showProjection pushes the page before it first suspends.
        ProjectionPage *page = topProjection(f);
        QVERIFY(page);
        QVERIFY_NEVER_WITHIN(250, page->warning() != ProjectionWarning::none || !page->banner()->isHidden()); // two polls
        // Taken before the warning comes, to show at the end that the layout returns to exactly
        // the same place once the banner is gone.
        const QRect qrBefore = page->qrSquare()->geometry();
        const QString lineBefore = page->addressLine()->accessibleName();

        tool.set(statusJson(urls, false));
        QTRY_COMPARE_WITH_TIMEOUT(page->warning(), ProjectionWarning::notResponding, 3000);
        QVERIFY(page->banner()->isVisible());
        auto *text = page->banner()->findChild<orvan::ui::OrvanText *>(QStringLiteral("projection-banner-text"));
        QCOMPARE(text->text(), QStringLiteral("The exam server is not responding. Exam machines cannot open this address now."));
        // In the danger tone, in large type, above the content and inside the page.
        const auto danger = orvan::ui::OrvanPalette::of(page).tone(orvan::ui::OrvanTone::danger);
        QCOMPARE(text->textStyle().color, danger.foreground);
        QVERIFY(text->textStyle().size >= 24);
        // Samples the middle of the banner close to its top edge, above the text, to get the plain
        // background.
        QCOMPARE(page->banner()->grab().toImage().pixelColor(page->banner()->width() / 2, 4), danger.background);
        const QRect banner = page->banner()->geometry();
        QVERIFY(page->rect().contains(banner));
        QVERIFY(banner.top() > page->brandMark()->geometry().bottom());
        QVERIFY(banner.bottom() < page->qrSquare()->y());
        QVERIFY(banner.bottom() < page->addressLine()->parentWidget()->y());
        QVERIFY(text->geometry().bottom() < banner.height());
        // The address and its code stay as they were.
        QCOMPARE(page->urls(), urls);
        QCOMPARE(page->addressLine()->accessibleName(), lineBefore);
        // The warning must not replace what is projected: the shown address and its code stay, and
        // the code still decodes while the banner is up.
        QCOMPARE(page->qrCode()->data(), urls[0]);
        QCOMPARE(*decodeQr(page->qrCode()->grab().toImage()), urls[0].toUtf8());

        tool.set(QStringLiteral("not json"), 1); // a failed read counts the same
        QTRY_COMPARE_WITH_TIMEOUT(page->warning(), ProjectionWarning::notResponding, 3000);
        QVERIFY(page->banner()->isVisible());

        tool.set(statusJson(urls));
        QTRY_COMPARE_WITH_TIMEOUT(page->warning(), ProjectionWarning::none, 3000);
        QVERIFY(page->banner()->isHidden());
        QCOMPARE(page->qrSquare()->geometry(), qrBefore);
        page->closeButton()->click();
    }

    // The status may still say "responding" while the projected address does not answer from
    // here: the page's own renewed probe raises the banner and clears it when it answers again.
    void bannerRisesWhenTheShownAddressStopsAnswering()
    {
        WebServer web;
        const QStringList urls{web.url()};
        ChangingTool tool(statusJson(urls));
        testvale::HostReachabilitySettings quick;
        // Short enough for a stopped server to be noticed within the three seconds waited below: a
        // new probe after 300 milliseconds, given up after 600.
        quick.timeout = 600ms;
        quick.renewal = 300ms;
        AppFixture f(tool.path, QStringLiteral("en"), 1h, state::RetryPolicy::none(),
                     {hostReachabilitySettingsProvider.overrideWithValue(loopbackProbe(quick))});
        QTRY_VERIFY(f.panel());
        auto task = showProjection(f.app, urls);
        ProjectionPage *page = topProjection(f);
        QVERIFY(page);
        // Waits for a real answer first. An unknown outcome gives no warning either, so without
        // this wait the checks that follow would say nothing about the probe.
        QTRY_COMPARE_WITH_TIMEOUT(f.container()->read(hostReachabilityProvider).of(urls[0])->outcome,
                                  ProbeOutcome::answers, 3000);
        QCOMPARE(page->warning(), ProjectionWarning::none);
        QVERIFY(page->banner()->isHidden());

        web.stop(); // the status poll (an hour away) still says it responds
        QTRY_COMPARE_WITH_TIMEOUT(page->warning(), ProjectionWarning::notAnswering, 3000);
        QVERIFY(page->banner()->isVisible());
        QCOMPARE(page->bannerText(),
                 QStringLiteral("This address does not answer from this computer. Exam machines may not open it now."));
        QCOMPARE(page->urls(), urls);

        // Another process may have taken the port while it was free. That says nothing about the
        // page, so the case is skipped and not failed.
        if (!web.restart())
            QSKIP("the port was taken meanwhile");
        QTRY_COMPARE_WITH_TIMEOUT(page->warning(), ProjectionWarning::none, 3000);
        QVERIFY(page->banner()->isHidden());
        // Switched while no banner is up, so the next one must appear in the new language from the
        // start.
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
        web.stop();
        QTRY_COMPARE_WITH_TIMEOUT(page->bannerText(),
                                  QStringLiteral("Địa chỉ này không phản hồi từ máy tính này. Máy thi có thể chưa mở được nó."), 3000);
        page->closeButton()->click();
    }

    void warningOfTheProbe()
    {
        using V = state::AsyncValue<HostStatus>;
        HostStatus live;
        live.installed = live.running = live.responding = true;
        live.urls = QStringList{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.2:8080")};
        // Gives the second address the wanted outcome and lets the first one answer, so the result
        // shows whether the probe of the right address was used.
        const auto probed = [&](ProbeOutcome outcome) {
            HostReachability r;
            for (const QString &u : live.urls) {
                AddressProbe p;
                p.url = u;
                p.outcome = u == live.urls[1] ? outcome : ProbeOutcome::answers;
                r.addresses << p;
            }
            return r;
        };
        const QString shown = live.urls[1];
        const HostReachability none = probed(ProbeOutcome::noAnswer), yes = probed(ProbeOutcome::answers),
                               unknown = probed(ProbeOutcome::unknown);
        QCOMPARE(projectionWarning(V::data(live), shown, &none), ProjectionWarning::notAnswering);
        QCOMPARE(projectionWarning(V::data(live), shown, &yes), ProjectionWarning::none);
        QCOMPARE(projectionWarning(V::data(live), shown, &unknown), ProjectionWarning::none); // not known yet
        // The first address answers, so the failed probe of the second raises nothing while the
        // first is shown.
        QCOMPARE(projectionWarning(V::data(live), live.urls[0], &none), ProjectionWarning::none); // another address
        HostStatus stopped = live;
        stopped.running = false;
        // Both signs are bad here, and the status wins: a stopped server is reported as not
        // responding, not as an address that fails to answer.
        QCOMPARE(projectionWarning(V::data(stopped), shown, &none), ProjectionWarning::notResponding);
    }

    void bannerSaysWhenTheAddressIsNoLongerListed()
    {
        WebServer first, second;
        const QStringList urls{first.url(), second.url()};
        ChangingTool tool(statusJson(urls));
        AppFixture f(tool.path, QStringLiteral("vi"), std::chrono::milliseconds(100));
        QTRY_VERIFY(f.panel());
        auto task = showProjection(f.app, urls);
        ProjectionPage *page = topProjection(f);
        // Drops the first address, adds a new one and keeps the second, so the two chips of the
        // page get different verdicts from one status.
        tool.set(statusJson({urls[1], QStringLiteral("http://127.0.0.3:8080")}));
        QTRY_COMPARE_WITH_TIMEOUT(page->warning(), ProjectionWarning::addressChanged, 3000);
        QCOMPARE(page->bannerText(), QStringLiteral("Địa chỉ của máy này đã đổi. Hãy đóng rồi chiếu lại."));
        QCOMPARE(page->urls(), urls); // the page keeps the list it was given
        QCOMPARE(page->chips().size(), 2);
        // The other address is still listed: choosing it clears the warning; back again, it returns.
        page->chips()[1]->click();
        // Compared without waiting: the warning depends on the chosen address and must be worked
        // out again as part of the click.
        QCOMPARE(page->warning(), ProjectionWarning::none);
        QVERIFY(page->banner()->isHidden());
        page->chips()[0]->click();
        QCOMPARE(page->warning(), ProjectionWarning::addressChanged);
        QVERIFY(page->banner()->isVisible());
        // The banner follows a language switch too.
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("en"));
        QTRY_COMPARE(page->bannerText(), QStringLiteral("This machine's address has changed. Close and project again."));
        QCOMPARE(page->banner()->findChild<orvan::ui::OrvanText *>(QStringLiteral("projection-banner-text"))->text(),
                 QStringLiteral("This machine's address has changed. Close and project again."));
        tool.set(statusJson(urls, false));
        QTRY_COMPARE_WITH_TIMEOUT(page->bannerText(),
                                  QStringLiteral("The exam server is not responding. Exam machines cannot open this address now."), 3000);
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
        QTRY_COMPARE(page->bannerText(), QStringLiteral("Máy chủ thi không trả lời. Máy thi chưa mở được địa chỉ này."));
        page->closeButton()->click();
    }

    // ---- opening and closing ----------------------------------------------------------------

    void projectionAsksFullScreenShowsThePageAndLeavesFullScreen()
    {
        QTemporaryDir dir;
        auto fake = std::make_shared<FakeWindowManager>();
        FakeWindowManager &wm = *fake;
        // Leaves the requests open, so the states between asking and answering can be looked at.
        wm.answerAtOnce = false;
        auto fixture = fixtureWith(statusTool(dir.path(), runningStatus), fake);
        AppFixture &f = *fixture;
        bool done = false;
        auto task = projectAndFlag(f.app, QStringList{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.2:8080")}, &done);
        // The page is up at once, while the request for full screen is still unanswered.
        ProjectionPage *page = topProjection(f);
        QVERIFY(page);
        QCOMPARE(page->urls().size(), 2);
        QCOMPARE(page->geometry(), f.app->navigator()->rect());
        // The fake records a request one turn after the call, so the page is up before the request
        // is even seen.
        QTRY_COMPARE(wm.requests, QList<bool>{true});
        QCOMPARE(wm.pending.size(), 1);
        wm.pending.takeFirst()->success();
        // Getting full screen doesn't end the projection; the task goes on until the page is
        // closed.
        QVERIFY_NEVER_WITHIN(100, done);

        page->closeButton()->click();
        QTRY_COMPARE(wm.requests, (QList<bool>{true, false}));
        // The page is already gone while the request to leave full screen is still unanswered, so
        // a slow window manager doesn't keep it on screen.
        QVERIFY(!topProjection(f));
        QVERIFY_NEVER_WITHIN(100, done); // completes only once full screen is off
        wm.pending.takeFirst()->success();
        QTRY_VERIFY(done);
        QCOMPARE(f.app->navigator()->routeCount(), 1);
    }

    void missingWindowManagerIsNoError_data()
    {
        QTest::addColumn<bool>("messenger");
        QTest::newRow("no runner at all") << false;
        QTest::newRow("runner without the plug-in") << true;
    }

    void missingWindowManagerIsNoError()
    {
        QFETCH(bool, messenger);
        QTemporaryDir dir;
        // A runner without the plug-in: a registry that has another one only.
        PluginRegistry registry;
        // Registers a different plug-in, so this registry exists but has no window manager in it.
        // The other row uses no registry at all, and both must behave alike.
        registry.registrarForPlugin(QStringLiteral("DisplayEnumeratorPlugin"));
        AppFixture f(statusTool(dir.path(), runningStatus), QStringLiteral("en"), std::chrono::hours(1),
                     state::RetryPolicy::none(), messenger ? pluginOverrides(registry) : std::vector<state::Override>{});
        const auto windowManager = f.container()->read(hostWindowManagerProvider);
        // Shows that the plug-in really is missing: asking for it throws, while _setFullScreen on
        // the next line must take the same error without passing it on.
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, requireWindowManager(windowManager));
        awaitVoid(_setFullScreen(windowManager, true));
        bool done = false;
        auto task = projectAndFlag(f.app, QStringList{QStringLiteral("http://127.0.0.1:8080")}, &done);
        QVERIFY(topProjection(f));
        // Lets the event loop run for a moment, so the request for full screen can fail before the
        // page is closed.
        QTest::qWait(20);
        topProjection(f)->closeButton()->click();
        QTRY_VERIFY(done);
    }

    void otherWindowManagerErrorsReachTheCallerOnlyWhenLeaving()
    {
        QTemporaryDir dir;
        {
            auto fake = std::make_shared<FakeWindowManager>();
            FakeWindowManager &wm = *fake;
            wm.failOn = QStringLiteral("on");
            auto fixture = fixtureWith(statusTool(dir.path(), runningStatus), fake);
            AppFixture &f = *fixture;
            // Qt Test also fails the case if the announced warning doesn't appear, so this checks
            // that the failure is logged and not just that it does no harm.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not switch full screen")));
            bool done = false;
            auto task = projectAndFlag(f.app, QStringList{QStringLiteral("http://127.0.0.1:8080")}, &done);
            QTRY_COMPARE(wm.requests, QList<bool>{true});
            QVERIFY(topProjection(f)); // shown all the same
            topProjection(f)->closeButton()->click();
            QTRY_VERIFY(done);
        }
        {
            auto fake = std::make_shared<FakeWindowManager>();
            FakeWindowManager &wm = *fake;
            wm.failOn = QStringLiteral("off");
            auto fixture = fixtureWith(statusTool(dir.path(), runningStatus), fake);
            AppFixture &f = *fixture;
            QString error;
            // The opposite case: a window that can't leave full screen concerns the caller, so the
            // error must come out of showProjection with its code unchanged.
            auto task = projectAndKeepError(f.app, {QStringLiteral("http://127.0.0.1:8080")}, &error);
            QTRY_VERIFY(topProjection(f));
            topProjection(f)->closeButton()->click();
            QTRY_COMPARE(error, QStringLiteral("WM_FAILED"));
        }
    }

    void escapeAloneCloses_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("closes");
        QTest::newRow("escape") << int(Qt::NoModifier) << false << true;
        // A repeat closes as well, so a key press that began before the page was shown still takes
        // effect while it is held.
        QTest::newRow("escape held down (a repeat)") << int(Qt::NoModifier) << true << true;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << false << false;
        QTest::newRow("control") << int(Qt::ControlModifier) << false << false;
        QTest::newRow("alt") << int(Qt::AltModifier) << false << false;
        QTest::newRow("meta") << int(Qt::MetaModifier) << false << false;
    }

    void escapeAloneCloses()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, closes);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        f.window->activateWindow();
        // Keyboard focus exists only in an active window, and the checks of hasFocus and
        // focusWidget below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        bool done = false;
        auto task = projectAndFlag(f.app, QStringList{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.2:8080")}, &done);
        ProjectionPage *page = topProjection(f);
        QTRY_VERIFY(page->closeButton()->hasFocus()); // its first control takes the keyboard when shown
        // Built by hand because the autoRepeat flag is part of the table. It goes to the focused
        // widget and has to reach the page from there, as a real key would.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers), QString(), autoRepeat);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        if (closes) {
            QTRY_VERIFY(done);
            QCOMPARE(f.app->navigator()->routeCount(), 1);
        } else {
            QVERIFY_NEVER_WITHIN(100, done || topProjection(f) != page);
            // The key left the page open, so the case closes it itself and lets the projection end
            // before the fixture goes.
            page->closeButton()->click();
            QTRY_VERIFY(done);
        }
    }

    // A toast shown over the page (an update that ended meanwhile) is reached by Tab after the
    // control that had focus, and Tab goes on to the page's next control after it; one left
    // from before the page is not a stop of the page.
    void aToastOverThePageIsReachedByTab()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // A toast from before the page, made while a control of the host page had focus.
        QWidget *copy = nullptr;
        QTRY_VERIFY((copy = f.find("host-address-copy")) != nullptr);
        copy->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(copy->hasFocus());
        // Long enough for this toast to stay up during the whole case, so that leaving it out of
        // the Tab order is really tested. The setting is static and applies to toasts in general,
        // which is why it is changed again before the second toast.
        orvan::ui::OrvanToast::setDisplayMs(60000);
        orvan::ui::showOrvanToast(copy, QStringLiteral("That did not work"), orvan::ui::OrvanTone::danger);
        auto task = showProjection(f.app, {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.2:8080")});
        ProjectionPage *page = topProjection(f);
        QTRY_VERIFY(page->closeButton()->hasFocus());
        // Tab goes round the page's own controls: that toast is not one of them.
        for (QWidget *expected : {static_cast<QWidget *>(page->chips()[0]), static_cast<QWidget *>(page->chips()[1]), static_cast<QWidget *>(page->closeButton())}) {
            // Starts from the close button, so the round is first chip, second chip and back to
            // the close button, with the old toast still on screen.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), expected);
        }
        orvan::ui::OrvanToast::setDisplayMs(4000);
        orvan::ui::showOrvanToast(page, QStringLiteral("Update finished"), orvan::ui::OrvanTone::success,
                                  orvan::ui::OrvanToastAction{QStringLiteral("Reopen app"), [] {}});
        orvan::ui::OrvanToast *toast = nullptr;
        // The older toast may still exist, so the visible one is looked for, and its message then
        // confirms that it is the new one.
        for (auto *t : f.app->findChildren<orvan::ui::OrvanToast *>())
            if (t->isVisible())
                toast = t;
        QVERIFY(toast && toast->message() == QStringLiteral("Update finished"));
        // The toast was shown while the close button had focus, so its two buttons come right
        // after that button: action, toast close, then the first chip, where the page's own order
        // goes on.
        QTest::keyClick(page->closeButton(), Qt::Key_Tab);
        QTRY_VERIFY(toast->actionButton()->hasFocus());
        QTest::keyClick(toast->actionButton(), Qt::Key_Tab);
        QTRY_VERIFY(toast->closeButton()->hasFocus());
        QTest::keyClick(toast->closeButton(), Qt::Key_Tab);
        QTRY_VERIFY(page->chips()[0]->hasFocus());
        page->closeButton()->click();
    }

    void escapeReachesThePageFromAFocusedChip()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // Keyboard focus goes back where it was when the page opened.
        QWidget *copy = nullptr;
        QTRY_VERIFY((copy = f.find("host-address-copy")) != nullptr);
        copy->setFocus();
        QTRY_VERIFY(copy->hasFocus());
        auto task = showProjection(f.app, {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.2:8080")});
        ProjectionPage *page = topProjection(f);
        page->chips()[1]->setFocus();
        QTRY_VERIFY(page->chips()[1]->hasFocus());
        // The chip has the focus and gets the key, so it must let Escape through to the page
        // instead of using it up.
        QTest::keyClick(page->chips()[1], Qt::Key_Escape);
        QTRY_COMPARE(f.app->navigator()->routeCount(), 1);
        QTRY_VERIFY(copy->hasFocus());
    }

    void nothingBehindThePageIsReachedAndFocusComesBackInView_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("one address") << QStringList{QStringLiteral("http://127.0.0.1:8080")};
        QTest::newRow("two addresses") << QStringList{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.2:8080")};
    }

    void nothingBehindThePageIsReachedAndFocusComesBackInView()
    {
        QFETCH(QStringList, urls);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QWidget *copy = nullptr;
        QTRY_VERIFY((copy = f.find("host-address-copy")) != nullptr);
        copy->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(copy->hasFocus());
        // Taken before the page opens, because topRoute() gives the projection afterwards.
        QWidget *home = f.app->navigator()->topRoute();
        auto *scroll = home->findChild<QScrollArea *>();
        QVERIFY(scroll);
        f.window->resize(760, 480); // the page scrolls: the opener may lie below the fold
        f.app->resize(760, 480);
        QTRY_VERIFY2(scroll->viewport()->height() < 420, qPrintable(QStringLiteral("%1 %2 %3").arg(scroll->viewport()->height()).arg(f.window->height()).arg(f.window->minimumSizeHint().height())));
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        copy->setFocus(Qt::TabFocusReason);
        // Scrolls the focused button out of the viewport. Without that, the last check of the case
        // would hold even if closing scrolled nothing.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        copy->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!inView(copy, scroll)); // below the fold when the page opens
        bool done = false;
        auto task = projectAndFlag(f.app, urls, &done);
        ProjectionPage *page = topProjection(f);
        // The page's controls from the top: the close button, then the chips. The first takes
        // the keyboard focus when the page shows, with its ring (the keyboard is in use), and
        // says how to leave; the page itself is never a stop, so focus is never where nothing
        // shows it.
        QList<QWidget *> order{page->closeButton()};
        for (auto *chip : page->chips())
            order << chip;
        QTRY_VERIFY(order[0]->hasFocus());
        QVERIFY(orvan::ui::hasVisibleFocus(order[0]));
        QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(order[0]);
        QVERIFY(focused->state().focused);
        QVERIFY(focused->text(QAccessible::Description).contains(QStringLiteral("Escape")));
        // If the page itself could take focus, Tab would stop at a place that shows no focus ring.
        QVERIFY(!QAccessible::queryAccessibleInterface(page)->state().focusable);
        // The page under it is off the focus chain and off the tree as showing.
        QVERIFY(!home->isVisible());
        QVERIFY(QAccessible::queryAccessibleInterface(copy)->state().invisible);
        // A modal dialog on the tree, named with its address, saying how to leave.
        QAccessibleInterface *pi = QAccessible::queryAccessibleInterface(page);
        QCOMPARE(pi->role(), QAccessible::Dialog);
        QVERIFY(pi->state().modal);
        QVERIFY(pi->text(QAccessible::Name).contains(QStringLiteral("127.0.0.1:8080")));
        QVERIFY(pi->text(QAccessible::Description).contains(QStringLiteral("Escape")));
        // Tab goes round the controls, Shift+Tab back, each with its ring.
        const qsizetype n = order.size();
        // Goes round twice and one step further, which shows that the order wraps and repeats.
        // With two addresses n is 3, so seven steps end at order[1]; with one address n is 1 and
        // Tab must stay on the close button.
        for (int i = 1; i <= 2 * n + 1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *fw = QApplication::focusWidget();
            QVERIFY2(fw == order[i % n], qPrintable(fw ? fw->objectName() : QStringLiteral("none")));
            QVERIFY(orvan::ui::hasVisibleFocus(fw));
        }
        qsizetype at = (2 * n + 1) % n;
        for (qsizetype i = 0; i < 2 * n + 1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            // Adding n before taking the remainder keeps the index from going negative: from 0
            // with n = 3 it goes to 2.
            at = (at + n - 1) % n;
            QWidget *fw = QApplication::focusWidget();
            QVERIFY2(fw == order[at], qPrintable(fw ? fw->objectName() : QStringLiteral("none")));
            QVERIFY(orvan::ui::hasVisibleFocus(fw));
        }
        // Escape from wherever focus is on the page; focus comes back to the opener, in view.
        page->closeButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page->closeButton(), Qt::Key_Escape);
        QTRY_VERIFY(done);
        QVERIFY(home->isVisible());
        QTRY_VERIFY(copy->hasFocus());
        QTRY_VERIFY(inView(copy, scroll)); // scrolled into view, not left below the fold
    }

    void repeatedCloseNeverPopsAnotherRoute()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        // An extra route between the home page and the projection. A second pop would remove this
        // one, which shows in the count and in the top route.
        auto *below = new QWidget;
        f.app->navigator()->push(below);
        auto task = showProjection(f.app, {QStringLiteral("http://127.0.0.1:8080")});
        ProjectionPage *page = topProjection(f);
        QCOMPARE(f.app->navigator()->routeCount(), 3);
        // Key repeats arrive before the page is deleted.
        for (int i = 0; i < 3; ++i) {
            // The first event is a plain press and the next two are marked as repeats. They are
            // sent directly, with no turn of the event loop between them, so the page object still
            // exists for all three.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), i > 0);
            QApplication::sendEvent(page, &press);
        }
        QCOMPARE(f.app->navigator()->routeCount(), 2);
        QCOMPARE(f.app->navigator()->topRoute(), below);
        // Looks a little longer, in case a pop was put off to a later turn.
        QVERIFY_NEVER_WITHIN(100, f.app->navigator()->topRoute() != below);
    }

    void realWindowGoesFullScreenAndComesBack()
    {
        // The runner's window with its own plug-ins, App loaded from Frameworks as in the product.
        MainWindow w;
        w.awakeFromNib();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.findChild<TestvaleHostApp *>());
        auto *app = w.findChild<TestvaleHostApp *>();
        bool done = false;
        auto task = projectAndFlag(app, QStringList{QStringLiteral("http://127.0.0.1:8080")}, &done);
        // Here the real window manager answers, so the change shows in the window itself and not
        // in a list of requests.
        QTRY_VERIFY(w.isFullScreen());
        auto *page = w.findChild<ProjectionPage *>();
        QVERIFY(page && page->isVisible());
        QCOMPARE(page->size(), app->navigator()->size());
        // Asking again while full screen leaves it full screen.
        awaitVoid(_setFullScreen(app->container()->read(hostWindowManagerProvider), true));
        QVERIFY_NEVER_WITHIN(100, !w.isFullScreen());
        page->closeButton()->click();
        QTRY_VERIFY(done);
        // Not awaited: the projection ends only after full screen has been left, so once done is
        // set the window must be back to normal.
        QVERIFY(!w.isFullScreen());
        // The contents may get their old size a little after the window state changes, hence the
        // wait.
        QTRY_COMPARE(w.centralWidget()->size(), QSize(760, 820));
    }

    void everyProjectionStartsAtTheFirstAddress()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), runningStatus));
        const QStringList urls{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.2:8080")};
        auto first = showProjection(f.app, urls);
        // Chooses the second address in the first projection, so a choice remembered between
        // projections would show up in the next one.
        topProjection(f)->select(1);
        topProjection(f)->closeButton()->click();
        // The first page must be gone before the second projection starts, or topProjection could
        // return the old one.
        QTRY_VERIFY(!topProjection(f));
        auto second = showProjection(f.app, urls);
        QTRY_VERIFY(topProjection(f));
        QCOMPARE(topProjection(f)->selectedIndex(), 0);
        QCOMPARE(topProjection(f)->qrCode()->data(), urls[0]);
        topProjection(f)->closeButton()->click();
    }
};

// Supplies main() and runs the slots of the class. The include after it brings in the generated
// meta-object code, which is needed here because classes with Q_OBJECT are defined in a source
// file and not in a header.
QTEST_MAIN(TestProjection)
#include "tst_projection.moc"
