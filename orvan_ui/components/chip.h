#pragma once

#include <orvan_ui/export.h>

#include <QAbstractButton>

namespace orvan::ui {

// A choice chip: a hairline-bordered label (label large, radius 8) that shows whether it is
// the chosen one; pressing it asks to be chosen.
class ORVAN_UI_EXPORT OrvanChoiceChip final : public QAbstractButton {
    Q_OBJECT
public:
    explicit OrvanChoiceChip(const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_selected = false;
};

} // namespace orvan::ui
