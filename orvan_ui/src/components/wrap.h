#pragma once

#include "../../../testvale_host/app_export.h"

#include <QLayout>
#include <QList>

namespace orvan::ui {

// Items left to right, wrapping onto a new line when the width runs out.
class APP_EXPORT OrvanFlowLayout final : public QLayout {
public:
    OrvanFlowLayout(int spacing, int runSpacing, QWidget *parent = nullptr);
    ~OrvanFlowLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return m_items.size(); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int doLayout(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_spacing;
    int m_runSpacing;
};

// Two items pushed apart on one line; when they do not fit, the second goes below the first.
class APP_EXPORT OrvanSplitLayout final : public QLayout {
public:
    OrvanSplitLayout(int gap, int runGap, QWidget *parent = nullptr);
    ~OrvanSplitLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return m_items.size(); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    // True when the last layout put the second item below the first.
    bool wrapped() const { return m_wrapped; }

private:
    int doLayout(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_gap;
    int m_runGap;
    mutable bool m_wrapped = false;
};

} // namespace orvan::ui
