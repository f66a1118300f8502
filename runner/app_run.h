#pragma once

// The steps of main(), apart from it so that tests go the same way.

#include <QApplication>
#include <QWidget>

#include <memory>

class AppDelegate;

// Closing the last window ends the application as the delegate answers; SIGTERM and SIGINT
// take the same way out as closing the window (a second one ends the process at once).
void prepareApplication(QApplication &app, const AppDelegate &delegate);

// Runs the event loop until the application is asked to end, lets the window (and App's
// state with it, which ends the read-only tool runs) go, then waits for the work that must
// not be cut short, such as a control run: the process ends after it. Gives the loop's code.
int runUntilClosed(QApplication &app, std::unique_ptr<QWidget> window);
