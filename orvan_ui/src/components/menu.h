#pragma once

#include "../../../testvale_host/app_export.h"

#include <QMenu>

namespace orvan::ui {

// A pop-up menu: surface colour, radius 8 with a hairline, and the soft shadow of
// elevation 4 around it.
class APP_EXPORT OrvanMenu final : public QMenu {
    Q_OBJECT
public:
    explicit OrvanMenu(QWidget *parent = nullptr);
    static constexpr int shadow = 6; // room around the panel for its shadow

protected:
    void paintEvent(QPaintEvent *e) override;
};

} // namespace orvan::ui
