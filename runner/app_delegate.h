#pragma once

#include <QObject>

// Answers the application's two questions of the system.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Closing the main window ends the application.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    bool applicationSupportsSecureRestorableState() const { return true; }
};
