/*
 * Keeps a stack of weak pointers to pages and dialogs, with the top route last. A route leaves
 * through remove() or by being destroyed, and both ways end alike: the top page is shown, focus
 * goes back and routesChanged() is emitted. Parentage tells the two kinds apart: a route parented
 * to the navigator is a page, which it sizes, hides and deletes, while other routes are only
 * tracked.
 */
#include <testvale_host/navigator.h>

#include <QEvent>

namespace testvale {

HostNavigator::HostNavigator(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-navigator"));
}

HostNavigator::~HostNavigator()
{
    // The pages go with the base class; they must not call back into a navigator that is
    // already half gone.
    for (const auto &r : m_routes)
        if (r)
            disconnect(r, nullptr, this, nullptr);
    for (QObject *child : children())
        disconnect(child, nullptr, this, nullptr);
}

void HostNavigator::prune()
{
    m_routes.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
}

void HostNavigator::setHome(QWidget *home)
{
    home->setParent(this);
    home->setGeometry(rect());
    home->show();
    m_routes.prepend(home);
    emit routesChanged();
}

void HostNavigator::push(QWidget *page)
{
    // Focus is captured before the new page shows and the old one hides, since hiding a focused
    // widget moves the focus. topRoute() is still the route underneath here.
    orvan::ui::FocusReturn back;
    back.capture(window()->focusWidget(), topRoute());
    m_focusBefore.insert(page, back);
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    page->raise();
    addRoute(page);
    showTopPageOnly();
}

void HostNavigator::showTopPageOnly()
{
    QWidget *top = nullptr;
    // Dialogs are skipped: with home, a page and a dialog on the stack, the page stays visible and
    // only home is hidden.
    for (auto it = m_routes.rbegin(); it != m_routes.rend() && !top; ++it)
        if (*it && (*it)->parentWidget() == this)
            top = *it;
    if (top)
        top->show(); // first, so focus has somewhere to stay
    for (const auto &r : std::as_const(m_routes))
        if (r && r->parentWidget() == this && r != top)
            r->hide();
}

void HostNavigator::pushDialog(QWidget *dialog)
{
    addRoute(dialog);
}

void HostNavigator::addRoute(QWidget *route)
{
    prune();
    m_routes << route;
    // QPointers to the route are already null when destroyed() fires, so prune() drops its entry;
    // the captured pointer serves only as a lookup key.
    connect(route, &QObject::destroyed, this, [this, route] {
        prune();
        showTopPageOnly();
        returnFocus(route);
        emit routesChanged();
    });
    emit routesChanged();
}

void HostNavigator::remove(QWidget *route)
{
    prune();
    if (!m_routes.removeOne(route))
        return;
    // Without this, the later deletion would run the destroyed handler for a route already taken
    // off.
    disconnect(route, nullptr, this, nullptr);
    if (route->parentWidget() == this) {
        route->hide();
        route->deleteLater();
    }
    showTopPageOnly();
    returnFocus(route);
    emit routesChanged();
}

void HostNavigator::returnFocus(const QWidget *route)
{
    // Only push() stores an entry, so for dialogs and home this does nothing.
    const auto it = m_focusBefore.constFind(route);
    if (it == m_focusBefore.constEnd())
        return;
    const orvan::ui::FocusReturn before = *it;
    m_focusBefore.erase(it);
    before.restore();
}

QWidget *HostNavigator::topRoute() const
{
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

int HostNavigator::routeCount() const
{
    int n = 0;
    for (const auto &r : m_routes)
        n += r ? 1 : 0;
    return n;
}

QWidget *HostNavigator::routeOf(const QWidget *view) const
{
    for (const QWidget *w = view; w; w = w->parentWidget())
        for (const auto &r : m_routes)
            if (r == w)
                return r;
    return nullptr;
}

bool HostNavigator::isTopMost(const QWidget *view) const
{
    QWidget *route = routeOf(view);
    return route && route == topRoute();
}

HostNavigator *HostNavigator::of(const QWidget *view)
{
    for (const QWidget *w = view; w; w = w->parentWidget()) {
        if (auto *n = qobject_cast<HostNavigator *>(const_cast<QWidget *>(w)))
            return n;
        // Dialogs and overlays hang off the root: look for the navigator among its children.
        if (auto *n = w->findChild<HostNavigator *>(QString(), Qt::FindDirectChildrenOnly))
            return n;
    }
    return nullptr;
}

void HostNavigator::resizeEvent(QResizeEvent *)
{
    // Hidden pages are resized too, so they fit when they come back on top.
    for (const auto &r : m_routes)
        if (r && r->parentWidget() == this)
            r->setGeometry(rect());
}

} // namespace testvale
