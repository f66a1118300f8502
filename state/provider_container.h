#pragma once

// A small typed provider model: a container owns one element per provider; views and other
// providers read an element once or watch it; invalidating rebuilds it; auto-disposing
// elements go away when nobody watches them. Everything runs on one thread.

#include "async_value.h"
#include "retry_policy.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QObject>
#include <QPointer>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace state {

class ProviderContainer;
class ElementBase;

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
    virtual std::shared_ptr<ElementBase> createElement(ProviderContainer *container, const std::any *override) const = 0;

private:
    const char *m_name;
    bool m_autoDispose;
};

// A replacement build for one provider, handed to a container at creation (tests).
struct Override {
    const ProviderBase *provider;
    std::any build;
};

// Handed to a build: the way to reach other providers and register clean-up steps. It is a
// small copyable handle; once its element has been rebuilt or disposed it is no longer mounted.
class Ref {
public:
    Ref() = default;
    Ref(std::weak_ptr<ElementBase> element, int generation)
        : m_element(std::move(element))
        , m_generation(generation)
    {
    }

    template<class P>
    typename P::State watch(const P &provider) const;
    template<class P>
    typename P::State read(const P &provider) const;
    template<class P>
    auto notifier(const P &provider) const -> typename P::NotifierType *;
    void invalidate(const ProviderBase &provider) const;

    // Runs when the element is disposed and just before it is rebuilt.
    void onDispose(std::function<void()> step) const;
    void invalidateSelf() const;
    // True while this build is the element's current one.
    bool mounted() const;
    // True while the element exists at all (rebuilt or not).
    bool exists() const;
    ProviderContainer *container() const;

private:
    std::shared_ptr<ElementBase> lock() const;
    std::weak_ptr<ElementBase> m_element;
    int m_generation = 0;
};

class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    ElementBase(ProviderContainer *container, const ProviderBase *provider)
        : m_container(container)
        , m_provider(provider)
    {
    }
    virtual ~ElementBase() = default;

    ProviderContainer *container() const { return m_container; }
    const ProviderBase *provider() const { return m_provider; }
    int generation() const { return m_generation; }
    bool disposed() const { return m_disposed; }
    Ref currentRef() { return Ref(weak_from_this(), m_generation); }

    quint64 addListener(std::function<void()> listener);
    void removeListener(quint64 id);
    bool hasListeners() const { return !m_listeners.empty(); }

    // Discards the value: rebuilds now when watched, else at the next use.
    void invalidate();
    void flushIfDirty();
    void addDisposer(std::function<void()> step) { m_disposers.push_back(std::move(step)); }
    void addDependency(const std::shared_ptr<ElementBase> &dependency, quint64 listenerId);

    void dispose();
    // Rebuilds for a pending automatic retry, unless a newer build replaced that one.
    void retry(int generation);

protected:
    friend class ProviderContainer;
    // Starts a new build generation; subclasses build their value in doBuild().
    void rebuild();
    void notifyListeners();
    virtual void doBuild() = 0;
    virtual void onInvalidated() {}
    void runCleanup();

    ProviderContainer *m_container;
    const ProviderBase *m_provider;
    int m_generation = 0;
    bool m_dirty = false;
    bool m_disposed = false;
    std::vector<std::function<void()>> m_disposers;
    std::map<quint64, std::function<void()>> m_listeners;
    quint64 m_nextListener = 1;
    std::vector<std::pair<std::weak_ptr<ElementBase>, quint64>> m_dependencies;
};

// A listener registration; close() ends it early. Listeners tied to a QObject end with it.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<ElementBase> element, quint64 id)
        : m_element(std::move(element))
        , m_id(id)
    {
    }
    void close();

private:
    std::weak_ptr<ElementBase> m_element;
    quint64 m_id = 0;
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
        auto el = element(provider);
        scheduleDisposeCheck(el);
        return el->state();
    }

    // Calls `listener` with each new state until `owner` is destroyed or the subscription is
    // closed. Gives the current state through `current`.
    template<class P>
    Subscription listen(const P &provider, QObject *owner, std::function<void(const typename P::State &)> listener)
    {
        auto el = element(provider);
        std::weak_ptr<typename P::Element> weak = el;
        QPointer<QObject> guard(owner);
        const bool tied = owner != nullptr;
        const quint64 id = el->addListener([weak, guard, tied, listener = std::move(listener)] {
            if (tied && !guard)
                return;
            if (auto e = weak.lock())
                listener(e->state());
        });
        Subscription sub(el, id);
        if (owner)
            connect(owner, &QObject::destroyed, this, [sub]() mutable { sub.close(); });
        return sub;
    }

    template<class P>
    auto notifier(const P &provider) -> typename P::NotifierType *
    {
        return element(provider)->notifier();
    }

    void invalidate(const ProviderBase &provider);
    bool exists(const ProviderBase &provider) const;
    const RetryPolicy &retryPolicy() const { return m_retry; }

    template<class P>
    std::shared_ptr<typename P::Element> element(const P &provider)
    {
        return std::static_pointer_cast<typename P::Element>(elementFor(provider));
    }
    std::shared_ptr<ElementBase> elementFor(const ProviderBase &provider);
    std::shared_ptr<ElementBase> existingElement(const ProviderBase &provider) const;

    // The container a view belongs to: the nearest ancestor (or the object itself) that has
    // one attached with attach().
    static ProviderContainer *of(const QObject *object);
    static void attach(QObject *object, ProviderContainer *container);

private:
    friend class ElementBase;
    void scheduleDisposeCheck(const std::shared_ptr<ElementBase> &element);
    void remove(ElementBase *element);

    std::unordered_map<const ProviderBase *, std::any> m_overrides;
    std::unordered_map<const ProviderBase *, std::shared_ptr<ElementBase>> m_elements;
    std::vector<const ProviderBase *> m_order;
    RetryPolicy m_retry;
    bool m_destroying = false;
};

// ---- Ref ------------------------------------------------------------------------------------

template<class P>
typename P::State Ref::watch(const P &provider) const
{
    auto self = lock();
    auto el = self->container()->element(provider);
    std::weak_ptr<ElementBase> weakSelf = self;
    const int gen = m_generation;
    const quint64 id = el->addListener([weakSelf, gen] {
        if (auto s = weakSelf.lock(); s && s->generation() == gen)
            s->invalidate();
    });
    self->addDependency(el, id);
    return el->state();
}

template<class P>
typename P::State Ref::read(const P &provider) const
{
    return lock()->container()->read(provider);
}

template<class P>
auto Ref::notifier(const P &provider) const -> typename P::NotifierType *
{
    return lock()->container()->notifier(provider);
}

// ---- synchronous providers ------------------------------------------------------------------

template<class T>
class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    const T &state()
    {
        flushIfDirty();
        return *m_state;
    }
    void setState(T value)
    {
        m_state = std::make_shared<T>(std::move(value));
        notifyListeners();
    }
    const T &current() const { return *m_state; }

protected:
    std::shared_ptr<T> m_state;
};

// A value computed from other providers.
template<class T>
class Provider final : public ProviderBase {
public:
    using State = T;
    using Build = std::function<T(Ref)>;
    class Element final : public ValueElement<T> {
    public:
        Element(ProviderContainer *c, const ProviderBase *p, Build build)
            : ValueElement<T>(c, p)
            , m_build(std::move(build))
        {
        }

    protected:
        void doBuild() override
        {
            const bool first = !this->m_state;
            this->m_state = std::make_shared<T>(m_build(this->currentRef()));
            if (!first)
                this->notifyListeners();
        }

    private:
        Build m_build;
    };

    Provider(const char *name, Build build, bool autoDispose = false)
        : ProviderBase(name, autoDispose)
        , m_build(std::move(build))
    {
    }
    Override overrideWith(Build build) const { return Override{this, std::any(std::move(build))}; }
    // Shorthand for a fixed value.
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref) { return value; });
    }
    std::shared_ptr<ElementBase> createElement(ProviderContainer *c, const std::any *ov) const override
    {
        return std::make_shared<Element>(c, this, ov ? std::any_cast<Build>(*ov) : m_build);
    }

private:
    Build m_build;
};

template<class N, class T>
class NotifierElementT;

// Base of a controller that owns a synchronous state. build() gives the state at each build;
// setState() replaces it and notifies the watchers.
template<class T>
class Notifier : public QObject {
public:
    using StateType = T;
    virtual T build() = 0;
    const T &state() const { return m_element->current(); }
    void setState(T value) { m_element->setState(std::move(value)); }
    const Ref &ref() const { return m_ref; }

private:
    template<class, class>
    friend class NotifierElementT;
    ValueElement<T> *m_element = nullptr;
    Ref m_ref;
};

template<class N, class T>
class NotifierElementT final : public ValueElement<T> {
public:
    NotifierElementT(ProviderContainer *c, const ProviderBase *p, std::unique_ptr<N> n)
        : ValueElement<T>(c, p)
        , m_notifier(std::move(n))
    {
        static_cast<Notifier<T> *>(m_notifier.get())->m_element = this;
    }
    N *notifier()
    {
        this->flushIfDirty();
        return m_notifier.get();
    }

protected:
    void doBuild() override
    {
        const bool first = !this->m_state;
        static_cast<Notifier<T> *>(m_notifier.get())->m_ref = this->currentRef();
        this->m_state = std::make_shared<T>(m_notifier->build());
        if (!first)
            this->notifyListeners();
    }

private:
    std::unique_ptr<N> m_notifier;
};

template<class N>
class NotifierProvider final : public ProviderBase {
public:
    using NotifierType = N;
    using State = typename N::StateType;
    using Element = NotifierElementT<N, State>;
    using Make = std::function<std::unique_ptr<N>()>;

    NotifierProvider(const char *name, Make make, bool autoDispose = false)
        : ProviderBase(name, autoDispose)
        , m_make(std::move(make))
    {
    }
    Override overrideWith(Make make) const { return Override{this, std::any(std::move(make))}; }
    std::shared_ptr<ElementBase> createElement(ProviderContainer *c, const std::any *ov) const override
    {
        auto make = ov ? std::any_cast<Make>(*ov) : m_make;
        return std::make_shared<Element>(c, this, make());
    }

private:
    Make m_make;
};

// ---- asynchronous providers -----------------------------------------------------------------

template<class T>
class AsyncElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    const AsyncValue<T> &state()
    {
        flushIfDirty();
        return m_state;
    }
    void setState(AsyncValue<T> value)
    {
        m_state = std::move(value);
        notifyListeners();
    }
    const AsyncValue<T> &current() const { return m_state; }
    int retries() const { return m_retries; }

protected:
    virtual QCoro::Task<T> makeBuild(Ref ref) = 0;

    void doBuild() override
    {
        const int gen = m_generation;
        if (m_built) {
            m_state = m_state.asLoading();
            notifyListeners();
        }
        m_built = true;
        if (m_disposed || m_generation != gen)
            return; // a listener rebuilt or disposed us meanwhile
        consume(std::static_pointer_cast<AsyncElement>(shared_from_this()), gen, makeBuild(currentRef()));
    }
    void onInvalidated() override { m_retries = 0; }

    static QCoro::Task<> consume(std::weak_ptr<AsyncElement> weak, int gen, QCoro::Task<T> task)
    {
        std::optional<T> result;
        std::exception_ptr error;
        if (task.isReady()) // an outcome is never applied inside the build that asked for it
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        try {
            T value = co_await std::move(task);
            result.emplace(std::move(value));
        } catch (...) {
            error = std::current_exception();
        }
        auto self = weak.lock();
        if (!self || self->m_disposed || self->m_generation != gen)
            co_return; // superseded: a newer build owns the state
        if (result) {
            self->m_retries = 0;
            self->setState(self->m_state.withValue(std::move(*result)));
        } else {
            self->failed(error, gen);
        }
    }

    void failed(std::exception_ptr error, int gen);

    AsyncValue<T> m_state = AsyncValue<T>::loading();
    int m_retries = 0;
    bool m_built = false;
};

void scheduleRetry(ProviderContainer *container, std::weak_ptr<ElementBase> element, int generation,
                   std::chrono::milliseconds delay);

template<class T>
void AsyncElement<T>::failed(std::exception_ptr error, int gen)
{
    const auto &policy = m_container->retryPolicy();
    const auto delay = policy.delayFor ? policy.delayFor(m_retries, error) : std::nullopt;
    if (delay) {
        ++m_retries;
        // A retry is pending: loading, with the failure kept for the views.
        setState(m_state.withError(error).asLoading());
        if (!m_disposed && m_generation == gen)
            scheduleRetry(m_container, weak_from_this(), gen, *delay);
    } else {
        setState(m_state.withError(error));
    }
}

// An asynchronous value computed by a coroutine.
template<class T>
class FutureProvider final : public ProviderBase {
public:
    using State = AsyncValue<T>;
    using Build = std::function<QCoro::Task<T>(Ref)>;
    class Element final : public AsyncElement<T> {
    public:
        Element(ProviderContainer *c, const ProviderBase *p, Build build)
            : AsyncElement<T>(c, p)
            , m_build(std::move(build))
        {
        }

    protected:
        QCoro::Task<T> makeBuild(Ref ref) override { return m_build(std::move(ref)); }

    private:
        Build m_build;
    };

    FutureProvider(const char *name, Build build, bool autoDispose = false)
        : ProviderBase(name, autoDispose)
        , m_build(std::move(build))
    {
    }
    Override overrideWith(Build build) const { return Override{this, std::any(std::move(build))}; }
    std::shared_ptr<ElementBase> createElement(ProviderContainer *c, const std::any *ov) const override
    {
        return std::make_shared<Element>(c, this, ov ? std::any_cast<Build>(*ov) : m_build);
    }

private:
    Build m_build;
};

template<class N, class T>
class AsyncNotifierElementT;

// Base of a controller with an asynchronous state: build() is a coroutine; setState()
// replaces the state at once (no loading phase).
template<class T>
class AsyncNotifier : public QObject {
public:
    using ValueType = T;
    virtual QCoro::Task<T> build() = 0;
    const AsyncValue<T> &state() const { return m_element->current(); }
    void setState(AsyncValue<T> value) { m_element->setState(std::move(value)); }
    const Ref &ref() const { return m_ref; }

private:
    template<class, class>
    friend class AsyncNotifierElementT;
    AsyncElement<T> *m_element = nullptr;
    Ref m_ref;
};

template<class N, class T>
class AsyncNotifierElementT final : public AsyncElement<T> {
public:
    AsyncNotifierElementT(ProviderContainer *c, const ProviderBase *p, std::unique_ptr<N> n)
        : AsyncElement<T>(c, p)
        , m_notifier(std::move(n))
    {
        static_cast<AsyncNotifier<T> *>(m_notifier.get())->m_element = this;
    }
    ~AsyncNotifierElementT() override = default;
    N *notifier()
    {
        this->flushIfDirty();
        return m_notifier.get();
    }

protected:
    QCoro::Task<T> makeBuild(Ref ref) override
    {
        static_cast<AsyncNotifier<T> *>(m_notifier.get())->m_ref = ref;
        return m_notifier->build();
    }

private:
    std::unique_ptr<N> m_notifier;
};

template<class N>
class AsyncNotifierProvider final : public ProviderBase {
public:
    using NotifierType = N;
    using ValueType = typename N::ValueType;
    using State = AsyncValue<ValueType>;
    using Element = AsyncNotifierElementT<N, ValueType>;
    using Make = std::function<std::unique_ptr<N>()>;

    AsyncNotifierProvider(const char *name, Make make, bool autoDispose = false)
        : ProviderBase(name, autoDispose)
        , m_make(std::move(make))
    {
    }
    Override overrideWith(Make make) const { return Override{this, std::any(std::move(make))}; }
    std::shared_ptr<ElementBase> createElement(ProviderContainer *c, const std::any *ov) const override
    {
        auto make = ov ? std::any_cast<Make>(*ov) : m_make;
        return std::make_shared<Element>(c, this, make());
    }

private:
    Make m_make;
};

} // namespace state
