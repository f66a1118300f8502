/*
 * Shows a card with one button that opens the setup page of the server on this machine. apply()
 * stores the port and sets the texts, and a later click builds the address from the stored port.
 */
#include <testvale_host/platform/url_opener.h>
#include <testvale_host/host_page/setup_root_card.h>

#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/card.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace testvale {

using namespace orvan::ui;

QString SetupRootCard::setupUrl(const HostStatus &status)
{
    // Only the port is taken from the status: port 9000 gives localhost, ":9000" and then
    // "/setup".
    return QStringLiteral("http://localhost:") + QString::number(status.port) + QStringLiteral("/setup");
}

SetupRootCard::SetupRootCard(QWidget *parent)
    : QWidget(parent)
{
    auto *body = new QWidget(this);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    m_open = makeButton(ButtonKind::filled, QString(), body);
    m_open->setObjectName(QStringLiteral("host-setup-root-open"));
    setButtonGlyph(m_open, QStringLiteral("admin_panel_settings_outlined"));
    row->addWidget(m_open);
    row->addStretch(1);
    m_card = new OrvanCard({.key = QStringLiteral("host-setup-root"), .title = QString(), .subtitle = QString(), .child = body}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    setObjectName(QStringLiteral("host-setup-root-slot"));
    connect(m_open, &QPushButton::clicked, this, [this] {
        // setupUrl() wants a whole status, so a fresh one is filled with just the port it reads.
        HostStatus s;
        s.port = m_port;
        openUrlFrom(this, setupUrl(s));
    });
}

void SetupRootCard::apply(const HostStatus &status, const HostL10n &l10n)
{
    // Kept for the click, which has no status at hand. Before the first apply() the member's
    // initial 8080 is used.
    m_port = status.port;
    m_card->setTitle(l10n.setupRootTitle);
    m_card->setSubtitle(l10n.setupRootSubtitle);
    m_open->setText(l10n.setupRootButton);
    m_open->setAccessibleName(l10n.setupRootButton);
}

} // namespace testvale
