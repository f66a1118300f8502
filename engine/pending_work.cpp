#include <engine/pending_work.h>

#include <QEventLoop>
#include <QPointer>

namespace orvan::engine {

namespace {
int g_pending = 0;
QPointer<QEventLoop> g_waiting;
} // namespace

void PendingWork::begin()
{
    ++g_pending;
}

void PendingWork::end()
{
    if (g_pending > 0)
        --g_pending;
    if (g_pending == 0 && g_waiting)
        g_waiting->quit();
}

int PendingWork::count()
{
    return g_pending;
}

void PendingWork::waitUntilDone()
{
    if (g_pending == 0)
        return;
    QEventLoop loop;
    g_waiting = &loop;
    loop.exec();
}

} // namespace orvan::engine
