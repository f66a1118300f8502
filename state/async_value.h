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

// Outcome of a provider: loading, a value or an error. A rebuild keeps the previous value and
// error beside the loading mark, so views can go on showing them.
template<class T>
class AsyncValue {
public:
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) { return AsyncValue().withValue(std::move(value)); }
    static AsyncValue failure(std::exception_ptr error) { return AsyncValue().withError(std::move(error)); }

    // The same outcome, marked as being rebuilt.
    AsyncValue asLoading() const
    {
        AsyncValue v = *this;
        v.m_loading = true;
        return v;
    }
    // A new value replaces the error too.
    AsyncValue withValue(T value) const
    {
        AsyncValue v;
        v.m_value.emplace(std::move(value));
        v.m_loading = false;
        return v;
    }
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
    // Without a value, rethrows the error (or says there is nothing yet) instead of reading
    // past the end of an empty slot.
    const T &value() const
    {
        if (!m_value) {
            if (m_error)
                std::rethrow_exception(m_error);
            throw std::logic_error("provider value read before its first build ended");
        }
        return *m_value;
    }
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
