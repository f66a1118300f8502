/*
 * Fits one owned item into a column of limited width and reports the height that width leads to.
 * heightForWidth and setGeometry get the width the same way, from innerWidth capped by the item's
 * maximum, so the height promised to the parent matches the one given. columnLeft then picks the
 * left edge.
 */
#include <testvale_host/host_page/column_layout.h>

#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace testvale {

CenteredColumnLayout::CenteredColumnLayout(int maxWidth, QWidget *parent)
    : QLayout(parent)
    , m_maxWidth(maxWidth)
{
}

CenteredColumnLayout::~CenteredColumnLayout()
{
    delete m_item;
}

void CenteredColumnLayout::addItem(QLayoutItem *item)
{
    // The layout owns its item, so a second one replaces and frees the first.
    delete m_item;
    m_item = item;
}

QLayoutItem *CenteredColumnLayout::takeAt(int index)
{
    if (index != 0 || !m_item)
        return nullptr;
    // Ownership passes to the caller; m_item is cleared so the destructor does not delete it
    // again.
    QLayoutItem *i = m_item;
    m_item = nullptr;
    return i;
}

namespace {
// How wide the area's vertical scroll bar is when it shows.
int barWidth(const QAbstractScrollArea *area)
{
    return area->verticalScrollBar()->sizeHint().width();
}
} // namespace

int CenteredColumnLayout::innerWidth(int width) const
{
    const QMargins m = contentsMargins();
    // The bar's room is taken off even while it is hidden: area 500, bar 16 and side margins of 20
    // give 444 for a width of 500 or 484.
    if (m_area)
        width = std::min(width, m_area->width() - barWidth(m_area));
    return std::max(0, std::min(m_maxWidth, width - m.left() - m.right()));
}

int CenteredColumnLayout::columnLeft(const QRect &rect, int w) const
{
    const QMargins m = contentsMargins();
    if (!m_area)
        return rect.left() + m.left() + (rect.width() - m.left() - m.right() - w) / 2;
    const int whole = m_area->width();
    const int beside = whole - barWidth(m_area);
    int x = (whole - w) / 2;
    // Area 1000, bar 16, right margin 10, w 960: x = 20 would end at 980, past 974, so x becomes
    // (984 - 960) / 2 = 12.
    if (x + w > beside - m.right())
        x = (beside - w) / 2;
    const int lowest = m.left();
    // std::clamp needs its bounds in order; a column too wide for rect starts at the left margin.
    const int highest = std::max(lowest, rect.width() - m.right() - w);
    return rect.left() + std::clamp(x, lowest, highest);
}

QSize CenteredColumnLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSize inner = m_item ? m_item->sizeHint() : QSize();
    const int w = std::min(m_maxWidth, inner.width());
    const int h = m_item && m_item->hasHeightForWidth() ? m_item->heightForWidth(w) : inner.height();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

QSize CenteredColumnLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    const QSize inner = m_item ? m_item->minimumSize() : QSize();
    return QSize(std::min(m_maxWidth, inner.width()) + m.left() + m.right(), inner.height() + m.top() + m.bottom());
}

int CenteredColumnLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    if (!m_item)
        return m.top() + m.bottom();
    // Measured at the column's full width, a wrapping item with a narrower maximum would be
    // reported too short.
    const int w = std::min(innerWidth(width), m_item->maximumSize().width());
    const int h = m_item->hasHeightForWidth() ? m_item->heightForWidth(w) : m_item->sizeHint().height();
    return h + m.top() + m.bottom();
}

void CenteredColumnLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (!m_item)
        return;
    const QMargins m = contentsMargins();
    // The item's own maximum may be narrower than the column: its height follows what it gets.
    const int w = std::min(innerWidth(rect.width()), m_item->maximumSize().width());
    const int x = columnLeft(rect, w);
    int h = m_item->hasHeightForWidth() ? m_item->heightForWidth(w) : m_item->sizeHint().height();
    // Only stretches: taller content keeps its own height.
    if (m_fillHeight)
        h = std::max(h, rect.height() - m.top() - m.bottom());
    m_item->setGeometry(QRect(x, rect.top() + m.top(), w, h));
}

} // namespace testvale
