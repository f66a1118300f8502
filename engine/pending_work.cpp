/*
 * Counts unfinished work process-wide and lets a nested event loop wait until the count reaches
 * zero or time runs out.
 */
#include <engine/pending_work.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace orvan::engine {

namespace {
int g_pending = 0;
// Clears itself when the local loop dies, so a late end() quits nothing.
QPointer<QEventLoop> g_waiting;
} // namespace

void PendingWork::begin()
{
    ++g_pending;
}

void PendingWork::end()
{
    // An unmatched end() leaves the count at zero.
    if (g_pending > 0)
        --g_pending;
    if (g_pending == 0 && g_waiting)
        g_waiting->quit();
}

int PendingWork::count()
{
    return g_pending;
}

bool PendingWork::waitUntilDone(std::chrono::milliseconds patience)
{
    if (g_pending == 0)
        return true;
    QEventLoop loop;
    QTimer enough;
    enough.setSingleShot(true);
    QObject::connect(&enough, &QTimer::timeout, &loop, &QEventLoop::quit);
    enough.start(patience);
    g_waiting = &loop;
    loop.exec();
    return g_pending == 0;
}

} // namespace orvan::engine
