#pragma once

#include <testvale_host/core/providers.h>

#include <QWidget>

class QPushButton;

namespace orvan::ui {
class OrvanCard;
}

namespace testvale {

// Shown while a live server has no administrator: opens the server's setup page.
class SetupRootCard final : public QWidget {
    Q_OBJECT
public:
    explicit SetupRootCard(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n);
    static QString setupUrl(const HostStatus &status);

private:
    orvan::ui::OrvanCard *m_card;
    QPushButton *m_open;
    qint64 m_port = 8080;
};

} // namespace testvale
