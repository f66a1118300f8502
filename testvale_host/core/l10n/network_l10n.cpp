/*
 * Supplies the English and Vietnamese wording about connected machines, address labels and the
 * holder of a port. Each constructor fills the plain text fields inherited from NetworkTexts,
 * while sentences that depend on counts or on a port holder are put together in the overrides.
 * networkTexts() picks one of two static objects by the main catalogue's locale name and returns
 * it as a const reference, so callers share the same two objects.
 */
#include <testvale_host/core/l10n/network_l10n.h>

namespace testvale {

QString NetworkTexts::label(AddressLabel l) const
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new AddressLabel that has no text here.
    switch (l) {
    case AddressLabel::none: return {};
    case AddressLabel::wifi: return labelWifi;
    case AddressLabel::ethernet: return labelEthernet;
    case AddressLabel::virtualAdapter: return labelVirtual;
    case AddressLabel::loopback: return labelLoopback;
    case AddressLabel::notThisComputer: return labelNotThisComputer;
    }
    // Reached only by a value outside the cases above; it gives the same empty string as
    // AddressLabel::none.
    return {};
}

namespace {

class NetworkTextsEn final : public NetworkTexts {
public:
    // A field left out here still compiles and simply stays an empty string, so a new field in
    // NetworkTexts needs a line in both constructors.
    NetworkTextsEn()
    {
        localeName = QStringLiteral("en");
        labelWifi = QStringLiteral("Wi-Fi");
        labelEthernet = QStringLiteral("Ethernet");
        labelVirtual = QStringLiteral("Virtual — exam machines may not reach it");
        labelLoopback = QStringLiteral("This computer only");
        labelNotThisComputer = QStringLiteral("Not an address of this computer");
        recommended = QStringLiteral("Recommended");
        restartDialogTitle = QStringLiteral("Restart the exam server?");
        noneConnected = QStringLiteral("No exam machines connected");
        reportConnected = QStringLiteral("Connected exam machines");
        reportFromThisMachine = QStringLiteral("From this machine");
        reportFirstSeen = QStringLiteral("first seen");
        reportPortHolder = QStringLiteral("Port");
    }

    // The singular strings spell out the digit 1 instead of formatting n, which is right because
    // English puts only the whole number 1 in the category "one".
    static bool one(qint64 n) { return pluralCategory(QStringLiteral("en"), n) == QLatin1String("one"); }

    static QString machines(qint64 n)
    {
        return one(n) ? QStringLiteral("1 exam machine") : QString::number(n) + QStringLiteral(" exam machines");
    }

    QString connectedLine(const ConnectedMachines &c) const override
    {
        // Without this return, two empty lists would fall into the next branch and read "0
        // connections from this machine".
        if (c.empty())
            return {};
        if (c.remote.isEmpty())
            return one(c.local.size()) ? QStringLiteral("1 connection from this machine")
                                       : QString::number(c.local.size()) + QStringLiteral(" connections from this machine");
        // At least one remote machine is certain here. With 12 remote and 1 local the result is
        // "12 exam machines connected and 1 from this machine".
        QString line = machines(c.remote.size()) + QStringLiteral(" connected");
        if (!c.local.isEmpty())
            line += QStringLiteral(" and ") + QString::number(c.local.size()) + QStringLiteral(" from this machine");
        return line;
    }

    QString willLoseConnection(const ConnectedMachines &c) const override
    {
        if (c.empty())
            return {};
        if (c.remote.isEmpty())
            return one(c.local.size()) ? QStringLiteral("1 connection from this machine will be closed.")
                                       : QString::number(c.local.size())
                                             + QStringLiteral(" connections from this machine will be closed.");
        // Verb and pronoun change with the number as well as the noun, so the singular is written
        // out whole and machines() serves only the plural.
        QString line = one(c.remote.size())
                           ? QStringLiteral("1 exam machine is connected and will lose its connection")
                           : machines(c.remote.size()) + QStringLiteral(" are connected and will lose their connection");
        if (!c.local.isEmpty())
            line += QStringLiteral(", and ") + QString::number(c.local.size()) + QStringLiteral(" from this machine");
        // The full stop waits until the optional local part is added: 1 remote and 2 local give "1
        // exam machine is connected and will lose its connection, and 2 from this machine."
        return line + QLatin1Char('.');
    }

    QString portUsedBy(qint64 port, const PortHolder &h) const override
    {
        QString who = QStringLiteral("another program");
        // The program name is shown only together with a positive pid. A pid alone gives "process
        // 1234"; without one the general wording above stays, even if a name is set.
        if (!h.program.isEmpty() && h.pid > 0)
            who = h.program + QStringLiteral(" (process ") + QString::number(h.pid) + QLatin1Char(')');
        else if (h.pid > 0)
            who = QStringLiteral("process ") + QString::number(h.pid);
        return QStringLiteral("Port ") + QString::number(port) + QStringLiteral(" is used by ") + who;
    }
};

// Follows the same branches as the English class but needs no singular forms, so a changed rule
// about when a part is shown has to be made in both classes.
class NetworkTextsVi final : public NetworkTexts {
public:
    NetworkTextsVi()
    {
        // The compiler has to read this source as UTF-8, or the accented letters below turn into
        // wrong characters.
        localeName = QStringLiteral("vi");
        labelWifi = QStringLiteral("Wi-Fi");
        labelEthernet = QStringLiteral("Ethernet (mạng dây)");
        labelVirtual = QStringLiteral("Mạng ảo — máy thi có thể không truy cập được");
        labelLoopback = QStringLiteral("Chỉ dùng trên máy tính này");
        labelNotThisComputer = QStringLiteral("Không phải địa chỉ của máy tính này");
        recommended = QStringLiteral("Nên dùng");
        restartDialogTitle = QStringLiteral("Khởi động lại máy chủ thi?");
        noneConnected = QStringLiteral("Không còn máy thi nào kết nối");
        reportConnected = QStringLiteral("Máy thi đang kết nối");
        reportFromThisMachine = QStringLiteral("Từ máy này");
        reportFirstSeen = QStringLiteral("thấy lần đầu");
        reportPortHolder = QStringLiteral("Cổng");
    }

    // Vietnamese has one plural form.
    QString connectedLine(const ConnectedMachines &c) const override
    {
        if (c.empty())
            return {};
        if (c.remote.isEmpty())
            return QString::number(c.local.size()) + QStringLiteral(" kết nối từ máy này");
        QString line = QString::number(c.remote.size()) + QStringLiteral(" máy thi đang kết nối");
        if (!c.local.isEmpty())
            line += QStringLiteral(" và ") + QString::number(c.local.size()) + QStringLiteral(" từ máy này");
        return line;
    }

    QString willLoseConnection(const ConnectedMachines &c) const override
    {
        if (c.empty())
            return {};
        if (c.remote.isEmpty())
            return QString::number(c.local.size()) + QStringLiteral(" kết nối từ máy này sẽ bị ngắt.");
        QString line = QString::number(c.remote.size()) + QStringLiteral(" máy thi đang kết nối và sẽ bị mất kết nối");
        if (!c.local.isEmpty())
            line += QStringLiteral(", cùng ") + QString::number(c.local.size()) + QStringLiteral(" từ máy này");
        return line + QLatin1Char('.');
    }

    QString portUsedBy(qint64 port, const PortHolder &h) const override
    {
        QString who = QStringLiteral("một chương trình khác");
        if (!h.program.isEmpty() && h.pid > 0)
            who = h.program + QStringLiteral(" (tiến trình ") + QString::number(h.pid) + QLatin1Char(')');
        else if (h.pid > 0)
            who = QStringLiteral("tiến trình ") + QString::number(h.pid);
        // The Vietnamese sentence closes after the holder, so a tail follows who: port 8080 and
        // pid 1234 without a name give "Cổng 8080 đang được tiến trình 1234 sử dụng".
        return QStringLiteral("Cổng ") + QString::number(port) + QStringLiteral(" đang được ") + who
               + QStringLiteral(" sử dụng");
    }
};

} // namespace

const NetworkTexts &networkTexts(const HostL10n &l10n)
{
    // Both objects are built on the first call, which C++ makes safe between threads, and live
    // until the program exits, so callers may keep the returned reference.
    static const NetworkTextsEn en;
    static const NetworkTextsVi vi;
    // The match is exact: any name other than "vi", including a longer one such as "vi_VN", gets
    // English.
    if (l10n.localeName == QLatin1String("vi"))
        return vi;
    return en;
}

} // namespace testvale
