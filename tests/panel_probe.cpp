// The panel as a process of its own, for the tests of how it ends: the runner's way in and
// out (prepareApplication, runUntilClosed) around the application root and a fixture tool.
//
//   panel_probe TOOL start   presses Start once it is shown, closes the window soon after
//   panel_probe TOOL close   closes the window after a while
//   panel_probe TOOL wait    waits to be ended by a signal
//
// It prints "window gone" when the window has been destroyed.

#include <support/app_fixture.h>

#include <runner/app_delegate.h>
#include <runner/app_run.h>

#include <QApplication>
#include <QTimer>

#include <cstdio>

using namespace testvale;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    AppDelegate delegate;
    prepareApplication(app, delegate);
    keepProcessWhileRunsAreUnderWay();
    const QString tool = QString::fromLocal8Bit(argv[1]);
    const QString mode = QString::fromLocal8Bit(argv[2]);

    // As in the product, only the container holds the tool object.
    std::vector<state::Override> ov;
    ov.push_back(hostCliProvider.overrideWith([tool](state::Ref ref) -> std::shared_ptr<HostCli> {
        return std::make_shared<SystemHostCli>(tool, testsupport::trustAll, ElevationLauncher(), std::nullopt,
                                               ref.read(hostCliLanguageProvider));
    }));
    auto store = std::make_shared<testvale::MemoryHostLangStore>(QStringLiteral("en"));
    ov.push_back(hostLangStoreProvider.overrideWith([store](state::Ref) -> std::shared_ptr<HostLangStore> { return store; }));
    ov.push_back(hostStatusPollIntervalProvider.overrideWithValue(std::chrono::milliseconds(200)));

    auto window = std::make_unique<QWidget>();
    window->resize(760, 820);
    auto *root = new TestvaleHostApp(std::make_unique<state::ProviderContainer>(std::move(ov), state::RetryPolicy::none()),
                                     window.get());
    root->setGeometry(0, 0, 760, 820);
    QObject::connect(window.get(), &QObject::destroyed, [] {
        std::puts("window gone");
        std::fflush(stdout);
    });
    window->show();

    QWidget *const w = window.get();
    if (mode == QLatin1String("start")) {
        auto *press = new QTimer(w);
        QObject::connect(press, &QTimer::timeout, w, [w, press] {
            auto *start = w->findChild<QWidget *>(QStringLiteral("host-start"));
            if (!start || !start->isVisible() || start->width() == 0 || !start->isEnabled())
                return;
            press->stop();
            QTest::mouseClick(start, Qt::LeftButton);
            QTimer::singleShot(500, w, &QWidget::close);
        });
        press->start(50);
    } else if (mode == QLatin1String("close")) {
        QTimer::singleShot(800, w, &QWidget::close);
    }
    return runUntilClosed(app, std::move(window));
}
