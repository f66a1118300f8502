#pragma once

// Walks a window's visible texts: whether each is laid out whole, and what they all say.

#include <orvan_ui/components/text.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QWidget>

namespace testsupport {

inline QString describe(const QWidget *w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto *t = qobject_cast<const orvan::ui::OrvanText *>(w))
        name += QStringLiteral(" \"%1\"").arg(t->text());
    else if (auto *l = qobject_cast<const QLabel *>(w))
        name += QStringLiteral(" \"%1\"").arg(l->text());
    else if (auto *b = qobject_cast<const QAbstractButton *>(w))
        name += QStringLiteral(" \"%1\"").arg(b->text());
    return name;
}

// Every shown text widget under `root` whose box does not hold its text, or that pokes out of
// a parent (up to the scrolling content, which scrolls by design). Empty when all is whole.
inline QStringList cutTexts(QWidget *root)
{
    QStringList out;
    const auto texts = root->findChildren<QWidget *>();
    for (QWidget *w : texts) {
        if (!w->isVisible())
            continue;
        const bool isText = qobject_cast<orvan::ui::OrvanText *>(w) || qobject_cast<QLabel *>(w);
        const bool isButton = qobject_cast<QAbstractButton *>(w);
        if (!isText && !isButton)
            continue;
        if (isText && w->hasHeightForWidth()) {
            if (w->height() < w->heightForWidth(w->width()))
                out << QStringLiteral("%1: %2 high, its text needs %3 at width %4")
                           .arg(describe(w)).arg(w->height()).arg(w->heightForWidth(w->width())).arg(w->width());
        } else if (w->height() < w->sizeHint().height() || w->width() < w->sizeHint().width()) {
            out << QStringLiteral("%1: %2x%3, its text needs %4x%5")
                       .arg(describe(w)).arg(w->width()).arg(w->height()).arg(w->sizeHint().width()).arg(w->sizeHint().height());
        }
        QRect r = w->rect();
        for (QWidget *c = w, *p = w->parentWidget(); p && c != root; c = p, p = p->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea *>(p->parentWidget()))
                break; // the viewport: the content scrolls under it
            r.translate(c->pos());
            if (!p->rect().contains(r)) {
                out << QStringLiteral("%1: out of %2 (%3,%4 %5x%6 in %7x%8)")
                           .arg(describe(w), describe(p)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                           .arg(p->width()).arg(p->height());
                break;
            }
        }
    }
    return out;
}

// Every text a user or a screen reader meets under `root`: labels, button texts, tooltips,
// accessible names and descriptions, and the texts of the widgets' actions (menus).
inline QStringList shownTexts(QWidget *root)
{
    QStringList out;
    const auto add = [&out](const QString &t) {
        if (!t.isEmpty())
            out << t;
    };
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : all) {
        if (auto *m = qobject_cast<QMenu *>(w)) { // a closed menu still speaks when opened
            if (m->parentWidget() && m->parentWidget()->isVisibleTo(root))
                for (QAction *a : m->actions())
                    add(a->text());
            continue;
        }
        if (!w->isVisibleTo(root) && w != root)
            continue;
        if (auto *t = qobject_cast<orvan::ui::OrvanText *>(w))
            add(t->text());
        if (auto *l = qobject_cast<QLabel *>(w))
            add(l->text());
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            add(b->text());
        add(w->toolTip());
        add(w->accessibleName());
        add(w->accessibleDescription());
        for (QAction *a : w->actions()) {
            add(a->text());
            add(a->toolTip() == a->text() ? QString() : a->toolTip());
        }
    }
    return out;
}

} // namespace testsupport
