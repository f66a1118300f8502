#include <runner/app_delegate.h>
#include <runner/app_identity.h>
#include <runner/app_run.h>
#include <runner/font_setup.h>
#include <runner/heap_trim.h>
#include <runner/main_window.h>
#include <runner/single_instance.h>

#include <engine/view_controller.h>

#include <QApplication>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>

#include <engine/pending_work.h>

#include <chrono>
#include <cstdio>

namespace {
constexpr std::chrono::milliseconds iconDelay{300};
constexpr std::chrono::milliseconds trimDelay{2000};

// Once the start is over (its first answers in: no run of the tool under way, or a few tries
// later) the heap's free pages go back to the system.
void trimAfterStart(QObject *context, int triesLeft)
{
    QTimer::singleShot(trimDelay, context, [context, triesLeft] {
        if (orvan::engine::PendingWork::count() > 0 && triesLeft > 1)
            return trimAfterStart(context, triesLeft - 1);
        HeapTrim::now();
    });
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Qt fills a painted area of many spans (an anti-aliased clip: the logo's round corners)
    // on the shared thread pool, which grows to one thread per core: for a window this size,
    // one helper draws as fast, and the others' stacks and heaps are not made.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    applyAppIdentity();
    // One panel per user: a second start brings the first one's window forward and ends.
    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Outcome::AlreadyRuns:
        return 0;
    case SingleInstance::Outcome::TimedOut:
        std::fputs("Orvan Testvale is already open but does not answer.\n", stderr);
        return 1;
    case SingleInstance::Outcome::First:
    case SingleInstance::Outcome::Unguarded:
        break;
    }
    // Read while the window is made and App's library is loaded. Not before the toolkit has
    // set the locale and the environment up (fontconfig reads both), and joined before the
    // toolkit goes, which takes fontconfig's configuration down.
    FontSetup::begin();
    const auto joined = qScopeGuard([] { FontSetup::wait(); });
    AppDelegate delegate;
    prepareApplication(app, delegate);
    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QWidget *shown = window.get();
    QObject::connect(&instance, &SingleInstance::activationRequested, shown,
                     [shown](const QByteArray &token) { bringToFront(shown, token); });
    window->awakeFromNib();
    // App's entry point runs on the loop's first turn: it starts the tool's first runs, then
    // waits for the font configuration before it registers its fonts.
    window->viewController()->setSystemFontsRead([] { FontSetup::wait(); });
    window->show();
    // Set once the start is over: decoding its images is not worth delaying the first status
    // for, and a window without its icon for a moment goes unseen.
    QTimer::singleShot(iconDelay, shown, [] { applyAppIcon(); });
    trimAfterStart(shown, 5);
    // Once the window has gone, a new start opens a window of its own at once, even while
    // this process waits for its last runs.
    return runUntilClosed(app, std::move(window), [&instance] { instance.release(); });
}
