#pragma once

#include <orvan_ui/theme.h>

#include <QWidget>

#include <array>
#include <limits>

namespace orvan::ui {

// Text in a kit style: laid out with the style's own line height, wrapping to the width it
// gets, always plain text (no markup from anywhere is ever interpreted). A path or an address
// in it breaks after its slashes, and a piece too long for a whole line breaks anywhere,
// starting where the line before it ends: no line is left short for a long path.
class ORVAN_UI_EXPORT OrvanText final : public QWidget {
    Q_OBJECT
public:
    explicit OrvanText(QWidget *parent = nullptr);
    OrvanText(const QString &text, const OrvanTextStyle &style, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setStyle(const OrvanTextStyle &style);
    const OrvanTextStyle &textStyle() const { return m_style; }
    void setColor(const QColor &color);
    void setWrap(bool wrap);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;
    // The lines the text is shown in at `width`, each as given (the layout's own break marks
    // are never part of the text, its accessible name or what is copied from it).
    QStringList lines(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int lineCount(int width) const;
    int wrappedLines(int width) const;
    int naturalWidth() const;
    void forgetMeasures() const;
    void measuresFor(const QFont &font) const;

    // Layouts ask for these many times per pass; laying a long text out each time stalls.
    // A layout pass tries a few widths in turn, so a few are kept.
    mutable int m_naturalWidth = -1;
    mutable int m_ownLines = 1; // lines of the text unwrapped (its own line breaks only)
    // The narrowest width laid out so far that held the text in its own lines; every wider
    // one does too (wrapping never adds a line as the width grows), so those need no layout.
    mutable int m_fitWidth = std::numeric_limits<int>::max();
    mutable QFont m_measuredFont; // the measures above are of this font
    mutable std::array<QPair<int, int>, 4> m_heights; // width, height; width -1 when unused
    mutable int m_nextHeight = 0;

    QString m_text;
    OrvanTextStyle m_style;
    bool m_wrap = true;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace orvan::ui
