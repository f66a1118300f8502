#pragma once

// A small typed provider model: a container owns one element per provider; views and other
// providers read an element once or watch it; invalidating rebuilds it; auto-disposing
// elements go away when nobody watches them. Everything runs on one thread.
//
// The four provider kinds differ only in where the build comes from (a function or a
// controller object) and whether it is a coroutine; all of them make a Cell<T, Async>.

#include <state/async_value.h>
#include <state/retry_policy.h>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace state {

class ProviderContainer;
class Element;

class ProviderBase {
public:
    ProviderBase(const char *name, bool autoDispose)
        : m_name(name)
        , m_autoDispose(autoDispose)
    {
    }
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;
    virtual ~ProviderBase() = default;

    const char *name() const { return m_name; }
    bool autoDispose() const { return m_autoDispose; }

private:
    friend class ProviderContainer;
    virtual std::shared_ptr<Element> create(ProviderContainer &container) const = 0;

    const char *m_name;
    bool m_autoDispose;
};

// A replacement build for one provider, handed to a container at creation (tests). Only the
// provider's own overrideWith() makes one, so the element it creates has that provider's type.
struct Override {
    const ProviderBase *provider;
    std::function<std::shared_ptr<Element>(ProviderContainer &)> create;
};

// Handed to a build: the way to reach other providers and register clean-up steps. A small
// copyable handle; once its element has been rebuilt or disposed its build is over.
class Ref {
public:
    Ref() = default;
    Ref(std::weak_ptr<Element> element, int generation)
        : m_element(std::move(element))
        , m_generation(generation)
    {
    }

    // The provider's state; this build is invalidated when it changes.
    template<class P>
    typename P::State watch(const P &provider) const;
    template<class P>
    typename P::State read(const P &provider) const;
    void invalidate(const ProviderBase &provider) const;
    void invalidateSelf() const;
    // Runs when the element is disposed and just before it is rebuilt; at once when this
    // build is already over.
    void onDispose(std::function<void()> step) const;
    // True while the element exists at all (rebuilt or not).
    bool exists() const;
    ProviderContainer *container() const;

private:
    std::shared_ptr<Element> lock() const;
    std::weak_ptr<Element> m_element;
    int m_generation = 0;
};

// What every provider's element shares: listeners, dependencies, clean-up steps, the build
// generation that tells a current build from a superseded one, and the retry count.
class Element : public std::enable_shared_from_this<Element> {
public:
    Element(ProviderContainer &container, const ProviderBase &provider)
        : m_container(container)
        , m_provider(provider)
    {
    }
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;
    virtual ~Element() = default;

    ProviderContainer &container() const { return m_container; }
    const ProviderBase &provider() const { return m_provider; }
    int generation() const { return m_generation; }
    bool disposed() const { return m_disposed; }
    bool watched() const { return !m_listeners.empty(); }

    quint64 addListener(std::function<void()> listener);
    void removeListener(quint64 id);
    void addDependency(const std::shared_ptr<Element> &dependency, quint64 listenerId);
    void addDisposer(std::function<void()> step) { m_disposers.push_back(std::move(step)); }

    // Discards the value: rebuilds now when watched, else at the next use.
    void invalidate();
    void ensureBuilt();
    void rebuild();
    void dispose();

protected:
    virtual void build() = 0;
    void notify();
    Ref currentRef() { return Ref(weak_from_this(), m_generation); }
    // Arms the next automatic rebuild of build `generation`, unless a newer one replaced it.
    void retryLater(std::chrono::milliseconds delay, int generation);

    ProviderContainer &m_container;
    const ProviderBase &m_provider;
    int m_generation = 0;
    int m_retries = 0;
    bool m_built = false;

private:
    // Ends the current build: its clean-up steps run and its outcome will be ignored.
    void supersede();

    bool m_dirty = false;
    bool m_disposed = false;
    std::vector<std::function<void()>> m_disposers;
    std::map<quint64, std::function<void()>> m_listeners;
    quint64 m_nextListener = 1;
    std::vector<std::pair<std::weak_ptr<Element>, quint64>> m_dependencies;
};

// The element of a provider with a value of type T, built synchronously or by a coroutine.
// Both keep an AsyncValue: a synchronous build that throws leaves its error, which a reader
// gets rethrown, instead of an empty slot.
template<class T, bool Async>
class Cell final : public Element {
public:
    using Result = std::conditional_t<Async, QCoro::Task<T>, T>;
    using Build = std::function<Result(Ref)>;
    using State = std::conditional_t<Async, AsyncValue<T>, T>;

    Cell(ProviderContainer &container, const ProviderBase &provider, Build build, std::unique_ptr<QObject> notifier = {})
        : Element(container, provider)
        , m_build(std::move(build))
        , m_notifier(std::move(notifier))
    {
    }

    const State &state() const
    {
        if constexpr (Async)
            return m_state;
        else
            return m_state.value();
    }
    // False while a synchronous build's error stands in for the value.
    bool hasState() const { return Async || m_state.hasValue(); }
    void setState(AsyncValue<T> value)
    {
        m_state = std::move(value);
        notify();
    }
    QObject *notifier() const { return m_notifier.get(); }

private:
    void build() override;
    static QCoro::Task<T> guarded(Build build, Ref ref);
    static QCoro::Task<> settle(std::weak_ptr<Cell> weak, int generation, QCoro::Task<T> task);

    Build m_build;
    std::unique_ptr<QObject> m_notifier;
    AsyncValue<T> m_state = AsyncValue<T>::loading();
};

class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, RetryPolicy retry = RetryPolicy::standard(),
                               QObject *parent = nullptr);
    ~ProviderContainer() override;

    template<class P>
    typename P::State read(const P &provider)
    {
        auto cell = cellOf(provider);
        scheduleDisposeCheck(*cell);
        return cell->state();
    }

    // Calls `listener` with each new state until `owner` is destroyed.
    template<class P>
    void listen(const P &provider, QObject *owner, std::function<void(const typename P::State &)> listener)
    {
        auto cell = cellOf(provider);
        std::weak_ptr<typename P::CellType> weak = cell;
        QPointer<QObject> guard(owner);
        const quint64 id = cell->addListener([weak, guard, listener = std::move(listener)] {
            auto c = weak.lock();
            if (guard && c && c->hasState())
                listener(c->state());
        });
        connect(owner, &QObject::destroyed, this, [weak, id] {
            if (auto c = weak.lock())
                c->removeListener(id);
        });
    }

    template<class P>
    typename P::NotifierType *notifier(const P &provider)
    {
        return static_cast<typename P::NotifierType *>(cellOf(provider)->notifier());
    }

    void invalidate(const ProviderBase &provider);
    bool exists(const ProviderBase &provider) const { return existing(provider) != nullptr; }
    const RetryPolicy &retryPolicy() const { return m_retry; }

    // The container a view belongs to: the nearest ancestor (or the object itself) that has
    // one attached with attach().
    static ProviderContainer *of(const QObject *object);
    static void attach(QObject *object, ProviderContainer *container);

private:
    friend class Element;
    friend class Ref;
    template<class P>
    std::shared_ptr<typename P::CellType> cellOf(const P &provider)
    {
        return std::static_pointer_cast<typename P::CellType>(element(provider));
    }
    std::shared_ptr<Element> element(const ProviderBase &provider);
    std::shared_ptr<Element> existing(const ProviderBase &provider) const;
    void scheduleDisposeCheck(Element &element);

    std::vector<Override> m_overrides;
    // In creation order: later providers depend on earlier ones and go first.
    std::vector<std::shared_ptr<Element>> m_elements;
    RetryPolicy m_retry;
    bool m_destroying = false;
};

// ---- provider kinds -------------------------------------------------------------------------

// A value computed from other providers by a function: synchronously (Provider) or by a
// coroutine (FutureProvider).
template<class T, bool Async>
class FunctionProvider final : public ProviderBase {
public:
    using CellType = Cell<T, Async>;
    using State = typename CellType::State;
    using Build = typename CellType::Build;

    FunctionProvider(const char *name, Build build, bool autoDispose = false)
        : ProviderBase(name, autoDispose)
        , m_build(std::move(build))
    {
    }
    Override overrideWith(Build build) const
    {
        return Override{this, [this, build](ProviderContainer &c) { return make(c, build); }};
    }
    // Shorthand for a fixed value.
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref) { return value; });
    }

private:
    std::shared_ptr<Element> create(ProviderContainer &c) const override { return make(c, m_build); }
    std::shared_ptr<Element> make(ProviderContainer &c, Build build) const
    {
        return std::make_shared<CellType>(c, *this, std::move(build));
    }

    Build m_build;
};

template<class T> using Provider = FunctionProvider<T, false>;
template<class T> using FutureProvider = FunctionProvider<T, true>;

template<class N>
class NotifierProvider;

// Base of a controller that owns a provider's state. build() gives the state at each build
// (a coroutine for AsyncNotifier); setState() replaces it at once and notifies the watchers.
template<class T, bool Async>
class NotifierOf : public QObject {
public:
    using ValueType = T;
    static constexpr bool isAsync = Async;
    using State = typename Cell<T, Async>::State;

    virtual typename Cell<T, Async>::Result build() = 0;
    const State &state() const { return m_cell->state(); }
    void setState(State value)
    {
        if constexpr (Async)
            m_cell->setState(std::move(value));
        else
            m_cell->setState(AsyncValue<T>::data(std::move(value)));
    }
    const Ref &ref() const { return m_ref; }

private:
    template<class>
    friend class NotifierProvider;
    Cell<T, Async> *m_cell = nullptr;
    Ref m_ref;
};

template<class T> using Notifier = NotifierOf<T, false>;
template<class T> using AsyncNotifier = NotifierOf<T, true>;

// A provider whose state a controller of type N owns (N derives from Notifier or AsyncNotifier).
template<class N>
class NotifierProvider final : public ProviderBase {
public:
    using NotifierType = N;
    using CellType = Cell<typename N::ValueType, N::isAsync>;
    using State = typename CellType::State;
    using Make = std::function<std::unique_ptr<N>()>;

    NotifierProvider(const char *name, Make make, bool autoDispose = false)
        : ProviderBase(name, autoDispose)
        , m_make(std::move(make))
    {
    }

private:
    std::shared_ptr<Element> create(ProviderContainer &c) const override
    {
        std::unique_ptr<N> owned = m_make();
        N *n = owned.get();
        auto build = [n](Ref ref) {
            n->m_ref = std::move(ref);
            return n->build();
        };
        auto cell = std::make_shared<CellType>(c, *this, std::move(build), std::move(owned));
        n->m_cell = cell.get();
        return cell;
    }

    Make m_make;
};

// The controller's own type says whether its build is a coroutine.
template<class N> using AsyncNotifierProvider = NotifierProvider<N>;

// ---- templates ------------------------------------------------------------------------------

template<class P>
typename P::State Ref::watch(const P &provider) const
{
    auto self = lock();
    auto dependency = self->container().cellOf(provider);
    std::weak_ptr<Element> weakSelf = self;
    const int generation = m_generation;
    const quint64 id = dependency->addListener([weakSelf, generation] {
        if (auto s = weakSelf.lock(); s && s->generation() == generation)
            s->invalidate();
    });
    self->addDependency(dependency, id);
    return dependency->state();
}

template<class P>
typename P::State Ref::read(const P &provider) const
{
    return lock()->container().read(provider);
}

template<class T, bool Async>
void Cell<T, Async>::build()
{
    const int generation = m_generation;
    const bool first = !m_built;
    m_built = true;
    if constexpr (Async) {
        if (!first) {
            m_state = m_state.asLoading();
            notify();
            if (disposed() || m_generation != generation)
                return; // a listener rebuilt or disposed us meanwhile
        }
        settle(std::static_pointer_cast<Cell>(shared_from_this()), generation, guarded(m_build, currentRef()));
    } else {
        try {
            m_state = AsyncValue<T>::data(m_build(currentRef()));
        } catch (...) {
            m_state = AsyncValue<T>::failure(std::current_exception());
        }
        if (!first)
            notify();
    }
}

// The build as a coroutine of its own, so that a throw before the build's first suspension
// (or from a build that is a plain function returning a task) ends up in the task too.
template<class T, bool Async>
QCoro::Task<T> Cell<T, Async>::guarded(Build build, Ref ref)
{
    QCoro::Task<T> task = build(std::move(ref));
    T value = co_await std::move(task);
    co_return value;
}

template<class T, bool Async>
QCoro::Task<> Cell<T, Async>::settle(std::weak_ptr<Cell> weak, int generation, QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    if (task.isReady()) // an outcome is never applied inside the build that asked for it
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    try {
        T v = co_await std::move(task);
        value.emplace(std::move(v));
    } catch (...) {
        error = std::current_exception();
    }
    auto self = weak.lock();
    if (!self || self->disposed() || self->m_generation != generation)
        co_return; // superseded: a newer build owns the state
    if (value) {
        self->m_retries = 0;
        self->setState(self->m_state.withValue(std::move(*value)));
        co_return;
    }
    const auto delay = self->m_container.retryPolicy().delayFor(self->m_retries, error);
    // While a retry is pending the state is loading, with the failure kept for the views.
    const auto failed = self->m_state.withError(error);
    self->setState(delay ? failed.asLoading() : failed);
    if (delay)
        self->retryLater(*delay, generation);
}

} // namespace state
