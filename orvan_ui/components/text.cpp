#include <orvan_ui/components/text.h>

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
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

constexpr QChar breakMark(0x200B); // ZERO WIDTH SPACE: a break opportunity, drawn as nothing

// The text as it is laid out: the given text with break marks where a line may also end.
struct Breakable {
    QString text;
    QList<int> origin; // for each character of `text`, its index in the given text; -1 for a mark

    void append(const QString &from, int at)
    {
        text += from[at];
        origin << at;
    }
    void mark()
    {
        text += breakMark;
        origin << -1;
    }
};

// For a text wrapped at `width` (-1 when it is not wrapped or fits on one line: no marks).
// A mark after each slash, so every segment of a path may end a line whatever the line
// breaker thinks of the characters around it (it keeps "12/0930" together, as it would a
// fraction); not inside "//". And a piece between two break opportunities that is wider than a whole line gets a
// mark between each of its characters: it is broken anyway, so it begins where the line
// before it ends instead of leaving that line short ("saved to /", then a line of "tmp/").
Breakable breakable(const QString &given, const QFont &font, int width)
{
    Breakable s;
    s.text.reserve(given.size() + 8);
    for (int i = 0; i < given.size(); ++i) {
        s.append(given, i);
        if (width < 0)
            continue; // one line: nothing to break
        if (given[i] != QLatin1Char('/') || i + 1 >= given.size())
            continue;
        const QChar next = given[i + 1];
        if (next.isSpace() || next == QLatin1Char('/') || next == breakMark)
            continue;
        s.mark();
    }
    if (width < 0)
        return s;
    const QFontMetricsF fm(font);
    Breakable out;
    out.text.reserve(s.text.size());
    QTextBoundaryFinder opportunities(QTextBoundaryFinder::Line, s.text);
    int from = 0;
    while (from < s.text.size()) {
        int to = opportunities.toNextBoundary();
        if (to < 0 || to > s.text.size())
            to = int(s.text.size());
        const QString piece = s.text.mid(from, to - from);
        int shown = int(piece.size());
        while (shown > 0 && piece[shown - 1].isSpace())
            --shown; // spaces at a line's end take no room
        const bool tooLong = fm.horizontalAdvance(piece.left(shown)) > width;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
        int g = 0;
        while (g < piece.size()) {
            int next = tooLong ? graphemes.toNextBoundary() : int(piece.size());
            if (next < 0 || next > piece.size())
                next = int(piece.size());
            for (int i = g; i < next; ++i) {
                out.text += piece[i];
                out.origin << s.origin[from + i];
            }
            if (tooLong && next < shown && piece[next - 1] != breakMark && piece[next] != breakMark)
                out.mark();
            g = next;
        }
        from = to;
    }
    return out;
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
    // Only asked below the width that holds the text in its own lines: it wraps.
    QTextLayout layout(breakable(m_text, font(), naturalWidth() > width ? width : -1).text, font());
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

QStringList OrvanText::lines(int width) const
{
    const int at = m_wrap ? width : -1;
    const Breakable shown = breakable(m_text, font(), at >= 0 && naturalWidth() > at ? at : -1);
    QTextLayout layout(shown.text, font());
    QStringList out;
    for (const QTextLine &line : layoutLines(layout, at)) {
        QString text;
        for (int i = line.textStart(); i < line.textStart() + line.textLength(); ++i)
            if (shown.origin[i] >= 0)
                text += m_text[shown.origin[i]];
        out << text;
    }
    return out;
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
    const int at = m_wrap ? width() : -1;
    QTextLayout layout(breakable(m_text, font(), at >= 0 && naturalWidth() > at ? at : -1).text, font());
    const auto lines = layoutLines(layout, at);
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
