/*
 * Arranges items either in wrapping, centred lines or as a pair that sits side by side when there
 * is room and stacks when there is not. The shared base owns the items and leaves placement to
 * doLayout(), which returns the height needed for a width and moves items only when `apply` is
 * true. Measuring and placing thus go through the same arithmetic and cannot disagree.
 */
#include <orvan_ui/components/wrap.h>

#include <QWidget>

namespace orvan::ui {

namespace {
bool visible(QLayoutItem *item)
{
    return !item->isEmpty();
}
// The width an item really takes from a slot `slot` wide: its maximum caps it (a widget item
// is never stretched past it), so its height must be asked for that width, not the slot's.
int widthIn(QLayoutItem *item, int slot)
{
    return std::max(0, std::min(slot, item->maximumSize().width()));
}
int heightAt(QLayoutItem *item, int width)
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}
} // namespace

OrvanItemLayout::~OrvanItemLayout()
{
    // Deletes the layout items only; the widgets they wrap belong to their parent widget.
    qDeleteAll(m_items);
}

QLayoutItem *OrvanItemLayout::takeAt(int index)
{
    // Ownership passes to the caller. An index out of range gives null, which ends the usual loop
    // that empties a layout.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void OrvanItemLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

QList<QLayoutItem *> OrvanItemLayout::shownItems() const
{
    QList<QLayoutItem *> out;
    for (QLayoutItem *i : m_items)
        if (visible(i))
            out << i;
    return out;
}

QSize OrvanItemLayout::sizeHint() const
{
    int w = 0, h = 0, n = 0;
    for (QLayoutItem *i : shownItems()) {
        // The gap goes before every item but the first: widths 40 and 60 with a gap of 8 give 108.
        w += i->sizeHint().width() + (n++ ? lineGap() : 0);
        h = std::max(h, i->sizeHint().height());
    }
    return QSize(w, h);
}

QSize OrvanItemLayout::minimumSize() const
{
    QSize s;
    // As wide as the widest single minimum, not their sum, because items can go below one another.
    for (QLayoutItem *i : shownItems())
        s = s.expandedTo(i->minimumSize());
    return s;
}

OrvanFlowLayout::OrvanFlowLayout(int spacing, int runSpacing, QWidget *parent)
    : OrvanItemLayout(parent)
    , m_spacing(spacing)
    , m_runSpacing(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

int OrvanFlowLayout::doLayout(const QRect &rect, bool apply) const
{
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    QList<QPair<QLayoutItem *, QRect>> line;
    // Items wait in `line` until it is complete, since centring needs the height of its tallest
    // item.
    const auto flush = [&] {
        if (apply)
            for (auto &[item, r] : line) // centre each item on its line
                item->setGeometry(QRect(r.x(), r.y() + (lineHeight - r.height()) / 2, r.width(), r.height()));
        line.clear();
    };
    for (QLayoutItem *item : shownItems()) {
        // An item wider than a whole line takes the line and grows downwards if it can.
        const int width = widthIn(item, std::min(item->sizeHint().width(), rect.width()));
        const QSize size(width, heightAt(item, width));
        // The first item of a line never wraps, however wide, so no empty line arises. With width
        // 100, spacing 8 and three items of 40, the third would start at 96 and end at 136, so it
        // moves down. QRect::right() is x + width - 1, hence the + 1.
        if (x > rect.x() && x + size.width() > rect.right() + 1) {
            flush();
            x = rect.x();
            y += lineHeight + m_runSpacing;
            lineHeight = 0;
        }
        line << qMakePair(item, QRect(QPoint(x, y), size));
        x += size.width() + m_spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    flush();
    return y + lineHeight - rect.y();
}

OrvanSplitLayout::OrvanSplitLayout(int gap, int runGap, QWidget *parent)
    : OrvanItemLayout(parent)
    , m_gap(gap)
    , m_runGap(runGap)
{
    // doLayout() works from the edges of the rectangle and subtracts no margins, so they are kept
    // at zero.
    setContentsMargins(0, 0, 0, 0);
}

int OrvanSplitLayout::doLayout(const QRect &rect, bool apply) const
{
    const QList<QLayoutItem *> items = shownItems();
    if (items.isEmpty())
        return 0;
    QLayoutItem *first = items[0];
    QLayoutItem *second = items.size() > 1 ? items[1] : nullptr;
    const int w = rect.width();
    if (!second) {
        const int w1 = widthIn(first, w);
        const int h = heightAt(first, w1);
        if (apply)
            first->setGeometry(QRect(rect.x(), rect.y(), w1, h));
        return h;
    }
    const QSize s2 = second->sizeHint();
    const int firstNatural = widthIn(first, first->sizeHint().width());
    // For a width of 300, a gap of 16 and a second item of 80, a first item of 200 fits (296) and
    // one of 210 does not (306).
    const bool fits = firstNatural + m_gap + s2.width() <= w;
    m_wrapped = !fits;
    if (fits) {
        // The first item may grow into all the room left, up to its maximum, while the second
        // keeps its hinted width at the right edge.
        const int w1 = widthIn(first, w - m_gap - s2.width());
        const int h1 = heightAt(first, w1);
        const int h = std::max(h1, s2.height());
        if (apply) {
            first->setGeometry(QRect(rect.x(), rect.y() + (h - h1) / 2, w1, h1));
            second->setGeometry(QRect(rect.right() + 1 - s2.width(), rect.y() + (h - s2.height()) / 2, s2.width(), s2.height()));
        }
        return h;
    }
    const int w1 = widthIn(first, w);
    const int h1 = heightAt(first, w1);
    // Stacked, the second item may be narrower than its hint, so its height is asked again for the
    // width it gets.
    const int w2 = widthIn(second, std::min(w, s2.width()));
    const int h2 = heightAt(second, w2);
    if (apply) {
        first->setGeometry(QRect(rect.x(), rect.y(), w1, h1));
        second->setGeometry(QRect(rect.x(), rect.y() + h1 + m_runGap, w2, h2));
    }
    return h1 + m_runGap + h2;
}

} // namespace orvan::ui
