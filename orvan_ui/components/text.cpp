#include <orvan_ui/components/text.h>

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace orvan::ui {

namespace {
// Lays `text` out in lines no wider than `width` (unbounded when width < 0).
QList<QTextLine> layoutLines(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (width >= 0)
            line.setLineWidth(width);
        lines << line;
    }
    layout.endLayout();
    return lines;
}
} // namespace

OrvanText::OrvanText(QWidget *parent)
    : QWidget(parent)
{
    forgetMeasures();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy p = sizePolicy();
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

OrvanText::OrvanText(const QString &text, const OrvanTextStyle &style, QWidget *parent)
    : OrvanText(parent)
{
    m_style = style;
    setFont(style.font());
    setText(text);
}

void OrvanText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    forgetMeasures();
    updateGeometry();
    update();
}

void OrvanText::setStyle(const OrvanTextStyle &style)
{
    if (style == m_style)
        return;
    m_style = style;
    setFont(style.font());
    forgetMeasures();
    updateGeometry();
    update();
}

void OrvanText::setColor(const QColor &color)
{
    if (color == m_style.color)
        return;
    m_style.color = color;
    update();
}

void OrvanText::setWrap(bool wrap)
{
    m_wrap = wrap;
    forgetMeasures();
    QSizePolicy p = sizePolicy();
    p.setHeightForWidth(wrap);
    setSizePolicy(p);
    updateGeometry();
}

void OrvanText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void OrvanText::forgetMeasures() const
{
    m_naturalWidth = -1;
    m_ownLines = 1;
    m_fitWidth = std::numeric_limits<int>::max();
    m_heights.fill(qMakePair(-1, 0));
}

// Showing the widget brings its font again (a FontChange on polish) without changing it: the
// measures go only when the font differs.
void OrvanText::measuresFor(const QFont &font) const
{
    if (m_measuredFont == font)
        return;
    m_measuredFont = font;
    forgetMeasures();
}

int OrvanText::naturalWidth() const
{
    measuresFor(font());
    if (m_naturalWidth >= 0)
        return m_naturalWidth;
    // One shaping for both: each of the text's own lines unbounded, then again at its own width
    // (a line only, the glyphs already shaped), to see whether that width holds it whole; a
    // glyph may reach past its advance.
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    constexpr qreal unbounded = 1 << 20;
    qreal widest = 0;
    int lines = 0;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(unbounded);
        const qreal w = line.naturalTextWidth();
        const int length = line.textLength();
        line.setLineWidth(std::ceil(w));
        if (line.textLength() != length) {
            fits = false;
            line.setLineWidth(unbounded);
        }
        widest = std::max(widest, w);
        ++lines;
    }
    layout.endLayout();
    m_naturalWidth = static_cast<int>(std::ceil(widest));
    m_ownLines = std::max(1, lines);
    if (fits)
        m_fitWidth = m_naturalWidth;
    return m_naturalWidth;
}

int OrvanText::wrappedLines(int width) const
{
    QTextLayout layout(m_text, font());
    return std::max<int>(1, layoutLines(layout, width).size());
}

int OrvanText::lineCount(int width) const
{
    if (m_text.isEmpty())
        return 1;
    naturalWidth();
    if (!m_wrap || width >= m_fitWidth)
        return m_ownLines;
    const int lines = wrappedLines(width);
    if (lines == m_ownLines)
        m_fitWidth = width;
    return lines;
}

QSize OrvanText::sizeHint() const
{
    return QSize(naturalWidth(), static_cast<int>(std::ceil(m_style.lineHeight)));
}

QSize OrvanText::minimumSizeHint() const
{
    if (!m_wrap)
        return sizeHint();
    return QSize(std::min(naturalWidth(), 40), static_cast<int>(std::ceil(m_style.lineHeight)));
}

int OrvanText::heightForWidth(int width) const
{
    measuresFor(font());
    for (const auto &[w, h] : m_heights)
        if (w == width)
            return h;
    const int h = static_cast<int>(std::ceil(lineCount(width) * m_style.lineHeight));
    m_heights[m_nextHeight] = qMakePair(width, h);
    m_nextHeight = (m_nextHeight + 1) % int(m_heights.size());
    return h;
}

void OrvanText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(isEnabled() ? m_style.color : withAlpha(m_style.color, 0.38));
    QTextLayout layout(m_text, font());
    const auto lines = layoutLines(layout, m_wrap ? width() : -1);
    const qreal lh = m_style.lineHeight;
    qreal y = 0;
    for (QTextLine line : lines) {
        // The glyphs sit in the middle of their line box.
        const qreal top = y + (lh - line.height()) / 2.0;
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width() - line.naturalTextWidth()) / 2.0;
        else if (m_alignment & Qt::AlignRight)
            x = width() - line.naturalTextWidth();
        line.setPosition(QPointF(0, 0));
        line.draw(&painter, QPointF(x, top));
        y += lh;
    }
}

} // namespace orvan::ui
