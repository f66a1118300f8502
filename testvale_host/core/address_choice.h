#pragma once

// Which of the addresses the tool lists to give the room: each one matched to this
// machine's network interfaces, labelled by the kind of interface, and one recommended.

#include <testvale_host/core/export.h>
#include <testvale_host/core/tool_text.h>

#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace testvale {

enum class InterfaceKind { ethernet, wifi, virtualAdapter, loopback, other };

// One network interface as the panel needs it; tests give their own list.
struct NetworkInterfaceFacts {
    QString name; // "en0", "wlan0", "docker0"
    InterfaceKind kind = InterfaceKind::other;
    bool up = false;
    QList<QHostAddress> addresses;
    bool defaultRoute = false; // carries the default route (where the system says)
    bool operator==(const NetworkInterfaceFacts &) const = default;
};

// The kind from Qt's interface type and the interface's name: bridges, containers, virtual
// machines and tunnels are virtual whatever type the system gives them.
TESTVALE_CORE_EXPORT InterfaceKind interfaceKind(int qtInterfaceType, const QString &name);
// This machine's interfaces from QNetworkInterface; `defaultRoute` names those that carry the
// default route (empty: not known, the criterion is left out).
TESTVALE_CORE_EXPORT QList<NetworkInterfaceFacts> qtInterfaces(const QSet<QString> &defaultRoute);

// A private network's address (RFC 1918, unique local IPv6): where exam machines of a room are.
TESTVALE_CORE_EXPORT bool isPrivateNetworkAddress(const QHostAddress &address);

enum class AddressLabel { none, wifi, ethernet, virtualAdapter, loopback, notThisComputer };

struct LabelledAddress {
    QString url;
    AddressLabel label = AddressLabel::none;
    bool recommended = false;
    bool operator==(const LabelledAddress &) const = default;
};

// The tool's addresses labelled, the recommended one first and the rest in the tool's order;
// without a recommendation the tool's order as it is. An address by name (not a number) gets
// no label unless it names this machine ("localhost").
TESTVALE_CORE_EXPORT QList<LabelledAddress> chooseAddresses(const QStringList &urls,
                                                            const QList<NetworkInterfaceFacts> &interfaces);

// The addresses in the order shown, the recommended one first, without a copy of the tool's
// list (it may hold tens of thousands); labelled only as far as rows show them.
struct TESTVALE_CORE_EXPORT ShownAddresses {
    QStringList urls;             // the tool's list, as it is
    qsizetype recommended = -1;   // its index in `urls`; -1: none
    QList<LabelledAddress> first; // the first ones in the order shown, labelled

    qsizetype size() const { return urls.size(); }
    bool isEmpty() const { return urls.isEmpty(); }
    // The address shown at `i` (0 <= i < size()).
    QString at(qsizetype i) const;
    // All of them, in the order shown.
    QStringList ordered() const;
    bool operator==(const ShownAddresses &) const = default;
};

// What chooseAddresses gives, its first `labelled` entries only, and the order of the rest.
TESTVALE_CORE_EXPORT ShownAddresses chooseShownAddresses(const QStringList &urls,
                                                         const QList<NetworkInterfaceFacts> &interfaces,
                                                         qsizetype labelled = maxShownAddresses);

// A long list takes several frames to choose from: its choice is made ahead, away from the UI
// thread (beside the parse of its answer), and kept for the view that shows it. Only the
// last few are kept.
TESTVALE_CORE_EXPORT void keepChosenAddresses(const QStringList &urls, const QList<NetworkInterfaceFacts> &interfaces,
                                              ShownAddresses chosen);
// Whether a choice is kept for these addresses and interfaces (an unchanged list needs none).
TESTVALE_CORE_EXPORT bool hasChosenAddresses(const QStringList &urls, const QList<NetworkInterfaceFacts> &interfaces);
// The choice kept for these addresses and interfaces, else made here.
TESTVALE_CORE_EXPORT ShownAddresses chosenAddresses(const QStringList &urls,
                                                    const QList<NetworkInterfaceFacts> &interfaces);

} // namespace testvale
