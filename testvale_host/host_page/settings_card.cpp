/*
 * Builds the settings card and its two switch rows, whose switches follow state kept elsewhere. An
 * autostart request leaves its row as a signal, passes through the card to the runner, and shows
 * in the switch when a later status reaches apply(). The keep-watching choice is written to a
 * shared provider, and its listener sets the switch. The card's apply() passes new status and
 * texts on to the rows and the update section.
 */
#include <testvale_host/host_page/settings_card.h>

#include <testvale_host/core/keep_watching.h>
#include <testvale_host/core/l10n/watch_l10n.h>
#include <testvale_host/core/tool_text.h>
#include <testvale_host/tray/status_tray.h>

#include <testvale_host/host_page/machine_check_row.h>
#include <testvale_host/host_page/update_section.h>

#include <orvan_ui/components/card.h>
#include <orvan_ui/components/list_row.h>
#include <orvan_ui/components/switch.h>
#include <orvan_ui/components/text.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace testvale {

using namespace orvan::ui;

AutostartRow::AutostartRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-autostart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_row = new OrvanListRow(this);
    m_row->title()->setObjectName(QStringLiteral("host-autostart-title"));
    m_row->subtitle()->setObjectName(QStringLiteral("host-autostart-subtitle"));
    layout->addWidget(m_row);
    m_switch = new OrvanSwitch(this);
    m_switch->setObjectName(QStringLiteral("host-autostart-switch"));
    m_row->addTrailing(m_switch);
    // Forwarded unchanged, so a request from the switch and one from the rest of the row reach the
    // listener as the same signal.
    connect(m_switch, &OrvanSwitch::toggleRequested, this, &AutostartRow::toggleRequested);
}

void AutostartRow::apply(const HostStatus &status, const HostL10n &l10n, bool busy)
{
    m_row->setTexts(l10n.autostartTitle, l10n.autostartSubtitle);
    // Setting an accessible name or description notifies assistive technology, so equal texts are
    // skipped when the status is applied again.
    if (m_switch->accessibleName() != l10n.autostartTitle)
        m_switch->setAccessibleName(l10n.autostartTitle);
    if (m_switch->accessibleDescription() != l10n.autostartSubtitle)
        m_switch->setAccessibleDescription(l10n.autostartSubtitle);
    m_switch->setValue(status.autostart); // no value of its own
    // Disabled while an action runs, the switch keeps the focus it has.
    m_holdFocus = true;
    m_switch->setEnabled(!busy);
    m_holdFocus = false;
    // The cursor follows the switch: while it is disabled, mouseReleaseEvent() ignores the row as
    // well.
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

bool AutostartRow::focusNextPrevChild(bool next)
{
    // Qt asks for the next focus widget when a focused one is disabled. Answering true claims the
    // move was made, so the focus is neither moved on nor cleared.
    if (m_holdFocus)
        return true;
    return QWidget::focusNextPrevChild(next);
}

void AutostartRow::mouseReleaseEvent(QMouseEvent *e)
{
    // A press anywhere on the row works like one on the switch.
    if (m_switch->isEnabled() && rect().contains(e->position().toPoint()))
        emit toggleRequested(!m_switch->value());
}

KeepWatchingRow::KeepWatchingRow(QWidget *parent)
    : QWidget(parent)
    , m_container(state::ProviderContainer::of(parent))
{
    setObjectName(QStringLiteral("host-keep-watching"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_row = new OrvanListRow(this);
    m_row->title()->setObjectName(QStringLiteral("host-keep-watching-title"));
    m_row->subtitle()->setObjectName(QStringLiteral("host-keep-watching-subtitle"));
    layout->addWidget(m_row);
    m_switch = new OrvanSwitch(this);
    m_switch->setObjectName(QStringLiteral("host-keep-watching-switch"));
    m_row->addTrailing(m_switch);
    setCursor(Qt::PointingHandCursor);
    connect(m_switch, &OrvanSwitch::toggleRequested, this, &KeepWatchingRow::set);
    // The listener brings later changes, from this row or from elsewhere; the read below gives the
    // switch its value without waiting for a change.
    m_container->listen(hostKeepWatchingProvider, this, [this](bool on) { m_switch->setValue(on); });
    m_switch->setValue(m_container->read(hostKeepWatchingProvider));
}

void KeepWatchingRow::retranslate(const HostL10n &l10n)
{
    const WatchTexts &t = watchTexts(l10n);
    m_row->setTexts(t.keepWatchingTitle, t.keepWatchingSubtitle);
    if (m_switch->accessibleName() != t.keepWatchingTitle)
        m_switch->setAccessibleName(t.keepWatchingTitle);
    if (m_switch->accessibleDescription() != t.keepWatchingSubtitle)
        m_switch->setAccessibleDescription(t.keepWatchingSubtitle);
}

void KeepWatchingRow::set(bool on)
{
    // The switch is not touched here. The provider holds the value, and the listener set up in the
    // constructor brings it back to the switch.
    m_container->notifier(hostKeepWatchingProvider)->set(on);
}

void KeepWatchingRow::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go outside the row cancels the press. There is no enabled test as in AutostartRow,
    // since this row takes no busy state.
    if (rect().contains(e->position().toPoint()))
        set(!m_switch->value());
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
    column->addWidget(makeOrvanDivider(body));
    m_autostart = new AutostartRow(body);
    column->addWidget(m_autostart);
    column->addWidget(makeOrvanDivider(body));
    // Decided once, when the card is built. The divider belongs to the row and is added with it;
    // otherwise two dividers would meet where there is no tray. Users of m_keepWatching have to
    // allow for null.
    if (state::ProviderContainer::of(parent)->read(hostTrayAvailableProvider)) {
        m_keepWatching = new KeepWatchingRow(body);
        column->addWidget(m_keepWatching);
        column->addWidget(makeOrvanDivider(body));
    }
    m_update = new UpdateSection(body);
    column->addWidget(m_update);
    auto *card = new OrvanCard({.child = body, .padding = QMargins(0, 4, 0, 4)}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // The runner is looked up at each request, so it can be set or replaced after construction;
    // until then a request does nothing.
    connect(m_autostart, &AutostartRow::toggleRequested, this, [this](bool on) {
        if (m_autostartRunner)
            m_autostartRunner(on);
    });
}

void SettingsCard::apply(const HostStatus &status, const HostL10n &l10n, bool busy)
{
    m_machineCheck->retranslate(l10n);
    // Of the parts of the card, only the autostart row is told about a running action.
    m_autostart->apply(status, l10n, busy);
    if (m_keepWatching)
        m_keepWatching->retranslate(l10n);
    m_update->apply(status, l10n);
}

} // namespace testvale
