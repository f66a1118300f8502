#include "settings_card.h"

#include "machine_check_row.h"

#include <orvan_ui/src/components/card.h>
#include <orvan_ui/src/components/switch.h>
#include <orvan_ui/src/components/text.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace testvale {

using namespace orvan::ui;

QWidget *makeDivider(QWidget *parent)
{
    auto *d = new QWidget(parent);
    d->setObjectName(QStringLiteral("host-divider"));
    d->setFixedHeight(1);
    d->setAutoFillBackground(true);
    QPalette p = d->palette();
    p.setColor(QPalette::Window, OrvanPalette::of(parent).line);
    d->setPalette(p);
    return d;
}

AutostartRow::AutostartRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-autostart"));
    const auto &theme = OrvanTheme::of(parent);
    setMinimumHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = new OrvanText(QString(), theme.style(TextRole::bodyMedium).withWeight(500), this);
    m_title->setObjectName(QStringLiteral("host-autostart-title"));
    m_subtitle = new OrvanText(QString(), theme.style(TextRole::bodySmall), this);
    m_subtitle->setObjectName(QStringLiteral("host-autostart-subtitle"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_switch = new OrvanSwitch(this);
    m_switch->setObjectName(QStringLiteral("host-autostart-switch"));
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    connect(m_switch, &OrvanSwitch::toggleRequested, this, &AutostartRow::toggleRequested);
}

void AutostartRow::apply(const HostStatus &status, const HostL10n &l10n, bool busy)
{
    m_title->setText(l10n.autostartTitle);
    m_subtitle->setText(l10n.autostartSubtitle);
    m_switch->setAccessibleName(l10n.autostartTitle);
    m_switch->setValue(status.autostart); // no value of its own
    m_switch->setEnabled(!busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void AutostartRow::mouseReleaseEvent(QMouseEvent *e)
{
    // A press anywhere on the row works like one on the switch.
    if (m_switch->isEnabled() && rect().contains(e->position().toPoint()))
        emit toggleRequested(!m_switch->value());
}

SettingsCard::SettingsCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-settings-card"));
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_machineCheck = new MachineCheckRow(body);
    column->addWidget(m_machineCheck);
    column->addWidget(makeDivider(body));
    m_autostart = new AutostartRow(body);
    column->addWidget(m_autostart);
    column->addWidget(makeDivider(body));
    m_update = new QWidget(body);
    m_update->setObjectName(QStringLiteral("host-update-section"));
    auto *updateColumn = new QVBoxLayout(m_update);
    updateColumn->setContentsMargins(16, 16, 16, 16);
    m_version = new OrvanText(QString(), OrvanTheme::of(parent).style(TextRole::bodyMedium), m_update);
    m_version->setObjectName(QStringLiteral("host-version"));
    updateColumn->addWidget(m_version);
    column->addWidget(m_update);
    auto *card = new OrvanCard({.child = body, .padding = QMargins(0, 4, 0, 4)}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    connect(m_autostart, &AutostartRow::toggleRequested, this, [this](bool on) {
        if (m_autostartRunner)
            m_autostartRunner(on);
    });
}

void SettingsCard::apply(const HostStatus &status, const HostL10n &l10n, bool busy)
{
    m_machineCheck->retranslate(l10n);
    m_autostart->apply(status, l10n, busy);
    QString version = l10n.versionPrefix + status.version.value_or(status.cliVersion);
    if (status.build)
        version += QStringLiteral(" (") + *status.build + QLatin1Char(')');
    m_version->setText(version);
}

} // namespace testvale
