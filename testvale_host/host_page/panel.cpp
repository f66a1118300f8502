#include <testvale_host/host_page/panel.h>

#include <testvale_host/host_page/address_card.h>
#include <testvale_host/host_page/footer.h>
#include <testvale_host/host_page/settings_card.h>
#include <testvale_host/host_page/setup_root_card.h>
#include <testvale_host/host_page/status_card.h>

#include <testvale_host/navigator.h>

#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/dialog.h>
#include <orvan_ui/components/feedback.h>

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace testvale {

Panel::Panel(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
    , m_container(state::ProviderContainer::of(parent))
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
        slot->show(); // in the same frame, not on a later turn of the loop
    } else if (!wanted && slot) {
        m_column->removeWidget(slot);
        slot->hide();
        slot->deleteLater();
        slot = nullptr;
    }
}

void Panel::rebuild()
{
    if (m_last && m_l10n)
        apply(*m_last, *m_l10n);
}

QCoro::Task<void> Panel::_control(QString action)
{
    QPointer<Panel> self(this);
    m_busy = true;
    rebuild(); // every control that starts an action is disabled before anything is awaited
    auto *container = m_container;
    std::optional<QString> message;
    bool unstartable = false;
    try {
        QCoro::Task<std::optional<QString>> running = container->notifier(hostStatusProvider)->control(action);
        message = co_await std::move(running);
    } catch (const std::exception &) {
        // The tool could not be started at all: report it like any failed action rather than
        // leaving the panel busy.
        unstartable = true;
    }
    if (!self)
        co_return; // the page replaced the panel meanwhile: nothing to show
    m_busy = false;
    rebuild();
    if (unstartable)
        message = container->read(hostL10nProvider)->controlFailed;
    if (message)
        orvan::ui::showOrvanToast(this, *message, orvan::ui::OrvanTone::danger);
    container->invalidate(hostDoctorProvider);
}

QCoro::Task<void> Panel::_confirmStop()
{
    QPointer<Panel> self(this);
    const auto l10n = HostL10n::of(this); // the texts are chosen once, when it opens
    QPointer<orvan::ui::OrvanDialog> dialog = new orvan::ui::OrvanDialog(this, l10n->stopDialogTitle);
    dialog->setObjectName(QStringLiteral("host-stop-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->addContentText(l10n->stopDialogBody, QStringLiteral("host-stop-dialog-body"));
    auto *keep = orvan::ui::makeButton(orvan::ui::ButtonKind::text, l10n->stopDialogCancel);
    keep->setObjectName(QStringLiteral("host-stop-keep"));
    dialog->addAction(keep, 1);
    auto *stop = orvan::ui::makeDangerButton(l10n->stopDialogConfirm);
    stop->setObjectName(QStringLiteral("host-stop-confirm"));
    dialog->addAction(stop, 2);
    if (auto *nav = HostNavigator::of(this))
        nav->pushDialog(dialog);
    const std::optional<int> answer = co_await orvan::ui::awaitDialog(dialog);
    if (!self)
        co_return;
    if (answer == 2)
        co_await _control(QStringLiteral("stop"));
}

void Panel::apply(const HostStatus &status, const HostL10n &l10n)
{
    // The same inputs again change nothing: no card is touched.
    if (m_last == status && m_l10n && m_l10n->localeName == l10n.localeName && m_appliedBusy == m_busy)
        return;
    m_appliedBusy = m_busy;
    m_last = status;
    m_l10n = lookupHostL10n(QLocale(l10n.localeName));
    const bool live = status.live();
    // Children are made or removed only when the composition changes; otherwise updated.
    int index = 0;
    const bool madeStatus = !m_status;
    place(m_status, true, index);
    index += 1;
    if (madeStatus) {
        QPointer<Panel> self(this);
        m_status->setRunners([self](const QString &a) { if (self) self->_control(a); },
                             [self] { if (self) self->_confirmStop(); });
    }
    place(m_setupRoot, live && status.rootExists == std::optional<bool>(false), index);
    index += m_setupRoot ? 1 : 0;
    place(m_address, status.installed && live, index);
    index += m_address ? 1 : 0;
    const bool madeSettings = status.installed && !m_settings;
    place(m_settings, status.installed, index);
    index += m_settings ? 1 : 0;
    if (madeSettings) {
        QPointer<Panel> self(this);
        m_settings->setAutostartRunner([self](bool on) {
            if (self)
                self->_control(on ? QStringLiteral("enable") : QStringLiteral("disable"));
        });
    }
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
