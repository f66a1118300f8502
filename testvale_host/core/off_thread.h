#pragma once

// Work too long for one frame of the UI thread (parsing a big tool answer) runs on a thread of
// its own; the coroutine resumes on the UI thread with the result, or the work's exception.

#include <testvale_host/core/export.h>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace testvale {

// Answers up to this size are parsed where they arrive: handing them over costs more.
inline constexpr qsizetype offThreadAnswerBytes = 64 * 1024;

namespace detail {
// One thread, started when first needed and ended after a while without work: results come
// back in the order their work was given.
TESTVALE_CORE_EXPORT QThreadPool *parsingPool();
} // namespace detail

template<class T>
QCoro::Task<T> offThread(std::function<T()> work)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    std::function<void()> job = [outcome, promise, work = std::move(work)] {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        promise->finish();
    };
    detail::parsingPool()->start(std::move(job));
    co_await done;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

// Lets go of `value` on the parsing thread. The last copy of a big answer's status holds tens
// of thousands of texts: freeing them is several milliseconds the UI thread need not spend.
// Implicitly shared values only, whose other copies may stay where they are.
template<class T>
void letGoOffThread(T value)
{
    auto held = std::make_shared<std::optional<T>>(std::move(value));
    detail::parsingPool()->start([held] { held->reset(); });
}

} // namespace testvale
