#include "frame_timing_clock.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <ctime>
#include <unistd.h>

namespace testvale::frame_timing {

// The kernel keeps the start in clock ticks since boot: 10 ms steps, hence T0 when given.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) // starttime is field 22, the 20th after the name
        return -1;
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6 - fields[19].toDouble() * 1e3 / sysconf(_SC_CLK_TCK);
}

} // namespace testvale::frame_timing
