#include <runner/font_setup.h>

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace {
struct Reader {
    std::mutex lock;
    std::thread thread;
    ~Reader() { FontSetup::wait(); } // a backstop: main joins it before the toolkit goes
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
    if (started)
        return;
    started = true;
    try {
        r.thread = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
        // No thread to be had: the toolkit reads the configuration itself when it needs it.
    }
}

void FontSetup::wait()
{
    Reader &r = reader();
    const std::lock_guard guard(r.lock);
    if (r.thread.joinable())
        r.thread.join();
}
