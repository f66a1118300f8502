#pragma once

// A TCP port nobody listens on at this moment, for a scenario's stand-in server or an address
// that must refuse: the system picks it, so two suites (or two clones' suites) running at
// once never meet on a port.

#include <QHostAddress>
#include <QTcpServer>
#include <QtGlobal>

namespace testsupport {

inline int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0))
        qFatal("no free port on 127.0.0.1");
    return probe.serverPort();
}

} // namespace testsupport
