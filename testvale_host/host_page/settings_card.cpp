#include "settings_card.h"

#include <orvan_ui/src/components/card.h>
#include <orvan_ui/src/components/text.h>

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

namespace {
// A list row: title over subtitle, 16 in from the sides.
QWidget *makeRow(QWidget *parent, OrvanText *&title, OrvanText *&subtitle, const QString &name)
{
    const auto &theme = OrvanTheme::of(parent);
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    row->setMinimumHeight(56);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(0);
    title = new OrvanText(QString(), theme.style(TextRole::bodyMedium).withWeight(500), row);
    subtitle = new OrvanText(QString(), theme.style(TextRole::bodySmall), row);
    column->addWidget(title);
    column->addWidget(subtitle);
    return row;
}
} // namespace

SettingsCard::SettingsCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-settings-card"));
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_machineCheck = makeRow(body, m_checkTitle, m_checkSubtitle, QStringLiteral("host-machine-check"));
    column->addWidget(m_machineCheck);
    column->addWidget(makeDivider(body));
    m_autostart = makeRow(body, m_autostartTitle, m_autostartSubtitle, QStringLiteral("host-autostart"));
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
}

void SettingsCard::apply(const HostStatus &status, const HostL10n &l10n, bool)
{
    m_checkTitle->setText(l10n.checkRowTitle);
    m_checkSubtitle->setText(l10n.checkRowSubtitle);
    m_autostartTitle->setText(l10n.autostartTitle);
    m_autostartSubtitle->setText(l10n.autostartSubtitle);
    QString version = l10n.versionPrefix + status.version.value_or(status.cliVersion);
    if (status.build)
        version += QStringLiteral(" (") + *status.build + QLatin1Char(')');
    m_version->setText(version);
}

} // namespace testvale
