#include "status_card.h"

#include <orvan_ui/src/components/card.h>
#include <orvan_ui/src/components/icon.h>
#include <orvan_ui/src/components/text.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace testvale {

using namespace orvan::ui;

StatusCard::State StatusCard::stateOf(const HostStatus &s)
{
    if (!s.installed)
        return State::notInstalled;
    if (s.running && s.responding)
        return State::running;
    if (s.running)
        return State::notResponding;
    return State::notRunning;
}

StatusCard::StatusCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-status-card"));
    const auto &theme = OrvanTheme::of(parent);
    auto *body = new QWidget(this);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto *block = new QWidget(body);
    block->setMaximumWidth(400);
    auto *blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(0, 0, 0, 0);
    blockRow->setSpacing(12);
    m_icon = new OrvanIcon(QStringLiteral("error"), 36, theme.scheme.error, block);
    m_icon->setObjectName(QStringLiteral("host-status-icon"));
    blockRow->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new OrvanText(QString(), theme.style(TextRole::titleLarge), block);
    m_title->setObjectName(QStringLiteral("host-status-title"));
    m_detail = new OrvanText(QString(), theme.style(TextRole::bodySmall), block);
    m_detail->setObjectName(QStringLiteral("host-status-detail"));
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    blockRow->addLayout(texts, 1);
    row->addWidget(block, 1);
    m_actions = new QWidget(body);
    m_actions->setObjectName(QStringLiteral("host-status-actions"));
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
    auto *card = new OrvanCard({.child = body}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

void StatusCard::apply(const HostStatus &status, const HostL10n &l10n, bool)
{
    const auto &scheme = OrvanTheme::of(this).scheme;
    m_state = stateOf(status);
    switch (m_state) {
    case State::notInstalled:
        m_icon->setGlyph(QStringLiteral("error"));
        m_icon->setColor(scheme.error);
        m_title->setText(l10n.notInstalledTitle);
        m_detail->setText(l10n.notInstalledDetail);
        break;
    case State::running:
        m_icon->setGlyph(QStringLiteral("check_circle"));
        m_icon->setColor(scheme.primary);
        m_title->setText(l10n.runningTitle);
        m_detail->setText(l10n.runningDetail);
        break;
    case State::notResponding:
        m_icon->setGlyph(QStringLiteral("error"));
        m_icon->setColor(scheme.error);
        m_title->setText(l10n.notRespondingTitle);
        m_detail->setText(l10n.notRespondingDetail);
        break;
    case State::notRunning:
        m_icon->setGlyph(QStringLiteral("pause_circle"));
        m_icon->setColor(scheme.outline);
        m_title->setText(l10n.notRunningTitle);
        m_detail->setText(l10n.notRunningDetail);
        break;
    }
    m_icon->setAccessibleName(m_title->text());
}

} // namespace testvale
