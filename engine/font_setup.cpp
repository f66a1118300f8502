/*
 * Runs Fontconfig's initialisation on one background thread that a later wait joins; without
 * Fontconfig both calls do nothing.
 */
#include <engine/font_setup.h>

#if ORVAN_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>

#include <mutex>
#include <thread>
#endif

namespace orvan::engine {

#if ORVAN_HAVE_FONTCONFIG
namespace {
struct Reader {
    std::mutex lock;
    std::thread thread;
    ~Reader() { FontSetup::wait(); } // a process that ends early (a second start) still joins it
};

Reader &reader()
{
    static Reader r;
    return r;
}
} // namespace

void FontSetup::begin()
{
    Reader &r = reader();
    const std::lock_guard guard(r.lock);
    static bool started = false;
    // Assigning over a joinable std::thread would terminate the process.
    if (started)
        return;
    started = true;
    r.thread = std::thread([] { FcInit(); });
}

void FontSetup::wait()
{
    Reader &r = reader();
    // The first waiter joins under the lock; others block until it finishes, then find nothing to
    // join.
    const std::lock_guard guard(r.lock);
    if (r.thread.joinable())
        r.thread.join();
}
#else
void FontSetup::begin() {}
void FontSetup::wait() {}
#endif

} // namespace orvan::engine
