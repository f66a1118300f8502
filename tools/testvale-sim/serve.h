#pragma once

// The simulator's stand-in exam server: a tiny HTTP server on loopback addresses only, run
// as a detached process of its own ("sim-serve") while the simulated service runs.

#include <QJsonArray>
#include <QList>
#include <QString>

namespace sim {

struct Endpoint {
    QString host; // a numeric loopback address: 127.x.y.z or ::1
    int port = 0;
    bool operator==(const Endpoint &o) const { return host == o.host && port == o.port; }
};

// True for 127.0.0.0/8 and ::1 written as addresses; a name could resolve anywhere.
bool isLoopbackHost(const QString &host);

// 127.0.0.1 on `port`, then every address of `urls` whose host is a loopback address (on
// the url's own port), without repeats. Anything else is left out: never bound, never asked.
QList<Endpoint> serverEndpoints(int port, const QJsonArray &urls, bool withUrls);

// The server's main loop. It answers every request with a small page (or, with `hang`,
// accepts and never answers) and ends when its sim home no longer names it: the pid file
// gone or holding another pid, the state file gone, or the state no longer running.
int serve(const QString &home, const QList<Endpoint> &endpoints, bool hang);

// Another program on the server's port: listens on 127.0.0.1:`port` and accepts, answering
// nothing, while `home` holds the holder's pid file and its state file, for 30 minutes at most.
int holdPort(const QString &home, int port);
// Whether the port holder of `home` is alive.
bool holderAlive(const QString &home);
// Ends the port holder of `home`, if any.
void stopHolder(const QString &home);

// Whether a server of `home` is alive (it holds the home's server lock).
bool serverAlive(const QString &home);
// Ends the server of `home`, if any, and waits until it is gone.
void stopServer(const QString &home);

// A TCP connection to host:port is accepted within `timeoutMs`.
bool canConnect(const QString &host, int port, int timeoutMs);
// An HTTP request to host:port gets the start of an HTTP response within `timeoutMs`.
bool answersHttp(const QString &host, int port, int timeoutMs);

} // namespace sim
