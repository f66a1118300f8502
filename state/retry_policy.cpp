/*
 * Turns a retry count and an error into a nominal delay or a stop, and scales that delay for the
 * real timer.
 */
#include <state/retry_policy.h>

#include <state/async_value.h>

#include <algorithm>
#include <cmath>

namespace state {

std::optional<std::chrono::milliseconds> RetryPolicy::delayFor(int retries, const std::exception_ptr &error) const
{
    if (retries >= maxRetries)
        return std::nullopt;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ProgrammingFault &) {
        return std::nullopt;
    } catch (...) {
    }
    // With the standard policy, 0 retries give 200 ms, 3 give 1600, and 6 give 12800, cut to 6400.
    // Limiting the shift to 20 prevents overflow at high counts.
    return std::min<std::chrono::milliseconds>(first * (1LL << std::min(retries, 20)), cap);
}

std::chrono::milliseconds RetryPolicy::scaled(std::chrono::milliseconds delay) const
{
    return std::chrono::milliseconds(std::llround(static_cast<double>(delay.count()) * timeScale));
}

} // namespace state
