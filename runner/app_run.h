#pragma once

// The steps of main(), apart from it so that tests go the same way.

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class AppDelegate;

// Closing the last window ends the application as the delegate answers; SIGTERM and SIGINT
// take the same way out as closing the window (a second one ends the process at once).
void prepareApplication(QApplication &app, const AppDelegate &delegate);

// How long the process waits, once its window has gone, for a control or update run to end.
// A run may wait for a password and an update takes minutes; past this the process ends and
// the run goes on by itself in its own session (it is not ended).
inline constexpr std::chrono::milliseconds pendingWorkPatience = std::chrono::minutes(5);

// Runs the event loop until the application is asked to end, lets the window (and App's
// state with it, which ends the read-only tool runs) go, calls `windowGone` (the one-panel
// guard lets go there, so a new start opens a window at once), then waits for the work that
// should not be cut short, such as a control run, for at most `patience`. Gives the loop's code.
int runUntilClosed(QApplication &app, std::unique_ptr<QWidget> window, const std::function<void()> &windowGone = {},
                   std::chrono::milliseconds patience = pendingWorkPatience);
