// Child process for the single-instance tests: a panel-like process with one window that
// reports what happened to it, one line each, appended to the file argv[1]:
//   "shown PID", "activated PID [TOKEN]", "already-runs PID", "timed-out PID".
// The lock and the socket are where the product keeps them (the temporary folder: tests give
// it by TMPDIR). Options: --patience MS (how long a start waits), --hang (the event loop
// freezes once the window is shown), --relaunch MS (after showing, relaunch through the
// bridge, as after an update, and take MS to end: the new panel starts while this one still
// holds its socket).
#include <runner/app_identity.h>
#include <runner/single_instance.h>

#include <testvale_host/core/host_cli.h>

#include <QApplication>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QWidget>


namespace {
QString reportFile;

void report(const char *what, const QByteArray &token = {})
{
    QFile f(reportFile);
    if (f.open(QIODevice::Append))
        f.write(QByteArray(what) + ' ' + QByteArray::number(QCoreApplication::applicationPid())
                + (token.isEmpty() ? QByteArray() : ' ' + token) + '\n');
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyAppIdentity();
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    reportFile = args.takeFirst();
    SingleInstance::Timing timing;
    int relaunchEndMs = -1;
    bool hang = false;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--patience") && !args.isEmpty())
            timing.patience = std::chrono::milliseconds(args.takeFirst().toInt());
        else if (option == QLatin1String("--relaunch") && !args.isEmpty())
            relaunchEndMs = args.takeFirst().toInt();
        else if (option == QLatin1String("--hang"))
            hang = true;
        else
            return 2;
    }
    SingleInstance instance(SingleInstance::defaultFolder(), timing);
    switch (instance.claim()) {
    case SingleInstance::Outcome::AlreadyRuns:
        report("already-runs");
        return 0;
    case SingleInstance::Outcome::TimedOut:
        report("timed-out");
        return 1;
    case SingleInstance::Outcome::First:
    case SingleInstance::Outcome::Unguarded:
        break;
    }
    QWidget window;
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window](const QByteArray &token) {
        bringToFront(&window, token);
        report("activated", token);
    });
    window.resize(200, 100);
    window.show();
    report("shown");
    if (hang)
        QTimer::singleShot(0, [] { QThread::sleep(30); });
    if (relaunchEndMs >= 0) {
        QTimer::singleShot(100, [&] {
            testvale::SystemHostCli::Relaunch relaunch{QCoreApplication::applicationFilePath(), {reportFile},
                                                       [relaunchEndMs](int code) {
                                                           QThread::msleep(relaunchEndMs);
                                                           ::exit(code);
                                                       }};
            testvale::SystemHostCli cli(QStringLiteral("/nonexistent"), nullptr, testvale::findElevationLauncher(), relaunch);
            cli.relaunchApp();
        });
    }
    return app.exec();
}
