/*
 * Moves keyboard focus around layers that cover a window: it lists the tab stops, remembers where
 * focus was, puts it back, and disables what lies behind. Both capture() and restore() count only
 * enabled widgets as stops, so capture() belongs before ModalBarrier::raise() and restore() after
 * release(). Widgets are held in QPointers throughout, since they may be destroyed while a layer
 * shows.
 */
#include <orvan_ui/components/modal.h>

#include <QLayout>
#include <QScrollArea>
#include <QTimer>

namespace orvan::ui {

bool isTabStop(const QWidget *w)
{
    return w && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && !w->focusProxy();
}

namespace {

void layoutWidgets(QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            out << w;
        else if (QLayout *inner = item->layout())
            layoutWidgets(inner, out);
    }
}

// Depth first: a container comes before its own descendants, and a hidden widget cuts off its
// whole subtree, even when `keep` is inside it.
void collectStops(QWidget *w, const QWidget *keep, QList<QWidget *> &out)
{
    QList<QWidget *> kids;
    if (QLayout *l = w->layout())
        layoutWidgets(l, kids);
    // Layout widgets are in the list already; this adds the remaining children once each, leaving
    // out separate windows.
    for (QObject *o : w->children())
        if (auto *c = qobject_cast<QWidget *>(o); c && !c->isWindow() && !kids.contains(c))
            kids << c;
    for (QWidget *c : std::as_const(kids)) {
        if (!c->isVisible() || c->parentWidget() != w)
            continue;
        if (c == keep || isTabStop(c))
            out << c;
        collectStops(c, keep, out);
    }
}

} // namespace

QList<QWidget *> tabStopsIn(QWidget *root, const QWidget *keep)
{
    QList<QWidget *> out;
    if (root)
        collectStops(root, keep, out);
    return out;
}

void focusAndReveal(QWidget *w, Qt::FocusReason reason)
{
    if (!w)
        return;
    w->setFocus(reason);
    const auto reveal = [](QWidget *target) {
        for (QWidget *p = target->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p))
                area->ensureWidgetVisible(target, 16, 16);
    };
    // Walks outwards, so with nested scroll areas the inner one scrolls before the one around it.
    reveal(w);
    // A part that has just come back on screen lays itself out first: once more after that.
    QTimer::singleShot(0, w, [w, reveal] {
        if (w->hasFocus())
            reveal(w);
    });
}

void FocusReturn::capture(QWidget *focus, QWidget *anchor)
{
    m_target = focus;
    m_chain.clear();
    m_after.clear();
    for (QWidget *w = focus ? focus : anchor; w; w = w->parentWidget()) {
        m_chain << w;
        if (w->isWindow())
            break;
    }
    if (!focus || m_chain.isEmpty())
        return;
    // With stops A, B, C, D and focus on B, m_after becomes C, D. A focus widget that is no tab
    // stop now leaves it empty, and restore() falls back to the first stop of a part.
    const QList<QWidget *> all = tabStopsIn(m_chain.last());
    const qsizetype at = all.indexOf(focus);
    if (at >= 0)
        for (qsizetype i = at + 1; i < all.size(); ++i)
            m_after << all[i];
}

bool FocusReturn::restore() const
{
    if (isTabStop(m_target)) {
        focusAndReveal(m_target);
        return true;
    }
    // Nearest part first, so focus moves as short a way as it can; destroyed or hidden parts are
    // passed over.
    for (const QPointer<QWidget> &part : m_chain) {
        if (!part || !part->isVisible())
            continue;
        for (const QPointer<QWidget> &next : m_after)
            if (isTabStop(next) && part->isAncestorOf(next)) {
                focusAndReveal(next);
                return true;
            }
        // The target itself was refused above, so the search goes on in its parent rather than
        // among its children.
        if (part == m_target)
            continue;
        const QList<QWidget *> stops = tabStopsIn(part);
        if (!stops.isEmpty()) {
            focusAndReveal(stops.first());
            return true;
        }
    }
    return false;
}

void ModalBarrier::raise(QWidget *layer)
{
    // Raising twice must not lose the first list, or those widgets would stay disabled.
    release();
    m_raised = true;
    for (QWidget *w = layer; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        // A copy: disabling moves focus, which may add or remove children (focus rings).
        QList<QPointer<QWidget>> siblings;
        for (QObject *o : parent->children())
            if (auto *sw = qobject_cast<QWidget *>(o))
                siblings << sw;
        for (const QPointer<QWidget> &sibling : std::as_const(siblings)) {
            if (!sibling || sibling == w || sibling->isWindow() || !sibling->isEnabled())
                continue;
            // Layers shown over this one (a toast over a dialog) stay reachable.
            if (sibling->property("orvanLayer").toBool())
                continue;
            // Its descendants become disabled with it, so one level of siblings per ancestor is
            // enough.
            sibling->setEnabled(false);
            m_disabled << sibling;
        }
    }
}

void ModalBarrier::release()
{
    for (const QPointer<QWidget> &w : std::as_const(m_disabled))
        if (w)
            w->setEnabled(true);
    m_disabled.clear();
    m_raised = false;
}

} // namespace orvan::ui
