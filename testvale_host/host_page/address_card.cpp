#include "address_card.h"

#include "tool_text.h"

#include <orvan_ui/src/components/card.h>
#include <orvan_ui/src/components/text.h>

#include <QLabel>
#include <QVBoxLayout>

namespace testvale {

using namespace orvan::ui;

AddressCard::AddressCard(QWidget *parent)
    : QWidget(parent)
{
    auto *body = new QWidget(this);
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    m_card = new OrvanCard({.key = QStringLiteral("host-address-card"), .title = QString(), .child = body}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    setObjectName(QStringLiteral("host-address-slot"));
}

void AddressCard::apply(const HostStatus &status, const HostL10n &l10n)
{
    m_card->setTitle(l10n.addressTitle);
    m_card->setSubtitle(status.urls.isEmpty() ? std::nullopt : std::optional<QString>(l10n.addressSubtitle));
    if (m_built && status.urls == m_urls && m_builtLanguage == l10n.localeName)
        return;
    m_built = true;
    m_urls = status.urls;
    m_builtLanguage = l10n.localeName;
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const auto &theme = OrvanTheme::of(this);
    if (m_urls.isEmpty()) {
        auto *none = new OrvanText(l10n.noAddress, theme.style(TextRole::bodyMedium), m_rows->parentWidget());
        none->setObjectName(QStringLiteral("host-no-address"));
        m_rows->addWidget(none);
        return;
    }
    const ShownList<QString> capped = capAddresses(m_urls);
    for (const QString &url : capped.shown) {
        auto *row = new QLabel(url, m_rows->parentWidget());
        row->setObjectName(QStringLiteral("host-address-row"));
        row->setTextFormat(Qt::PlainText);
        row->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->setFont(theme.style(TextRole::titleMedium).font());
        m_rows->addWidget(row);
    }
    if (capped.more > 0) {
        auto *more = new OrvanText(l10n.moreItems(capped.more), theme.style(TextRole::bodySmall), m_rows->parentWidget());
        more->setObjectName(QStringLiteral("host-address-more"));
        m_rows->addWidget(more);
    }
}

} // namespace testvale
