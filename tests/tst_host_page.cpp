#include "support/app_fixture.h"

#include <host_page/address_card.h>
#include <host_page/footer.h>
#include <host_page/settings_card.h>
#include <host_page/setup_root_card.h>
#include <host_page/status_card.h>
#include <orvan_ui/src/components/text.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {
QString textOf(const AppFixture &f, const QString &name)
{
    auto *t = f.find<orvan::ui::OrvanText>(name);
    return t ? t->text() : QString();
}
} // namespace

class TestHostPage : public QObject {
    Q_OBJECT
private slots:
    // Killed runs of a finished test end on the event loop; let them.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }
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
        QTRY_COMPARE_WITH_TIMEOUT(f.page()->shown(), HostPage::Shown::failure, 3000);
        QWidget *card = f.page()->content();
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
        QTRY_COMPARE(recordedCalls(dir.path()).size(), 2); // read again at once
        QTest::qWait(450); // the slow read ends, still failing
        QVERIFY(!progressSeen);
        QCOMPARE(f.page()->content(), card);
    }

    void composition_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("children");
        const QString status = "host-status-card", root = "host-setup-root-slot", address = "host-address-slot",
                      settings = "host-settings-card", footer = "host-footer";
        QTest::newRow("not installed") << R"({"installed": false, "rootExists": false})" << QStringList{status, footer};
        QTest::newRow("not installed yet live, no administrator")
            << R"({"installed": false, "running": true, "responding": true, "rootExists": false})"
            << QStringList{status, root, footer};
        QTest::newRow("stopped") << R"({"installed": true, "rootExists": false})" << QStringList{status, settings, footer};
        QTest::newRow("live, no administrator")
            << R"({"installed": true, "running": true, "responding": true, "rootExists": false})"
            << QStringList{status, root, address, settings, footer};
        QTest::newRow("live, rootExists absent") << R"({"installed": true, "running": true, "responding": true})"
                                                 << QStringList{status, address, settings, footer};
        QTest::newRow("not responding, no administrator")
            << R"({"installed": true, "running": true, "responding": false, "rootExists": false})"
            << QStringList{status, settings, footer};
    }

    void composition()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, children);
        QTemporaryDir dir;
        AppFixture f(statusTool(dir.path(), json));
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QStringList names;
        for (QWidget *w : f.panel()->children())
            names << w->objectName();
        QCOMPARE(names, children);
    }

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
        QPointer<Panel> first = f.panel();
        QPointer<QWidget> status = first->statusCard();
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
        f.container()->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
        QCOMPARE(textOf(f, "host-brand-subtitle"), QStringLiteral("Máy chủ thi tại chỗ"));
        QCOMPARE(textOf(f, "host-status-title"), QStringLiteral("Máy chủ thi đang chạy"));
        QCOMPARE(textOf(f, "host-footer-note"), QStringLiteral("Hãy thi thử trước khi dùng cho kỳ thi thật."));
        QCOMPARE(textOf(f, "host-brand-name"), QStringLiteral("Orvan Testvale"));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Orvan Testvale"));
        QCOMPARE(f.find("host-brand-logo")->accessibleName(), QStringLiteral("Logo Orvan Testvale"));
    }

    void contentIsCentredAtMost640WideAndScrolls()
    {
        QTemporaryDir dir;
        const QString json = QStringLiteral("{\"installed\": true, \"running\": true, \"responding\": true, \"rootExists\": false, "
                                            "\"urls\": [\"http://a:8080\", \"http://b:8080\", \"http://c:8080\", \"http://d:8080\"]}");
        AppFixture f(statusTool(dir.path(), json));
        QTRY_COMPARE(f.page()->shown(), HostPage::Shown::panel);
        QTRY_COMPARE(f.panel()->width(), 640);
        QCOMPARE(f.panel()->mapTo(f.find("host-column"), QPoint(0, 0)).x(), (f.find("host-column")->width() - 640) / 2);
        f.window->resize(500, 400);
        f.app->setGeometry(0, 0, 500, 400);
        auto *scroll = f.find<QScrollArea>("host-scroll");
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0); // taller than the window: it scrolls
        QTRY_COMPARE(f.panel()->width(), scroll->viewport()->width() - 48); // narrower: the width left
        QCOMPARE(f.find("host-brand-bar")->mapTo(f.window.get(), QPoint(0, 0)).y(), 0); // the bar stays put
    }
};

QTEST_MAIN(TestHostPage)
#include "tst_host_page.moc"
