#pragma once

#include <orvan_ui/export.h>

#include <QAbstractButton>

namespace orvan::ui {

// A Material 3 switch (52 x 32). It shows the value it is given: a press only asks for the
// other value (toggleRequested), so the owner decides what it shows. It is a checkable
// button whose checked state is that value, so assistive technology reads on and off.
class ORVAN_UI_EXPORT OrvanSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit OrvanSwitch(QWidget *parent = nullptr);
    void setValue(bool on);
    bool value() const { return isChecked(); }
    QSize sizeHint() const override { return QSize(52, 32); }

signals:
    void toggleRequested(bool wanted);

protected:
    void paintEvent(QPaintEvent *) override;
    void nextCheckState() override {}
    void checkStateSet() override {}
};

} // namespace orvan::ui
