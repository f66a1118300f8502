#include "retry_policy.h"

#include "async_value.h"

#include <algorithm>

namespace state {

std::optional<std::chrono::milliseconds> standardRetryDelay(int retries, std::exception_ptr error)
{
    constexpr int maxRetries = 10;
    constexpr std::chrono::milliseconds first{200};
    constexpr std::chrono::milliseconds cap{6400};
    if (retries >= maxRetries)
        return std::nullopt;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const ProgrammingFault &) {
            return std::nullopt;
        } catch (...) {
        }
    }
    const auto delay = first * (1LL << std::min(retries, 20));
    return std::min<std::chrono::milliseconds>(delay, cap);
}

RetryPolicy RetryPolicy::standard(double timeScale)
{
    return RetryPolicy{&standardRetryDelay, timeScale};
}

RetryPolicy RetryPolicy::none()
{
    return RetryPolicy{[](int, std::exception_ptr) { return std::optional<std::chrono::milliseconds>(); }, 1.0};
}

} // namespace state
