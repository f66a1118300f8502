/*
 * Checks the look of a widget kit (fonts, icon glyphs, colours, text measures, buttons, menus,
 * rows and toasts) against fixed numbers and against the pixels of grabbed widgets. Tests that
 * need a complete setting make a Window, which attaches the theme to a root widget, applies it to
 * the application and adds the message area in which showOrvanToast() places its toasts. The
 * application's font, palette, style and loaded typefaces belong to the whole process, so what one
 * test applies is still in force for the next. The test of the embedded typefaces therefore runs
 * itself again in a child process that starts without system fonts.
 */
#include <support/await.h>
#include <support/process_check.h>
#include <testvale_host/navigator.h>
#include <testvale_host/host_page/address_card.h>
#include <orvan_ui/color/scheme.h>
#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/menu.h>
#include <orvan_ui/components/list_row.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/style.h>
#include <orvan_ui/theme.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QDirIterator>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <optional>
#include <QMenu>
#include <QStyle>
#include <QToolTip>

using namespace orvan::ui;

Q_DECLARE_METATYPE(OrvanTone)
Q_DECLARE_METATYPE(TextRole)

namespace {
// Every weight the text styles use resolves to a face of the kit's own, not a synthesised one,
// with Vietnamese in it.
void checkInterWeights()
{
    // Each weight is checked by itself, because a family may hold some weights and have the others
    // made up from the nearest face.
    for (int weight : {400, 500, 600, 700}) {
        QFont f(fontFamily());
        f.setWeight(QFont::Weight(weight));
        // QFontInfo describes the face that was really chosen, while QFont only repeats the
        // request. A missing weight or family shows here and nowhere else.
        const QFontInfo info(f);
        QCOMPARE(info.family(), QStringLiteral("Orvan Inter"));
        QCOMPARE(int(info.weight()), weight);
        // A letter with two marks, a circumflex and a dot below, which a face cut to the western
        // European letters would lack.
        QVERIFY(QFontMetrics(f).inFontUcs4(0x1EC7)); // ệ
    }
    QVERIFY(QFontDatabase::writingSystems(fontFamily()).contains(QFontDatabase::Vietnamese));
}

// The icon names the code spells: every string literal of the sources that names a glyph, with or
// without a style suffix (as the font cut reads them, so a name the cut keeps no glyph for shows
// here). `unknown` gets the literals given straight to a glyph call that name no glyph (a typo).
QStringList iconNamesInSources(QStringList *unknown)
{
    // A set, so that a name spelled in several files gives one test row.
    QSet<QString> names;
    // The whole literal has to consist of lower-case letters, digits and underscores, so
    // sentences, paths and format strings drop out before the glyph table is asked.
    const QRegularExpression literal(QStringLiteral(R"re("([a-z0-9_]+)")re"));
    // A call that takes a glyph name, up to the end of its statement.
    const QRegularExpression call(QStringLiteral(R"re(\b(?:OrvanIcon|setGlyph|setButtonGlyph|materialIcon)\([^;]*;|\bglyph = [^;]*;)re"));
    // The tests' own folder is not in the list, so the wrong names spelled below on purpose, such
    // as "no_such_icon_outlined", are not reported as typos.
    for (const char *part : {"engine", "orvan_ui", "testvale_host", "tools", "bench"}) {
        QDirIterator it(QStringLiteral(ORVAN_SOURCE_DIR "/") + QLatin1String(part), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            // The wide pass takes matching literals wherever they stand, since a name may reach a
            // glyph call through a variable or a table. A plain word that happens to name a glyph
            // comes along and merely adds a row.
            for (const auto &m : literal.globalMatch(text)) {
                if (materialCodepoint(m.captured(1)) != 0)
                    names.insert(m.captured(1));
            }
            // The narrow pass looks for typos. Outside a glyph call an unmatched literal is just
            // another string, so only the text from the call to the next semicolon is searched,
            // across line ends too.
            for (const auto &c : call.globalMatch(text)) {
                for (const auto &m : literal.globalMatch(c.captured(0))) {
                    if (materialCodepoint(m.captured(1)) == 0)
                        unknown->append(QFileInfo(f.fileName()).fileName() + QStringLiteral(": ") + m.captured(1));
                }
            }
        }
    }
    QStringList out(names.begin(), names.end());
    // A QSet has no order to rely on; sorting puts the rows in the same order on every run.
    out.sort();
    return out;
}

// The glyph as drawn at 48 px, from the font named, never a stand-in.
QImage glyphImage(const MaterialGlyph &glyph)
{
    QFont f(glyph.family);
    f.setPixelSize(48);
    // Without this Qt may fetch a glyph the font lacks from another font, and the image would then
    // prove nothing about the font named.
    f.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(f);
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // A code point above U+FFFF becomes two QChars here but still gives one glyph index.
    const QList<quint32> index = raw.glyphIndexesForString(QString::fromUcs4(&glyph.code, 1));
    // Index 0 is the font's "missing glyph" entry. The image then stays transparent, inkOf()
    // counts 0 and the caller's check for ink fails.
    if (index.size() != 1 || index[0] == 0)
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The glyph's outline has its origin on the baseline, so it is moved down by the ascent to lie
    // inside the image.
    p.translate(0, raw.ascent());
    p.fillPath(raw.pathForGlyph(index[0]), Qt::black);
    return img;
}

// Counts the pixels more than half opaque. Faint antialiased edges stay out, so two drawings can
// be compared by their weight.
int inkOf(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 128;
    return n;
}

// A window with the kit theme and a message area, as the application root makes it.
struct Window {
    QWidget root;
    // A child of `root`, which deletes it; this pointer owns nothing.
    MessageArea *messages;
    explicit Window(int width = 760)
    {
        // Two separate steps: attach() makes OrvanTheme::of() answer for the widgets below this
        // root, while applyTo() sets the font, palette and style of the whole application.
        OrvanTheme::attach(&root, std::make_shared<const OrvanTheme>(OrvanTheme::light()));
        OrvanTheme::light().applyTo(qApp);
        root.resize(width, 600);
        messages = new MessageArea(&root);
        root.show();
        // Visibility checks and grabs depend on a window that is really on screen, so the
        // constructor waits for that.
        QVERIFY(QTest::qWaitForWindowExposed(&root));
    }
    // A toast on its way out can remain a child of the window for a while after it is hidden, so
    // finding the object is not enough.
    QList<OrvanToast *> visibleToasts() const
    {
        QList<OrvanToast *> out;
        for (auto *t : root.findChildren<OrvanToast *>())
            if (t->isVisible())
                out << t;
        return out;
    }
};
} // namespace

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void lightIsPureAndKeepsTheAlgorithmsOtherRoles()
    {
        // Two separate builds must compare equal, which also means that light() keeps no state
        // from one call to the next.
        const OrvanTheme first = OrvanTheme::light();
        QCOMPARE(OrvanTheme::light(), first);
        // The equality must see every part, or comparing two builds proves nothing.
        OrvanTheme other = first;
        other.text[int(TextRole::bodySmall)].lineHeight += 1;
        QVERIFY(!(other == first));
        other = first;
        other.scheme.inverseOnSurface = QColor(Qt::red);
        QVERIFY(!(other == first));
        other = first;
        // The palette is an optional part of the theme, and losing it has to count as a difference
        // as well.
        other.palette.reset();
        QVERIFY(!(other == first));
        const OrvanColorScheme s = first.scheme;
        // The seed is the same value as the primary role. The roles compared here are ones that
        // roleOverrides() does not list, so they must come out of the algorithm unchanged.
        const auto r = color::DynamicScheme::fidelityOf(0xFF6D28D9).roles();
        QCOMPARE(s.onPrimary.rgba(), r.value("onPrimary"));
        QCOMPARE(s.primaryContainer.rgba(), r.value("primaryContainer"));
        QCOMPARE(s.secondary.rgba(), r.value("secondary"));
        QCOMPARE(s.tertiaryContainer.rgba(), r.value("tertiaryContainer"));
        QCOMPARE(s.inverseSurface.rgba(), r.value("inverseSurface"));
        QCOMPARE(s.inverseOnSurface.rgba(), r.value("inverseOnSurface"));
    }

    void applyingAgainChangesNoColourOrSize()
    {
        // What a rebuild of the application root does: the theme built and applied again.
        OrvanTheme::light().applyTo(qApp);
        const QPalette palette = QApplication::palette();
        const QFont font = QApplication::font();
        // Kept as a pointer to compare identity later: applying the theme again must leave the
        // same style object installed, not put an equal new one in its place.
        const auto *style = dynamic_cast<const OrvanStyle *>(QApplication::style());
        QVERIFY(style);
        OrvanTheme::light().applyTo(qApp);
        QCOMPARE(QApplication::palette(), palette);
        QCOMPARE(QApplication::font(), font);
        QCOMPARE(QApplication::style(), style);
        QCOMPARE(style->scheme(), OrvanTheme::light().scheme);
        // The kit's style draws its parts: no style sheet anywhere.
        QVERIFY(qApp->styleSheet().isEmpty());
        // The fixed numbers tie the result to the kit's values; without them, two applications
        // that are wrong in the same way would pass.
        QCOMPARE(palette.color(QPalette::Window).rgba(), 0xFFF8FAFCu);
        QCOMPARE(font.pixelSize(), 14);
    }

    void widgetsMadeRightAfterApplyingTakeTheKitLook()
    {
        // A window that exists before the theme is applied (the runner's) had the platform's
        // font and palette; what is put into it next must not inherit those until a later turn.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        // Together with the font set above, this plays the part of a platform look that differs
        // from the kit's in each value checked later.
        QApplication::setPalette(QPalette(Qt::darkGreen));
        QWidget window;
        window.show();
        // Lets the window take up the platform look first. The 9 points checked next show that it
        // really held the old values when the theme came.
        QCoreApplication::processEvents();
        QCOMPARE(window.font().pointSize(), 9);
        const OrvanTheme theme = OrvanTheme::light();
        theme.applyTo(qApp);
        auto *child = new QWidget(&window);
        // No event is processed between applyTo() and these checks, so the child can only have
        // what its parent window holds at this moment.
        QCOMPARE(child->font().family(), fontFamily());
        QCOMPARE(child->font().pixelSize(), 14);
        QCOMPARE(child->palette().color(QPalette::Window), theme.windowBackground);
        QCOMPARE(window.palette().color(QPalette::Window), theme.windowBackground);
    }

    void toolTipsAreInkWithRoundCorners()
    {
        Window w;
        QToolButton *button = makeIconButton(QStringLiteral("close"), QStringLiteral("Close the window"), &w.root);
        button->move(20, 20);
        button->show();
        QToolTip::showText(button->mapToGlobal(QPoint(10, 10)), button->toolTip(), button);
        QWidget *tip = nullptr;
        // Qt keeps the class of its tool tips private, so the tip is looked up by class name among
        // the top-level widgets. It may appear a few turns after showText(), hence the repeated
        // search.
        QTRY_VERIFY((tip = [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible())
                    return top;
            return static_cast<QWidget *>(nullptr);
        }()));
        QCOMPARE(tip->palette().color(QPalette::ToolTipBase).rgb(), colors::ink().rgb());
        QCOMPARE(tip->palette().color(QPalette::ToolTipText).rgb(), colors::white().rgb());
        QCOMPARE(tip->font().family(), fontFamily());
        QCOMPARE(tip->font().pixelSize(), 12);
        // 4 by 8 pixels around the text, the corners cut round.
        const QFontMetrics fm(tip->font());
        // 4 above and 4 below the text make the 8, and 8 on either side make the 16 of the width.
        // The width is only a lower bound.
        QCOMPARE(tip->height(), fm.height() + 8);
        QVERIFY(tip->width() >= fm.horizontalAdvance(button->toolTip()) + 16);
        // An empty mask would mean an uncut rectangle. With the mask set, the corner pixel has to
        // lie outside it and the middle inside.
        QVERIFY(!tip->mask().isEmpty());
        QVERIFY(!tip->mask().contains(QPoint(0, 0)));
        QVERIFY(tip->mask().contains(QPoint(tip->width() / 2, tip->height() / 2)));
        const QImage shown = tip->grab().toImage();
        // One pixel below the top edge lies within the padding, so no letter can be hit and the
        // background shows alone.
        QCOMPARE(shown.pixelColor(tip->width() / 2, 1).rgb(), colors::ink().rgb());
        // The tip belongs to the application and not to this window, so it is taken down before
        // the next test.
        QToolTip::hideText();
    }

    void textContextMenusHaveTheKitLook()
    {
        // The Copy / Select All menu Qt makes for a selectable text is drawn by the kit's
        // style like every menu: the kit's 10 by 16 pixels around each item.
        Window w;
        auto *text = new testvale::detail::SelectableText(OrvanTheme::light().style(TextRole::titleMedium), &w.root);
        text->setText(QStringLiteral("http://127.0.0.1:8080"));
        text->show();
        // The menu belongs to the caller, so the unique_ptr deletes it at the end of the test.
        std::unique_ptr<QMenu> menu(text->createStandardContextMenu());
        QVERIFY(menu);
        // The menu is never shown, so its size is settled by hand before the place of an item is
        // asked for.
        menu->adjustSize();
        QAction *first = nullptr;
        // Separators and hidden actions are passed over, because their height says nothing about
        // the padding of an ordinary item.
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->isVisible()) {
                first = a;
                break;
            }
        QVERIFY(first);
        // 10 above and 10 below the text give the 20.
        QVERIFY2(menu->actionGeometry(first).height() >= QFontMetrics(menu->font()).height() + 20,
                 qPrintable(QString::number(menu->actionGeometry(first).height())));
    }

    void attachingTwiceIsSafe()
    {
        auto root = std::make_unique<QWidget>();
        auto *child = new QWidget(root.get());
        OrvanTheme::attach(root.get(), std::make_shared<const OrvanTheme>(OrvanTheme::light()));
        // A reference into the theme attached first. The second attach() below replaces that
        // theme, which must nevertheless outlive the event in which the reference was taken.
        const OrvanTheme &before = OrvanTheme::of(child);
        OrvanTheme changed = OrvanTheme::light();
        changed.windowBackground = QColor(Qt::white);
        OrvanTheme::attach(root.get(), std::make_shared<const OrvanTheme>(changed));
        // A reference taken during this event still reads the theme it was given.
        QCOMPARE(before.windowBackground.rgba(), 0xFFF8FAFCu);
        QCOMPARE(OrvanTheme::of(child).windowBackground, QColor(Qt::white));
        OrvanTheme::attach(root.get(), std::make_shared<const OrvanTheme>(OrvanTheme::light()));
        // The promise about old references holds for the current event only, so `before` is not
        // read again once the loop has turned.
        QCoreApplication::processEvents();
        QCOMPARE(OrvanTheme::of(child), OrvanTheme::light());
        root.reset(); // the holder goes once, with the root (the sanitizer build sees a second free)
        QWidget again;
        // Attached twice with no turn of the loop in between, after which the widget goes out of
        // scope at once: the replaced theme and its successor both have to be released on that
        // path.
        OrvanTheme::attach(&again, std::make_shared<const OrvanTheme>(changed));
        OrvanTheme::attach(&again, std::make_shared<const OrvanTheme>(changed));
    }

    void roleOverrides_data()
    {
        // The row carries the colour itself, since a field of the scheme cannot be looked up by
        // its name when the test runs.
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<quint32>("expected");
        const OrvanColorScheme s = OrvanTheme::light().scheme;
        QTest::newRow("primary") << s.primary << 0xFF6D28D9u;
        QTest::newRow("surface") << s.surface << 0xFFFFFFFFu;
        QTest::newRow("onSurface") << s.onSurface << 0xFF0F172Au;
        QTest::newRow("onSurfaceVariant") << s.onSurfaceVariant << 0xFF64748Bu;
        QTest::newRow("surfaceContainerLowest") << s.surfaceContainerLowest << 0xFFFFFFFFu;
        QTest::newRow("surfaceContainerLow") << s.surfaceContainerLow << 0xFFF8FAFCu;
        QTest::newRow("surfaceContainer") << s.surfaceContainer << 0xFFF1F5F9u;
        QTest::newRow("surfaceContainerHigh") << s.surfaceContainerHigh << 0xFFF1F5F9u;
        QTest::newRow("surfaceContainerHighest") << s.surfaceContainerHighest << 0xFFE2E8F0u;
        QTest::newRow("outline") << s.outline << 0xFFCBD5E1u;
        QTest::newRow("outlineVariant") << s.outlineVariant << 0xFFE2E8F0u;
        QTest::newRow("error") << s.error << 0xFFDC2626u;
        QTest::newRow("onError") << s.onError << 0xFFFFFFFFu;
        QTest::newRow("window background") << OrvanTheme::light().windowBackground << 0xFFF8FAFCu;
    }
    void roleOverrides()
    {
        QFETCH(QColor, actual);
        QFETCH(quint32, expected);
        // rgba() takes in the alpha channel, so a role that became partly transparent would fail
        // although its red, green and blue still match.
        QCOMPARE(actual.rgba(), expected);
    }

    // Sizes, letter spacing and line heights are in pixels, as absolute values: titleSmall and
    // labelLarge, for instance, share size 14 and line height 20 and differ in weight alone.
    void textStyles_data()
    {
        QTest::addColumn<TextRole>("role");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<qreal>("lineHeight");
        QTest::newRow("displayLarge") << TextRole::displayLarge << 48.0 << 700 << -1.0 << 56.0;
        QTest::newRow("displayMedium") << TextRole::displayMedium << 36.0 << 700 << -0.8 << 44.0;
        QTest::newRow("displaySmall") << TextRole::displaySmall << 30.0 << 700 << -0.6 << 36.0;
        QTest::newRow("headlineLarge") << TextRole::headlineLarge << 28.0 << 700 << -0.5 << 36.0;
        QTest::newRow("headlineMedium") << TextRole::headlineMedium << 24.0 << 700 << -0.4 << 32.0;
        QTest::newRow("headlineSmall") << TextRole::headlineSmall << 20.0 << 600 << -0.2 << 28.0;
        QTest::newRow("titleLarge") << TextRole::titleLarge << 18.0 << 600 << 0.0 << 28.0;
        QTest::newRow("titleMedium") << TextRole::titleMedium << 16.0 << 600 << 0.0 << 24.0;
        QTest::newRow("titleSmall") << TextRole::titleSmall << 14.0 << 600 << 0.0 << 20.0;
        QTest::newRow("bodyLarge") << TextRole::bodyLarge << 16.0 << 400 << 0.0 << 24.0;
        QTest::newRow("bodyMedium") << TextRole::bodyMedium << 14.0 << 400 << 0.0 << 20.0;
        QTest::newRow("bodySmall") << TextRole::bodySmall << 12.0 << 400 << 0.0 << 16.0;
        QTest::newRow("labelLarge") << TextRole::labelLarge << 14.0 << 500 << 0.0 << 20.0;
        QTest::newRow("labelMedium") << TextRole::labelMedium << 12.0 << 500 << 0.0 << 16.0;
        QTest::newRow("labelSmall") << TextRole::labelSmall << 11.0 << 500 << 0.0 << 16.0;
    }
    void textStyles()
    {
        QFETCH(TextRole, role);
        QFETCH(qreal, size);
        QFETCH(int, weight);
        QFETCH(qreal, spacing);
        QFETCH(qreal, lineHeight);
        // Held in a local so that `s` may refer into it for the rest of the test.
        const OrvanTheme theme = OrvanTheme::light();
        const OrvanTextStyle &s = theme.style(role);
        QCOMPARE(s.size, size);
        QCOMPARE(s.weight, weight);
        QCOMPARE(s.letterSpacing, spacing);
        QCOMPARE(s.lineHeight, lineHeight);
        // bodySmall is the one role with the muted colour; the others use the ink of onSurface.
        QCOMPARE(s.color.rgba(), role == TextRole::bodySmall ? 0xFF64748Bu : 0xFF0F172Au);
        QCOMPARE(s.font().family(), QStringLiteral("Orvan Inter"));
    }

    void textInAnotherColourKeepsBodySmallMuted()
    {
        const auto styles = OrvanTheme::_text(QColor(Qt::red));
        // The index is turned into a role by a cast, which relies on the roles being numbered from
        // 0 without gaps up to textRoleCount.
        for (int i = 0; i < textRoleCount; ++i)
            QCOMPARE(styles[i].color, TextRole(i) == TextRole::bodySmall ? QColor::fromRgba(0xFF64748B) : QColor(Qt::red));
    }

    // loadFonts() tells how many faces had to come from the embedded copies: 0 here, against the 6
    // that typefaceIsEmbeddedToo() gets from an empty folder.
    void facesAreDrawnFromTheirFiles()
    {
        // The cut typeface and icons from the build's Resources/fonts: nothing from the embedded
        // copies, and not the system's whole icon font (nor its WOFF2 copy) either.
        QCOMPARE(OrvanTheme::loadFonts(), 0);
        checkInterWeights();
        // A failed check inside the helper returns from the helper only, so this function has to
        // ask whether it may go on.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(QFontInfo(QFont(iconFontFamily())).family(), iconFontFamily());
        // Something is drawn with each face before the mapped files are read, because a face that
        // nobody has drawn with need not have been opened yet.
        QImage canvas(24, 24, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        materialIcon(QStringLiteral("check_circle"), Qt::black, 24).paint(&p, canvas.rect());
        // The outlined name brings in the second icon font; check_circle uses only the filled one.
        materialIcon(QStringLiteral("admin_panel_settings_outlined"), Qt::black, 24).paint(&p, canvas.rect());
        p.end();
        QPainter text(&canvas);
        // Each weight lives in a file of its own, so one weight drawn would show one file mapped.
        for (int weight : {400, 500, 600, 700}) {
            QFont f(fontFamily());
            f.setWeight(QFont::Weight(weight));
            text.setFont(f);
            text.drawText(canvas.rect(), QStringLiteral("Đ"));
        }
        text.end();
        const std::optional<QByteArray> mapped = testsupport::mappedFiles();
        if (!mapped)
            QSKIP("this platform does not show which files a process has mapped");
        const QByteArray &mappedNow = *mapped;
        // The list of mapped files holds real paths, so the ".." and any links have to be resolved
        // before the text is searched for.
        const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/fonts")).canonicalPath();
        for (const char *name : {"OrvanInter-Regular.otf", "OrvanInter-Medium.otf", "OrvanInter-SemiBold.otf",
                                 "OrvanInter-Bold.otf", "OrvanMaterialIcons-Regular.ttf",
                                 "OrvanMaterialIconsOutlined-Regular.otf"}) {
            const QString file = folder + QLatin1Char('/') + QLatin1String(name);
            QVERIFY2(mappedNow.contains(QFile::encodeName(file)), qPrintable(file + QStringLiteral(" is not mapped")));
        }
        // Searching for the folder with its closing slash catches any file in it, whatever its
        // format.
        QVERIFY2(!mappedNow.contains(QFile::encodeName(QFileInfo(QStringLiteral(ORVAN_ICON_FONT)).path() + QLatin1Char('/'))),
                 "the whole icon font stands in for the cut one");
    }

    void glyphIconsAtEveryScaleAndMode()
    {
        const QColor red(200, 0, 0);
        // The size given here is the base: the icon holds a drawing at 18 pixels and one at twice
        // that.
        const QIcon icon = materialIcon(QStringLiteral("check_circle"), red, 18);
        // The ink of a pixmap: its most opaque pixel.
        const auto ink = [](const QPixmap &pm) {
            const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
            QColor best(0, 0, 0, 0);
            // Only a strictly higher alpha replaces the best so far. The most opaque pixel is the
            // least blended with the background, so its colour is nearest to the one the glyph was
            // drawn in.
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > best.alpha())
                        best = QColor::fromRgba(img.pixel(x, y));
            return best;
        };
        const QPixmap normal = icon.pixmap(QSize(18, 18), 1.0);
        QCOMPARE(normal.size(), QSize(18, 18));
        QCOMPARE(ink(normal).rgb(), red.rgb());
        QCOMPARE(ink(normal).alpha(), 255);
        // At a ratio of 2 the same 18 by 18 request must give 36 device pixels with their own
        // drawing, not the small one enlarged.
        const QPixmap sharp = icon.pixmap(QSize(18, 18), 2.0);
        QCOMPARE(sharp.size(), QSize(36, 36));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QCOMPARE(ink(sharp).rgb(), red.rgb());
        const QColor faint = ink(icon.pixmap(QSize(18, 18), 1.0, QIcon::Disabled));
        // The ink at 38 %, give or take the rounding of a premultiplied pixel.
        const QColor want = colors::ink();
        // 38 % of 255 is 96.9, hence 97. Such a low alpha costs precision when a premultiplied
        // colour is turned back, which the 2 steps allow for.
        QVERIFY2(qAbs(faint.red() - want.red()) <= 2 && qAbs(faint.green() - want.green()) <= 2
                     && qAbs(faint.blue() - want.blue()) <= 2 && qAbs(faint.alpha() - 97) <= 2,
                 qPrintable(faint.name(QColor::HexArgb)));
        QCOMPARE(ink(icon.pixmap(QSize(18, 18), 1.0, QIcon::Active)).rgb(), red.rgb());
        // Smaller requests are scaled down; larger ones get the 2x drawing, not more.
        QCOMPARE(icon.pixmap(QSize(12, 12), 1.0).size(), QSize(12, 12));
        // A request for 100 ends at 36, twice the base size, rather than being blown up.
        QCOMPARE(icon.actualSize(QSize(100, 100)), QSize(36, 36));
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(18, 18), QSize(36, 36)}));
        QVERIFY(icon.availableSizes(QIcon::Active).isEmpty()); // derived when asked, not held
        // The same glyph, colour and size is one icon.
        QCOMPARE(materialIcon(QStringLiteral("check_circle"), red, 18).cacheKey(), icon.cacheKey());
    }

    // Runs in two roles told apart by an environment variable: the parent prepares a font
    // configuration and starts a child for this one function, and the child does the checks on the
    // fonts.
    void typefaceIsEmbeddedToo()
    {
        // The machine may have Inter installed too: look again in a child that sees no
        // system font at all, so only the faces the kit embeds can answer.
        if (qEnvironmentVariableIsEmpty("ORVAN_TEST_NO_SYSTEM_FONTS")) {
            QTemporaryDir dir;
            QFile conf(dir.filePath(QStringLiteral("fonts.conf")));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            // The configuration names a cache folder but no font folder, so fontconfig finds
            // nothing to offer. The cache goes into the temporary folder and leaves the user's own
            // alone.
            conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><cachedir>"
                       + dir.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir></fontconfig>\n");
            // Closed before the child starts, so that the text has left the buffer and is there to
            // be read.
            conf.close();
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Tells the child to take the other branch; without it the child would start a child
            // of its own, and so on without end.
            env.insert(QStringLiteral("ORVAN_TEST_NO_SYSTEM_FONTS"), QStringLiteral("1"));
            env.insert(QStringLiteral("FONTCONFIG_FILE"), conf.fileName());
            // A folder inherited from the environment could bring another configuration, and with
            // it the system's fonts, back in.
            env.remove(QStringLiteral("FONTCONFIG_PATH"));
            // The child needs no display this way, and opens no windows beside the parent's.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(env);
            // The child's own messages appear in this test's output, where they explain a failure
            // that the exit code only counts.
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("typefaceIsEmbeddedToo")});
            QVERIFY(child.waitForFinished(60000));
            // Asked before the exit code, which has no meaning after a crash.
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            // What follows holds only in a process without system fonts, so the parent stops here.
            return;
        }
        // No system font here, and no typeface files in an empty folder: without the embedded
        // copies the family resolves to something else.
        QVERIFY(QFontInfo(QFont(fontFamily())).family() != fontFamily());
        QTemporaryDir empty;
        // The folder exists but holds no files, so each of the six faces, four weights and two
        // icon fonts, has to come from the embedded copies.
        QCOMPARE(OrvanTheme::loadFontsFrom(empty.path()), 6);
        checkInterWeights();
        if (QTest::currentTestFailed())
            return;
        // Both icon families must be known by name as well, since the glyph lookup hands out the
        // family beside the code.
        QVERIFY(QFontDatabase::families().contains(iconFontFamily()));
        QVERIFY(QFontDatabase::families().contains(outlinedIconFontFamily()));
        QVERIFY(materialCodepoint(QStringLiteral("check_circle")) == 0xe86c);
        QVERIFY(materialCodepoint(QStringLiteral("warning_amber_rounded")) == 0xf083); // style suffix falls back
        // This name has a code of its own in the outlined font, while the one before falls back to
        // its base name.
        QVERIFY(materialCodepoint(QStringLiteral("admin_panel_settings_outlined")) == 0xef3d);
        // The ends of the sorted table, a name between two others, and names it lacks.
        QVERIFY(materialCodepoint(QStringLiteral("10k")) == 0xe951);
        QVERIFY(materialCodepoint(QStringLiteral("zoom_out_map")) == 0xe56b);
        QVERIFY(materialCodepoint(QStringLiteral("zoom_out")) == 0xe900);
        // Near misses around the ends and entries of the table: nothing at all, names before the
        // first and after the last, one letter too few, one character too many, a capital, and
        // text after a style suffix. Each must give 0 and not a neighbour's code.
        for (const char *missing : {"", "0", "zzz", "zoom_out_map_", "check_circl", "Check_circle", "check_circle_sharp_x"})
            QVERIFY2(materialCodepoint(QLatin1String(missing)) == 0, missing);
    }

    void everyIconNameHasItsOwnGlyph_data()
    {
        Window w; // the kit's fonts loaded
        QTest::addColumn<QString>("name");
        QStringList unknown;
        const QStringList names = iconNamesInSources(&unknown);
        // A misspelt name has no glyph and therefore never becomes a row, so it has to be reported
        // here, with its file.
        QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("no such glyph: ") + unknown.join(QStringLiteral(", "))));
        // The reading finds the names of the kit and of the panel, the outlined one too.
        for (const char *known : {"close", "expand_more", "content_copy", "info_outline", "admin_panel_settings_outlined"})
            QVERIFY2(names.contains(QLatin1String(known)), known);
        // The name serves as the row's label too, so a failure tells at once which icon it
        // concerns.
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyIconNameHasItsOwnGlyph()
    {
        QFETCH(QString, name);
        const MaterialGlyph glyph = materialGlyph(name);
        QVERIFY(glyph.code != 0);
        const bool outlined = name.endsWith(QLatin1String("_outlined"));
        // The suffix alone decides the font expected. A name used in the sources that fell back to
        // the filled form would fail here.
        QCOMPARE(glyph.family, outlined ? outlinedIconFontFamily() : iconFontFamily());
        QFont f(glyph.family);
        f.setStyleStrategy(QFont::NoFontMerging);
        // With merging off, a family that differs from the one asked for means that the icon font
        // is not loaded.
        QCOMPARE(QFontInfo(f).family(), glyph.family);
        QVERIFY(QFontMetrics(f).inFontUcs4(glyph.code));
        const QImage drawn = glyphImage(glyph);
        // 48 of the 48 * 48 = 2304 pixels, about 2 %: low enough for a thin glyph, but more than a
        // stray dot.
        QVERIFY2(inkOf(drawn) > 48, "the glyph draws nothing");
        if (outlined) {
            // Its own outline, not the filled form under another name.
            const QString base = name.chopped(int(qstrlen("_outlined")));
            // Drawn at the same size and in the same way, so that the two images may be compared
            // pixel by pixel.
            const QImage filled = glyphImage({iconFontFamily(), materialCodepoint(base)});
            QVERIFY(inkOf(filled) > 48);
            QVERIFY2(drawn != filled, "the outlined name draws the filled glyph");
            // An outline leaves the inside open, so it must cover fewer pixels than the filled
            // shape. This catches two different glyphs that are both filled.
            QVERIFY2(inkOf(drawn) < inkOf(filled), "the outlined glyph is not lighter than the filled one");
        }
    }

    void outlinedNamesTheOutlinedFontLacksDrawFilled()
    {
        Window w;
        // The fallback for an outlined name the cut font has no glyph for: the filled one.
        const MaterialGlyph g = materialGlyph(QStringLiteral("check_circle_outlined"));
        QCOMPARE(g.family, iconFontFamily());
        QVERIFY(g.code == 0xe86c);
        // With the suffix taken off, an empty name is left, which must not match an entry; nor may
        // the suffix lend a glyph to an unknown name.
        QVERIFY(materialGlyph(QStringLiteral("_outlined")).code == 0);
        QVERIFY(materialGlyph(QStringLiteral("no_such_icon_outlined")).code == 0);
    }

    void listRowsAre72HighWithTheirLinesCentred_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("wide") << 600 << false;
        QTest::newRow("narrow, the subtitle on three lines") << 200 << true;
    }
    void listRowsAre72HighWithTheirLinesCentred()
    {
        QFETCH(int, width);
        QFETCH(bool, wraps);
        Window w;
        auto *column = new QWidget(&w.root);
        // Margins and spacing are set to 0 so that the row gets the column's full width and the
        // positions measured are the row's own.
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *row = new OrvanListRow(column);
        row->setTexts(QStringLiteral("Check this machine"), QStringLiteral("Personal computers have limits that servers do not."));
        auto *trailing = new QWidget;
        trailing->setFixedSize(52, 32);
        row->addTrailing(trailing);
        layout->addWidget(row);
        // The stretch takes up the rest of the 300 pixels; the row would otherwise be drawn out
        // beyond the height it asks for.
        layout->addStretch(1);
        column->setGeometry(0, 0, width, 300);
        column->show();
        // Layouts work on posted events, so the geometry is final only after this turn.
        QCoreApplication::processEvents();
        const QRect title = row->title()->geometry();
        const QRect subtitle = row->subtitle()->geometry();
        // Each line as high as its text needs at its width, the two together.
        QCOMPARE(title.height(), row->title()->heightForWidth(title.width()));
        QCOMPARE(subtitle.height(), row->subtitle()->heightForWidth(subtitle.width()));
        // QRect::bottom() is the last row inside the rectangle, so the line after it is at
        // bottom() + 1.
        QCOMPARE(subtitle.top(), title.bottom() + 1);
        if (wraps) {
            QVERIFY(subtitle.height() > 40);
            QVERIFY(row->height() > 72); // the row grows rather than cut a line
            QCOMPARE(title.top(), 8);
        } else {
            QCOMPARE(row->height(), 72);
        }
        // The room above the title against the room below the subtitle. An odd remainder cannot be
        // halved, so one pixel of difference is allowed.
        QVERIFY2(qAbs(title.top() - (row->height() - 1 - subtitle.bottom())) <= 1,
                 qPrintable(QStringLiteral("lines at %1..%2 in %3").arg(title.top()).arg(subtitle.bottom()).arg(row->height())));
        QVERIFY(qAbs(trailing->y() - (row->height() - trailing->y() - trailing->height())) <= 1);
        QCOMPARE(title.left(), 16);
        // right() is the last column inside, hence the 1. The trailing widget keeps 16 from the
        // right edge as the title does from the left.
        QCOMPARE(row->width() - 1 - trailing->geometry().right(), 16);
    }

    void textHeightIsItsLinesAtEveryWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("Ready");
        QTest::newRow("a sentence") << QStringLiteral("Personal computers have limits that servers do not.");
        QTest::newRow("one long word") << QStringLiteral("/var/lib/orvan-testvale/exam-rooms/room-000042/answers.sqlite");
        QTest::newRow("its own line breaks") << (QStringLiteral("First line") + QChar(QChar::LineSeparator)
                                                 + QStringLiteral("a second, longer line of the text"));
        QTest::newRow("spaces at the end") << QStringLiteral("Free disk: 64 GB   ");
        QTest::newRow("Vietnamese") << QStringLiteral("Máy cá nhân có các giới hạn mà máy chủ không có.");
    }
    // Each width is measured twice, by the long-lived `t` and by a fresh text. A measure that `t`
    // kept from another width, font or wording shows as a difference.
    void textHeightIsItsLinesAtEveryWidth()
    {
        QFETCH(QString, text);
        const OrvanTheme theme = OrvanTheme::light();
        const OrvanTextStyle body = theme.style(TextRole::bodyMedium);
        OrvanText t(text, body);
        // What a fresh text of the same font gives, with nothing kept from an earlier width.
        const auto expected = [&](int width) {
            OrvanText fresh(t.text(), t.textStyle());
            // The font set on the widget may differ from the one in its style, so it is copied as
            // well as the style.
            fresh.setFont(t.font());
            // A text without lines still takes the height of one. With a line height of 20, three
            // lines give 60; a fractional product is rounded up so that no line is cut.
            return int(std::ceil(std::max<qsizetype>(1, fresh.lines(width).size()) * t.textStyle().lineHeight));
        };
        // `when` names the step in the message. A failure leaves only the lambda, so the later
        // steps still run and report on their own.
        const auto check = [&](const char *when) {
            // Taken anew for each step, because a new font or text moves the width at which the
            // text just fits.
            const int natural = t.sizeHint().width();
            // Wide to narrow, then narrow to wide, as layout passes ask; the natural width and
            // the pixels around it, where a glyph may reach past its advance, included.
            QList<int> widths;
            // Steps of 7 going down and 5 going up, so the two passes largely ask for different
            // widths and come upon them in a different order.
            for (int w = natural + 40; w >= 8; w -= 7)
                widths << w;
            for (int w = natural - 3; w <= natural + 3; ++w)
                widths << w;
            for (int w = 8; w <= natural + 40; w += 5)
                widths << w;
            for (int w : widths)
                QVERIFY2(t.heightForWidth(w) == expected(w),
                         qPrintable(QStringLiteral("%1, width %2: %3, not %4").arg(QLatin1String(when)).arg(w)
                                        .arg(t.heightForWidth(w)).arg(expected(w))));
        };
        check("first measure");
        // Another font, however it comes, measures again.
        t.setStyle(theme.style(TextRole::titleLarge));
        check("another style");
        QFont wide = t.font();
        // Twice the size of the style just set, so that heights kept from before cannot pass by
        // chance.
        wide.setPixelSize(wide.pixelSize() * 2);
        t.setFont(wide);
        check("another font set on the widget");
        t.show(); // showing brings the same font again: the measures stay right
        QCoreApplication::processEvents();
        check("shown");
        t.setText(text + QStringLiteral(" and more words after it"));
        text += QStringLiteral(" and more words after it");
        check("another text");
    }

    void oneLetterButtonsStay64By40_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("filled") << int(ButtonKind::filled);
        QTest::newRow("outlined") << int(ButtonKind::outlined);
        QTest::newRow("text") << int(ButtonKind::text);
    }
    // The short label alone would make the button narrower than 64, so the minimum decides. The
    // longer label shows that the minimum is no fixed width, and that only the width grows.
    void oneLetterButtonsStay64By40()
    {
        QFETCH(int, kind);
        Window w;
        auto *b = makeButton(ButtonKind(kind), QStringLiteral("A"), &w.root);
        b->adjustSize();
        QCOMPARE(b->size(), QSize(64, 40));
        auto *longer = makeButton(ButtonKind(kind), QStringLiteral("Restart exam server"), &w.root);
        longer->adjustSize();
        QVERIFY(longer->width() > 64);
        QCOMPARE(longer->height(), 40);
    }

    void glyphSitsEightBeforeTheLabel()
    {
        Window w;
        auto *b = makeButton(ButtonKind::filled, QStringLiteral("Create administrator"), &w.root);
        // Measured before the glyph is set, so the sum below tests what the glyph adds: 18 for
        // itself and 8 for the gap.
        const int plain = b->sizeHint().width();
        setButtonGlyph(b, QStringLiteral("admin_panel_settings_outlined"));
        QCOMPARE(b->sizeHint().width(), plain + 18 + 8);
        // Drawn so: the columns between the icon's and the label's ink are the fill alone.
        b->resize(b->sizeHint());
        const QImage shot = b->grab().toImage();
        // Column 4 lies inside the side padding and row 20 is half of the 40, so this pixel is the
        // bare fill that the others are compared with.
        const QRgb fill = shot.pixel(4, 20);
        QList<int> inked;
        for (int x = 0; x < shot.width(); ++x) {
            bool any = false;
            // Rows 8 to 31 leave out the rounded corners, whose pixels differ from the fill
            // without being ink. One such pixel settles the column.
            for (int y = 8; y < 32 && !any; ++y)
                any = shot.pixel(x, y) != fill;
            if (any)
                inked << x;
        }
        QVERIFY(!inked.isEmpty());
        QVERIFY(inked.first() >= 16 && inked.first() < 16 + 4); // the icon's box starts at the padding
        int gapAfterIcon = 0;
        // The count starts at column 34, right behind the icon's box, and runs to the first column
        // with ink, where the label begins.
        for (int x = 16 + 18; x < shot.width() && !inked.contains(x); ++x)
            ++gapAfterIcon;
        QVERIFY2(gapAfterIcon >= 8 && gapAfterIcon <= 9, QByteArray::number(gapAfterIcon)); // (the C's side bearing)
    }

    void kitButtonsAreDrawnByTheStyleInTheirStates_data()
    {
        // The colour 4 pixels in from the left edge, half way down: the fill (or what shows
        // through it), clear of the label and of the rounded corners.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QRgb>("fill");
        // The hovered fill can be followed by hand as white at 8 % over this one: red goes from
        // 0x6D = 109 to 109 + 0.08 * 146, about 121 = 0x79.
        QTest::newRow("filled") << int(ButtonKind::filled) << false << "" << 0xFF6D28D9u;
        QTest::newRow("filled hovered") << int(ButtonKind::filled) << false << "hover" << 0xFF7939DCu;
        QTest::newRow("filled pressed") << int(ButtonKind::filled) << false << "down" << 0xFF7E42DEu;
        // Ink at 12 % over the page colour: red 248 - 0.12 * 233 is about 220 = 0xDC. The danger
        // button gives the same when disabled, so its own colour must not show through.
        QTest::newRow("filled disabled") << int(ButtonKind::filled) << false << "disabled" << 0xFFDCDFE3u;
        QTest::newRow("danger") << int(ButtonKind::filled) << true << "" << 0xFFDC2626u;
        QTest::newRow("danger disabled") << int(ButtonKind::filled) << true << "disabled" << 0xFFDCDFE3u;
        QTest::newRow("outlined") << int(ButtonKind::outlined) << false << "" << 0xFFFFFFFFu;
        QTest::newRow("outlined hovered") << int(ButtonKind::outlined) << false << "hover" << 0xFFECECEEu;
        // A text button has no fill, so the page colour behind it is expected. Pressed, the
        // primary colour lies over that at 12 %.
        QTest::newRow("text") << int(ButtonKind::text) << false << "" << 0xFFF8FAFCu;
        QTest::newRow("text pressed") << int(ButtonKind::text) << false << "down" << 0xFFE7E1F8u;
    }
    void kitButtonsAreDrawnByTheStyleInTheirStates()
    {
        QFETCH(int, kind);
        QFETCH(bool, danger);
        QFETCH(QString, state);
        QFETCH(QRgb, fill);
        Window w;
        // The root must paint the page colour itself, since the text button and the rounded
        // corners let it through.
        w.root.setAutoFillBackground(true);
        // A danger button comes from its own function, so `kind` plays no part in making it.
        QPushButton *b = danger ? makeDangerButton(QStringLiteral("Stop exam server"), &w.root)
                                : makeButton(ButtonKind(kind), QStringLiteral("Start exam server"), &w.root);
        b->move(20, 20);
        b->show();
        // The states are set directly rather than with a moving pointer, so they do not depend on
        // where the pointer happens to be.
        if (state == QLatin1String("hover"))
            b->setAttribute(Qt::WA_UnderMouse, true);
        else if (state == QLatin1String("down"))
            b->setDown(true);
        else if (state == QLatin1String("disabled"))
            b->setEnabled(false);
        QVERIFY(b->styleSheet().isEmpty());
        QCOMPARE(b->size(), b->sizeHint());
        QCOMPARE(b->height(), 40);
        // Grabbed from the root and not from the button, so that the page behind transparent parts
        // is in the picture.
        const QImage shot = w.root.grab(b->geometry()).toImage();
        const QColor got = shot.pixelColor(4, 20);
        // Within one step per channel: the state layers are blended in floating point.
        const QColor want = QColor::fromRgba(fill);
        QVERIFY2(qAbs(got.red() - want.red()) <= 2 && qAbs(got.green() - want.green()) <= 2 && qAbs(got.blue() - want.blue()) <= 2,
                 qPrintable(got.name() + QStringLiteral(" for ") + want.name()));
        // Column 0 at half height is clear of the rounded corners and falls on the outline itself.
        if (kind == int(ButtonKind::outlined))
            QCOMPARE(shot.pixelColor(0, 20).rgb(), QColor(0xCB, 0xD5, 0xE1).rgb()); // the outline side
        // The corners are rounded: the page shows in the very corner.
        QCOMPARE(shot.pixelColor(0, 0).rgb(), QColor(0xF8, 0xFA, 0xFC).rgb());
    }

    void menusTakeTheKitLook()
    {
        Window w;
        QMenu plain(&w.root); // a menu of Qt's own (the copy menu of selectable text) as well as the kit's
        // Belongs to the root, whereas `plain` lives on the stack; it is declared after the window
        // and so goes before it.
        auto *kit = new OrvanMenu(&w.root);
        for (QMenu *menu : {&plain, static_cast<QMenu *>(kit)}) {
            QAction *first = menu->addAction(QStringLiteral("Stop exam server\u2026"));
            menu->addAction(QStringLiteral("Copy diagnostic report"));
            // popup() returns at once, where exec() would hold the test until the menu is closed.
            menu->popup(w.root.mapToGlobal(QPoint(10, 10)));
            QTRY_VERIFY(menu->isVisible());
            // Makes the entry draw as highlighted without a pointer over it.
            menu->setActiveAction(first);
            QVERIFY(menu->styleSheet().isEmpty());
            const QRect entry = menu->actionGeometry(first);
            QCOMPARE(entry.top(), 1 + 4); // the hairline, then 4 above the first entry
            QCOMPARE(entry.height(), QFontMetrics(menu->font()).height() + 20);
            const QImage shot = menu->grab().toImage();
            // Row 1 lies between the hairline in row 0 and the first entry at 5, so it shows the
            // menu's surface with nothing on it.
            QCOMPARE(shot.pixelColor(menu->width() / 2, 1).rgb(), QColor(0xFF, 0xFF, 0xFF).rgb()); // surface
            QCOMPARE(shot.pixelColor(menu->width() / 2, 0).rgb(), QColor(0xE2, 0xE8, 0xF0).rgb()); // the hairline
            // 4 pixels in from the entry's left edge lie within its padding, clear of the text, so
            // the highlight is seen alone.
            const QColor active = shot.pixelColor(entry.left() + 4, entry.center().y());
            // Ink at 8 % over white: red 255 - 0.08 * 240 is about 236 = 0xEC, and blue 255 - 0.08
            // * 213 is about 238 = 0xEE.
            QVERIFY2(qAbs(active.red() - 0xEC) <= 1 && qAbs(active.blue() - 0xEE) <= 1, qPrintable(active.name())); // ink at 8 %
            // An open popup holds the mouse and keyboard, so it is closed before the next menu is
            // shown.
            menu->close();
        }
    }

    void dividerTakesOnePixel()
    {
        // Laid out between two rows in a column that has height to spare, as in the settings card.
        Window w;
        auto *column = new QWidget(&w.root);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *above = new QWidget(column);
        above->setMinimumHeight(30);
        QWidget *d = makeOrvanDivider(column);
        auto *below = new QWidget(column);
        below->setMinimumHeight(30);
        layout->addWidget(above);
        layout->addWidget(d);
        layout->addWidget(below);
        // 200 high where 61 are needed: the divider must leave the spare height to the rows above
        // and below it.
        column->setGeometry(0, 0, 300, 200);
        column->show();
        QCoreApplication::processEvents();
        QCOMPARE(d->height(), 1);
        QCOMPARE(d->width(), 300);
        QCOMPARE(below->y() - (above->y() + above->height()), 1);
        // The hint counts the divider as a single pixel as well, so a column sized by its hint
        // does not leave a gap either.
        QCOMPARE(layout->sizeHint().height(), 30 + 1 + 30);
        QCOMPARE(d->palette().color(QPalette::Window).rgba(), 0xFFE2E8F0u);
    }

    void paletteIsFoundUnderTheKitTheme()
    {
        Window w;
        // Declared after the window, so it is destroyed first and has left its parent by the time
        // the root deletes its children.
        QWidget child(&w.root);
        QVERIFY(OrvanTheme::of(&child).palette.has_value());
        QCOMPARE(OrvanPalette::of(&child), OrvanPalette::light(colors::brand()));
    }

    void pushingAPageShowsItAtOnce()
    {
        Window w;
        // Has the root as parent, which deletes it at the end of the test.
        auto *nav = new testvale::HostNavigator(&w.root);
        nav->resize(w.root.size());
        nav->show();
        auto *home = new QWidget;
        nav->setHome(home);
        auto *page = new QWidget;
        nav->push(page);
        // In the same frame: shown, on top, filling the navigator, nothing animating.
        QVERIFY(page->isVisible());
        QCOMPARE(page->geometry(), nav->rect());
        QCOMPARE(nav->topRoute(), page);
        QVERIFY(page->graphicsEffect() == nullptr);
        // Taking the top page away must bring back the home page as the top route without a
        // further call.
        nav->remove(page);
        QCOMPARE(nav->topRoute(), home);
    }

    void secondToastReplacesTheFirstAtOnce()
    {
        Window w;
        showOrvanToast(&w.root, QStringLiteral("first"));
        // A QPointer, because the second toast may delete the first or merely hide it; a plain
        // pointer could not be asked afterwards.
        QPointer<OrvanToast> first = w.visibleToasts().value(0);
        showOrvanToast(&w.root, QStringLiteral("second"), OrvanTone::danger);
        QVERIFY(first.isNull() || !first->isVisible()); // gone at once, no exit animation
        const auto shown = w.visibleToasts();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0]->message(), QStringLiteral("second"));
    }

    // 639 and 640 stand on either side of the limit for the wide form.
    void toastWidthFollowsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("639") << 639 << false;
        QTest::newRow("640") << 640 << true;
        QTest::newRow("760") << 760 << true;
    }
    void toastWidthFollowsTheWindow()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Window w(width);
        showOrvanToast(&w.root, QStringLiteral("Address copied"));
        OrvanToast *t = w.visibleToasts().value(0);
        QVERIFY(t);
        QCOMPARE(t->wideForm(), wide);
        if (wide) {
            QCOMPARE(t->width(), 420);
            // The wide form is centred: for a window of 760, (760 - 420) / 2 = 170. The narrow
            // form follows the window instead, so 639 gives 609.
            QCOMPARE(t->x(), (width - 420) / 2);
        } else {
            QCOMPARE(t->width(), width - 30); // the area's standard side margins
        }
        QVERIFY(t->geometry().bottom() < w.root.height());
    }

    // A path fills the toast's lines as words do: a line ends only where the next piece of the
    // path (up to its next "/" or where text may break; one character of a piece longer than a
    // line) no longer fits. Every character is shown once, on lines that the toast holds whole.
    void longPathsInAToastFillTheirLines_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("action");
        QTest::newRow("a folder name longer than a line") << QStringLiteral(
            "Diagnostic report saved to /tmp/orvan_testvale_snapshot_state_Zx81fQ2kLmNoPqRsTuVw/report.txt") << 760 << true;
        QTest::newRow("dated folders") << QStringLiteral(
            "Diagnostic report saved to /Users/nguyenvana/Exams/2026/12-26/1A-room-12/0930/orvan-testvale-report-20261226-045500.txt")
                                       << 760 << true;
        QTest::newRow("a folder not opened, narrow window") << QStringLiteral(
            "This computer could not open the folder /home/nguyenvana/Documents/orvan_testvale_reports_for_room_twelve_2026/"
            "morning. Its path is copied: paste it into a file manager.") << 420 << false;
        QTest::newRow("Vietnamese") << QStringLiteral(
            "Đã lưu báo cáo chẩn đoán vào /Users/nguyễn/Tài liệu/báo_cáo_phòng_thi_số_mười_hai_buổi_sáng/report.txt") << 760 << true;
    }
    void longPathsInAToastFillTheirLines()
    {
        QFETCH(QString, message);
        QFETCH(int, window);
        QFETCH(bool, action);
        Window w(window);
        // Stays empty in rows without an action, and the toast then has no action button to share
        // its width with.
        std::optional<OrvanToastAction> open;
        if (action)
            open = OrvanToastAction{QStringLiteral("Open folder"), [] {}};
        showOrvanToast(&w.root, message, OrvanTone::success, open);
        OrvanToast *toast = w.visibleToasts().value(0);
        QVERIFY(toast);
        auto *text = toast->findChild<OrvanText *>(QStringLiteral("orvan-toast-message"));
        QVERIFY(text);
        QCOMPARE(text->text(), message);
        // The width the layout really gave the text, so the lines examined are those on screen.
        const int width = text->width();
        const QStringList lines = text->lines(width);
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.join(QString()), message); // nothing lost, nothing added
        const QFontMetricsF fm(text->font());
        // Spaces at the end of a line may hang over its edge unseen, so they do not count towards
        // the width.
        const auto shownWidth = [&fm](const QString &s) {
            QString t = s;
            while (!t.isEmpty() && t.back().isSpace())
                t.chop(1);
            return fm.horizontalAdvance(t);
        };
        for (int i = 0; i < lines.size(); ++i) {
            // Advances are fractional while the widget's width is whole, hence the half pixel.
            QVERIFY2(shownWidth(lines[i]) <= width + 0.5, qPrintable(lines[i]));
            // The last line has nothing after it that could have fitted.
            if (i + 1 == lines.size())
                break;
            // The rest is joined again, so that the next piece is sought in the text as written
            // and does not depend on where later lines happen to end.
            const QString after = lines.mid(i + 1).join(QString());
            // The next piece: up to where text may break (a space, a hyphen) or the next "/".
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, after);
            qsizetype end = breaks.toNextBoundary();
            // The finder gives -1 when no boundary is left; the whole rest is then one piece.
            if (end <= 0)
                end = after.size();
            const qsizetype slash = after.indexOf(QLatin1Char('/'));
            // The slash stays with the part before it. If the rest begins "reports/june", the
            // piece is "reports/", and it has to be too wide for the line above.
            if (slash >= 0 && slash + 1 < end)
                end = slash + 1;
            QString piece = after.left(end);
            // A piece wider than a full line has to be cut somewhere, so the line is expected to
            // take it character by character.
            if (shownWidth(piece) > width)
                piece = after.left(1);
            QVERIFY2(shownWidth(lines[i] + piece) > width,
                     qPrintable(QStringLiteral("line %1 \"%2\" had room for \"%3\"").arg(i).arg(lines[i], piece)));
        }
        // The toast holds every line.
        QCOMPARE(text->heightForWidth(width), int(std::ceil(lines.size() * text->textStyle().lineHeight)));
        // The text's real height is checked as well as its wish, since the layout could have given
        // it less and cut the last line.
        QVERIFY(text->height() >= text->heightForWidth(width));
        QVERIFY(toast->rect().contains(text->geometry()));
    }

    // Whatever the text and the width, the lines hold the text exactly, once.
    void linesHoldTheTextAtAnyWidth()
    {
        Window w;
        // Texts that are awkward to cut: bare slashes, a zero-width space, 300 letters with no
        // place to break, a letter carrying 40 combining marks, and emoji made of two QChars each.
        // Cutting inside one of these must neither lose nor double a character.
        const QStringList texts{QStringLiteral("/"), QStringLiteral("//"), QStringLiteral("a/"), QStringLiteral("/ /"),
                                QStringLiteral("http://127.0.0.1:8080/exam?room=12"), QStringLiteral("/\u200B/x"),
                                QStringLiteral("Tiếng Việt/đường dẫn/thư mục"), QString(300, QLatin1Char('w')),
                                QStringLiteral("a") + QString(40, QChar(0x0301)) + QStringLiteral("/b"),
                                QStringLiteral("  leading and trailing spaces /x/  "), QStringLiteral("\U0001F600/\U0001F600\U0001F600")};
        auto *text = new OrvanText(QString(), OrvanTheme::light().style(TextRole::bodyMedium), &w.root);
        for (const QString &t : texts) {
            text->setText(t);
            // From 0 up to 315, so widths narrower than a single character are included; the line
            // breaking has to move on even there and end.
            for (int width = 0; width <= 320; width += 7)
                QCOMPARE(text->lines(width).join(QString()), t);
            QVERIFY(text->heightForWidth(1) > 0);
        }
    }

    // Three tones share info_outline and are told apart by colour alone.
    void toastToneGlyphsAndColours_data()
    {
        QTest::addColumn<OrvanTone>("tone");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<quint32>("color");
        QTest::newRow("success") << OrvanTone::success << "check_circle_outline" << 0xFFA7F3D0u;
        QTest::newRow("warning") << OrvanTone::warning << "warning_amber_rounded" << 0xFFFDE68Au;
        QTest::newRow("danger") << OrvanTone::danger << "error_outline" << 0xFFFECACAu;
        QTest::newRow("info") << OrvanTone::info << "info_outline" << 0xFFBAE6FDu;
        // The primary tone is partly transparent, with an alpha of 0x40, so the test has to
        // compare rgba() and not rgb().
        QTest::newRow("primary") << OrvanTone::primary << "info_outline" << 0x406D28D9u;
        QTest::newRow("neutral") << OrvanTone::neutral << "info_outline" << 0xFFFFFFFFu;
    }
    void toastToneGlyphsAndColours()
    {
        QFETCH(OrvanTone, tone);
        QFETCH(QString, glyph);
        QFETCH(quint32, color);
        Window w;
        showOrvanToast(&w.root, QStringLiteral("message"), tone);
        OrvanToast *t = w.visibleToasts().value(0);
        QCOMPARE(t->icon()->glyph(), glyph);
        QCOMPARE(t->icon()->color().rgba(), color);
    }

    void defaultToneIsSuccessAndEmptyMessagesShow()
    {
        Window w;
        // Called without a tone, so the default is what gets checked. An empty message still makes
        // a toast, and one that can be closed.
        showOrvanToast(&w.root, QString());
        OrvanToast *t = w.visibleToasts().value(0);
        QVERIFY(t);
        QCOMPARE(t->tone(), OrvanTone::success);
        QVERIFY(t->closeButton()->isVisible());
    }

    void toastLeavesAfterItsTimeOrOnClose()
    {
        Window w;
        // The time is static and holds for toasts shown later, in other tests too, so it is raised
        // again further down.
        OrvanToast::setDisplayMs(150);
        showOrvanToast(&w.root, QStringLiteral("short"));
        // Turns null when the toast is deleted, which is how the test sees that it is gone and not
        // merely hidden.
        QPointer<OrvanToast> t = w.visibleToasts().value(0);
        QVERIFY(t);
        QVERIFY_NEVER_WITHIN(100, !t || !t->isVisible()); // not before its 150 ms
        QTRY_VERIFY(t.isNull());
        OrvanToast::setDisplayMs(4000);
        showOrvanToast(&w.root, QStringLiteral("closed"));
        QPointer<OrvanToast> c = w.visibleToasts().value(0);
        QTest::mouseClick(c->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(c.isNull());
    }

    // A toast's action is the kit's text button drawn for ink: 40 high, 64 wide at least, its
    // label 12 from its sides in the inverse primary (the brand colour does not read on ink),
    // centred between the message and the close button. The toast stays as high as one
    // without an action, its message 16 from the start.
    void toastActionIsAKitTextButtonOnInk()
    {
        Window w;
        showOrvanToast(&w.root, QStringLiteral("Address copied"));
        // Noted now as the measure for the toast with an action, because the next call replaces
        // this toast.
        const int plain = w.visibleToasts().value(0)->height();
        QCOMPARE(plain, 48); // one line
        showOrvanToast(&w.root, QStringLiteral("Saved to /tmp/r.txt"), OrvanTone::success,
                       OrvanToastAction{QStringLiteral("Open folder"), {}});
        OrvanToast *t = w.visibleToasts().value(0);
        QVERIFY(t);
        // Delivers only this toast's pending layout request. A full turn of the loop would run
        // timers and other events as well.
        QCoreApplication::sendPostedEvents(t, QEvent::LayoutRequest);
        QPushButton *b = t->actionButton();
        QVERIFY(b && b->isVisible());
        QCOMPARE(b->property("orvanRole").toString(), QStringLiteral("text"));
        QCOMPARE(b->height(), 40);
        // 12 on each side of the label make the 24; the minimum of 64 applies when a label is
        // shorter than 40.
        QCOMPARE(b->width(), std::max(64, b->fontMetrics().horizontalAdvance(b->text()) + 24));
        QCOMPARE(t->height(), plain);
        // The middles are compared, since the toast is 48 high and the button 40, and their edges
        // therefore never meet.
        QCOMPARE(b->geometry().center().y(), t->rect().center().y());
        QCOMPARE(t->closeButton()->geometry().center().y(), t->rect().center().y());
        auto *text = t->findChild<OrvanText *>(QStringLiteral("orvan-toast-message"));
        QCOMPARE(text->x(), 16 + 20 + 12); // the start padding, the glyph, the gap
        QCOMPARE(text->geometry().center().y(), t->rect().center().y());
        QCOMPARE(t->closeButton()->size(), QSize(40, 40));
        // The next three checks go from left to right: message, action and close button follow one
        // another without overlapping, and 8 pixels stay free at the end.
        QVERIFY(text->geometry().right() < b->x());
        QVERIFY(b->geometry().right() < t->closeButton()->x());
        QVERIFY(t->closeButton()->geometry().right() <= t->width() - 8);
        // Drawn in the inverse primary, nowhere in the brand colour.
        const auto &scheme = OrvanTheme::of(&w.root).scheme;
        // A format that is not premultiplied, so that a pixel's colour can be compared directly
        // with the scheme's.
        const QImage label = b->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        bool accent = false;
        bool brand = false;
        for (int y = 0; y < label.height(); ++y) {
            for (int x = 0; x < label.width(); ++x) {
                const QRgb px = label.pixel(x, y);
                // The mask drops the alpha. Edge pixels are blends and match neither colour, so
                // one pixel that matches exactly is enough to prove the colour used.
                accent |= (px & 0xFFFFFF) == (scheme.inversePrimary.rgb() & 0xFFFFFF);
                brand |= (px & 0xFFFFFF) == (scheme.primary.rgb() & 0xFFFFFF);
            }
        }
        QVERIFY(accent);
        QVERIFY(!brand);
    }

    void alertTones_data()
    {
        QTest::addColumn<OrvanTone>("tone");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<quint32>("foreground");
        QTest::newRow("neutral") << OrvanTone::neutral << "info_outline" << 0xFF334155u;
        QTest::newRow("danger") << OrvanTone::danger << "error_outline" << 0xFFB91C1Cu;
        QTest::newRow("warning") << OrvanTone::warning << "warning_amber_rounded" << 0xFFB45309u;
        QTest::newRow("success") << OrvanTone::success << "check_circle_outline" << 0xFF047857u;
    }
    void alertTones()
    {
        QFETCH(OrvanTone, tone);
        QFETCH(QString, glyph);
        QFETCH(quint32, foreground);
        Window w;
        auto *alert = new OrvanAlert(tone, QStringLiteral("A long message that has to wrap inside the alert because the "
                                                          "alert is narrow, so the icon must stay at the top left."),
                                     &w.root);
        alert->setFixedWidth(240);
        // heightForWidth() is negative for a widget whose height does not depend on its width; the
        // size hint steps in then.
        alert->resize(240, alert->heightForWidth(240) > 0 ? alert->heightForWidth(240) : alert->sizeHint().height());
        alert->show();
        QCOMPARE(alert->icon()->glyph(), glyph);
        QCOMPARE(alert->icon()->color().rgba(), foreground);
        QCOMPARE(alert->messageText()->textStyle().color.rgba(), foreground);
        // Mapped to the alert, because the icon may sit inside a nested widget. A wrapped message
        // makes the alert taller, and the icon must not move to the middle with it.
        QCOMPARE(alert->icon()->mapTo(alert, QPoint(0, 0)), QPoint(16, 16));
        // The message's own width: 240 less 16 of padding on each side, 20 for the glyph and 12
        // for the gap, which leaves 176.
        QVERIFY(alert->messageText()->heightForWidth(240 - 32 - 20 - 12) > 20); // wraps
    }
};

// The child process of typefaceIsEmbeddedToo() starts through this same main function, with the
// name of that test as its argument.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
