#include "support/app_fixture.h"

#include <host_page/status_card.h>
#include <orvan_ui/src/components/text.h>

#include <QPushButton>
#include <QTest>

using namespace testvale;
using namespace testsupport;

// The real application root against the simulator, through the osascript stand-in.
class TestEndToEnd : public QObject {
    Q_OBJECT
    QTemporaryDir m_sim;
    QTemporaryDir m_home;
    QByteArray m_path = qgetenv("PATH");
    QByteArray m_oldHome = qgetenv("HOME");

    std::unique_ptr<AppFixture> launch()
    {
        // The file store, as in the product, so the language survives a restart.
        std::vector<state::Override> ov;
        auto f = std::make_unique<AppFixture>(QStringLiteral(SIM_PATH), QStringLiteral("en"), std::chrono::hours(1),
                                              state::RetryPolicy::none(), std::move(ov));
        return f;
    }

private slots:
    // Killed runs of a finished test end on the event loop; let them.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }
    void initTestCase()
    {
        qputenv("TESTVALE_SIM_HOME", m_sim.path().toUtf8());
        qunsetenv("TESTVALE_SIM_ADMIN");
        qunsetenv("TESTVALE_SIM_SCENARIO");
        qputenv("PATH", QByteArray(STANDIN_DIR) + ':' + m_path);
        qputenv("HOME", m_home.path().toUtf8());
    }
    void cleanupTestCase()
    {
        qputenv("PATH", m_path);
        qputenv("HOME", m_oldHome);
    }

    void startGoesThroughThePasswordPrompt()
    {
        AppFixture f(QStringLiteral(SIM_PATH));
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::panel, 5000);
        auto *title = f.find<orvan::ui::OrvanText>("host-status-title");
        QCOMPARE(title->text(), QStringLiteral("The exam server is not running"));
        QTRY_VERIFY(f.find("host-start")->width() > 0); // laid out
        QTest::mouseClick(f.find("host-start"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("The exam server is running"), 10000);
        QTRY_VERIFY(!f.panel()->busy());
        QVERIFY(f.find("host-restart")->isVisible());
        QVERIFY(f.find("host-address-card"));
        QVERIFY(f.find("host-setup-root")); // the simulator starts without an administrator
    }

    void languageSurvivesARestart()
    {
        const auto fileStore = hostLangStoreProvider.overrideWith(
            [](state::Ref) -> std::shared_ptr<HostLangStore> { return std::make_shared<FileHostLangStore>(); });
        // No language file yet, and an English platform: the panel starts in English.
        const auto english = hostPlatformLocaleProvider.overrideWithValue(QLocale(QLocale::English));
        {
            QCOMPARE(FileHostLangStore().load(), std::optional<QString>());
            AppFixture f(QStringLiteral(SIM_PATH), "en", std::chrono::hours(1), state::RetryPolicy::none(), {fileStore, english});
            QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
            auto *language = f.find<QPushButton>("host-language");
            QTRY_VERIFY(language->isVisible() && language->width() > 0); // laid out
            QCOMPARE(language->text(), QStringLiteral("Tiếng Việt"));
            QTest::mouseClick(language, Qt::LeftButton);
            QCOMPARE(f.find<orvan::ui::OrvanText>("host-brand-subtitle")->text(), QStringLiteral("Máy chủ thi tại chỗ"));
        }
        AppFixture again(QStringLiteral(SIM_PATH), "en", std::chrono::hours(1), state::RetryPolicy::none(), {fileStore, english});
        QCOMPARE(again.find<orvan::ui::OrvanText>("host-brand-subtitle")->text(), QStringLiteral("Máy chủ thi tại chỗ"));
        QTRY_COMPARE(again.page()->shown(), HostPage::Shown::panel);
        QCOMPARE(again.find<QPushButton>("host-language")->text(), QStringLiteral("English"));
        QCOMPARE(hostCliLanguage(), QStringLiteral("vi"));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
