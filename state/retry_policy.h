#pragma once

#include <chrono>
#include <exception>
#include <optional>

namespace state {

// How the container retries a failed asynchronous build: `first` doubling per retry, at most
// `cap`, at most `maxRetries` times, never for a ProgrammingFault. `timeScale` shrinks the
// real wait so tests see the schedule without sleeping through it.
struct RetryPolicy {
    int maxRetries = 10;
    std::chrono::milliseconds first{200};
    std::chrono::milliseconds cap{6400};
    double timeScale = 1.0;

    static RetryPolicy standard(double timeScale = 1.0) { return RetryPolicy{10, std::chrono::milliseconds(200), std::chrono::milliseconds(6400), timeScale}; }
    static RetryPolicy none() { return RetryPolicy{0, {}, {}, 1.0}; }

    // The nominal delay before the next retry, given the retries already made; nothing to stop.
    std::optional<std::chrono::milliseconds> delayFor(int retries, const std::exception_ptr &error) const;
    // The wait actually armed for a nominal delay.
    std::chrono::milliseconds scaled(std::chrono::milliseconds delay) const;
};

} // namespace state
