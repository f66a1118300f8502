#pragma once

#include "../host_controller.h"

#include <QWidget>

class QVBoxLayout;

namespace orvan::ui {
class OrvanCard;
class OrvanText;
} // namespace orvan::ui

namespace testvale {

// The addresses that exam machines open, as the tool reports them.
class AddressCard final : public QWidget {
    Q_OBJECT
public:
    explicit AddressCard(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n);
    QStringList shownAddresses() const { return m_urls; }

private:
    orvan::ui::OrvanCard *m_card;
    QVBoxLayout *m_rows;
    QStringList m_urls;       // the whole list, as the tool gave it
    QString m_builtLanguage; // the rows' language: a switch must reach the no-address text too
    bool m_built = false;
};

} // namespace testvale
