#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QSocketNotifier;
class QWidget;

struct SingleInstanceTiming {
    // How long a start keeps trying while an older panel is ending (the relaunch after an
    // update starts the new panel before the old one has gone).
    std::chrono::milliseconds patience{6000};
    // How long a running panel gets to answer one request.
    std::chrono::milliseconds answer{1500};
    std::chrono::milliseconds retryDelay{100};
};

// One panel per user. The first start takes a lock and listens on a local socket, both in a
// folder only this user can reach; a later start asks it to bring its window to the front and
// ends. The lock goes with the process that holds it, so a crashed panel blocks nothing.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    using Timing = SingleInstanceTiming;

    enum class Outcome {
        First,       // this process is the panel; it listens for later starts
        AlreadyRuns, // another panel of this user brought its window to the front
        Unguarded,   // no safe socket place: the panel runs without the guard
        TimedOut,    // a panel holds the socket but never answered within the patience
    };

    // The socket's path: in $XDG_RUNTIME_DIR when it is a private folder of this user,
    // else in a private folder of this user under the temporary folder. Empty when neither
    // can be had safely.
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath(), Timing timing = {},
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Blocks for at most the patience, before any window exists.
    Outcome claim();
    QString socketPath() const { return m_path; }

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    enum class Ask { Answered, NoListener, NoAnswer, Foreign };
    Ask askRunningPanel();
    bool tryLock();
    bool listen();
    void answer();

    QString m_path;
    Timing m_timing;
    int m_listenFd = -1; // the local socket later starts talk to
    QSocketNotifier *m_listening = nullptr;
    int m_lockFd = -1;
    bool m_lockUnusable = false;
};

// Shows the window if it was minimised or hidden, raises it and asks for the focus; a
// full-screen window stays full screen.
void bringToFront(QWidget *window);
