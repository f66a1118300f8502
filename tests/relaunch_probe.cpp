// Child process for the relaunch test: relaunches with `program` (argv[1]) made to touch the
// file argv[2], exits 3 when the relaunch throws.
#include <testvale_host/core/host_cli.h>

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    testvale::SystemHostCli::Relaunch relaunch{QString::fromLocal8Bit(argv[1]),
                                               {QStringLiteral("-c"), QStringLiteral("touch \"$0\""),
                                                QString::fromLocal8Bit(argv[2])},
                                               [](int code) { ::exit(code); }};
    testvale::SystemHostCli cli(QStringLiteral("/nonexistent"), nullptr, testvale::findElevationLauncher(), relaunch);
    try {
        cli.relaunchApp();
    } catch (const std::exception &) {
        return 3;
    }
    return 4; // relaunchApp must not come back
}
