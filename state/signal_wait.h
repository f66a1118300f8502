#pragma once

// The one way this codebase waits for something to end: a child process, a dialog, a page.
//
//     state::SignalWait ended(proc, &QProcess::stateChanged,
//                             [p = proc] { return p->state() == QProcess::NotRunning; });
//     proc->start();
//     const bool sawEnd = co_await ended;
//
// The waiter listens from the moment it is made, so it is made before the thing starts and an
// end that comes during the start is not lost. `ended` (when given) tells whether the end has
// already come; it is asked when the waiter is awaited and at every emission of `signal`, and
// only an emission while it holds counts (without it, any emission counts). Nothing polls and
// there is no timeout: a deadline belongs to whatever is waited for (a timer that ends it).
//
// The waiting coroutine is resumed on a later turn of the event loop, never inside the
// sender's emission, so the resumed code may delete the sender or start new work freely.
// The awaiter gives true when the end came and false when the sender was destroyed first.
// Every connection is gone when the waiter is resumed or destroyed, on every path.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <functional>
#include <utility>

namespace state {

template<class Sender, class Signal>
class SignalWait final {
public:
    SignalWait(Sender *sender, Signal signal, std::function<bool()> ended = {})
        : m_ended(std::move(ended))
    {
        if (!sender) {
            m_gone = true;
            return;
        }
        m_signal = QObject::connect(sender, signal, [this] { onSignal(); });
        m_destroyed = QObject::connect(sender, &QObject::destroyed, [this] {
            m_gone = true;
            finish();
        });
    }
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;
    ~SignalWait() { disconnect(); }

    // Awaited by reference: the waiter stays where it was made, with its connections.
    struct Awaiter {
        SignalWait *wait;
        bool await_ready() { return wait->ready(); }
        void await_suspend(std::coroutine_handle<> handle) { wait->m_handle = handle; }
        bool await_resume() { return wait->resume(); }
    };
    Awaiter operator co_await() & { return Awaiter{this}; }

private:
    bool ready()
    {
        if (m_fired || m_gone)
            return true;
        if (m_ended && m_ended()) {
            m_fired = true;
            return true;
        }
        return false;
    }

    bool resume()
    {
        disconnect();
        return m_fired;
    }

    void onSignal()
    {
        if (m_fired || (m_ended && !m_ended()))
            return;
        m_fired = true;
        finish();
    }

    void finish()
    {
        disconnect();
        if (!m_handle)
            return; // not awaited yet: await_ready will see it
        const std::coroutine_handle<> handle = std::exchange(m_handle, nullptr);
        // A suspended frame is never destroyed from outside, so the queued call finds it alive.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
        else
            handle.resume();
    }

    void disconnect()
    {
        QObject::disconnect(m_signal);
        QObject::disconnect(m_destroyed);
    }

    std::function<bool()> m_ended;
    QMetaObject::Connection m_signal;
    QMetaObject::Connection m_destroyed;
    std::coroutine_handle<> m_handle;
    bool m_fired = false;
    bool m_gone = false;
};

template<class Sender, class Signal>
SignalWait(Sender *, Signal, std::function<bool()>) -> SignalWait<Sender, Signal>;
template<class Sender, class Signal>
SignalWait(Sender *, Signal) -> SignalWait<Sender, Signal>;

} // namespace state
