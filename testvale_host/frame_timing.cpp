#include "frame_timing.h"
#include "frame_timing_clock.h"

#include <QString>

#include <cstdio>
#include <ctime>

namespace testvale {

namespace {
double msSinceStart()
{
    bool ok = false;
    const qint64 t0 = qEnvironmentVariable("ORVAN_FRAME_TIMING_T0").toLongLong(&ok);
    if (ok && t0 > 0) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6 - t0 / 1e6;
    }
    return frame_timing::msSinceProcessStart();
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
