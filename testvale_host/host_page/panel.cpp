#include "panel.h"

#include "address_card.h"
#include "footer.h"
#include "settings_card.h"
#include "setup_root_card.h"
#include "status_card.h"

#include <QVBoxLayout>

namespace testvale {

Panel::Panel(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("host-panel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
}

template<class Card>
void Panel::place(QPointer<Card> &slot, bool wanted, int index)
{
    if (wanted && !slot) {
        slot = new Card(this);
        m_column->insertWidget(index, slot);
    } else if (!wanted && slot) {
        m_column->removeWidget(slot);
        slot->hide();
        slot->deleteLater();
        slot = nullptr;
    }
}

void Panel::apply(const HostStatus &status, const HostL10n &l10n)
{
    const bool live = status.live();
    // Children are made or removed only when the composition changes; otherwise updated.
    int index = 0;
    place(m_status, true, index);
    index += 1;
    place(m_setupRoot, live && status.rootExists == std::optional<bool>(false), index);
    index += m_setupRoot ? 1 : 0;
    place(m_address, status.installed && live, index);
    index += m_address ? 1 : 0;
    place(m_settings, status.installed, index);
    index += m_settings ? 1 : 0;
    place(m_footer, true, index);

    m_status->apply(status, l10n, m_busy);
    if (m_setupRoot)
        m_setupRoot->apply(status, l10n);
    if (m_address)
        m_address->apply(status, l10n);
    if (m_settings)
        m_settings->apply(status, l10n, m_busy);
    m_footer->apply(status, l10n);
}

StatusCard *Panel::statusCard() const { return m_status; }
SetupRootCard *Panel::setupRootCard() const { return m_setupRoot; }
AddressCard *Panel::addressCard() const { return m_address; }
SettingsCard *Panel::settingsCard() const { return m_settings; }
Footer *Panel::footer() const { return m_footer; }

QList<QWidget *> Panel::children() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_column->count(); ++i)
        if (QWidget *w = m_column->itemAt(i)->widget())
            out << w;
    return out;
}

} // namespace testvale
