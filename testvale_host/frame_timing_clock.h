#pragma once

// The time since this process started, as the platform keeps it (frame_timing_linux.cpp,
// frame_timing_posix.cpp, chosen by CMake).

namespace testvale::frame_timing {

// Milliseconds since the process started; -1 where the platform does not say.
double msSinceProcessStart();

} // namespace testvale::frame_timing
