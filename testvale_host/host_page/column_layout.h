#pragma once

#include <QLayout>
#include <QPointer>
#include <QWidget>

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
    // Centre on `outer`'s width, which starts where this layout's widget starts (a scroll
    // area around it), as far as the room allows: the column then stays in its place when a
    // scroll bar comes or goes.
    void setCentreOn(QWidget *outer) { m_centreOn = outer; }

private:
    int innerWidth(int width) const;
    QLayoutItem *m_item = nullptr;
    int m_maxWidth;
    bool m_fillHeight = false;
    QPointer<QWidget> m_centreOn;
};

} // namespace testvale
