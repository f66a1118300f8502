#include "provider_container.h"

#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace state {

namespace {
constexpr const char *containerProperty = "_orvan_provider_container";
}

// ---- Ref ------------------------------------------------------------------------------------

std::shared_ptr<ElementBase> Ref::lock() const
{
    auto el = m_element.lock();
    if (!el)
        throw std::logic_error("provider ref used after its element was disposed");
    return el;
}

void Ref::invalidate(const ProviderBase &provider) const
{
    lock()->container()->invalidate(provider);
}

void Ref::onDispose(std::function<void()> step) const
{
    auto el = m_element.lock();
    if (!el || el->generation() != m_generation) {
        step(); // the build it belongs to is already over
        return;
    }
    el->addDisposer(std::move(step));
}

void Ref::invalidateSelf() const
{
    if (auto el = m_element.lock(); el && el->generation() == m_generation)
        el->invalidate();
}

bool Ref::mounted() const
{
    auto el = m_element.lock();
    return el && !el->disposed() && el->generation() == m_generation;
}

bool Ref::exists() const
{
    auto el = m_element.lock();
    return el && !el->disposed();
}

ProviderContainer *Ref::container() const
{
    auto el = m_element.lock();
    return el ? el->container() : nullptr;
}

// ---- ElementBase ----------------------------------------------------------------------------

quint64 ElementBase::addListener(std::function<void()> listener)
{
    const quint64 id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void ElementBase::removeListener(quint64 id)
{
    m_listeners.erase(id);
    if (m_listeners.empty() && m_provider->autoDispose() && !m_disposed)
        m_container->scheduleDisposeCheck(shared_from_this());
}

void ElementBase::notifyListeners()
{
    std::vector<quint64> ids;
    ids.reserve(m_listeners.size());
    for (const auto &[id, _] : m_listeners)
        ids.push_back(id);
    auto keepAlive = shared_from_this();
    for (quint64 id : ids) {
        auto it = m_listeners.find(id);
        if (it == m_listeners.end())
            continue;
        auto listener = it->second; // a listener may remove itself
        listener();
        if (m_disposed)
            return;
    }
}

void ElementBase::runCleanup()
{
    auto steps = std::move(m_disposers);
    m_disposers.clear();
    for (auto &step : steps)
        step();
    auto deps = std::move(m_dependencies);
    m_dependencies.clear();
    for (auto &[weak, id] : deps)
        if (auto dep = weak.lock())
            dep->removeListener(id);
}

void ElementBase::rebuild()
{
    runCleanup();
    ++m_generation;
    m_dirty = false;
    doBuild();
}

void ElementBase::invalidate()
{
    if (m_disposed)
        return;
    onInvalidated();
    if (m_listeners.empty()) {
        // Nobody watches: build again at the next use; a running build is superseded now.
        runCleanup();
        ++m_generation;
        m_dirty = true;
        if (m_provider->autoDispose())
            m_container->scheduleDisposeCheck(shared_from_this());
        return;
    }
    rebuild();
}

void ElementBase::flushIfDirty()
{
    if (m_dirty && !m_disposed)
        rebuild();
}

void ElementBase::addDependency(const std::shared_ptr<ElementBase> &dependency, quint64 listenerId)
{
    m_dependencies.emplace_back(dependency, listenerId);
}

void ElementBase::dispose()
{
    if (m_disposed)
        return;
    runCleanup();
    m_disposed = true;
    ++m_generation;
}

void Subscription::close()
{
    if (auto el = m_element.lock())
        el->removeListener(m_id);
    m_element.reset();
}

void scheduleRetry(ProviderContainer *container, std::weak_ptr<ElementBase> element, int generation,
                   std::chrono::milliseconds delay)
{
    const double scale = container->retryPolicy().timeScale;
    const int ms = static_cast<int>(std::llround(static_cast<double>(delay.count()) * scale));
    QTimer::singleShot(ms, container, [element = std::move(element), generation] {
        if (auto el = element.lock())
            el->retry(generation);
    });
}

void ElementBase::retry(int generation)
{
    // Invalidated or disposed meanwhile: that newer build counts instead.
    if (m_disposed || m_generation != generation || m_dirty)
        return;
    rebuild();
}

// ---- ProviderContainer ----------------------------------------------------------------------

ProviderContainer::ProviderContainer(std::vector<Override> overrides, RetryPolicy retry, QObject *parent)
    : QObject(parent)
    , m_retry(std::move(retry))
{
    for (auto &ov : overrides)
        m_overrides[ov.provider] = std::move(ov.build);
}

ProviderContainer::~ProviderContainer()
{
    m_destroying = true;
    // Last made, first gone: later providers depend on earlier ones.
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        auto found = m_elements.find(*it);
        if (found == m_elements.end())
            continue;
        auto el = found->second;
        el->dispose();
        m_elements.erase(found);
    }
}

std::shared_ptr<ElementBase> ProviderContainer::existingElement(const ProviderBase &provider) const
{
    auto it = m_elements.find(&provider);
    return it == m_elements.end() ? nullptr : it->second;
}

std::shared_ptr<ElementBase> ProviderContainer::elementFor(const ProviderBase &provider)
{
    if (auto el = existingElement(provider)) {
        el->flushIfDirty();
        return el;
    }
    if (m_destroying)
        throw std::logic_error("provider read while its container is being destroyed");
    auto ov = m_overrides.find(&provider);
    auto el = provider.createElement(this, ov == m_overrides.end() ? nullptr : &ov->second);
    m_elements.emplace(&provider, el);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), &provider), m_order.end());
    m_order.push_back(&provider);
    el->rebuild();
    return el;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    if (auto el = existingElement(provider))
        el->invalidate();
}

bool ProviderContainer::exists(const ProviderBase &provider) const
{
    return existingElement(provider) != nullptr;
}

void ProviderContainer::scheduleDisposeCheck(const std::shared_ptr<ElementBase> &element)
{
    if (!element->provider()->autoDispose() || m_destroying)
        return;
    std::weak_ptr<ElementBase> weak = element;
    QTimer::singleShot(0, this, [this, weak] {
        auto el = weak.lock();
        if (!el || el->disposed() || el->hasListeners())
            return;
        el->dispose();
        remove(el.get());
    });
}

void ProviderContainer::remove(ElementBase *element)
{
    auto it = m_elements.find(element->provider());
    if (it != m_elements.end() && it->second.get() == element)
        m_elements.erase(it);
}

ProviderContainer *ProviderContainer::of(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent()) {
        const QVariant v = o->property(containerProperty);
        if (v.isValid())
            return static_cast<ProviderContainer *>(v.value<QObject *>());
    }
    return nullptr;
}

void ProviderContainer::attach(QObject *object, ProviderContainer *container)
{
    object->setProperty(containerProperty, QVariant::fromValue(static_cast<QObject *>(container)));
}

} // namespace state
