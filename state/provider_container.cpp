/*
 * Creates, rebuilds and disposes the elements behind providers. element() finds or makes one and
 * brings it up to date; when its state changes, notify() calls the listeners, and a dependent's
 * listener calls invalidate(), which rebuilds at once or only marks the element dirty. supersede()
 * raises the generation, so dependency listeners and retry timers that hold an older number are
 * ignored. Unwatched auto-disposing elements go in a later turn of the event loop.
 */
#include <state/provider_container.h>

#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <string>

namespace state {

namespace {
constexpr const char *containerProperty = "_orvan_provider_container";
}

// ---- Ref ------------------------------------------------------------------------------------

std::shared_ptr<Element> Ref::lock() const
{
    auto el = m_element.lock();
    if (!el)
        throw std::logic_error("provider ref used after its element was disposed");
    return el;
}

void Ref::invalidate(const ProviderBase &provider) const
{
    lock()->container().invalidate(provider);
}

void Ref::invalidateSelf() const
{
    // A build that is already over must not invalidate the newer one, so a stale generation does
    // nothing here.
    if (auto el = m_element.lock(); el && el->generation() == m_generation)
        el->invalidate();
}

void Ref::onDispose(std::function<void()> step) const
{
    auto el = m_element.lock();
    // A coroutine may get here after its build was superseded; storing the step would tie it to
    // the newer build.
    if (!el || el->generation() != m_generation) {
        step();
        return;
    }
    el->addDisposer(std::move(step));
}

bool Ref::exists() const
{
    auto el = m_element.lock();
    return el && !el->disposed();
}

ProviderContainer *Ref::container() const
{
    auto el = m_element.lock();
    return el ? &el->container() : nullptr;
}

// ---- Element --------------------------------------------------------------------------------

quint64 Element::addListener(std::function<void()> listener)
{
    const quint64 id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void Element::removeListener(quint64 id)
{
    m_listeners.erase(id);
    if (m_listeners.empty())
        m_container.scheduleDisposeCheck(*this);
}

void Element::addDependency(const std::shared_ptr<Element> &dependency, quint64 listenerId)
{
    m_dependencies.emplace_back(dependency, listenerId);
}

void Element::notify()
{
    // Listeners may come and go during the calls. If listener 1 rebuilds its element and watches
    // again as 4, a snapshot of 1, 2 leaves 4 for the next round, and a removed 2 is skipped.
    std::vector<quint64> ids;
    ids.reserve(m_listeners.size());
    for (const auto &entry : m_listeners)
        ids.push_back(entry.first);
    // A listener may lead the container to drop this element, which must outlive the loop.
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

void Element::supersede()
{
    // Raised before the steps run, so an onDispose() made by one of them through the old ref runs
    // at once.
    ++m_generation;
    auto steps = std::exchange(m_disposers, {});
    for (auto &step : steps)
        step();
    auto dependencies = std::exchange(m_dependencies, {});
    for (auto &[weak, id] : dependencies)
        if (auto dependency = weak.lock())
            dependency->removeListener(id);
}

void Element::rebuild()
{
    supersede();
    // Cleared before build(), so an invalidation during an unwatched build leaves the element
    // dirty for the next use.
    m_dirty = false;
    build();
}

void Element::invalidate()
{
    if (m_disposed)
        return;
    // An explicit invalidation gives a fresh set of retries; the timer in retryLater() calls
    // rebuild() directly and keeps the count.
    m_retries = 0;
    if (watched()) {
        rebuild();
        return;
    }
    // Nobody watches: build again at the next use; a running build is superseded now.
    supersede();
    m_dirty = true;
    m_container.scheduleDisposeCheck(*this);
}

void Element::ensureBuilt()
{
    if (m_dirty && !m_disposed)
        rebuild();
}

void Element::dispose()
{
    if (m_disposed)
        return;
    supersede();
    m_disposed = true;
}

void Element::retryLater(std::chrono::milliseconds delay, int generation)
{
    // The caller has just notified listeners, and one of them may have started a newer build.
    if (m_disposed || m_generation != generation)
        return;
    ++m_retries;
    std::weak_ptr<Element> weak = weak_from_this();
    QTimer::singleShot(m_container.retryPolicy().scaled(delay), &m_container, [weak, generation] {
        // Invalidated or disposed meanwhile: that newer build counts instead.
        if (auto el = weak.lock(); el && !el->m_disposed && el->m_generation == generation)
            el->rebuild();
    });
}

// ---- ProviderContainer ----------------------------------------------------------------------

ProviderContainer::ProviderContainer(std::vector<Override> overrides, RetryPolicy retry, QObject *parent)
    : QObject(parent)
    , m_overrides(std::move(overrides))
    , m_retry(retry)
{
}

ProviderContainer::~ProviderContainer()
{
    // From here element() refuses to create elements and no dispose checks are queued.
    m_destroying = true;
    while (!m_elements.empty()) {
        auto el = m_elements.back();
        el->dispose();
        m_elements.pop_back();
    }
}

std::shared_ptr<Element> ProviderContainer::existing(const ProviderBase &provider) const
{
    // Matched by address, not name: two providers with equal names get separate elements.
    auto it = std::find_if(m_elements.begin(), m_elements.end(),
                           [&](const auto &el) { return &el->provider() == &provider; });
    return it == m_elements.end() ? nullptr : *it;
}

std::shared_ptr<Element> ProviderContainer::element(const ProviderBase &provider)
{
    if (auto el = existing(provider)) {
        el->ensureBuilt();
        return el;
    }
    if (m_destroying)
        throw std::logic_error(std::string(provider.name()) + " read while its container is being destroyed");
    // Of two overrides for one provider, the later one holds.
    auto ov = std::find_if(m_overrides.rbegin(), m_overrides.rend(),
                           [&](const Override &o) { return o.provider == &provider; });
    auto el = ov == m_overrides.rend() ? provider.create(*this) : ov->create(*this);
    // Stored before it is built, so a lookup of this provider during its own build finds this
    // element instead of creating another without end.
    m_elements.push_back(el);
    el->rebuild();
    return el;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    if (auto el = existing(provider))
        el->invalidate();
}

void ProviderContainer::scheduleDisposeCheck(Element &element)
{
    if (!element.provider().autoDispose() || element.disposed() || m_destroying)
        return;
    // The delay lets a caller read and then listen, or a rebuild drop its last listener and watch
    // again, without losing the element. Several checks may be queued; after one disposes it, the
    // others return early.
    QTimer::singleShot(0, this, [this, weak = element.weak_from_this()] {
        auto el = weak.lock();
        if (!el || el->disposed() || el->watched())
            return;
        el->dispose();
        std::erase(m_elements, el);
    });
}

ProviderContainer *ProviderContainer::of(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent()) {
        const QVariant v = o->property(containerProperty);
        // An attached null pointer is still a valid QVariant, so it ends the search and gives
        // nullptr.
        if (v.isValid())
            return static_cast<ProviderContainer *>(v.value<QObject *>());
    }
    return nullptr;
}

void ProviderContainer::attach(QObject *object, ProviderContainer *container)
{
    // Stored as QObject * because of() asks for exactly that type. The object does not own the
    // container.
    object->setProperty(containerProperty, QVariant::fromValue(static_cast<QObject *>(container)));
}

} // namespace state
