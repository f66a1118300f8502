#include "frame_timing.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace testvale {

namespace {
double nowMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The kernel keeps the start in clock ticks since boot: 10 ms steps, hence T0 when given.
double msSinceStart()
{
    bool ok = false;
    const qint64 t0 = qEnvironmentVariable("ORVAN_FRAME_TIMING_T0").toLongLong(&ok);
    if (ok && t0 > 0)
        return nowMs(CLOCK_MONOTONIC) - t0 / 1e6;
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) // starttime is field 22, the 20th after the name
        return -1;
    return nowMs(CLOCK_BOOTTIME) - fields[19].toDouble() * 1e3 / sysconf(_SC_CLK_TCK);
}
} // namespace

void noteStatusCardPainted()
{
    static bool pending = qEnvironmentVariableIntValue("ORVAN_FRAME_TIMING") == 1;
    if (!pending)
        return;
    pending = false;
    std::fprintf(stderr, "orvan-first-card-ms %.1f\n", msSinceStart());
    std::fflush(stderr);
}

} // namespace testvale
