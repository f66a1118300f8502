#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace state {

// How the container retries a failed asynchronous build. `delayFor` gets the number of
// retries already made and the error, and gives the nominal delay or nothing to stop.
// `timeScale` shrinks the real wait so tests see the schedule without sleeping through it.
struct RetryPolicy {
    std::function<std::optional<std::chrono::milliseconds>(int retries, std::exception_ptr error)> delayFor;
    double timeScale = 1.0;

    // 200 ms doubling, at most 6.4 s, at most 10 retries; programming faults never.
    static RetryPolicy standard(double timeScale = 1.0);
    static RetryPolicy none();
};

std::optional<std::chrono::milliseconds> standardRetryDelay(int retries, std::exception_ptr error);

} // namespace state
