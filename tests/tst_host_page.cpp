/*
 * Drives the host page as a user would meet it. Most tests write a shell script into a temporary
 * directory to play the command-line tool, build an AppFixture around its path, let the event loop
 * run until the page leaves loading for its failure or panel view, then compare texts, widget
 * order, geometry or the calls the script recorded. A few need no page: the early runs use a bare
 * provider container, the logo a single widget, and the cutting and capping rules are called as
 * functions. Tool runs are separate processes that finish on the event loop, so most results are
 * waited for with QTRY_ macros, and a plain QCOMPARE after an action means the change must already
 * be there.
 */
#include <algorithm>
#include <support/app_fixture.h>
#include <support/text_checks.h>

#include <testvale_host/host_page/address_card.h>
#include <testvale_host/host_page/footer.h>
#include <testvale_host/host_page/machine_check_row.h>
#include <testvale_host/core/run_history.h>
#include <testvale_host/core/tool_text.h>
#include <testvale_host/main.h>
#include <testvale_host/host_page/settings_card.h>
#include <testvale_host/host_page/setup_root_card.h>
#include <testvale_host/host_page/status_card.h>
#include <testvale_host/branding.h>
#include <orvan_ui/components/text.h>

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>

#include <functional>
#include <optional>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {
// A live server whose tool answers in the language it is asked for ("$2"): checks of every
// level, so the machine check has texts of its own to switch.
QString bilingualTool(const QString &dir, const QString &status)
{
    // The tool is called as "--lang en status --json", so in the script $2 is the language and $3
    // the command. One arg() call with all three texts fills the markers in a single pass, so a
    // "%2" inside the status would not be replaced again; it binds to the literal alone, which
    // leaves the text from recordLine() untouched. A language other than vi gets the English
    // checks.
    return writeScript(dir, QStringLiteral("tool"),
                       recordLine(dir)
                           + QStringLiteral("case \"$3\" in\nstatus) printf '%s' %1 ;;\n"
                                            "doctor) if [ \"$2\" = vi ]; then printf '%s' %2; else printf '%s' %3; fi ;;\n"
                                            "update) printf '{\"available\": false}' ;;\nesac\n")
                                 .arg(sh(status),
                                      sh(QString::fromUtf8(R"({"checks": [{"level": "ok", "title": "Ổ đĩa"}, {"level": "warn", "title": "Chế độ ngủ", "detail": "Máy có thể ngủ."}, {"level": "fail", "title": "Tường lửa", "fix": "sudo x"}, {"level": "info", "title": "Mạng dây"}]})")),
                                      sh(QString::fromUtf8(R"({"checks": [{"level": "ok", "title": "Disk"}, {"level": "warn", "title": "Sleep", "detail": "It may sleep."}, {"level": "fail", "title": "Firewall", "fix": "sudo x"}, {"level": "info", "title": "Wired network"}]})"))));
}

// The product's own tool runs (recorded into a history in `file`) of a tool at `tool`.
std::vector<state::Override> earlyRunOverrides(const QString &tool, const QString &file)
{
    // One language object is shared by the provider override and the SystemHostCli made below, so
    // both see the same language. The store starts at "en" from memory, which is what lets a test
    // expect "--lang en" in the recorded calls whatever the machine is set to.
    auto language = std::make_shared<HostCliLanguage>();
    std::vector<state::Override> o;
    o.push_back(hostRunHistoryFileProvider.overrideWithValue(std::optional<QString>(file)));
    o.push_back(hostCliLanguageProvider.overrideWithValue(language));
    o.push_back(hostLangStoreProvider.overrideWith([](state::Ref) -> std::shared_ptr<HostLangStore> {
        return std::make_shared<MemoryHostLangStore>(QStringLiteral("en"));
    }));
    // This runs only when the provider is first read, after the function has returned, so the path
    // and the shared pointer are captured by value. The recording wrapper goes around the system
    // one and takes its history from the provider, hence from the file named in the override
    // above.
    o.push_back(hostCliProvider.overrideWith([tool, language](state::Ref ref) -> std::shared_ptr<HostCli> {
        auto system = std::make_shared<SystemHostCli>(tool, trustAll, standinLauncher(), std::nullopt, language);
        return std::make_shared<RecordingHostCli>(std::move(system), ref.read(hostRunHistoryProvider));
    }));
    o.push_back(hostReachabilitySettingsProvider.overrideWithValue(loopbackProbe()));
    return o;
}

} // namespace

// Qt Test runs each private slot as a test, once for each row when a slot with the same name and
// "_data" exists. It calls cleanup() after each of them, and waiting there for no runs keeps one
// test's leftovers out of the next, where several tests wait for the same count to reach 0.
class TestHostPage : public QObject {
    Q_OBJECT
private slots:
    // Killed runs of a finished test end on the event loop; let them.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }
    // Nothing is ever written at the tool's path. The loading view is compared without waiting,
    // because it must be there as soon as the fixture is built; a waiting check could already find
    // the failure view that follows.
    void missingToolShowsProgressThenFailureCard()
    {
        QTemporaryDir dir;
        AppFixture f(dir.filePath("tool"));
        QCOMPARE(f.page()->shown(), HostPage::Shown::loading);
        QVERIFY(f.find("host-loading-progress"));
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::failure);
        QCOMPARE(textOf(f, "host-failed-title"), QStringLiteral("Could not read the server status"));
        QCOMPARE(textOf(f, "host-failed-detail"),
                 QStringLiteral("The Orvan Testvale server component was not found. Run the installer again."));
        QVERIFY(!f.find("host-loading-progress"));
    }

    // Three ways for a status to be unusable: a non-zero exit, output that is not JSON, and valid
    // JSON where "installed" is a string instead of a boolean. They share one message, which
    // differs from that for a missing tool, and the Vietnamese row checks its translation.
    void failingStatusSaysItIsUnreadable_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exit 1") << "exit 1\n" << "en"
                                << "Could not read the server status. Try again; if it keeps failing, run the installer again.";
        QTest::newRow("not json, vi") << "echo nope\n" << "vi"
                                      << "Chưa đọc được trạng thái máy chủ. Hãy thử lại; nếu vẫn lỗi, chạy lại bộ cài.";
        QTest::newRow("wrong type") << "printf '{\"installed\": \"yes\"}'\n" << "en"
                                    << "Could not read the server status. Try again; if it keeps failing, run the installer again.";
    }

    void failingStatusSaysItIsUnreadable()
    {
        QFETCH(QString, body);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        AppFixture f(writeScript(dir.path(), "tool", body), lang);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::failure);
        QCOMPARE(textOf(f, "host-failed-detail"), expected);
    }

    void tryAgainKeepsTheCardWithoutProgress()
    {
        QTemporaryDir dir;
        AppFixture f(writeTool(dir.path(), {QString(), 1, 0.3}));
        // The machine check starts beside the first read: only the status reads count here.
        const auto statusReads = [&] {
            // The recorded calls hold one list of arguments per run of the tool. Counting only
            // those with "status" keeps the result at 1 after the first read even if a "doctor"
            // run was recorded too.
            const QList<QStringList> calls = recordedCalls(dir.path());
            return std::count_if(calls.cbegin(), calls.cend(), [](const QStringList &c) { return c.contains(QStringLiteral("status")); });
        };
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::failure, 10000);
        QCOMPARE(statusReads(), 1);
        QWidget *card = f.page()->content();
        // A comparison at the end would miss a progress view that came and went during the retry.
        // The timer looks every 5 ms and the flag is only ever raised, so one sighting is enough
        // to fail. The sampler is declared after the flag it refers to and is therefore destroyed
        // first.
        bool progressSeen = false;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, [&] {
            progressSeen |= f.page()->shown() != HostPage::Shown::failure || f.find("host-loading-progress") != nullptr;
        });
        sampler.start(5);
        auto *retry = f.find<QPushButton>("host-failed-retry");
        QVERIFY(retry && retry->isEnabled());
        QCOMPARE(retry->text(), QStringLiteral("Try again"));
        QTest::mouseClick(retry, Qt::LeftButton);
        // The second read has to be seen starting before the wait for no runs below. Otherwise
        // that wait could succeed at once, with the count still 0, and the sampler would have
        // watched nothing.
        QTRY_COMPARE(statusReads(), 2); // read again at once
        // The slow read ends, still failing (0.3 s and a process start, slow on a loaded machine).
        QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000);
        QVERIFY_NEVER_WITHIN(200, progressSeen);
        // The same pointer as before the click: the second failure must leave the existing card in
        // place instead of building an equal one.
        QCOMPARE(f.page()->content(), card);
    }

    // The update check runs beside the first status read only when the status of the session
    // before said the server was installed; each session leaves what its status said for the
    // next one, in the history of its runs.
    void updateCheckStartsBesideTheFirstReadWhenLastSeenInstalled_data()
    {
        // "early" follows from the history alone and "leftInstalled" from the status alone. The
        // second and third rows cross them: a history saying false with a status saying true gives
        // no early update check but leaves true for the next session. A history without the key
        // counts as not installed.
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("early");
        QTest::addColumn<bool>("leftInstalled");
        QTest::newRow("installed before") << QByteArray(R"({"installed": true, "runs": []})")
                                          << R"({"installed": true})" << true << true;
        QTest::newRow("not installed before, now installed")
            << QByteArray(R"({"installed": false, "runs": []})") << R"({"installed": true})" << false << true;
        QTest::newRow("installed before, not any more")
            << QByteArray(R"({"installed": true, "runs": []})") << R"({"installed": false})" << true << false;
        QTest::newRow("no history yet") << QByteArray() << R"({"installed": true})" << false << true;
        QTest::newRow("an older history, without it")
            << QByteArray(R"({"runs": []})") << R"({"installed": false})" << false << false;
    }

    void updateCheckStartsBesideTheFirstReadWhenLastSeenInstalled()
    {
        QFETCH(QByteArray, history);
        QFETCH(QString, status);
        QFETCH(bool, early);
        QFETCH(bool, leftInstalled);
        QTemporaryDir dir;
        const QString file = dir.filePath("state/history.json");
        // With an empty history neither the file nor its "state" directory exists. That row still
        // expects an answer in the file at the end, so the directory has to be made when the
        // history is saved.
        if (!history.isEmpty()) {
            QVERIFY(QDir().mkpath(dir.filePath("state")));
            writeWhole(file, history);
        }
        // Every run takes a while: what starts beside the status read starts before it ends.
        const QString tool = writeTool(dir.path(), {status, 0, 1.0});
        {
            // The container lives in its own block so that it is gone before the history file is
            // read back. With no retries, a status read that failed would not be repeated behind
            // the test's back. The holder is declared after the container and so is destroyed
            // before it.
            state::ProviderContainer container(earlyRunOverrides(tool, file), state::RetryPolicy::none());
            QObject holder;
            startEarlyRuns(container, &holder);
            const auto started = [&](const QString &command) {
                const QList<QStringList> calls = recordedCalls(dir.path());
                // Index 2 is the command, after "--lang" and the language; the script sees the
                // same word as $3. value() gives an empty string for a shorter call, where at()
                // would assert.
                return std::any_of(calls.cbegin(), calls.cend(), [&](const QStringList &c) { return c.value(2) == command; });
            };
            QTRY_VERIFY(started("status") && started("doctor"));
            QVERIFY(recordedCalls(dir.path()).contains(QStringList{"--lang", "en", "status", "--json"})); // the language first
            // Without the early start, the update check may still follow once the status has
            // answered "installed". The 300 ms of watching must therefore end inside the 1.0 s
            // that the status run takes, and the isLoading() check below confirms that it did.
            if (early)
                QTRY_VERIFY(started("update"));
            else
                QVERIFY_NEVER_WITHIN(300, started("update"));
            QVERIFY(container.read(hostStatusProvider).isLoading()); // all before the status answered
            // Both waits come before the block ends: the status has to arrive for the history to
            // have something to keep, and the remaining runs should end by themselves while the
            // container is still there.
            QTRY_VERIFY_WITH_TIMEOUT(container.read(hostStatusProvider).hasValue(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000);
        }
        // The history went with the container and kept what the status said.
        QCOMPARE(HostRunHistory(file).lastInstalled(), std::optional<bool>(leftInstalled));
    }

    // The rows fix which answer brings which card. Status comes first and footer last in all of
    // them; readiness and settings need "installed"; the address also needs "running" and
    // "responding". The setup-root card needs a live server and "rootExists" given as false, but
    // not "installed": the second row has it without readiness, address or settings. Leaving
    // "rootExists" out does not count as false.
    void composition_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("children");
        const QString status = "host-status-card", root = "host-setup-root-slot", address = "host-address-slot",
                      settings = "host-settings-card", footer = "host-footer",
                      ready = "host-readiness";
        QTest::newRow("not installed") << R"({"installed": false, "rootExists": false})" << QStringList{status, footer};
        QTest::newRow("not installed yet live, no administrator")
            << R"({"installed": false, "running": true, "responding": true, "rootExists": false})"
            << QStringList{status, root, footer};
        QTest::newRow("stopped") << R"({"installed": true, "rootExists": false})" << QStringList{status, ready, settings, footer};
        QTest::newRow("live, no administrator")
            << R"({"installed": true, "running": true, "responding": true, "rootExists": false})"
            << QStringList{status, ready, root, address, settings, footer};
        QTest::newRow("live, rootExists absent") << R"({"installed": true, "running": true, "responding": true})"
                                                 << QStringList{status, ready, address, settings, footer};
        QTest::newRow("not responding, no administrator")
            << R"({"installed": true, "running": true, "responding": false, "rootExists": false})"
            << QStringList{status, ready, settings, footer};
    }

    void composition()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, children);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), json));
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        // Comparing lists of object names checks order as well as presence, and a card too many
        // fails just like a missing one.
        QStringList names;
        for (QWidget *w : f.panel()->cards())
            names << w->objectName();
        QCOMPARE(names, children);
    }

    void statusCardIsOnScreenBeforeTheRestIsMade_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("760, the start size") << 760;
        QTest::newRow("690, less than the column and the bar") << 690;
        QTest::newRow("500") << 500;
        QTest::newRow("420, the narrowest window") << 420;
    }
    // The panel puts up its status card first and adds the others after the first paint. An event
    // filter notes what the card looked like at that moment, and the end of the test compares the
    // notes with the settled page, so a card that was painted early but then moved, grew or
    // changed its texts fails.
    void statusCardIsOnScreenBeforeTheRestIsMade()
    {
        QFETCH(int, width);
        // What the card shows: its texts, and those too tall for the room they have.
        const auto texts = [](const QWidget *card) {
            QStringList out;
            for (const orvan::ui::OrvanText *t : card->findChildren<orvan::ui::OrvanText *>())
                out << t->text();
            return out;
        };
        // Only widgets whose height depends on their width can lose wrapped lines this way. A
        // label 18 high that needs 36 at its current width is listed as its class name and "18 <
        // 36", so a failure names what was cut and by how much.
        const auto cut = [](const QWidget *card) {
            QStringList out;
            for (const QWidget *w : card->findChildren<QWidget *>()) {
                if (w->isVisible() && w->hasHeightForWidth() && w->heightForWidth(w->width()) > w->height())
                    out << QStringLiteral("%1 %2 < %3").arg(QString::fromLatin1(w->metaObject()->className())).arg(w->height()).arg(w->heightForWidth(w->width()));
            }
            return out;
        };
        // The first paint of the status card comes while it is still the panel's only card;
        // the rest follows in the same turn.
        struct FirstPaint final : QObject {
            AppFixture *f = nullptr;
            std::function<QStringList(const QWidget *)> texts, cut;
            // Empty until the first paint is caught, so it also serves as the "not seen yet" flag.
            // It is set to an empty list before names are appended, and later paints of the card
            // are ignored because it then has a value.
            std::optional<QStringList> cardsThen;
            QRect placeThen;
            QStringList textsThen, cutThen;
            // Installed on the application, this sees events of all its widgets before they are
            // delivered. The object name is checked before the cast, and returning false lets the
            // paint go ahead as usual, so that watching doesn't change what is watched.
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Paint && !cardsThen && o->objectName() == QLatin1String("host-status-card")) {
                    auto *card = static_cast<QWidget *>(o);
                    // The place is taken relative to the window rather than the panel, so a shift
                    // of the whole column, such as a scroll bar appearing could cause, shows up as
                    // a difference.
                    placeThen = QRect(card->mapTo(card->window(), QPoint(0, 0)), card->size());
                    textsThen = texts(card);
                    cutThen = cut(card);
                    cardsThen = QStringList();
                    for (QWidget *w : f->panel()->cards())
                        cardsThen->append(w->objectName());
                }
                return false;
            }
        } watch;
        watch.texts = texts;
        watch.cut = cut;
        QTemporaryDir dir;
        // Enough addresses for the cards to need the scroll bar.
        AppFixture f(statusTool(dir.path(), "{\"installed\": true, \"running\": true, \"responding\": true, "
                                             "\"urls\": [\"http://a:8080\", \"http://b:8080\", \"http://c:8080\", \"http://d:8080\"]}"));
        // The status comes on the event loop, after this.
        f.window->resize(width, 820);
        f.app->setGeometry(0, 0, width, 820);
        // The filter uses this pointer, so it is set before the filter is installed. The watcher
        // is declared before the fixture and therefore outlives it.
        watch.f = &f;
        qApp->installEventFilter(&watch);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        qApp->removeEventFilter(&watch);
        QVERIFY(watch.cardsThen);
        QCOMPARE(*watch.cardsThen, QStringList{QStringLiteral("host-status-card")});
        QCOMPARE(f.panel()->cards().size(), 5); // status, readiness, address, settings, footer
        QCOMPARE(f.panel()->statusCard()->state(), StatusCard::State::running);
        // Painted whole, with its texts, where it stays once the cards below have brought the
        // scroll bar.
        auto *scroll = f.page()->findChild<QScrollArea *>(QStringLiteral("host-scroll"));
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QWidget *card = f.panel()->statusCard();
        QCOMPARE(watch.cutThen, QStringList());
        QVERIFY(!texts(card).join(QString()).isEmpty());
        QCOMPARE(watch.textsThen, texts(card));
        QTRY_COMPARE(QRect(card->mapTo(card->window(), QPoint(0, 0)), card->size()), watch.placeThen);
    }

    // Two marker files steer the script: "fail" makes it exit with 1, "up" turns "running" to
    // true. With 60 ms given to the fixture, the page picks up each change without any action
    // here, going from stopped to running, to failure, and back to a panel.
    void panelSurvivesRefreshesAndIsNewAfterAFailure()
    {
        QTemporaryDir dir;
        const QString flag = dir.filePath("fail");
        AppFixture f(writeScript(dir.path(), "tool",
                                 QStringLiteral("[ -e %1 ] && exit 1\nup=false; [ -e %2 ] && up=true\n"
                                                "printf '{\"installed\": true, \"responding\": true, \"running\": %s}' $up\n")
                                     .arg(sh(flag), sh(dir.filePath("up")))),
                     "en", 60ms);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        // A QPointer turns null when its object is deleted. The last check can thus prove that the
        // old panel is gone, where comparing raw addresses could be fooled by a new panel that was
        // given the same memory.
        QPointer<Panel> first = f.panel();
        QPointer<QWidget> status = first->statusCard();
        // Opening for writing creates the marker file, and the temporary QFile closes it at the
        // end of the statement. The script tests only whether the file exists, so it stays empty.
        QFile(dir.filePath("up")).open(QIODevice::WriteOnly);
        QTRY_COMPARE(f.panel()->statusCard()->state(), StatusCard::State::running);
        QCOMPARE(f.panel(), first.data());                     // updated in place
        QCOMPARE(f.panel()->statusCard(), (StatusCard *)status.data());
        QFile(flag).open(QIODevice::WriteOnly);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::failure);
        QFile::remove(flag);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QTRY_VERIFY(first.isNull()); // a new panel state after the failure view
    }

    // The failure view is not final: the page keeps reading the status, here with 100 ms given to
    // the fixture, and turns into the panel once a working tool appears at the path that was empty
    // before.
    void toolInstalledLaterTurnsThePageIntoThePanel()
    {
        QTemporaryDir dir;
        AppFixture f(dir.filePath("tool"), "en", 100ms);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::failure);
        statusTool(dir.path(), R"({"installed": true})");
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
    }

    void languageSwitchChangesEveryTextAtOnce()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), R"({"installed": true, "running": true, "responding": true})"));
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QCOMPARE(textOf(f, "host-brand-subtitle"), QStringLiteral("Local exam server"));
        QCOMPARE(textOf(f, "host-status-title"), QStringLiteral("The exam server is running"));
        QCOMPARE(textOf(f, "host-footer-note"), QStringLiteral("Try a practice exam before using it for a real one."));
        // The comparisons after this have no wait, so the texts must have changed by the time
        // set() returns. The brand name and the window title are checked as well because they must
        // stay the same in both languages.
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
        QCOMPARE(textOf(f, "host-brand-subtitle"), QStringLiteral("Máy chủ thi tại chỗ"));
        QCOMPARE(textOf(f, "host-status-title"), QStringLiteral("Máy chủ thi đang chạy"));
        QCOMPARE(textOf(f, "host-footer-note"), QStringLiteral("Hãy thi thử trước khi dùng cho kỳ thi thật."));
        QCOMPARE(textOf(f, "host-brand-name"), QStringLiteral("Orvan Testvale"));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Orvan Testvale"));
        QCOMPARE(f.find("host-brand-logo")->accessibleName(), QStringLiteral("Logo Orvan Testvale"));
    }

    // The logo comes at the marks' sizes from images made at build time; each must look
    // exactly as the whole image drawn at that size (24 has no image of its own).
    void brandMarkLogoLooksAsTheWholeImageDrawnSmall_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("bar") << 40;
        QTest::newRow("projection") << 32;
        QTest::newRow("other") << 24;
    }

    // The widget's logo and a reference drawn here from the 512-pixel source are compared pixel
    // for pixel. Both use the same size, image format and transparent start, so any difference
    // comes from the drawing itself.
    void brandMarkLogoLooksAsTheWholeImageDrawnSmall()
    {
        QFETCH(int, size);
        QWidget host;
        auto *mark = new BrandMark(brandingFor(HostL10nEn()), size, false, &host);
        QWidget *logo = mark->findChild<QWidget *>(QStringLiteral("host-brand-logo"));
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(size, size));
        QImage shown(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents. Without this fill the corners outside the rounded
        // shape would compare as noise.
        shown.fill(Qt::transparent);
        // DrawChildren alone leaves out the widget's window background, which would otherwise fill
        // the corners that the reference keeps transparent.
        logo->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);

        QImage whole(size, size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        // The corner radius grows with the mark: 0.22 of the side is 8.8 at size 40 and 7.04 at
        // size 32. The clip is set before the pixmap is drawn, since it only affects later
        // drawing.
        clip.addRoundedRect(QRectF(0, 0, size, size), 0.22 * size, 0.22 * size);
        p.setClipPath(clip);
        const QPixmap source(QStringLiteral(":/assets/brand/testvale.png"));
        // Also shows that the resource was found: a pixmap that failed to load has size 0 by 0,
        // and the reference would then stay blank.
        QCOMPARE(source.size(), QSize(512, 512));
        p.drawPixmap(QRect(0, 0, size, size), source);
        p.end();
        QCOMPARE(shown, whole);
        if (size != 24)
            QCOMPARE(QImage(QStringLiteral(":/assets/brand/testvale-%1@2x.png").arg(size)).size(), QSize(2 * size, 2 * size));
    }

    void languageSwitchLeavesNoOldText_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // An empty address list with "rootExists" false on a live server brings up the setup-root
        // card, while the other status fills the address card instead. Between them the rows cover
        // the texts of both.
        const QString noAddress = R"({"installed": true, "running": true, "responding": true, "rootExists": false, )"
                                  R"("version": "2.0.3", "build": "57", "logDir": "/var/log/orvan", "urls": []})";
        const QString addresses = R"({"installed": true, "running": true, "responding": true, "version": "2.0.3", )"
                                  R"("logDir": "/var/log/orvan", "urls": ["http://127.0.0.20:8080", "http://127.0.0.5:8080"]})";
        QTest::newRow("no address, en to vi") << noAddress << "en" << "vi";
        QTest::newRow("no address, vi to en") << noAddress << "vi" << "en";
        QTest::newRow("addresses, en to vi") << addresses << "en" << "vi";
        QTest::newRow("addresses, vi to en") << addresses << "vi" << "en";
        // replace() changes the string it is called on, so it works on a copy and the rows above
        // keep "responding" as true.
        QTest::newRow("not responding, en to vi") << QString(addresses).replace("\"responding\": true", "\"responding\": false")
                                                   << "en" << "vi";
    }

    void languageSwitchLeavesNoOldText()
    {
        QFETCH(QString, status);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QTemporaryDir dir;
        AppFixture f(bilingualTool(dir.path(), status), from);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        auto *row = f.find<MachineCheckRow>("host-machine-check");
        // The "fail" check gives the summary its danger tone, which shows that the checks have
        // arrived. Only then is the list opened, so that the texts of the single checks are on
        // screen and take part in the comparison.
        QTRY_VERIFY(row->summary().tone == orvan::ui::OrvanTone::danger);
        row->toggle();
        // Texts that read the same in both languages: names, addresses, commands, numbers.
        const QStringList both = {"Orvan Testvale", "Logo Orvan Testvale", "sudo x", "http://127.0.0.20:8080",
                                  "http://127.0.0.5:8080", f.find<QPushButton>("host-website")->text(),
                                  f.find<QPushButton>("host-support-email")->text()};
        QStringList before = shownTexts(f.window.get());
        before.removeDuplicates();
        for (const QString &t : both)
            before.removeAll(t);
        // Guards the comparison that follows: with few or no texts collected, finding none of them
        // after the switch would prove nothing.
        QVERIFY(before.size() > 25);

        QTest::mouseClick(f.find<QPushButton>("host-language"), Qt::LeftButton);
        QTRY_VERIFY(row->summary().tone == orvan::ui::OrvanTone::danger); // the checks again, in the new language
        const QStringList after = shownTexts(f.window.get());
        QStringList stale;
        // Any text from before that is still shown counts as untranslated, so a text that is
        // rightly the same in both languages has to be listed in "both" or it is reported here.
        for (const QString &t : before)
            if (after.contains(t))
                stale << t;
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join(" | ")));
        QStringList cut; // once the posted layout requests have run
        // The assignment sits inside the condition so that each retry measures afresh and the
        // failure message carries the latest list instead of the first one.
        QTRY_VERIFY2((cut = cutTexts(f.window.get())).isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void everyCheckIsReachedByTabAndReadWholeWithItsLevel()
    {
        QTemporaryDir dir;
        {
            // The files live in an inner block so that they are flushed and closed before the
            // script reads them with cat. Left open, part of the text could still be in Qt's
            // buffer.
            QFile s(dir.filePath("status.json"));
            QVERIFY(s.open(QIODevice::WriteOnly));
            s.write("{\"installed\": true, \"running\": true, \"responding\": true, \"urls\": [\"http://127.0.0.1:8080\"]}");
            QFile c(dir.filePath("doctor.json"));
            QVERIFY(c.open(QIODevice::WriteOnly));
            c.write("{\"checks\": [{\"level\": \"warn\", \"title\": \"Sleep is on\", \"fix\": \"sudo pmset -a sleep 0\"},"
                    "{\"level\": \"ok\", \"title\": \"Port 8080 is free\", \"detail\": \"Nothing else listens\"}]}");
        }
        const QString tool = writeScript(dir.path(), "tool",
                                         QStringLiteral("case \"$3\" in\nstatus) cat %1 ;;\ndoctor) cat %2 ;;\n"
                                                        "update) printf '{\"available\": false}' ;;\nesac\n")
                                             .arg(sh(dir.filePath("status.json")), sh(dir.filePath("doctor.json"))));
        AppFixture f(tool);
        // Keyboard focus needs an active window: without one QApplication::focusWidget() is null
        // and the Tab presses below would have no receiver.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 10000);
        auto *row = f.find<MachineCheckRow>("host-machine-check");
        QTRY_COMPARE_WITH_TIMEOUT(row->shownLines(), 0, 10000);
        // A count of warnings appears only once the checks have answered, so waiting for it makes
        // sure that the Space key opens a filled list and the two lines can be expected.
        QTRY_VERIFY_WITH_TIMEOUT(row->summary().text.contains(QStringLiteral("1 warning")), 10000);
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Space); // opens the list
        QTRY_COMPARE(row->shownLines(), 2);
        // Tab from the row reaches each line, read whole with its level, as text.
        QStringList heard;
        // Four presses for two lines leave room for other focus stops on the way. Only lines are
        // noted, so the comparison below requires each of them once and in list order.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *fw = QApplication::focusWidget();
            if (fw && fw->objectName() == QLatin1String("host-check-line")) {
                QAccessibleInterface *li = QAccessible::queryAccessibleInterface(fw);
                QCOMPARE(li->role(), QAccessible::StaticText);
                heard << li->text(QAccessible::Name);
            }
        }
        // The spoken text puts the level in words before the title: "warn" becomes "Warning" and
        // "ok" becomes "Passed". A fix is introduced by "Fix:", a detail simply follows the title.
        QCOMPARE(heard, (QStringList{QStringLiteral("Warning: Sleep is on. Fix: sudo pmset -a sleep 0"),
                                     QStringLiteral("Passed: Port 8080 is free. Nothing else listens")}));
    }

    void saveDialogSpeaksTheLanguageShown()
    {
        QTemporaryDir dir;
        const QString tool = writeScript(dir.path(), "tool",
                                         QStringLiteral("case \"$3\" in\nstatus) printf '{\"installed\": false}' ;;\n"
                                                        "doctor) printf '{\"checks\": []}' ;;\nupdate) printf '{\"available\": false}' ;;\nesac\n"));
        AppFixture f(tool, QStringLiteral("vi"));
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 10000);
        const auto labels = [](QWidget *dialog) {
            QStringList out;
            for (QLabel *l : dialog->findChildren<QLabel *>())
                out << l->text();
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                out << b->text();
            return out;
        };
        {
            QFileDialog d(f.window.get());
            // A native dialog belongs to the platform and has no Qt labels or buttons to read.
            // Qt's own dialog builds them as child widgets, with the "&" of their shortcuts still
            // in the text.
            d.setOption(QFileDialog::DontUseNativeDialog);
            d.setAcceptMode(QFileDialog::AcceptSave);
            const QStringList shown = labels(&d);
            QVERIFY2(shown.contains(QStringLiteral("Tìm trong:")) && shown.contains(QStringLiteral("&Tên tệp:"))
                         && shown.contains(QStringLiteral("&Lưu")) && shown.contains(QStringLiteral("Huỷ")),
                     qPrintable(shown.join(" | ")));
        }
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("en"));
        // The default QLocale follows the page's language, and the test waits for that before it
        // makes the second dialog. A new dialog is needed because the texts are read from one
        // built after the switch.
        QTRY_COMPARE(QLocale().name(), QStringLiteral("en_US"));
        QFileDialog d(f.window.get());
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptSave);
        QVERIFY2(labels(&d).contains(QStringLiteral("Look in:")), qPrintable(labels(&d).join(" | ")));
    }

    void hugeToolAnswersAreCapped()
    {
        // 3,000 addresses, 20,000 checks and a 100 KB version: a bounded number of widgets.
        QTemporaryDir dir;
        QStringList urls;
        for (int i = 0; i < 3000; ++i)
            urls << QStringLiteral("\"http://127.%1.%2.1:8080\"").arg(i / 250).arg(i % 250);
        const QString version(100 * 1024, QLatin1Char('9'));
        const QString status = QStringLiteral(R"({"installed": true, "running": true, "responding": true, "version": "%1", "urls": [%2]})")
                                   .arg(version, urls.join(","));
        QString checks = QStringLiteral("{\"checks\": [");
        for (int i = 0; i < 20000; ++i)
            checks += QStringLiteral("%1{\"level\": \"warn\", \"title\": \"check %2\"}").arg(i ? "," : "").arg(i);
        checks += QStringLiteral("]}");
        {
            QFile s(dir.filePath("status.json"));
            QVERIFY(s.open(QIODevice::WriteOnly));
            s.write(status.toUtf8());
            QFile c(dir.filePath("doctor.json"));
            QVERIFY(c.open(QIODevice::WriteOnly));
            c.write(checks.toUtf8());
        }
        const QString tool = writeScript(dir.path(), "tool",
                                         QStringLiteral("case \"$3\" in\nstatus) cat %1 ;;\ndoctor) cat %2 ;;\n"
                                                        "update) printf '{\"available\": false}' ;;\nesac\n")
                                             .arg(sh(dir.filePath("status.json")), sh(dir.filePath("doctor.json"))));
        AppFixture f(tool);
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 10000);
        // A page of many addresses is built over a few turns: its address card comes last.
        QTRY_COMPARE_WITH_TIMEOUT(f.app->findChildren<QWidget *>("host-address-row").size(), 20, 10000);
        QCOMPARE(textOf(f, "host-address-more"), QStringLiteral("and 2980 more"));
        QCOMPARE(f.find<AddressCard>("host-address-slot")->shownAddresses().size(), 3000); // the projection gets them all
        const QString shownVersion = textOf(f, "host-version");
        // The limit applies to the tool's text, not to the label around it: the 8 characters of
        // "Version " come on top, and the last character within the limit is the ellipsis.
        QCOMPARE(shownVersion.size(), QStringLiteral("Version ").size() + maxToolTextLength);
        QVERIFY(shownVersion.endsWith(QChar(0x2026)));
        auto *row = f.find<MachineCheckRow>("host-machine-check");
        // The summary counts all 20,000 checks although the open list makes only 50 lines, which
        // leaves 19,950 for the "more" text. Both numbers must survive the language switch below.
        QTRY_COMPARE_WITH_TIMEOUT(row->summary().text, QStringLiteral("20000 warnings"), 10000);
        row->toggle();
        QCOMPARE(row->shownLines(), 50);
        QCOMPARE(f.app->findChildren<QWidget *>("host-check-line").size(), 50);
        QCOMPARE(textOf(f, "host-check-more"), QStringLiteral("and 19950 more"));
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
        QTRY_COMPARE(textOf(f, "host-address-more"), QStringLiteral("và 2980 mục khác"));
        QTRY_COMPARE_WITH_TIMEOUT(row->summary().text, QStringLiteral("20000 cảnh báo"), 10000);
        QCOMPARE(textOf(f, "host-check-more"), QStringLiteral("và 19950 mục khác"));
    }

    void checksRunAgainWithTheListOpenReplaceItsLinesWhole()
    {
        // A long list open while the checks run again (after a server action, a language
        // change): the new lines replace the old ones whole, in order, shown and laid out, and
        // Tab from the row still reaches the first of them.
        QTemporaryDir dir;
        // The first arg() fills %1 and %2 together; the second then fills the lowest marker left,
        // which is %3 in both places. For prefix "First" and i = 0 this gives the title "First 0"
        // with the detail "Detail 0", and no comma in front.
        const auto writeChecks = [&](const QString &prefix, int count) {
            QString checks = QStringLiteral("{\"checks\": [");
            for (int i = 0; i < count; ++i)
                checks += QStringLiteral("%1{\"level\": \"ok\", \"title\": \"%2 %3\", \"detail\": \"Detail %3\"}")
                              .arg(i ? "," : "", prefix)
                              .arg(i);
            checks += QStringLiteral("]}");
            QFile c(dir.filePath("doctor.json"));
            // The second list is shorter than the first, so the old contents must go, or their
            // tail would follow the new JSON and spoil it. The file closes when the lambda
            // returns, before a run is asked to read it.
            QVERIFY(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
            c.write(checks.toUtf8());
        };
        {
            QFile s(dir.filePath("status.json"));
            QVERIFY(s.open(QIODevice::WriteOnly));
            s.write("{\"installed\": true, \"running\": true, \"responding\": true, \"urls\": [\"http://127.0.0.1:8080\"]}");
        }
        writeChecks(QStringLiteral("First"), 3000);
        const QString tool = writeScript(dir.path(), "tool",
                                         QStringLiteral("case \"$3\" in\nstatus) cat %1 ;;\ndoctor) cat %2 ;;\n"
                                                        "update) printf '{\"available\": false}' ;;\nesac\n")
                                             .arg(sh(dir.filePath("status.json")), sh(dir.filePath("doctor.json"))));
        // Held by pointer so that the test can destroy the window, page and container at a chosen
        // moment near its end instead of at the end of the scope.
        auto f = std::make_unique<AppFixture>(tool);
        f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(f->page()->shown(), HostPage::Shown::panel, 10000);
        auto *row = f->find<MachineCheckRow>("host-machine-check");
        QTRY_COMPARE_WITH_TIMEOUT(row->summary().text, QStringLiteral("Ready"), 10000);
        row->toggle();
        QCOMPARE(row->shownLines(), 50);
        const auto titles = [&] {
            QStringList out;
            for (auto *line : f->app->findChildren<QWidget *>("host-check-line"))
                out << line->findChild<orvan::ui::OrvanText *>("host-check-title")->text();
            return out;
        };
        QCOMPARE(titles().value(49), QStringLiteral("First 49"));

        writeChecks(QStringLiteral("Second"), 2060);
        // The new answer is already in the file at this point. Invalidating first could let the
        // tool read the old list and leave the test waiting for "Second 0" in vain.
        f->container()->invalidate(hostDoctorProvider);
        QTRY_COMPARE_WITH_TIMEOUT(titles().value(0), QStringLiteral("Second 0"), 10000);
        QStringList expected;
        for (int i = 0; i < 50; ++i)
            expected << QStringLiteral("Second %1").arg(i);
        QCOMPARE(titles(), expected);
        QCOMPARE(row->shownLines(), 50);
        QCOMPARE(textOf(*f, "host-check-more"), QStringLiteral("and 2010 more"));
        QCoreApplication::processEvents(); // the layout pass the new lines asked for
        // -1 means that no line has been seen yet, so the first has no gap to check.
        // QRect::bottom() is the last row inside the rectangle: a line at 0 with height 20 ends at
        // 19, and the next has to start at 19 + 1 + 8 = 28.
        int bottom = -1;
        for (auto *line : f->app->findChildren<QWidget *>("host-check-line")) {
            QVERIFY(line->isVisibleTo(f->window.get()));
            const QRect g(line->mapTo(row, QPoint(0, 0)), line->size());
            if (bottom >= 0)
                QCOMPARE(g.top(), bottom + 1 + 8); // 8 below the one before
            // Exact equality means that a line is neither cut nor stretched, as could happen if
            // the new lines were measured at a width other than their final one.
            QCOMPARE(line->height(), line->heightForWidth(line->width()));
            bottom = g.bottom();
        }
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Tab);
        QWidget *fw = QApplication::focusWidget();
        QVERIFY(fw);
        QCOMPARE(fw->objectName(), QStringLiteral("host-check-line"));
        QCOMPARE(QAccessible::queryAccessibleInterface(fw)->text(QAccessible::Name),
                 QStringLiteral("Passed: Second 0. Detail 0"));

        // Lines replaced again and the window closed in the same turn: nothing is left to run
        // on what is gone.
        writeChecks(QStringLiteral("Third"), 2000);
        f->container()->invalidate(hostDoctorProvider);
        QTRY_COMPARE_WITH_TIMEOUT(titles().value(0), QStringLiteral("Third 0"), 10000);
        // Everything is destroyed right after the third list is seen, without another turn of the
        // event loop. The wait that follows then runs whatever was still queued, so a callback
        // that outlived its widget would get its chance to show here.
        f.reset();
        QTest::qWait(50);
    }

    void toolTextsAreCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString a500(500, QLatin1Char('a'));
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short") << "2.0.3" << "2.0.3";
        QTest::newRow("exactly the limit") << a500 << a500;
        // The ellipsis counts towards the limit: of 501 characters, 499 are kept and the ellipsis
        // makes 500. A text of exactly 500 passes unchanged.
        QTest::newRow("one over") << a500 + "b" << QString(499, QLatin1Char('a')) + QChar(0x2026);
        QTest::newRow("100 KB") << QString(100 * 1024, QLatin1Char('x')) << QString(499, QLatin1Char('x')) + QChar(0x2026);
        // A character of two UTF-16 units across the cut is left out whole.
        const QString emoji = QString::fromUtf8("\U0001F600");
        // The emoji takes units 498 and 499, counted from 0, so keeping 499 units would split it.
        // It is dropped whole, and the result is 498 + 1 = 499 long. One place earlier, in the
        // next row, it fits completely and the result is 500.
        QTest::newRow("pair at the cut") << QString(498, QLatin1Char('a')) + emoji + "bbb" << QString(498, QLatin1Char('a')) + QChar(0x2026);
        QTest::newRow("pair before the cut") << QString(497, QLatin1Char('a')) + emoji + "bbb"
                                             << QString(497, QLatin1Char('a')) + emoji + QChar(0x2026);
    }

    void toolTextsAreCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString cut = cutToolText(text);
        QCOMPARE(cut, expected);
        // At most the limit, not equal to it: short texts keep their length, and dropping a split
        // pair leaves the result one unit short.
        QVERIFY(cut.size() <= maxToolTextLength);
    }

    void toolListsAreCapped()
    {
        QStringList urls;
        // One address above the cap gives "more" as 1, and the same list without its last entry
        // gives 0, which pins the boundary from both sides. The over-long entry at index 3 shows
        // that each text is cut as well as the list.
        for (int i = 0; i < maxShownAddresses + 1; ++i)
            urls << QStringLiteral("http://127.0.0.%1:8080").arg(i);
        urls[3] = QString(600, QLatin1Char('u'));
        auto shown = capAddresses(urls);
        QCOMPARE(shown.shown.size(), maxShownAddresses);
        QCOMPARE(shown.more, 1);
        QCOMPARE(shown.shown[0], urls[0]);
        QCOMPARE(shown.shown[3].size(), maxToolTextLength);
        QCOMPARE(capAddresses(urls.mid(0, maxShownAddresses)).more, 0);
        QCOMPARE(capAddresses({}).shown.size(), 0);

        // This makes default-constructed checks, one more than the cap. The untouched ones must
        // come back equal to HostCheck(), while the one at index 7 has all four of its texts cut.
        QList<HostCheck> checks(maxShownChecks + 1);
        checks[7] = HostCheck{QString(600, 'l'), QString(600, 't'), QString(600, 'd'), QString(600, 'f')};
        auto c = capChecks(checks);
        QCOMPARE(c.shown.size(), maxShownChecks);
        QCOMPARE(c.more, 1);
        QCOMPARE(c.shown[0], HostCheck());
        QCOMPARE(c.shown[7].level.size(), maxToolTextLength);
        QCOMPARE(c.shown[7].title.size(), maxToolTextLength);
        QCOMPARE(c.shown[7].detail->size(), maxToolTextLength);
        QCOMPARE(c.shown[7].fix->size(), maxToolTextLength);
        // A missing detail has to stay missing. Running it through the cut must not turn it into
        // an empty text, which would count as present.
        QVERIFY(!capChecks({HostCheck()}).shown[0].detail.has_value());
    }

    void contentIsCentredAtMost640WideAndScrolls_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("760, the start size") << 760;
        QTest::newRow("700, less than the column, its margins and the bar") << 700;
        QTest::newRow("500") << 500;
        QTest::newRow("420, the narrowest window") << 420;
    }
    void contentIsCentredAtMost640WideAndScrolls()
    {
        QFETCH(int, width);
        QTemporaryDir dir;
        const QString json = QStringLiteral("{\"installed\": true, \"running\": true, \"responding\": true, \"rootExists\": false, "
                                            "\"urls\": [\"http://a:8080\", \"http://b:8080\", \"http://c:8080\", \"http://d:8080\"]}");
        AppFixture f(statusTool(dir.path(), json));
        f.window->resize(width, 820);
        f.app->setGeometry(0, 0, width, 820);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        auto *scroll = f.find<QScrollArea>("host-scroll");
        const int bar = scroll->verticalScrollBar()->sizeHint().width();
        // The column gets what is left beside the scroll bar and two margins of 24, but no more
        // than 640. With a bar 16 wide, a window of 760 leaves 696 and is held at 640, 700 leaves
        // 636, and 420 leaves 356.
        const int room = std::min(640, width - bar - 48); // beside the bar, inside the margins
        QTRY_COMPARE(f.panel()->width(), room);
        // Measured from the scroll area, whose size does not depend on the bar, rather than from
        // the viewport, which narrows when the bar is shown.
        const auto place = [&] { return QRect(f.panel()->mapTo(scroll, QPoint(0, 0)), f.panel()->size()); };
        const QRect at = place();
        if (width == 760)
            QCOMPARE(at.x(), (760 - 640) / 2); // on the window's middle
        if (room < 640)
            QCOMPARE(at.x(), 24);
        // In the same place and as wide with or without the scroll bar, clear of it.
        for (const auto policy : {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAsNeeded}) {
            scroll->setVerticalScrollBarPolicy(policy);
            // "As needed" shows the bar only when there is something to scroll, that is when its
            // maximum is above 0. Whether it really took room is then read from the viewport being
            // narrower than the scroll area.
            const bool shown = policy == Qt::ScrollBarAlwaysOn
                               || (policy == Qt::ScrollBarAsNeeded && scroll->verticalScrollBar()->maximum() > 0);
            QTRY_COMPARE(scroll->viewport()->width() < scroll->width(), shown);
            QTRY_COMPARE(place(), at);
            QVERIFY(at.x() >= 24 && at.right() < scroll->viewport()->width() - 24);
        }
        // Now the height alone changes. Less height must bring scrolling without moving the column
        // sideways or changing its size, and the brand bar has to stay at the top of the window,
        // outside the scrolled content.
        f.window->resize(width, 400);
        f.app->setGeometry(0, 0, width, 400);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0); // taller than the window: it scrolls
        QTRY_COMPARE(place(), at);
        QCOMPARE(f.find("host-brand-bar")->mapTo(f.window.get(), QPoint(0, 0)).y(), 0); // the bar stays put
    }
};

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestHostPage)
#include "tst_host_page.moc"
