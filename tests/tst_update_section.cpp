/*
 * Drives the host page's update section end to end, with a shell script as the command-line tool
 * and a temporary folder as the channel between them. A test writes status.json, check.json and
 * update.sh into that folder, the app runs the script, and its answers decide which block, dialog
 * or toast appears. launch() has to come first, because it creates the folder and the app; later
 * file changes take effect when a provider is invalidated, a button is pressed or a run reads
 * them. What the tool did is read back from its recorded calls and the "updates" file.
 */
#include <support/app_fixture.h>

#include <testvale_host/core/update_run.h>
#include <testvale_host/core/watch.h>
#include <testvale_host/host_page/settings_card.h>
#include <testvale_host/host_page/update_section.h>
#include <testvale_host/navigator.h>
#include <orvan_ui/components/dialog.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/theme.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>

#include <QTest>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// The tool of these tests: the status and the check answer come from files in its folder;
// a plain `update` notes whether it ran elevated and then runs "update.sh" from there.
QString updateTool(const QString &dir)
{
    // The script takes its command from $3 and the option from $4. update.sh is sourced with a
    // dot, not run as a child: it can use $d, and an `exit 77` inside it ends the tool itself with
    // 77, while a script that falls through reaches the final `exit 0`. check-sleep holds a number
    // of seconds and delays the check while it exists. The arg() call binds to the literal alone,
    // so a percent sign in the text from recordLine() is left as it is.
    return writeScript(dir, QStringLiteral("tool"),
                       recordLine(dir) + QStringLiteral("d=%1\n"
                                                        "case \"$3\" in\n"
                                                        "status) cat \"$d/status.json\" ;;\n"
                                                        "doctor) printf '{\"checks\": []}' ;;\n"
                                                        "update)\n"
                                                        "  if [ \"$4\" = --check ]; then\n"
                                                        "    [ -e \"$d/check-sleep\" ] && sleep \"$(cat \"$d/check-sleep\")\"\n"
                                                        "    cat \"$d/check.json\"; exit 0\n"
                                                        "  fi\n"
                                                        "  echo \"admin=${TESTVALE_SIM_ADMIN:-0}\" >> \"$d/updates\"\n"
                                                        "  [ -e \"$d/update.sh\" ] && . \"$d/update.sh\"\n"
                                                        "  exit 0 ;;\n"
                                                        "esac\n")
                                            .arg(sh(dir)));
}

// The tool may read any of its files while a test changes one: each is renamed into place whole.
void writeFile(const QString &path, const QByteArray &bytes)
{
    writeWhole(path, bytes);
}

// A file that is missing or can't be opened reads as empty bytes. Comparing "updates" with an
// empty QByteArray therefore shows that no plain `update` was started, since the script appends to
// that file before it does anything else for one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Null means that no dialog is visible; a hidden one still in the widget tree doesn't count. With
// two visible it returns whichever the search meets first, so tests where another dialog may be up
// compare objectName() too.
orvan::ui::OrvanDialog *openDialog()
{
    // Dialogs are drawn inside the window, so look below every top-level widget.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *d : top->findChildren<orvan::ui::OrvanDialog *>())
            if (d->isVisible())
                return d;
    return nullptr;
}

QString dialogTitle(orvan::ui::OrvanDialog *d)
{
    // The dialog must be non-null and contain the named title widget, as the result of findChild()
    // is used without a check.
    return d->findChild<orvan::ui::OrvanText *>(QStringLiteral("orvan-dialog-title"))->text();
}

// The usual offer in these tests. Its current version matches the 2.0.3 that launch() puts into
// status.json by default, so a run that succeeds is a step from 2.0.3 to 2.1.0.
const char *available210 = R"({"current": "2.0.3", "latest": "2.1.0", "available": true})";

// What a real updater does before it reports "done": the server now runs the new version.
const char *serverOn210 = "sed 's/\"version\": \"2.0.3\"/\"version\": \"2.1.0\"/' \"$d/status.json\" > \"$d/status.new\" && "
                          "mv \"$d/status.new\" \"$d/status.json\"\n";

// The progress line without the time waited at its end.
QString withoutWaited(const QString &line)
{
    // "Updating… (waited 3 s)" becomes "Updating…". The waited time keeps changing, so two samples
    // of the same state would otherwise compare as different lines. Text without " (" or without a
    // closing bracket at its end comes back unchanged.
    const qsizetype at = line.lastIndexOf(QStringLiteral(" ("));
    return at > 0 && line.endsWith(QLatin1Char(')')) ? line.left(at) : line;
}

} // namespace

// QtTest runs the private slots as tests, calls a slot once per row when a matching _data slot
// exists, and wraps each call in init() and cleanup(). The AppFixture is a local of the test, so
// the app is already destroyed when cleanup() runs, while the folder in m_tmp lives on until the
// next launch().
class TestUpdateSection : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir;
    // Codes passed to the relaunch callback given to SystemHostCli in launch(). One entry means
    // that the app asked to be reopened once.
    QList<int> m_relaunches;
    // Read while launch() builds its overrides, so a test that wants a shorter wait sets it before
    // launch() and puts it back afterwards; the same object serves the later tests.
    std::chrono::milliseconds m_stillWaitingAfter = updateStillWaitingAfter;

    // extra goes in right before the closing brace, so it must start with a comma, as in `,
    // "version": "2.0.3"`. Without it the status carries only cliVersion as a version, which the
    // version line falls back on but the offer dialog does not.
    void setStatus(const QString &extra = QString(), bool installed = true)
    {
        // The three values go through a single arg() call, which replaces them in one pass.
        // Chained calls would look for place markers again inside the folder path and the extra
        // text already put in.
        writeFile(m_dir + "/status.json",
                  QStringLiteral(R"({"installed": %1, "running": true, "responding": true, "rootExists": true, "cliVersion": "2.0.3", "logDir": "%2/logs"%3})")
                      .arg(installed ? "true" : "false", m_dir, extra)
                      .toUtf8());
    }

    // Starts the app against a fresh folder and returns once the section is on the panel. The
    // first update check may still be under way then, so tests that depend on its answer wait for
    // it themselves. The default status has a version and 64 GiB free (68719476736 bytes), so no
    // disk warning gets in the way.
    std::unique_ptr<AppFixture> launch(const QByteArray &check, const QString &lang = QStringLiteral("en"),
                                       const QString &statusExtra = QStringLiteral(R"(, "version": "2.0.3", "diskFreeBytes": 68719476736)"))
    {
        // Replacing the pointer deletes the previous folder with everything in it. The new status
        // and check files have to be written before the fixture is built, because the app starts
        // asking the tool as soon as it runs.
        m_tmp = std::make_unique<QTemporaryDir>();
        m_dir = m_tmp->path();
        setStatus(statusExtra);
        writeFile(m_dir + "/check.json", check);
        m_relaunches.clear();
        const QString tool = updateTool(m_dir);
        // The overrides keep the real SystemHostCli but point it at the script, and pass /bin/true
        // and a recording callback for the relaunch, so reopening leaves a mark in m_relaunches
        // and the test goes on. The short intervals, 40 ms between progress reads and 2 ms between
        // reads at the end of a run, let waits that run to their limit finish within the test
        // timeouts.
        auto f = std::make_unique<AppFixture>(
            tool, lang, 1h, state::RetryPolicy::none(),
            std::vector<state::Override>{hostCliProvider.overrideWith([this, tool](state::Ref ref) -> std::shared_ptr<HostCli> {
                                             return std::make_shared<SystemHostCli>(
                                                 tool, &trustAll, standinLauncher(),
                                                 SystemHostCli::Relaunch{QStringLiteral("/bin/true"), {}, [this](int code) { m_relaunches << code; }},
                                                 ref.read(hostCliLanguageProvider));
                                         }),
                                         hostUpdateProgressEveryProvider.overrideWithValue(40ms),
                                         hostUpdateStillWaitingAfterProvider.overrideWithValue(m_stillWaitingAfter),
                                         hostUpdateEndWaitEveryProvider.overrideWithValue(2ms)});
        // This function returns a value, so the QTRY macros, which leave by a bare return, don't
        // fit here. qFatal() ends the whole test program instead, as no test could go on without
        // the section.
        if (!QTest::qWaitFor([&] { return f->find("host-update-section") != nullptr && f->page()->shown() == HostPage::Shown::panel; }, 5000))
            qFatal("the update section did not appear");
        return f;
    }

    static UpdateSection *section(const AppFixture &f) { return f.find<UpdateSection>(QStringLiteral("host-update-section")); }
    static QString text(const AppFixture &f, const char *name) { return textOf(f, QString::fromLatin1(name)); }
    int calls(const QString &what) const
    {
        int n = 0;
        // Recorded arguments count from 0, so value(2) is the script's $3 and value(3) its $4. A
        // check is `update --check` and is told from a plain update by the option. value() gives
        // an empty string past the end, so short calls simply don't match.
        for (const QStringList &c : recordedCalls(m_dir))
            n += what == QLatin1String("check") ? c.value(3) == QLatin1String("--check") : c.value(2) == what;
        return n;
    }
    // Waits for the offer that comes up on its own and answers it.
    void answerOffer(const char *button)
    {
        orvan::ui::OrvanDialog *d = nullptr;
        QTRY_VERIFY((d = openDialog()) != nullptr);
        QCOMPARE(d->objectName(), QStringLiteral("host-update-dialog"));
        auto *b = d->findChild<QPushButton *>(QString::fromLatin1(button));
        // mouseClick() aims at the middle of the button, so the button and the card around it must
        // have been laid out before the click. A dialog that is visible but still without a size
        // would not take it.
        QTRY_VERIFY(b->isVisible() && b->width() > 0 && d->findChild<QWidget *>("orvan-dialog-card")->width() > 0);
        QTest::mouseClick(b, Qt::LeftButton);
        QTRY_VERIFY(!openDialog());
    }

private slots:
    // The display time is a static setting, so it is set again before each test. Four seconds
    // leaves a toast on screen long enough for tests that wait for it and then read its message
    // and tone.
    void init() { orvan::ui::OrvanToast::setDisplayMs(4000); }
    void cleanup()
    {
        // A test that failed half way can leave a dialog open, and the next test's openDialog()
        // would find it.
        if (auto *d = openDialog())
            d->done(orvan::ui::OrvanDialog::dismissed);
        QTRY_VERIFY(!openDialog());
        // The next launch() deletes the folder, so tools still reading or writing there must have
        // ended first. The longer limit covers runs whose update.sh sleeps.
        QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000);
    }

    void checkBlocks_data()
    {
        // block is the int value of UpdateSection::Block, because the test table needs a column
        // type that it can store and print. It also decides which label and button the test looks
        // at.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("offerTitle"); // empty: never offered
        const int check = int(UpdateSection::Block::check), available = int(UpdateSection::Block::available);
        QTest::newRow("latest") << "en" << QByteArray(R"({"available": false})") << check << "You are on the latest version." << "";
        QTest::newRow("tool error") << "en" << QByteArray(R"({"error": "No network"})") << check
                                    << "Could not check for a new version: No network" << "";
        // Output that is not JSON gives no reason of its own, so the general sentence fills the
        // place of the reason too and appears twice in the line.
        QTest::newRow("not JSON") << "en" << QByteArray("<html>") << check
                                  << "Could not check for a new version: Could not check for a new version." << "";
        QTest::newRow("vi not JSON") << "vi" << QByteArray("") << check << "Chưa kiểm tra được bản mới: Chưa kiểm tra được bản mới." << "";
        // A number where a text is expected is not an error. Without an "available" that is true,
        // the answer counts as no new version.
        QTest::newRow("wrong type: no result") << "en" << QByteArray(R"({"latest": 21})") << check << "You are on the latest version." << "";
        QTest::newRow("vi latest") << "vi" << QByteArray(R"({"available": false})") << check << "Đang dùng bản mới nhất." << "";
        QTest::newRow("available") << "en" << QByteArray(available210) << available << "New version 2.1.0 is available."
                                   << "Version 2.1.0 is available";
        QTest::newRow("vi available") << "vi" << QByteArray(available210) << available << "Có bản mới 2.1.0." << "Đã có bản 2.1.0";
        // With no version to name, the line keeps its two spaces around the gap. The block still
        // shows, but no offer comes up on its own.
        QTest::newRow("available without latest") << "en" << QByteArray(R"({"available": true})") << available
                                                  << "New version  is available." << "";
    }

    void checkBlocks()
    {
        QFETCH(QString, lang);
        QFETCH(QByteArray, answer);
        QFETCH(int, block);
        QFETCH(QString, line);
        QFETCH(QString, offerTitle);
        auto f = launch(answer, lang);
        auto *s = section(*f);
        // The check block and the available block have separate labels, so the expected block
        // picks the one to wait for. Waiting for the text first also makes sure the check has
        // answered before block() is compared.
        const char *lineName = block == int(UpdateSection::Block::check) ? "host-update-status" : "host-update-available-text";
        QTRY_COMPARE(text(*f, lineName), line);
        QCOMPARE(int(s->block()), block);
        if (block == int(UpdateSection::Block::check)) {
            auto *button = f->find<QPushButton>("host-update-check");
            QVERIFY(button->isEnabled());
            QCOMPARE(button->text(), lang == "vi" ? QStringLiteral("Kiểm tra bản mới") : QStringLiteral("Check for a new version"));
            QCOMPARE(button->property("orvanGlyph").toString(), QStringLiteral("refresh"));
            QCOMPARE(f->find<orvan::ui::OrvanText>("host-update-status")->textStyle().size,
                     orvan::ui::OrvanTheme::light().style(orvan::ui::TextRole::bodySmall).size);
        } else {
            auto *button = f->find<QPushButton>("host-update-button");
            QCOMPARE(button->text(), lang == "vi" ? QStringLiteral("Cập nhật") : QStringLiteral("Update"));
            QCOMPARE(button->property("orvanGlyph").toString(), QStringLiteral("system_update"));
        }
        if (offerTitle.isEmpty()) {
            // An unwanted offer could come up a little after the text, so its absence is watched
            // for 200 ms and not just looked at once.
            QVERIFY_NEVER_WITHIN(200, openDialog());
        } else {
            QTRY_VERIFY(openDialog());
            QCOMPARE(dialogTitle(openDialog()), offerTitle);
        }
    }

    void checkButtonSaysCheckingAtOnce()
    {
        auto f = launch(R"({"available": false})");
        QTRY_COMPARE(text(*f, "host-update-status"), QStringLiteral("You are on the latest version."));
        // Written after the first check has answered, so that launch() stays quick and just the
        // check started by the click takes 0.4 s longer. That delay is what makes the state in
        // between visible.
        writeFile(m_dir + "/check-sleep", "0.4");
        auto *button = f->find<QPushButton>("host-update-check");
        QTRY_VERIFY(button->isVisible() && button->width() > 0);
        QTest::mouseClick(button, Qt::LeftButton);
        // Compared without waiting: the text and the disabled button must be in place when the
        // click returns, before the event loop runs again. Turning this into a QTRY would let a
        // late change pass.
        QCOMPARE(text(*f, "host-update-status"), QStringLiteral("Checking for a new version…"));
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(text(*f, "host-update-status"), QStringLiteral("You are on the latest version."), 5000);
        QVERIFY(button->isEnabled());
        // One check from the launch and one from the click.
        QCOMPARE(calls("check"), 2);
    }

    void versionAndDiskLines_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("disk"); // empty: no line
        QTest::addColumn<int>("tone");     // -1: the text style's own colour
        const int danger = int(orvan::ui::OrvanTone::danger), warning = int(orvan::ui::OrvanTone::warning);
        // The status has no "version" here, so the line shows cliVersion. In the next row
        // "version" is present and wins, with the build in brackets: 1.4.2 (57).
        QTest::newRow("tool version, no disk") << "en" << "" << "Version 2.0.3" << "" << -1;
        QTest::newRow("build, disk empty") << "en" << R"(, "version": "1.4.2", "build": "57", "diskFreeBytes": 0)"
                                           << "Version 1.4.2 (57)"
                                           << "Free disk: 0 MB — running low. Delete old backups or free up disk space." << danger;
        // Sizes are divided by 1024 three times: 1073741824 bytes read as 1.0 GB and 5368709120 as
        // 5.0 GB. Zero gets the danger tone and 1 GiB the warning tone, while 5 GiB has no remark.
        QTest::newRow("1 GiB") << "en" << R"(, "diskFreeBytes": 1073741824)" << "Version 2.0.3"
                               << "Free disk: 1.0 GB — running low. Delete old backups or free up disk space." << warning;
        QTest::newRow("vi 1 GiB") << "vi" << R"(, "diskFreeBytes": 1073741824)" << "Phiên bản 2.0.3"
                                  << "Đĩa trống: 1,0 GB — sắp đầy. Xoá bớt bản sao lưu cũ hoặc giải phóng ổ đĩa." << warning;
        QTest::newRow("5 GiB") << "en" << R"(, "diskFreeBytes": 5368709120)" << "Version 2.0.3" << "Free disk: 5.0 GB" << -1;
        // 107374182400 is exactly 100 GiB. The .9 shows that a byte count with a fraction is still
        // accepted as a number, and the Vietnamese text uses a decimal comma.
        QTest::newRow("fraction cut") << "vi" << R"(, "diskFreeBytes": 107374182400.9)" << "Phiên bản 2.0.3" << "Đĩa trống: 100,0 GB" << -1;
    }

    void versionAndDiskLines()
    {
        QFETCH(QString, lang);
        QFETCH(QString, extra);
        QFETCH(QString, version);
        QFETCH(QString, disk);
        QFETCH(int, tone);
        auto f = launch(R"({"available": false})", lang, extra);
        QCOMPARE(text(*f, "host-version"), version);
        auto *line = f->find<orvan::ui::OrvanText>("host-disk-free");
        // isVisibleTo() asks whether the line would show with its window, so the result doesn't
        // depend on the window's own state. Without a disk figure the widget still exists but is
        // hidden, and there is no text or colour left to compare.
        QCOMPARE(line->isVisibleTo(f->window.get()), !disk.isEmpty());
        if (disk.isEmpty())
            return;
        QCOMPARE(line->text(), disk);
        const auto theme = orvan::ui::OrvanTheme::light();
        // A tone of -1 means the plain bodyMedium colour. Other values are cast back to OrvanTone
        // and looked up in the palette of the line itself. The size has to stay that of bodyMedium
        // in both cases.
        const QColor expected = tone < 0 ? theme.style(orvan::ui::TextRole::bodyMedium).color
                                         : orvan::ui::OrvanPalette::of(line).tone(orvan::ui::OrvanTone(tone)).foreground;
        QCOMPARE(line->textStyle().color, expected);
        QCOMPARE(line->textStyle().size, theme.style(orvan::ui::TextRole::bodyMedium).size);
    }

    void offerWaitsUnderACoverAndComesOncePerVersion_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::newRow("stop dialog") << "dialog";
        QTest::newRow("a page over the host page") << "page";
    }

    void offerWaitsUnderACoverAndComesOncePerVersion()
    {
        QFETCH(QString, cover);
        auto f = launch(R"({"available": false})");
        QTRY_COMPARE(text(*f, "host-update-status"), QStringLiteral("You are on the latest version."));
        QPointer<QWidget> page;
        if (cover == "dialog") {
            // The launch answered "no new version", so no offer is up yet and the cover is certain
            // to be there first. The new answer arrives underneath it.
            f->find<QAction>("host-stop-entry")->trigger();
            QTRY_VERIFY(openDialog());
        } else {
            page = new QWidget;
            f->app->navigator()->push(page);
        }
        writeFile(m_dir + "/check.json", available210);
        f->container()->invalidate(hostUpdateProvider);
        // The section itself changes at once, even under the cover; just the offer is held back.
        // Waiting for the block proves that the new answer has arrived, so the silence checked
        // next is not merely a slow check.
        QTRY_COMPARE(int(section(*f)->block()), int(UpdateSection::Block::available));
        if (cover == "dialog") // still only the stop dialog
            QVERIFY_NEVER_WITHIN(200, !openDialog() || openDialog()->objectName() != QStringLiteral("host-stop-dialog"));
        else
            QVERIFY_NEVER_WITHIN(200, openDialog());
        // The cover goes: the offer comes up by itself.
        if (cover == "dialog") {
            QTest::keyClick(openDialog(), Qt::Key_Escape);
        } else {
            f->app->navigator()->remove(page);
        }
        QTRY_VERIFY(openDialog() && openDialog()->objectName() == QStringLiteral("host-update-dialog"));
        answerOffer("host-update-later");
        // Later holds across status refreshes and renewals of the check.
        for (int i = 0; i < 3; ++i) {
            // The status refresh is started before the check is invalidated and awaited after it,
            // so the two overlap. Three rounds make sure that neither of them brings back the
            // offer that was put off.
            QCoro::Task<void> refresh = f->container()->notifier(hostStatusProvider)->_refreshQuietly();
            f->container()->invalidate(hostUpdateProvider);
            awaitVoid(std::move(refresh));
            QTRY_VERIFY(!f->container()->read(hostUpdateProvider).isLoading());
            QVERIFY_NEVER_WITHIN(100, openDialog());
        }
        QCOMPARE(readFile(m_dir + "/updates"), QByteArray()); // nothing ran
        // A newer version is offered again; the button still offers the old one any time.
        writeFile(m_dir + "/check.json", R"({"current": "2.0.3", "latest": "2.2.0", "available": true})");
        // The answer "Later" is tied to the version: 2.1.0 was put off, so 2.2.0 is offered
        // without a click.
        f->container()->invalidate(hostUpdateProvider);
        QTRY_VERIFY(openDialog());
        QCOMPARE(dialogTitle(openDialog()), QStringLiteral("Version 2.2.0 is available"));
    }

    void dialogTextsAndAnswersWithoutAnswer_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("statusExtra");
        QTest::addColumn<QString>("versions"); // empty: no such line
        QTest::addColumn<QString>("how");
        // The current version comes from the check when it has one, otherwise from "version" in
        // the status, as in the 1.9 row. With neither, the line is left out, although the status
        // still has cliVersion 2.0.3: that value is not used here.
        QTest::newRow("current from the check, Escape") << "en" << QByteArray(available210) << "" << "Current version 2.0.3 → new version 2.1.0" << "escape";
        QTest::newRow("current from the status, click beside")
            << "en" << QByteArray(R"({"latest": "2.1.0", "available": true})") << R"(, "version": "1.9")"
            << "Current version 1.9 → new version 2.1.0" << "outside";
        QTest::newRow("no current version, Later") << "en" << QByteArray(R"({"latest": "2.1.0", "available": true})") << "" << "" << "later";
        QTest::newRow("vi") << "vi" << QByteArray(available210) << "" << "Bản đang dùng 2.0.3 → bản mới 2.1.0" << "later";
    }

    void dialogTextsAndAnswersWithoutAnswer()
    {
        QFETCH(QString, lang);
        QFETCH(QByteArray, answer);
        QFETCH(QString, statusExtra);
        QFETCH(QString, versions);
        QFETCH(QString, how);
        auto f = launch(answer, lang, statusExtra);
        orvan::ui::OrvanDialog *d = nullptr;
        QTRY_VERIFY((d = openDialog()) != nullptr);
        auto *line = d->findChild<orvan::ui::OrvanText *>("host-update-dialog-versions");
        // A missing widget counts as an empty text, which is how the row without a current version
        // expects it.
        QCOMPARE(line ? line->text() : QString(), versions);
        const bool vi = lang == "vi";
        QCOMPARE(d->findChild<orvan::ui::OrvanText *>("host-update-dialog-pause")->text(),
                 vi ? HostL10nVi().updateDialogPause : HostL10nEn().updateDialogPause);
        auto *later = d->findChild<QPushButton *>("host-update-later");
        auto *now = d->findChild<QPushButton *>("host-update-now");
        QTRY_VERIFY(later->isVisible() && later->width() > 0 && now->width() > 0);
        QCOMPARE(later->text(), vi ? QStringLiteral("Để sau") : QStringLiteral("Later"));
        QCOMPARE(now->text(), vi ? QStringLiteral("Cập nhật ngay") : QStringLiteral("Update now"));
        QCOMPARE(later->property("orvanRole").toString(), QStringLiteral("text"));
        QCOMPARE(now->property("orvanRole").toString(), QStringLiteral("filled"));
        QVERIFY(later->x() < now->x());
        // All three ways must end the same: dialog gone, no run, no second offer. The point (3, 3)
        // is in the dialog's own corner, beside the card, because the dialog is larger than the
        // card it draws.
        if (how == "escape")
            QTest::keyClick(d, Qt::Key_Escape);
        else if (how == "outside")
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
        else
            QTest::mouseClick(later, Qt::LeftButton);
        QTRY_VERIFY(!openDialog());
        QVERIFY_NEVER_WITHIN(200, section(*f)->updating() || openDialog());
        QCOMPARE(readFile(m_dir + "/updates"), QByteArray());
        QVERIFY(!openDialog()); // dismissed counts as offered
        // The Update button asks again.
        auto *update = f->find<QPushButton>("host-update-button");
        QTRY_VERIFY(update->isVisible() && update->width() > 0);
        QTest::mouseClick(update, Qt::LeftButton);
        // Turning the offer down stops just the automatic one. A click on Update asks again for
        // the same version and opens the dialog before anything runs.
        QTRY_VERIFY(openDialog());
    }

    void elevatedRunGoesStraightToInstalledAndReopens()
    {
        auto f = launch(available210);
        // The first run has no TESTVALE_SIM_ADMIN and ends with 77, which makes the app start the
        // tool again elevated. The second run passes the test, puts 2.1.0 into status.json and
        // then writes "done". That order matters: the section confirms the version with the server
        // after "done" and would otherwise still find 2.0.3.
        writeFile(m_dir + "/update.sh",
                  QByteArray("[ \"$TESTVALE_SIM_ADMIN\" = 1 ] || exit 77\n") + serverOn210
                      + "printf '{\"state\": \"done\"}' > \"$d/update-status.json\"\n");
        // The first check has to be counted before the baseline is taken, or it could pass for the
        // renewal expected after the run.
        QVERIFY(QTest::qWaitFor([&] { return calls("check") > 0; }));
        const int checksBefore = calls("check");
        const int statusBefore = calls("status");
        QList<WatchNotice> told; // what the status icon is told, for a window nobody looks at
        connect(f->container()->read(hostWatchProvider).get(), &HostWatch::notice, this,
                [&told](const WatchNotice &n) { told << n; });
        answerOffer("host-update-now");
        auto *s = section(*f);
        // The version becomes set only after the server has confirmed it, so this one wait covers
        // both runs, the status file and the confirmation.
        QTRY_COMPARE_WITH_TIMEOUT(s->installedVersion(), std::optional<QString>("2.1.0"), 10000);
        QCOMPARE(told, (QList<WatchNotice>{{WatchEvent::updateInstalled,
                                           QStringLiteral("Version 2.1.0 is installed. Reopen the app to use the new interface.")}}));
        QCOMPARE(int(s->block()), int(UpdateSection::Block::installed));
        QCOMPARE(text(*f, "host-update-installed-text"),
                 QStringLiteral("Version 2.1.0 is installed. Reopen the app to use the new interface."));
        QVERIFY(!s->updating());
        QVERIFY(!s->polling());
        QVERIFY(toasts(*f).isEmpty());
        QCOMPARE(readFile(m_dir + "/updates"), QByteArray("admin=0\nadmin=1\n")); // exactly one elevated run
        QTRY_VERIFY(calls("status") > statusBefore && calls("check") > checksBefore); // both renewed
        // The installed state stays through refreshes, and the check's new answer.
        writeFile(m_dir + "/check.json", R"({"current": "2.1.0", "latest": "2.1.0", "available": false})");
        f->container()->invalidate(hostUpdateProvider);
        QTRY_VERIFY(!f->container()->read(hostUpdateProvider).isLoading());
        QCOMPARE(int(s->block()), int(UpdateSection::Block::installed));
        auto *reopen = f->find<QPushButton>("host-update-reopen");
        QCOMPARE(reopen->text(), QStringLiteral("Reopen app"));
        QCOMPARE(reopen->property("orvanRole").toString(), QStringLiteral("filled"));
        QTRY_VERIFY(reopen->isVisible() && reopen->width() > 0);
        QTest::mouseClick(reopen, Qt::LeftButton);
        // Compared right after the click, without waiting, so the relaunch callback is called
        // within the click. The single 0 shows one request and no repeat.
        QCOMPARE(m_relaunches, QList<int>{0});
    }

    void progressLinesFollowTheStatusFile()
    {
        auto f = launch(available210, "vi");
        // The loop reports five states, each for 0.8 s, against a progress read every 40 ms. In
        // the last round the status is changed to 2.1.0 before "done" is written. The script never
        // exits with 77, so one run without elevation is enough.
        writeFile(m_dir + "/update.sh",
                  QByteArray("for s in downloading stopping installing verifying done; do\n"
                             "  [ $s = done ] && ") + serverOn210
                      + "  printf '{\"state\": \"%s\"}' \"$s\" > \"$d/update-status.json\"; sleep 0.8\n"
                        "done\n");
        answerOffer("host-update-now");
        auto *s = section(*f);
        QTRY_VERIFY(s->updating());
        QCOMPARE(int(s->block()), int(UpdateSection::Block::updating));
        // Sampled as soon as the run shows, so the list starts with the general line, before the
        // updater has written any state.
        QStringList seen{withoutWaited(text(*f, "host-update-progress-text"))};
        QVERIFY(f->find("host-update-spinner")->isVisibleTo(f->window.get()));
        QElapsedTimer clock;
        clock.start();
        // Each state stays long enough to be seen on a loaded machine: no line may be skipped.
        while (s->updating() && clock.elapsed() < 30000) {
            QTest::qWait(10);
            const QString now = withoutWaited(text(*f, "host-update-progress-text"));
            // The run may end during the 10 ms wait, so updating() is asked again before a line is
            // kept. Lines shown while the version is being confirmed are left out, and repeats of
            // the last line are dropped. The general line can still appear twice, at the start and
            // for "done", because other lines lie between.
            if (s->updating() && !s->confirming() && now != seen.last())
                seen << now;
        }
        QCOMPARE(seen, (QStringList{"Đang cập nhật…", "Đang tải bản mới…", "Đang dừng máy chủ và sao lưu dữ liệu…", "Đang cài đặt…",
                                     "Đang kiểm tra máy chủ sau khi cài…", "Đang cập nhật…"})); // "done" reads as the generic line
        QCOMPARE(s->installedVersion(), std::optional<QString>("2.1.0"));
        QCOMPARE(text(*f, "host-update-installed-text"), QStringLiteral("Đã cài xong bản 2.1.0. Hãy mở lại ứng dụng để dùng giao diện mới."));
        QCOMPARE(f->find<QPushButton>("host-update-reopen")->text(), QStringLiteral("Mở lại ứng dụng"));
    }

    void runEndsWithADangerToast_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        const HostL10nEn en;
        // Exit code 75 wins over what the tool printed. With any other failure here, "Returned to"
        // on stderr means a rollback, and the match is case sensitive: in lower case it is just
        // quoted as the tool's words.
        QTest::newRow("exam open, though Returned to") << QByteArray("echo 'Returned to 2.0.3' >&2; exit 75\n") << en.updateExamOpen;
        QTest::newRow("Returned to") << QByteArray("echo 'Returned to 2.0.3' >&2; exit 1\n") << en.updateRolledBack;
        QTest::newRow("returned to in lower case") << QByteArray("echo 'returned to 2.0.3' >&2; exit 1\n")
                                                   << en.updateNotRunAfterCommand + QStringLiteral(" The tool said: \u201creturned to 2.0.3\u201d");
        QTest::newRow("rolled back in the file") << QByteArray("printf '{\"state\": \"rolledBack\"}' > \"$d/update-status.json\"\n")
                                                 << en.updateRolledBack;
        QTest::newRow("failed in the file") << QByteArray("printf '{\"state\": \"failed\"}' > \"$d/update-status.json\"\n")
                                            << en.updateNotRunAfterWait;
        // The tool succeeds but no status file appears. The section then reads a limited number of
        // times, 2 ms apart here, and gives up with the same message as for a file that says
        // "failed" or can't be understood.
        QTest::newRow("never created, after the read limit") << QByteArray("exit 0\n") << en.updateNotRunAfterWait;
        QTest::newRow("stale done left by an earlier update") << QByteArray("stale") << en.updateNotRunAfterWait;
        QTest::newRow("not an object") << QByteArray("printf '[\"done\"]' > \"$d/update-status.json\"\n") << en.updateNotRunAfterWait;
        QTest::newRow("state not a text") << QByteArray("printf '{\"state\": true}' > \"$d/update-status.json\"\n") << en.updateNotRunAfterWait;
    }

    void runEndsWithADangerToast()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        auto f = launch(available210);
        // "stale" is a marker for this row, not a script. It puts a finished-looking file in place
        // and dates it 3600 s back, so that it is older than the run; its "done" must then not
        // count. The script that really runs does nothing.
        if (script == "stale") {
            const QString file = m_dir + "/update-status.json";
            writeFile(file, R"({"state": "done"})");
            QFile old(file);
            QVERIFY(old.open(QIODevice::ReadWrite));
            QVERIFY(old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
            script = "exit 0\n";
        }
        writeFile(m_dir + "/update.sh", script);
        // The first check must be finished and counted as one, so that the count of 2 further down
        // can only come from the renewal after the run.
        QTRY_VERIFY(calls("check") == 1 && !f->container()->read(hostUpdateProvider).isLoading());
        QList<WatchNotice> told;
        connect(f->container()->read(hostWatchProvider).get(), &HostWatch::notice, this,
                [&told](const WatchNotice &n) { told << n; });
        answerOffer("host-update-now");
        auto *s = section(*f);
        QTRY_VERIFY_WITH_TIMEOUT(!s->updating(), 10000);
        QVERIFY(!s->polling());
        QCOMPARE(s->installedVersion(), std::optional<QString>());
        QTRY_COMPARE(toasts(*f).size(), 1);
        QCOMPARE(toasts(*f).first()->message(), message);
        QCOMPARE(toasts(*f).first()->tone(), orvan::ui::OrvanTone::danger);
        // A rollback has its own notice; the other endings in the table are reported as a failed
        // update. The notice carries the same text as the toast.
        const WatchEvent end = message == HostL10nEn().updateRolledBack ? WatchEvent::updateRolledBack : WatchEvent::updateFailed;
        QCOMPARE(told, (QList<WatchNotice>{{end, message}})); // the status icon is told once too
        QTRY_COMPARE(calls("check"), 2); // renewed
        QTRY_VERIFY(!f->container()->read(hostUpdateProvider).isLoading());
        QCOMPARE(int(s->block()), int(UpdateSection::Block::available)); // back, and not offered again
        QTRY_COMPARE(testvale::runsUnderWay(), 0); // the renewed check has answered
        QVERIFY_NEVER_WITHIN(100, openDialog());
    }

    void sectionGoneDuringARunShowsAndRenewsNothing()
    {
        auto f = launch(available210);
        writeFile(m_dir + "/update.sh", "sleep 0.6\nexit 1\n");
        QTRY_VERIFY(calls("check") == 1 && !f->container()->read(hostUpdateProvider).isLoading());
        answerOffer("host-update-now");
        // A QPointer, because the section is deleted during the test; it turns null then, where a
        // plain pointer would dangle.
        QPointer<UpdateSection> s = section(*f);
        QTRY_VERIFY(s->updating());
        setStatus(QString(), false); // not installed: the settings card goes
        f->container()->invalidate(hostStatusProvider);
        QTRY_VERIFY(s.isNull());
        // Taken once the section is gone, so the status read that removed it is already in the
        // count. From here on the number must not change.
        const int statusCalls = calls("status");
        // The run ends (its 0.6 s and a process start, slow on a loaded machine); then nothing follows it.
        QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000);
        QVERIFY_NEVER_WITHIN(200, !toasts(*f).isEmpty() || calls("check") > 1 || calls("status") != statusCalls);
        QCOMPARE(readFile(m_dir + "/updates"), QByteArray("admin=0\n")); // the run went on to its end
        QVERIFY(toasts(*f).isEmpty());
        QCOMPARE(calls("check"), 1);
        QCOMPARE(calls("status"), statusCalls);
    }

    void runKeepsItsLanguage()
    {
        auto f = launch(available210);
        writeFile(m_dir + "/update.sh", "sleep 0.5\nexit 75\n");
        QTRY_VERIFY(calls("check") == 1 && !f->container()->read(hostUpdateProvider).isLoading());
        answerOffer("host-update-now");
        QTRY_VERIFY(section(*f)->updating());
        // The language changes while the tool is still in its 0.5 s sleep. Progress line and toast
        // stay English, the language the run began with, and the available line is Vietnamese once
        // the run is over.
        f->container()->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
        QVERIFY(text(*f, "host-update-progress-text").startsWith(QStringLiteral("Updating… (waited ")));
        QTRY_COMPARE_WITH_TIMEOUT(toasts(*f).size(), 1, 5000);
        QCOMPARE(toasts(*f).first()->message(), HostL10nEn().updateExamOpen);
        QTRY_COMPARE(text(*f, "host-update-available-text"), QStringLiteral("Có bản mới 2.1.0."));
    }

    // A wait for the updater shows how long it has lasted; past the long wait it says it is
    // still waiting and offers the report.
    void longWaitSaysSoAndOffersTheReport()
    {
        // 400 ms against a script that sleeps 2 s leaves plenty of time in which the hint is
        // visible and the run still goes on. The usual value is put back straight after launch(),
        // which has already used it, so an early return from a failed check can't carry it into
        // later tests.
        m_stillWaitingAfter = 400ms;
        auto f = launch(available210);
        m_stillWaitingAfter = updateStillWaitingAfter;
        writeFile(m_dir + "/update.sh", "sleep 2\n"); // the updater does not report back in time
        answerOffer("host-update-now");
        auto *s = section(*f);
        QTRY_VERIFY(s->updating());
        QVERIFY(text(*f, "host-update-progress-text").startsWith(QStringLiteral("Updating… (waited ")));
        auto *still = f->find("host-update-still-waiting");
        QVERIFY(!still->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(still->isVisible(), 5000);
        QVERIFY(s->stillWaiting());
        QCOMPARE(text(*f, "host-update-still-waiting-text"), HostL10nEn().updateStillWaiting);
        auto *copy = f->find<QPushButton>("host-update-copy-report");
        QCOMPARE(copy->text(), QStringLiteral("Copy diagnostic report"));
        // Cleared first, so that a report left on the clipboard can't satisfy the wait below.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Orvan Testvale diagnostic report")));
        QVERIFY(s->updating()); // the offer does not end the wait
        QTRY_VERIFY_WITH_TIMEOUT(!s->updating(), 20000); // the run comes to its end before the section goes
    }

    void waitedTextCountsMinutes_data()
    {
        QTest::addColumn<bool>("vietnamese");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Whole seconds are cut, not rounded: 45900 ms gives 45 s. From a minute on it is split,
        // so 125000 ms is 125 s, or 2 min 5 s.
        QTest::newRow("seconds") << false << qint64(45900) << "waited 45 s";
        QTest::newRow("minutes") << false << qint64(125000) << "waited 2 min 5 s";
        QTest::newRow("minutes (vi)") << true << qint64(125000) << "đã chờ 2 phút 5 giây";
    }

    void waitedTextCountsMinutes()
    {
        QFETCH(bool, vietnamese);
        QFETCH(qint64, ms);
        // This local hides the static text() helper for the rest of the function.
        QFETCH(QString, text);
        QCOMPARE(vietnamese ? updateWaitedText(HostL10nVi(), ms) : updateWaitedText(HostL10nEn(), ms), text);
    }

    // "done" while the server still answers from the old version is not "installed".
    void doneWithTheOldVersionStillRunningIsNotInstalled()
    {
        auto f = launch(available210);
        // The script reports "done" but leaves status.json alone, so the status keeps saying 2.0.3
        // however often it is asked.
        writeFile(m_dir + "/update.sh", "printf '{\"state\": \"done\"}' > \"$d/update-status.json\"\n");
        const int statusBefore = calls("status");
        answerOffer("host-update-now");
        auto *s = section(*f);
        QTRY_COMPARE_WITH_TIMEOUT(toasts(*f).size(), 1, 10000);
        QCOMPARE(toasts(*f).first()->message(),
                 QStringLiteral("The updater reported that it finished, but the exam server still reports version 2.0.3. "
                                "Copy the diagnostic report and send it to support."));
        QCOMPARE(toasts(*f).first()->tone(), orvan::ui::OrvanTone::danger);
        QCOMPARE(s->installedVersion(), std::nullopt);
        QVERIFY(!s->updating());
        // The server may need a moment to come back with its new version, so one old answer
        // doesn't settle it. The status is read at least updateConfirmReads times before the
        // failure is shown.
        QVERIFY(calls("status") >= statusBefore + updateConfirmReads); // it asked the server, more than once
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc include has to stay below it;
// without it the slots would not be known as tests.
QTEST_MAIN(TestUpdateSection)
#include "tst_update_section.moc"
