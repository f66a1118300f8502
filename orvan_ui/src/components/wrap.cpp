/*
 * Places items for two height-for-width layouts, one that wraps like text and one that pushes two
 * items apart. In both, doLayout does the arithmetic: heightForWidth runs it with apply false to
 * measure, and setGeometry runs it with apply true to move the items, so measured and real heights
 * come from the same code. Hidden items are skipped throughout and take no gap.
 */
#include "wrap.h"

#include <QWidget>

namespace orvan::ui {

namespace {
bool visible(QLayoutItem *item)
{
    // A widget's item counts as empty while the widget is hidden, so hiding one closes its place.
    return !item->isEmpty();
}
int heightAt(QLayoutItem *item, int width)
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}
} // namespace

OrvanFlowLayout::OrvanFlowLayout(int spacing, int runSpacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_runSpacing(runSpacing)
{
    // doLayout works on the whole rect and never subtracts margins, so they start at zero.
    setContentsMargins(0, 0, 0, 0);
}

OrvanFlowLayout::~OrvanFlowLayout()
{
    // The layout owns the items left in the list; one removed by takeAt belongs to the caller.
    qDeleteAll(m_items);
}

void OrvanFlowLayout::addItem(QLayoutItem *item)
{
    m_items << item;
}

QLayoutItem *OrvanFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize OrvanFlowLayout::sizeHint() const
{
    int w = 0, h = 0, n = 0;
    for (QLayoutItem *i : m_items) {
        if (!visible(i))
            continue;
        // The gap goes before each shown item but the first, giving the width of a single
        // unwrapped line.
        w += i->sizeHint().width() + (n++ ? m_spacing : 0);
        h = std::max(h, i->sizeHint().height());
    }
    return QSize(w, h);
}

QSize OrvanFlowLayout::minimumSize() const
{
    // Lines can wrap, so the narrowest usable width is that of the widest single item.
    QSize s;
    for (QLayoutItem *i : m_items)
        if (visible(i))
            s = s.expandedTo(i->minimumSize());
    return s;
}

int OrvanFlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

void OrvanFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int OrvanFlowLayout::doLayout(const QRect &rect, bool apply) const
{
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    QList<QPair<QLayoutItem *, QRect>> line;
    // An item can be centred only once its line's height is known, so rects are collected and
    // applied when the line ends.
    const auto flush = [&] {
        if (apply)
            for (auto &[item, r] : line) // centre each item on its line
                item->setGeometry(QRect(r.x(), r.y() + (lineHeight - r.height()) / 2, r.width(), r.height()));
        line.clear();
    };
    for (QLayoutItem *item : m_items) {
        if (!visible(item))
            continue;
        const QSize hint = item->sizeHint();
        // The first item of a line stays even when it is too wide. At width 100 and spacing 8,
        // items 40, 40 and 30 wide start at 0, 48 and 96; the third would end at 126, so it wraps.
        // The + 1 is there because QRect::right() is x + width - 1.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            flush();
            x = rect.x();
            y += lineHeight + m_runSpacing;
            lineHeight = 0;
        }
        line << qMakePair(item, QRect(QPoint(x, y), hint));
        x += hint.width() + m_spacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    flush();
    return y + lineHeight - rect.y();
}

OrvanSplitLayout::OrvanSplitLayout(int gap, int runGap, QWidget *parent)
    : QLayout(parent)
    , m_gap(gap)
    , m_runGap(runGap)
{
    setContentsMargins(0, 0, 0, 0);
}

OrvanSplitLayout::~OrvanSplitLayout()
{
    qDeleteAll(m_items);
}

void OrvanSplitLayout::addItem(QLayoutItem *item)
{
    m_items << item;
}

QLayoutItem *OrvanSplitLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize OrvanSplitLayout::sizeHint() const
{
    int w = 0, h = 0;
    for (QLayoutItem *i : m_items) {
        if (!visible(i))
            continue;
        w += i->sizeHint().width() + (w ? m_gap : 0);
        h = std::max(h, i->sizeHint().height());
    }
    return QSize(w, h);
}

QSize OrvanSplitLayout::minimumSize() const
{
    QSize s;
    for (QLayoutItem *i : m_items)
        if (visible(i))
            s = s.expandedTo(i->minimumSize());
    return s;
}

int OrvanSplitLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

void OrvanSplitLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int OrvanSplitLayout::doLayout(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> items;
    for (QLayoutItem *i : m_items)
        if (visible(i))
            items << i;
    if (items.isEmpty())
        return 0;
    QLayoutItem *first = items[0];
    QLayoutItem *second = items.size() > 1 ? items[1] : nullptr;
    const int w = rect.width();
    // A lone item gets the full width.
    if (!second) {
        const int h = heightAt(first, w);
        if (apply)
            first->setGeometry(QRect(rect.x(), rect.y(), w, h));
        return h;
    }
    const QSize s2 = second->sizeHint();
    const int firstNatural = first->sizeHint().width();
    // With w 300, gap 16 and natural widths 100 and 80, the pair needs 196 and fits: the first
    // item is stretched to 204 and the second starts at 220, flush right.
    const bool fits = firstNatural + m_gap + s2.width() <= w;
    m_wrapped = !fits;
    if (fits) {
        const int w1 = w - m_gap - s2.width();
        const int h1 = heightAt(first, w1);
        const int h = std::max(h1, s2.height());
        if (apply) {
            first->setGeometry(QRect(rect.x(), rect.y() + (h - h1) / 2, w1, h1));
            second->setGeometry(QRect(rect.right() + 1 - s2.width(), rect.y() + (h - s2.height()) / 2, s2.width(), s2.height()));
        }
        return h;
    }
    // Stacked, the first item takes the full width and may grow taller; the second keeps its own
    // width, cut to w.
    const int h1 = heightAt(first, w);
    const int w2 = std::min(w, s2.width());
    const int h2 = heightAt(second, w2);
    if (apply) {
        first->setGeometry(QRect(rect.x(), rect.y(), w, h1));
        second->setGeometry(QRect(rect.x(), rect.y() + h1 + m_runGap, w2, h2));
    }
    return h1 + m_runGap + h2;
}

} // namespace orvan::ui
