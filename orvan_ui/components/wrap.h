#pragma once

#include <orvan_ui/export.h>

#include <QLayout>
#include <QList>

namespace orvan::ui {

// Owns a list of layout items; the subclasses place them.
class ORVAN_UI_EXPORT OrvanItemLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~OrvanItemLayout() override;
    void addItem(QLayoutItem *item) override { m_items << item; }
    int count() const override { return m_items.size(); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override;
    // One line of every shown item, `gap` apart.
    QSize sizeHint() const override;
    QSize minimumSize() const override;

protected:
    virtual int doLayout(const QRect &rect, bool apply) const = 0;
    virtual int lineGap() const = 0;
    QList<QLayoutItem *> shownItems() const;

    QList<QLayoutItem *> m_items;
};

// Items left to right, wrapping onto a new line when the width runs out.
class ORVAN_UI_EXPORT OrvanFlowLayout final : public OrvanItemLayout {
public:
    OrvanFlowLayout(int spacing, int runSpacing, QWidget *parent = nullptr);
    Qt::Orientations expandingDirections() const override { return {}; }

protected:
    int doLayout(const QRect &rect, bool apply) const override;
    int lineGap() const override { return m_spacing; }

private:
    int m_spacing;
    int m_runSpacing;
};

// Two items pushed apart on one line; when they do not fit, the second goes below the first.
class ORVAN_UI_EXPORT OrvanSplitLayout final : public OrvanItemLayout {
public:
    OrvanSplitLayout(int gap, int runGap, QWidget *parent = nullptr);
    // True when the last layout put the second item below the first.
    bool wrapped() const { return m_wrapped; }

protected:
    int doLayout(const QRect &rect, bool apply) const override;
    int lineGap() const override { return m_gap; }

private:
    int m_gap;
    int m_runGap;
    mutable bool m_wrapped = false;
};

} // namespace orvan::ui
