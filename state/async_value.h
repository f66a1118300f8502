#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace state {

// A fault in the program rather than in the world (a JSON value of the wrong type, say):
// building again cannot help, so the container does not retry it.
class ProgrammingFault : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Outcome of an asynchronous provider: loading, a value or an error. A rebuild keeps the
// previous value and error beside the loading mark, so views can go on showing them.
template<class T>
class AsyncValue {
public:
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_value.emplace(std::move(value));
        v.m_loading = false;
        return v;
    }
    static AsyncValue failure(std::exception_ptr error)
    {
        AsyncValue v;
        v.m_error = std::move(error);
        v.m_loading = false;
        return v;
    }

    // The same outcome, marked as being rebuilt.
    AsyncValue asLoading() const
    {
        AsyncValue v = *this;
        v.m_loading = true;
        return v;
    }
    // A new value replaces the error too.
    AsyncValue withValue(T value) const { return data(std::move(value)); }
    // A new error keeps the last good value beside it.
    AsyncValue withError(std::exception_ptr error) const
    {
        AsyncValue v = *this;
        v.m_error = std::move(error);
        v.m_loading = false;
        return v;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return static_cast<bool>(m_error); }
    // Loading with nothing to show yet.
    bool isFirstLoad() const { return m_loading && !hasValue() && !hasError(); }
    const T &value() const { return *m_value; }
    const std::optional<T> &valueOrNull() const { return m_value; }
    std::exception_ptr error() const { return m_error; }

    // Rethrows the error so a caller can test its type.
    template<class E>
    bool errorIs() const
    {
        if (!m_error)
            return false;
        try {
            std::rethrow_exception(m_error);
        } catch (const E &) {
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    AsyncValue() = default;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_loading = true;
};

} // namespace state
