#pragma once

// Waiting on coroutines with a deadline, and negative checks that wait on the fault itself.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <exception>
#include <optional>

// A negative check: runs the event loop until the fault (the expression after `ms`) holds,
// failing at that moment, or until `ms` have passed. The bound is the time by which the fault
// would have shown (a deadline, a few ticks of a timer), not a pause before a single look.
#define QVERIFY_NEVER_WITHIN(ms, ...) \
    QVERIFY2(!QTest::qWaitFor([&]() -> bool { return bool(__VA_ARGS__); }, (ms)), "it happened: " #__VA_ARGS__)

namespace testsupport {

// Runs the event loop until the task is done or the deadline passes.
template<class T>
std::optional<T> await(QCoro::Task<T> task, int timeoutMs = 10000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto consumer = [](QCoro::Task<T> t, std::optional<T> *out, std::exception_ptr *err, bool *flag) -> QCoro::Task<> {
        try {
            T v = co_await std::move(t);
            out->emplace(std::move(v));
        } catch (...) {
            *err = std::current_exception();
        }
        *flag = true;
    };
    auto running = consumer(std::move(task), &result, &error, &done);
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    if (!done)
        qFatal("a coroutine did not finish within %d ms", timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return result;
}

inline void awaitVoid(QCoro::Task<> task, int timeoutMs = 10000)
{
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<int> {
        co_await std::move(t);
        co_return 0;
    };
    await(wrap(std::move(task)), timeoutMs);
}

} // namespace testsupport
