#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

struct SingleInstanceTiming {
    // How long a start keeps trying while an older panel is ending (the relaunch after an
    // update starts the new panel before the old one has gone).
    std::chrono::milliseconds patience{6000};
    // How long a running panel gets to answer one request.
    std::chrono::milliseconds answer{1500};
    std::chrono::milliseconds retryDelay{100};
};

// One panel per user. The first start takes a lock (QLockFile) and listens on a local socket
// (QLocalServer), both in a folder named after the user id that only this user can enter, so
// every start of one user meets the same panel whatever its session's variables say. A later
// start asks that panel to bring its window to the front, passes on the activation token the
// desktop gave it, and ends. A lock whose holder is gone (crashed, killed) is taken over.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    using Timing = SingleInstanceTiming;

    enum class Outcome {
        First,       // this process is the panel; it listens for later starts
        AlreadyRuns, // another panel of this user brought its window to the front
        Unguarded,   // no safe place for the lock or the socket: the panel runs without the guard
        TimedOut,    // a panel holds the lock but never answered within the patience
    };

    // "orvan-testvale-<uid>" in the temporary folder (QDir::tempPath(): $TMPDIR, else /tmp; on
    // macOS the user's own temporary folder), made with mode 0700 when missing. Empty when it
    // is not a folder of this user's that only this user can enter (another owner, open to
    // others, a symbolic link).
    static QString defaultFolder();

    // The token the desktop gave this start for raising a window: XDG_ACTIVATION_TOKEN, else
    // DESKTOP_STARTUP_ID; empty when there is none or it is not a plain token.
    static QByteArray startupActivationToken();

    // `folder` holds the lock and the socket (tests give a folder of their own).
    explicit SingleInstance(QString folder = defaultFolder(), Timing timing = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Blocks for at most the patience, before any window exists. A running panel gets
    // `activationToken` with the request.
    Outcome claim(const QByteArray &activationToken = startupActivationToken());
    // Stops listening and lets the lock go at once: the next start becomes the panel. Done
    // when the window has gone, before the process waits for its last runs.
    void release();

    QString folder() const { return m_folder; }
    QString socketPath() const;
    QString lockPath() const;

signals:
    // A later start asked for the window; the token is its own (may be empty).
    void activationRequested(const QByteArray &activationToken);

private:
    enum class Ask { Answered, NoListener, NoAnswer, Foreign };
    Ask askRunningPanel(const QByteArray &activationToken);
    bool listen();
    void acceptVisitors();
    void visit(QLocalSocket *visitor);

    QString m_folder;
    Timing m_timing;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

// Shows the window if it was minimised or hidden, raises it and asks for the focus; a
// full-screen window stays full screen. On Wayland the activation token of the start that
// asked goes with the request (Qt's Wayland plug-in takes it from XDG_ACTIVATION_TOKEN), so
// the compositor lets the window come forward.
void bringToFront(QWidget *window, const QByteArray &activationToken = {});
