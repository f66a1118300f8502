#pragma once

#include <testvale_host/app_export.h>

namespace testvale {

// With ORVAN_FRAME_TIMING=1 in the environment, the first call writes one line to stderr,
// "orvan-first-card-ms <ms>", the time since the process started (or since the CLOCK_MONOTONIC
// nanoseconds in ORVAN_FRAME_TIMING_T0, which a benchmark sets just before it starts us).
// From then on it writes "orvan-frame-ms <ms>" after each window frame of the first ten
// seconds: the last is the whole page settled.
// Off by default; the status card calls it from its paint event. Used by scripts/bench.
APP_EXPORT void noteStatusCardPainted();

} // namespace testvale
