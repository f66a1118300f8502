#pragma once

#include <engine/engine_export.h>

namespace orvan::engine {

// Work that the process must not cut short by ending, whatever became of the window: a control
// run of the exam server tool, for example. App begins and ends it; the runner waits for it
// after the window has gone, so the process ends once the last of it has ended.
class ORVAN_ENGINE_EXPORT PendingWork final {
public:
    static void begin();
    static void end();
    static int count();
    // Runs the event loop until nothing is pending; comes back at once when nothing is.
    static void waitUntilDone();
};

} // namespace orvan::engine
