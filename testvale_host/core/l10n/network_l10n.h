#pragma once

// The texts about the network around the server: who is connected, which address to give the
// room, who holds the port. A catalogue of their own beside the main one, in the same two
// languages; networkTexts() picks the one of a main catalogue's language.

#include <testvale_host/core/address_choice.h>
#include <testvale_host/core/connected_machines.h>
#include <testvale_host/core/export.h>
#include <testvale_host/core/l10n/host_l10n.h>

#include <QString>

namespace testvale {

class TESTVALE_CORE_EXPORT NetworkTexts {
public:
    virtual ~NetworkTexts() = default;
    QString localeName;

    // "12 exam machines connected", with "and 1 from this machine" after it when there are;
    // "3 connections from this machine" when all are this machine's own.
    virtual QString connectedLine(const ConnectedMachines &connected) const = 0;
    // The line the Stop, Restart and Update confirmations add while any are connected.
    virtual QString willLoseConnection(const ConnectedMachines &connected) const = 0;
    // "Port 8080 is used by <program> (process 1234)", or "another program".
    virtual QString portUsedBy(qint64 port, const PortHolder &holder) const = 0;

    // Said once when the last connection went.
    QString noneConnected;

    QString label(AddressLabel label) const;
    QString labelWifi;
    QString labelEthernet;
    QString labelVirtual;
    QString labelLoopback;
    QString labelNotThisComputer;
    QString recommended;

    // A restart asks first while exam machines are connected.
    QString restartDialogTitle;

    // Report sections (labels only)
    QString reportConnected;
    QString reportFromThisMachine;
    QString reportFirstSeen;
    QString reportPortHolder;
};

TESTVALE_CORE_EXPORT const NetworkTexts &networkTexts(const HostL10n &l10n);

} // namespace testvale
