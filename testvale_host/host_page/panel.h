#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/network_state.h>
#include <testvale_host/core/providers.h>

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace testvale {

class StatusCard;
class SetupRootCard;
class AddressCard;
class SettingsCard;
class Footer;
class ReadinessLine;

// The panel for a known status: its cards in a fixed order, 16 apart, each present only
// when the status calls for it. The panel's own state (the busy flag) lives as long as it.
class APP_EXPORT Panel final : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n);
    // Makes and fills the status card alone, so that it can be painted before the rest of a
    // new panel is made; apply() then makes the rest.
    void applyStatusCard(const HostStatus &status, const HostL10n &l10n);
    // A new panel with more addresses than this is made over several turns of the loop (each
    // address row is a text laid out at several widths): the status card, then the other
    // cards, then the address card, the panel unpainted until it is whole.
    static constexpr qsizetype builtInOneTurn = 8;

    // The cards and the footer in their order.
    QList<QWidget *> cards() const;
    StatusCard *statusCard() const;
    SetupRootCard *setupRootCard() const;
    AddressCard *addressCard() const;
    SettingsCard *settingsCard() const;
    Footer *footer() const;
    ReadinessLine *readinessLine() const;

    bool busy() const { return m_busy; }
    // While held, the cards that apply() makes are filled but not shown; letting go shows
    // them together, laid out once.
    void holdNewCards(bool hold);
    // False while a card of a new panel waits for a later turn.
    bool whole() const { return !m_addressesLater; }
    // Start, restart or stop asked from outside the card (the status icon's menu): the card's
    // own way, with the same confirmations and prompts. Nothing while an action runs.
    void requestAction(const QString &action);
    // Who is connected and who holds the port, as last read.
    const HostNetworkState &network() const { return m_network; }

protected:
    // Tab and Backtab go in reading order (cards and rows are made at different times, so
    // the order of their making is not the order they stand in).
    bool focusNextPrevChild(bool next) override;

private:
    // Runs one server action: busy at once, the tool through the status controller, then a
    // danger toast for a failure and a fresh machine check.
    QCoro::Task<void> _control(QString action);
    // Asks before stopping; stops only on an explicit yes.
    QCoro::Task<void> _confirmStop();
    // While any are connected, a restart asks first too.
    QCoro::Task<void> _confirmRestart();
    void applyNetwork(const HostNetworkState &network);
    // The connection line on the status card and the port's holder in the readiness details.
    void showNetwork();

    void rebuild();
    // Shows the cards placed while the panel was shown, and lays the page out once for all.
    void showPlaced();
    void placeStatusCard(const std::function<void(StatusCard &)> &fill = {});

    template<class Card>
    // Makes the card when wanted and not there, removes it when there and not wanted. `fill`
    // gets a new card before it is shown, so that its first layout is already its real one.
    void place(QPointer<Card> &slot, bool wanted, int index, const std::function<void(Card &)> &fill = {});

    QVBoxLayout *m_column;
    QPointer<StatusCard> m_status;
    QPointer<ReadinessLine> m_readiness;
    QPointer<SetupRootCard> m_setupRoot;
    QPointer<AddressCard> m_address;
    QPointer<SettingsCard> m_settings;
    QPointer<Footer> m_footer;
    state::ProviderContainer *m_container; // found once: it outlives every view
    bool m_busy = false;
    std::optional<bool> m_appliedBusy;
    std::optional<HostStatus> m_last;
    std::shared_ptr<const HostL10n> m_l10n;
    HostNetworkState m_network;
    bool m_saidConnected = false; // the last announcement was "some are connected"
    bool m_addressesLater = false; // the address card of a new panel waits for the next turn
    bool m_showLater = false;       // new cards wait for showPlaced()
    bool m_holdNew = false;         // showPlaced() waits for holdNewCards(false)
    QList<QPointer<QWidget>> m_unshown;
};

} // namespace testvale
