// The panel as a process of its own, for the tests of how it ends: the runner's way in and
// out (the one-panel guard, prepareApplication, runUntilClosed) around the application root
// and a fixture tool.
//
//   panel_probe TOOL MODE [--guard] [--patience MS]
//   MODE start        presses Start once it is shown, closes the window soon after
//        start-wait   presses Start, then waits to be ended by a signal
//        update       accepts the update offer (an elevated run), closes the window soon after
//        update-wait  accepts the update offer, then waits to be ended by a signal
//        close        closes the window after a while
//        wait         waits to be ended by a signal
//   --guard           claims the one-panel guard first, where the product does (the temporary
//                     folder), and lets it go as the product does; prints "guarded"
//   --patience MS     how long it waits for its runs once the window has gone
//
// It prints "window gone" when the window has been destroyed. Elevated runs go through the
// build's pkexec stand-in.

#include <support/app_fixture.h>

#include <runner/app_delegate.h>
#include <runner/app_run.h>
#include <runner/single_instance.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace testvale;

namespace {

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

// Presses the first visible, laid-out and enabled button of that name, then closes the
// window soon after unless told to wait.
void pressWhenReady(QWidget *w, const QString &name, bool close)
{
    auto *press = new QTimer(w);
    QObject::connect(press, &QTimer::timeout, w, [w, press, name, close] {
        QWidget *button = nullptr;
        for (auto *b : w->findChildren<QPushButton *>(name))
            if (b->isVisible() && b->width() > 0 && b->isEnabled())
                button = b;
        if (!button) {
            // The update offer may be open over the panel, holding everything behind it out
            // of reach: answer it "later" as a person would, then press.
            for (auto *d : w->findChildren<QDialog *>())
                if (d->isVisible() && !d->findChild<QPushButton *>(name))
                    QTest::keyClick(d, Qt::Key_Escape);
            return;
        }
        press->stop();
        QTest::mouseClick(button, Qt::LeftButton);
        say("pressed");
        if (close)
            QTimer::singleShot(500, w, &QWidget::close);
    });
    press->start(50);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return 2;
    const QString tool = args.takeFirst();
    const QString mode = args.takeFirst();
    bool guarded = false;
    std::chrono::milliseconds patience = pendingWorkPatience;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--guard"))
            guarded = true;
        else if (option == QLatin1String("--patience") && !args.isEmpty())
            patience = std::chrono::milliseconds(args.takeFirst().toInt());
        else
            return 2;
    }
    SingleInstance instance;
    if (guarded) {
        if (instance.claim() != SingleInstance::Outcome::First)
            return 3;
        say("guarded");
    }
    AppDelegate delegate;
    prepareApplication(app, delegate);
    keepProcessWhileRunsAreUnderWay();

    // As in the product, only the container holds the tool object.
    std::vector<state::Override> ov;
    ov.push_back(hostCliProvider.overrideWith([tool](state::Ref ref) -> std::shared_ptr<HostCli> {
        return std::make_shared<SystemHostCli>(tool, testsupport::trustAll, testsupport::pkexecStandin(), std::nullopt,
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
    QObject::connect(window.get(), &QObject::destroyed, [] { say("window gone"); });
    window->show();

    QWidget *const w = window.get();
    if (mode == QLatin1String("start") || mode == QLatin1String("start-wait"))
        pressWhenReady(w, QStringLiteral("host-start"), mode == QLatin1String("start"));
    else if (mode == QLatin1String("update") || mode == QLatin1String("update-wait"))
        pressWhenReady(w, QStringLiteral("host-update-now"), mode == QLatin1String("update"));
    else if (mode == QLatin1String("close"))
        QTimer::singleShot(800, w, &QWidget::close);
    else if (mode != QLatin1String("wait"))
        return 2;
    return runUntilClosed(app, std::move(window), [&instance] { instance.release(); }, patience);
}
