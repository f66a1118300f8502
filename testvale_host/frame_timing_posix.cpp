#include "frame_timing_clock.h"

namespace testvale::frame_timing {

// No portable call tells when a process started: here only ORVAN_FRAME_TIMING_T0 gives the
// start (the benchmarks, which set it, run on Linux).
double msSinceProcessStart()
{
    return -1;
}

} // namespace testvale::frame_timing
