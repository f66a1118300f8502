#pragma once

#include <QAbstractScrollArea>
#include <QLayout>
#include <QPointer>

namespace testvale {

// Holds one item, at most `maxWidth` wide and centred horizontally; its height follows its
// width, so a scroll area around it knows how tall the content is.
class CenteredColumnLayout final : public QLayout {
public:
    explicit CenteredColumnLayout(int maxWidth, QWidget *parent = nullptr);
    ~CenteredColumnLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem *itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    // Fill the height it is given (for content that centres itself vertically).
    void setFillHeight(bool fill) { m_fillHeight = fill; }
    // The layout's widget is `area`'s content: the column is laid out as the area's width
    // allows whether or not its vertical scroll bar shows, so it keeps its width and place
    // when the bar comes or goes. Centred on the area's whole width where that leaves the
    // bar's room free, else on the room beside the bar.
    void setScrollArea(QAbstractScrollArea *area) { m_area = area; }

private:
    // The room for the column within `width`, and where it starts.
    int innerWidth(int width) const;
    int columnLeft(const QRect &rect, int w) const;
    QLayoutItem *m_item = nullptr;
    int m_maxWidth;
    bool m_fillHeight = false;
    QPointer<QAbstractScrollArea> m_area;
};

} // namespace testvale
