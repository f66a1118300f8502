// The views of what the panel knows: an address on the card and on the wall that cannot hide
// a part of itself, a report that says where it went or that it was not saved, readiness
// details one line each.

#include "full_disk.h"

#include <support/app_fixture.h>
#include <support/await.h>
#include <support/changing_tool.h>

#include <testvale_host/core/lang_store.h>
#include <testvale_host/core/run_history.h>

#include <testvale_host/host_page/address_card.h>
#include <testvale_host/host_page/readiness_line.h>
#include <testvale_host/host_page/report_actions.h>
#include <testvale_host/projection/projection_page.h>
#include <testvale_host/projection/qr_code_view.h>

#include <orvan_ui/components/chip.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/theme.h>

#include <testvale_host/platform/url_opener.h>

#include <engine/plugins.h>

#include <QApplication>
#include <QScopeGuard>
#include <QPushButton>
#include <QClipboard>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

orvan::ui::OrvanToast *shownToast(const AppFixture &f)
{
    for (auto *t : f.app->findChildren<orvan::ui::OrvanToast *>())
        if (t->isVisible())
            return t;
    return nullptr;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

// The panel's tool bridge as the product has it: every run recorded in the container's history.
state::Override recordedTool(const QString &tool)
{
    auto system = std::make_shared<SystemHostCli>(tool, trustAll, standinLauncher());
    return hostCliProvider.overrideWith([system](state::Ref ref) -> std::shared_ptr<HostCli> {
        return std::make_shared<RecordingHostCli>(system, ref.read(hostRunHistoryProvider));
    });
}

const QString lying = QString::fromUtf8("http://\u202Eevil.com");
const QString writtenOut = QStringLiteral("http://\\u202Eevil.com");

// A URL opener that answers as it is told, as the runner's plug-in does.
class AnsweringOpener final : public orvan::engine::UrlOpenerFacility {
public:
    bool answer = false;
    QStringList asked;
    QCoro::Task<bool> launch(QString url) override
    {
        asked << url;
        co_return answer;
    }
};

} // namespace

class TestTruthViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orvan::ui::OrvanTheme::loadFonts(); }
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }

    // A link the system could not open says so and leaves its address on the clipboard; one
    // that opened says nothing.
    void linkThatCannotBeOpenedSaysSoAndCopiesTheAddress()
    {
        QTemporaryDir dir;
        auto opener = std::make_shared<AnsweringOpener>();
        AppFixture f(statusTool(dir.path(), statusJson({QStringLiteral("http://127.0.0.1:8080")})), "vi", 1h,
                     state::RetryPolicy::none(),
                     {hostOpenUrlProvider.overrideWith([opener](state::Ref) { return systemOpenUrl(opener); })});
        QTRY_VERIFY(f.panel());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        auto *website = f.find<QPushButton>("host-website");
        QTRY_VERIFY(website->isVisible());
        opener->answer = true;
        website->click();
        QTRY_COMPARE(opener->asked.size(), 1);
        QVERIFY_NEVER_WITHIN(200, shownToast(f) != nullptr);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        opener->answer = false;
        website->click();
        QTRY_VERIFY(shownToast(f));
        QCOMPARE(shownToast(f)->message(), lookupHostL10n(hostLocaleFor("vi"))->linkNotOpened);
        QCOMPARE(shownToast(f)->tone(), orvan::ui::OrvanTone::danger);
        QCOMPARE(QGuiApplication::clipboard()->text(), opener->asked.last());
        QVERIFY(!opener->asked.last().isEmpty());
    }

    // ---- addresses that cannot lie ----------------------------------------------------------

    void cardShowsAndCopiesTheAddressWrittenOut()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), statusJson({lying, QStringLiteral("http://127.0.0.1:8080")})));
        AddressCard *c = nullptr;
        QTRY_VERIFY((c = f.panel() ? f.panel()->addressCard() : nullptr) && c->rows().size() == 2);
        QCOMPARE(c->rows()[0]->text()->toPlainText(), writtenOut);
        QCOMPARE(c->rows()[1]->text()->toPlainText(), QStringLiteral("http://127.0.0.1:8080"));
        auto *copy = c->rows()[0]->findChild<QToolButton *>(QStringLiteral("host-address-copy"));
        QVERIFY(copy);
        QCOMPARE(copy->accessibleDescription(), writtenOut);
        QGuiApplication::clipboard()->clear();
        copy->click();
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), writtenOut);
    }

    void projectionShowsTheAddressWrittenOutInLineChipAndCode()
    {
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), statusJson({lying})));
        ProjectionPage p({lying, QStringLiteral("http://127.0.0.2:8080")}, f.app);
        p.resize(1864, 1096);
        p.show();
        for (const QString &shown : {p.addressLine()->accessibleName(), p.chips().first()->text(), p.qrCode()->data()}) {
            QVERIFY2(!shown.contains(QChar(0x202E)), qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("\\u202E")), qPrintable(shown));
        }
        QCOMPARE(p.qrCode()->data(), writtenOut);
        // An address with nothing hidden is carried as it is.
        p.chips()[1]->click();
        QTRY_COMPARE(p.qrCode()->data(), QStringLiteral("http://127.0.0.2:8080"));
        QCOMPARE(p.addressLine()->accessibleName(), QStringLiteral("127.0.0.2:8080"));
    }

    // ---- readiness details ------------------------------------------------------------------

    void detailsShowEachLineOnALineOfItsOwn()
    {
        QTemporaryDir dir;
        const QStringList urls{QStringLiteral("http://127.0.0.1:18090"), QStringLiteral("http://127.0.0.1:18091")};
        AppFixture f(statusTool(dir.path(), statusJson(urls)));
        QTRY_VERIFY(f.panel() && f.panel()->readinessLine());
        auto *readiness = f.panel()->readinessLine();
        readiness->toggle();
        QStringList details;
        const auto collect = [&] {
            details.clear();
            for (auto *t : readiness->findChildren<orvan::ui::OrvanText *>(QStringLiteral("host-readiness-criterion-detail")))
                details << t->text();
            return details.contains(urls[0]) && details.contains(urls[1]);
        };
        QTRY_VERIFY2(collect(), qPrintable(details.join(" | ")));
        for (const QString &d : details)
            QVERIFY2(!d.contains(QLatin1Char('\n')), qPrintable(d));
        // The two texts stand one above the other.
        QList<orvan::ui::OrvanText *> shown;
        for (auto *t : readiness->findChildren<orvan::ui::OrvanText *>(QStringLiteral("host-readiness-criterion-detail")))
            if (t->text() == urls[0] || t->text() == urls[1])
                shown << t;
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown[0]->mapTo(readiness, QPoint()).y() != shown[1]->mapTo(readiness, QPoint()).y());
    }

    // ---- a report that keeps what matters -----------------------------------------------------

    // A failed Start is in the report after more status reads than the old memory held, and
    // again after the panel was closed and opened.
    void failedStartOutlivesThePollsAndARestart()
    {
        QTemporaryDir dir;
        const QString history = dir.filePath("state/history.json");
        const QString tool = writeScript(dir.path(), "tool",
                                         QStringLiteral("case \"$3\" in\nstatus) printf '%s' %1 ;;\n"
                                                        "start) echo 'port 8080 is taken' >&2; exit 1 ;;\n"
                                                        "doctor) printf '{\"checks\": []}' ;;\n"
                                                        "update) printf '{\"available\": false}' ;;\nesac\n")
                                             .arg(sh(statusJson({QStringLiteral("http://127.0.0.1:8080")}))));
        const auto overrides = [&] {
            std::vector<state::Override> o;
            o.push_back(recordedTool(tool));
            o.push_back(hostRunHistoryFileProvider.overrideWithValue(std::optional<QString>(history)));
            return o;
        };
        {
            AppFixture f(tool, "en", std::chrono::milliseconds(10), state::RetryPolicy::none(), overrides());
            QTRY_VERIFY(f.panel() && f.panel()->readinessLine());
            const auto r = await(f.container()->read(hostCliProvider)->runAction({"start"}));
            QVERIFY(r && r->exitCode == 1);
            auto h = f.container()->read(hostRunHistoryProvider);
            QTRY_VERIFY_WITH_TIMEOUT(h->polls().reads > 3 * HostRunHistory::kept, 30000);
            const QString report = currentDiagnosticReport(f.panel()->readinessLine());
            QVERIFY2(report.contains(QStringLiteral("  start  (exit code 1, ")), qPrintable(report));
            QVERIFY(report.contains(QStringLiteral("      port 8080 is taken\n")));
            QVERIFY(report.contains(QStringLiteral(" status reads since ")));
            QVERIFY(!report.contains(QStringLiteral("  status --json  (exit code 0"))); // counted, not listed
        }
        // With the panel gone the 10 ms poll stops: the runs still under way end before the next start.
        QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000);
        AppFixture again(tool, "vi", std::chrono::hours(1), state::RetryPolicy::none(), overrides());
        QTRY_VERIFY(again.panel() && again.panel()->readinessLine());
        const QString report = currentDiagnosticReport(again.panel()->readinessLine());
        const qsizetype earlier = report.indexOf(QStringLiteral("== Các lần chạy công cụ trước khi mở bảng điều khiển này"));
        QVERIFY2(earlier > 0, qPrintable(report));
        QVERIFY(report.indexOf(QStringLiteral("  start  (mã thoát 1, "), earlier) > earlier);
        QVERIFY(report.indexOf(QStringLiteral("      port 8080 is taken\n"), earlier) > earlier);
    }

    // While the status cannot be read, the report's readiness says what the window says, not
    // what the last status that could be read said.
    void reportReadinessFollowsAnUnreadableStatus()
    {
        ChangingTool tool(statusJson({QStringLiteral("http://127.0.0.1:8080")}));
        AppFixture f(tool.path);
        QTRY_VERIFY(f.panel() && f.panel()->readinessLine());
        QVERIFY(currentDiagnosticReport(f.page()).contains(QStringLiteral("- [holds] The exam server runs and responds\n")));
        tool.set(QStringLiteral("{}"), 1);
        f.container()->invalidate(hostStatusProvider);
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::failure);
        const QString report = currentDiagnosticReport(f.page());
        QVERIFY2(report.contains(QStringLiteral("- [not known yet] The exam server runs and responds\n"
                                                "    Could not read the server status: ")),
                 qPrintable(report));
        QVERIFY(!report.contains(QStringLiteral("[holds] The exam server runs and responds")));
    }

    // ---- nothing saved is lost ----------------------------------------------------------------

    void reportSavedOnAFullDiskSaysSoAndKeepsTheOldFile()
    {
        FullDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), statusJson({QStringLiteral("http://127.0.0.1:8080")})));
        QTRY_VERIFY(f.panel() && f.panel()->readinessLine());
        auto *readiness = f.panel()->readinessLine();
        const QString path = disk.filePath("report.txt");
        QVERIFY(saveDiagnosticReportTo(readiness, path));
        QCOMPARE(shownToast(f)->message(), "Diagnostic report saved to " + path);
        const QByteArray old = contentOf(path);
        QVERIFY(old.startsWith("Orvan Testvale diagnostic report"));
        QVERIFY(disk.fill());
        QVERIFY(!saveDiagnosticReportTo(readiness, path));
        QCOMPARE(shownToast(f)->tone(), orvan::ui::OrvanTone::danger);
        QCOMPARE(shownToast(f)->message(), "Could not save the report to " + path + ". Choose another folder.");
        QCOMPARE(contentOf(path), old);
    }

    // The saved report's toast offers its folder: a named button, reached by Tab from the
    // control that saved, that hands the folder to the system's opener as a file URL; a
    // folder that nothing opened says so and leaves its path on the clipboard.
    void savedReportOffersItsFolder_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("opens");
        QTest::newRow("en, opened") << "en" << true;
        QTest::newRow("vi, nothing opened it") << "vi" << false;
    }

    void savedReportOffersItsFolder()
    {
        QFETCH(QString, lang);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        auto opener = std::make_shared<AnsweringOpener>();
        opener->answer = opens;
        AppFixture f(statusTool(dir.path(), statusJson({QStringLiteral("http://127.0.0.1:8080")})), lang, 1h,
                     state::RetryPolicy::none(),
                     {hostOpenFolderProvider.overrideWith([opener](state::Ref) { return systemOpenFolder(opener); })});
        QTRY_VERIFY(f.panel() && f.panel()->readinessLine());
        auto *readiness = f.panel()->readinessLine();
        readiness->toggle();
        auto *save = readiness->findChild<QPushButton *>("host-readiness-save-report");
        QTRY_VERIFY(save->isVisible());
        save->setFocus(Qt::TabFocusReason);
        const auto l10n = lookupHostL10n(hostLocaleFor(lang));
        QDir(dir.path()).mkdir("a #folder");
        const QString path = dir.filePath("a #folder/report.txt");
        QVERIFY(saveDiagnosticReportTo(save, path));
        auto *toast = shownToast(f);
        QVERIFY(toast);
        QCOMPARE(toast->message(), l10n->reportSavedTo + path);
        QPushButton *action = toast->actionButton();
        QVERIFY(action && action->isVisible());
        QCOMPARE(action->text(), l10n->openFolder);
        QCOMPARE(action->accessibleName(), l10n->openFolder);
        QTest::keyClick(save, Qt::Key_Tab);
        QTRY_VERIFY(action->hasFocus());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(action, Qt::Key_Return);
        QTRY_COMPARE(opener->asked.size(), 1);
        QCOMPARE(QUrl(opener->asked[0]), QUrl::fromLocalFile(dir.filePath("a #folder") + "/"));
        QVERIFY(opener->asked[0].contains("%23")); // "#" is part of the path, not a fragment
        if (opens) {
            QVERIFY_NEVER_WITHIN(300, shownToast(f) && shownToast(f)->tone() == orvan::ui::OrvanTone::danger);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            return;
        }
        QTRY_VERIFY(shownToast(f) && shownToast(f)->tone() == orvan::ui::OrvanTone::danger);
        const QString folder = dir.filePath("a #folder");
        QCOMPARE(shownToast(f)->message(), l10n->folderNotOpenedPrefix + folder + l10n->folderNotOpenedSuffix);
        QVERIFY(!shownToast(f)->actionButton());
        QCOMPARE(QGuiApplication::clipboard()->text(), folder);
    }

    // A language that cannot be kept on a full disk: the switch still happens for this run, a
    // danger toast says why in the new language, and the file keeps the earlier choice whole.
    void languageSavedOnAFullDiskSaysWhyAndKeepsTheOldFile()
    {
        FullDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(disk.path()));
        const auto restore = qScopeGuard([&home] { qputenv("HOME", home); });
        const QString file = disk.filePath(".orvan-testvale-lang");
        QVERIFY(!FileHostLangStore().save(QStringLiteral("en")));
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), statusJson({QStringLiteral("http://127.0.0.1:8080")})), "en", 1h,
                     state::RetryPolicy::none(),
                     {hostLangStoreProvider.overrideWith(
                         [](state::Ref) -> std::shared_ptr<HostLangStore> { return std::make_shared<FileHostLangStore>(); })});
        QTRY_VERIFY(f.panel());
        auto *language = f.find<QPushButton>("host-language");
        QTRY_VERIFY(language->isVisible());
        // Saved while there is room: no toast.
        language->click();
        QTRY_COMPARE(language->text(), QStringLiteral("English"));
        QCOMPARE(contentOf(file), QByteArray("vi"));
        QVERIFY_NEVER_WITHIN(200, shownToast(f) != nullptr);
        language->click();
        QTRY_COMPARE(language->text(), QStringLiteral("Tiếng Việt"));
        QCOMPARE(contentOf(file), QByteArray("en"));

        QVERIFY(disk.fill());
        for (const QString &lang : {QStringLiteral("vi"), QStringLiteral("en")}) {
            language->click();
            // Switched all the same, and told in the language switched to.
            QTRY_COMPARE(language->text(), lang == "vi" ? QStringLiteral("English") : QStringLiteral("Tiếng Việt"));
            const auto l10n = lookupHostL10n(hostLocaleFor(lang));
            const QString told = l10n->languageNotSavedPrefix + l10n->saveDiskFull + l10n->languageNotSavedSuffix;
            QTRY_VERIFY(shownToast(f) && shownToast(f)->message() == told);
            QCOMPARE(shownToast(f)->tone(), orvan::ui::OrvanTone::danger);
            QCOMPARE(contentOf(file), QByteArray("en")); // the earlier file, whole
            QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList({".filler", ".orvan-testvale-lang"}));
        }
    }
};

QTEST_MAIN(TestTruthViews)
#include "tst_truth_views.moc"
