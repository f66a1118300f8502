#include <testvale_host/host_page/panel.h>

#include <testvale_host/core/reachability.h>
#include <testvale_host/host_page/address_card.h>
#include <testvale_host/host_page/footer.h>
#include <testvale_host/host_page/readiness_line.h>
#include <testvale_host/host_page/settings_card.h>
#include <testvale_host/host_page/setup_root_card.h>
#include <testvale_host/host_page/status_card.h>

#include <testvale_host/navigator.h>
#include <testvale_host/core/l10n/network_l10n.h>

#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/dialog.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/modal.h>

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace testvale {

// After this long an action under way is said to be working.
constexpr int workingAfterMs = 1000;

Panel::Panel(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
    , m_container(state::ProviderContainer::of(parent))
{
    setObjectName(QStringLiteral("host-panel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    m_container->listen(hostNetworkProvider, this, [this](const HostNetworkState &n) { applyNetwork(n); });
    m_network = m_container->read(hostNetworkProvider);
    m_saidConnected = !m_network.connected.empty(); // a panel made anew says only what changes
}

void Panel::applyNetwork(const HostNetworkState &network)
{
    if (network == m_network)
        return; // an unchanged read does no view work
    m_network = network;
    showNetwork();
    if (!m_l10n)
        return;
    // The count is heard when it goes from none to some and back, not on every change.
    const bool some = !network.connected.empty();
    if (some != m_saidConnected) {
        m_saidConnected = some;
        const NetworkTexts &t = networkTexts(*m_l10n);
        orvan::ui::announce(this, some ? t.connectedLine(network.connected) : t.noneConnected);
    }
}

void Panel::showNetwork()
{
    if (!m_l10n || !m_last)
        return;
    const NetworkTexts &t = networkTexts(*m_l10n);
    if (m_status)
        m_status->setConnectedLine(m_last->running ? t.connectedLine(m_network.connected) : QString());
    if (m_readiness) {
        const bool holderMatters = !m_last->live() && m_network.portHolder && m_network.port == m_last->port;
        m_readiness->setPortHolderLine(holderMatters ? t.portUsedBy(m_network.port, *m_network.portHolder) : QString());
    }
}

template<class Card>
void Panel::place(QPointer<Card> &slot, bool wanted, int index, const std::function<void(Card &)> &fill)
{
    if (wanted && !slot) {
        slot = new Card(this);
        if (fill)
            fill(*slot);
        m_column->insertWidget(index, slot);
        if (m_showLater)
            m_unshown << slot.data();
        else
            slot->show(); // in the same frame, not on a later turn of the loop
    } else if (!wanted && slot) {
        m_column->removeWidget(slot);
        slot->hide();
        slot->deleteLater();
        slot = nullptr;
    }
}

void Panel::holdNewCards(bool hold)
{
    m_holdNew = hold;
    if (!hold)
        showPlaced();
}

void Panel::showPlaced()
{
    if (m_holdNew)
        return;
    m_showLater = false;
    const QList<QPointer<QWidget>> cards = std::exchange(m_unshown, {});
    if (cards.isEmpty())
        return;
    // While they are shown, the panel is not laid out for each of them.
    m_column->setEnabled(false);
    for (const QPointer<QWidget> &card : cards) {
        if (!card)
            continue;
        card->resize(width(), card->height()); // its own first layout at the width it gets
        card->show();
    }
    m_column->setEnabled(true);
    m_column->invalidate();
    updateGeometry();
    // Then laid out once, from the page's column down, in the same frame: the column gives the
    // panel its new height, the panel its cards their places.
    for (QWidget *w = parentWidget(); w && w->isVisible() && w->layout(); w = w->isWindow() ? nullptr : w->parentWidget())
        w->layout()->activate();
    m_column->activate();
}

void Panel::placeStatusCard(const std::function<void(StatusCard &)> &fill)
{
    if (m_status)
        return;
    place<StatusCard>(m_status, true, 0, [this, &fill](StatusCard &card) {
        QPointer<Panel> self(this);
        card.setRunners([self](const QString &a) {
                            if (!self)
                                return;
                            if (a == QLatin1String("restart") && !self->m_network.connected.empty())
                                self->_confirmRestart();
                            else
                                self->_control(a);
                        },
                        [self] { if (self) self->_confirmStop(); });
        if (fill)
            fill(card);
    });
}

void Panel::requestAction(const QString &action)
{
    if (m_busy)
        return;
    if (action == QLatin1String("stop"))
        _confirmStop();
    else if (action == QLatin1String("restart") && !m_network.connected.empty())
        _confirmRestart();
    else if (action == QLatin1String("start") || action == QLatin1String("restart"))
        _control(action);
}

void Panel::applyStatusCard(const HostStatus &status, const HostL10n &l10n)
{
    if (!m_status && status.urls.size() > builtInOneTurn)
        m_addressesLater = true;
    if (m_status)
        m_status->apply(status, l10n, m_busy);
    else
        placeStatusCard([&](StatusCard &card) { card.apply(status, l10n, m_busy); });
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
    const StatusCard::State before = m_status ? m_status->state() : StatusCard::State::notInstalled;
    const QPointer<QWidget> acting = window()->focusWidget();
    rebuild(); // every control that starts an action is disabled before anything is awaited
    auto *container = m_container;
    // An action that lasts says once that it is under way, and its control is busy meanwhile.
    QPointer<QTimer> working = new QTimer(this);
    working->setSingleShot(true);
    connect(working, &QTimer::timeout, this, [this, acting] {
        orvan::ui::setAccessibleBusy(acting, true);
        orvan::ui::announce(this, m_container->read(hostL10nProvider)->working);
    });
    working->start(workingAfterMs);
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
    orvan::ui::setAccessibleBusy(acting, false);
    if (!self)
        co_return; // the page replaced the panel meanwhile: nothing to show
    delete working.data();
    m_busy = false;
    rebuild();
    if (unstartable)
        message = container->read(hostL10nProvider)->controlFailed;
    if (message) {
        orvan::ui::showOrvanToast(this, *message, orvan::ui::OrvanTone::danger); // announced by the toast
    } else if (m_status && m_status->state() == before && action != QLatin1String("enable")
               && action != QLatin1String("disable")) {
        // A success is heard through the new state; one that leaves the state as it was (a
        // restart) says the state again, so the user hears that it is done. The switch says
        // its own new position.
        orvan::ui::announce(this, m_status->spokenStatus());
    }
    container->invalidate(hostDoctorProvider);
    // A start that failed may have met a program on the port: look now, not at the next poll.
    container->notifier(hostNetworkProvider)->refresh();
    // A restart leaves the status as it was; the addresses may answer differently all the same.
    probeReachabilityNow(container);
}

namespace {
enum class StopAnswer { keepRunning = 1, stop = 2 };
} // namespace

QCoro::Task<void> Panel::_confirmStop()
{
    QPointer<Panel> self(this);
    const auto l10n = HostL10n::of(this); // the texts are chosen once, when it opens
    QPointer<orvan::ui::OrvanDialog> dialog = new orvan::ui::OrvanDialog(this, l10n->stopDialogTitle);
    dialog->setObjectName(QStringLiteral("host-stop-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->addContentText(l10n->stopDialogBody, QStringLiteral("host-stop-dialog-body"));
    if (!m_network.connected.empty())
        dialog->addContentText(networkTexts(*l10n).willLoseConnection(m_network.connected),
                               QStringLiteral("host-stop-dialog-connected"));
    auto *keep = orvan::ui::makeButton(orvan::ui::ButtonKind::text, l10n->stopDialogCancel);
    keep->setObjectName(QStringLiteral("host-stop-keep"));
    dialog->addAction(keep, StopAnswer::keepRunning);
    auto *stop = orvan::ui::makeDangerButton(l10n->stopDialogConfirm);
    stop->setObjectName(QStringLiteral("host-stop-confirm"));
    dialog->addAction(stop, StopAnswer::stop);
    if (auto *nav = HostNavigator::of(this))
        nav->pushDialog(dialog);
    const std::optional<StopAnswer> answer = co_await orvan::ui::awaitAnswer<StopAnswer>(dialog);
    if (!self)
        co_return;
    if (answer == StopAnswer::stop)
        co_await _control(QStringLiteral("stop"));
}

namespace {
enum class RestartAnswer { keepRunning = 1, restart = 2 };
} // namespace

QCoro::Task<void> Panel::_confirmRestart()
{
    QPointer<Panel> self(this);
    const auto l10n = HostL10n::of(this);
    const NetworkTexts &t = networkTexts(*l10n);
    QPointer<orvan::ui::OrvanDialog> dialog = new orvan::ui::OrvanDialog(this, t.restartDialogTitle);
    dialog->setObjectName(QStringLiteral("host-restart-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->addContentText(t.willLoseConnection(m_network.connected), QStringLiteral("host-restart-dialog-connected"));
    auto *keep = orvan::ui::makeButton(orvan::ui::ButtonKind::text, l10n->stopDialogCancel);
    keep->setObjectName(QStringLiteral("host-restart-keep"));
    dialog->addAction(keep, RestartAnswer::keepRunning);
    auto *restart = orvan::ui::makeButton(orvan::ui::ButtonKind::filled, l10n->restartButton);
    restart->setObjectName(QStringLiteral("host-restart-confirm"));
    dialog->addAction(restart, RestartAnswer::restart);
    if (auto *nav = HostNavigator::of(this))
        nav->pushDialog(dialog);
    const std::optional<RestartAnswer> answer = co_await orvan::ui::awaitAnswer<RestartAnswer>(dialog);
    if (!self)
        co_return;
    if (answer == RestartAnswer::restart)
        co_await _control(QStringLiteral("restart"));
}

void Panel::apply(const HostStatus &status, const HostL10n &l10n)
{
    // The same inputs again change nothing: no card is touched.
    if (m_last == status && m_l10n && m_l10n->localeName == l10n.localeName && m_appliedBusy == m_busy)
        return;
    m_appliedBusy = m_busy;
    m_last = status;
    // Each card shown into a shown panel lays out the whole page at once: new cards are filled
    // while hidden, then shown together and the page laid out once.
    m_showLater = isVisible();
    m_l10n = lookupHostL10n(QLocale(l10n.localeName));
    const bool live = status.live();
    // Children are made or removed only when the composition changes; otherwise updated.
    int index = 0;
    placeStatusCard();
    index += 1;
    place(m_readiness, status.installed, index);
    index += m_readiness ? 1 : 0;
    place(m_setupRoot, live && status.rootExists == std::optional<bool>(false), index);
    index += m_setupRoot ? 1 : 0;
    bool wantAddress = status.installed && live;
    if (wantAddress && !m_address && m_addressesLater) {
        // Nothing of the panel is painted until the address card is there too: the window
        // keeps showing the status card alone, never a page with a gap that then closes.
        wantAddress = false;
        setUpdatesEnabled(false);
        // On a turn of its own (a timer: a posted call would run on before the loop is free).
        auto *later = new QTimer(this);
        later->setSingleShot(true);
        connect(later, &QTimer::timeout, this, [this, later] {
            later->deleteLater();
            m_addressesLater = false;
            m_appliedBusy.reset(); // the same inputs, applied again for the card left out
            rebuild();
            setUpdatesEnabled(true);
        });
        later->start(0);
    }
    place(m_address, wantAddress, index);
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
    if (m_readiness)
        m_readiness->apply(status, l10n);
    if (m_setupRoot)
        m_setupRoot->apply(status, l10n);
    if (m_address)
        m_address->apply(status, l10n);
    if (m_settings)
        m_settings->apply(status, l10n, m_busy);
    m_footer->apply(status, l10n);
    showNetwork();
    showPlaced();
}

bool Panel::focusNextPrevChild(bool next)
{
    QWidget *current = window()->focusWidget();
    if (!current || !isAncestorOf(current))
        return QWidget::focusNextPrevChild(next);
    // What Qt's own chain would give: when it leaves the panel for a stop of its own (the close
    // button of a toast placed after the control that caused it), that stop comes first.
    QWidget *natural = current;
    do
        natural = next ? natural->nextInFocusChain() : natural->previousInFocusChain();
    while (natural != current && !orvan::ui::isTabStop(natural));
    if (natural != current && !isAncestorOf(natural) && natural->window() == window() && natural != window())
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget *> stops = orvan::ui::tabStopsIn(this, current);
    const qsizetype at = stops.indexOf(current);
    if (at < 0 || stops.size() < 2)
        return QWidget::focusNextPrevChild(next);
    // Round from the last to the first, as Qt's chain does within a window.
    const qsizetype to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

StatusCard *Panel::statusCard() const { return m_status; }
SetupRootCard *Panel::setupRootCard() const { return m_setupRoot; }
ReadinessLine *Panel::readinessLine() const { return m_readiness; }
AddressCard *Panel::addressCard() const { return m_address; }
SettingsCard *Panel::settingsCard() const { return m_settings; }
Footer *Panel::footer() const { return m_footer; }

QList<QWidget *> Panel::cards() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_column->count(); ++i)
        if (QWidget *w = m_column->itemAt(i)->widget())
            out << w;
    return out;
}

} // namespace testvale
