#pragma once

#include <engine/engine_export.h>

#include <chrono>

namespace orvan::engine {

// Work that the process should not cut short by ending, whatever became of the window: a
// control run of the exam server tool, for example. App begins and ends it; the runner waits
// for it after the window has gone, so the process ends once the last of it has ended, or
// once it has waited long enough (the runs go on in their own sessions without it).
class ORVAN_ENGINE_EXPORT PendingWork final {
public:
    static void begin();
    static void end();
    static int count();
    // Runs the event loop until nothing is pending or `patience` has passed; comes back at
    // once when nothing is. True when nothing is pending any more.
    static bool waitUntilDone(std::chrono::milliseconds patience);
};

} // namespace orvan::engine
