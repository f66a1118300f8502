#pragma once

#include "../host_controller.h"

#include <QWidget>

namespace orvan::ui {
class OrvanText;
}

namespace testvale {

// The last element of the panel: the branding note and the row of links.
class Footer final : public QWidget {
    Q_OBJECT
public:
    explicit Footer(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n);

private:
    orvan::ui::OrvanText *m_note;
};

} // namespace testvale
