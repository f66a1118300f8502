// Renders named states of the window to PNG at 760 x 820 on the offscreen platform:
//   snap OUTPUT_DIR [STATE...]
// Each state runs the real App against a small fixture tool.
#include <host_controller.h>
#include <host_page/host_page.h>
#include <main.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace testvale;

namespace {

struct Scene {
    QString name;
    QString toolBody; // empty: no tool at all
    QString lang = QStringLiteral("en");
    std::function<bool(TestvaleHostApp *)> ready;
};

QString statusTool(const QString &json)
{
    return QStringLiteral("case \"$3\" in\nstatus) printf '%s' '") + json
        + QStringLiteral("' ;;\ndoctor) printf '{\"checks\": []}' ;;\nupdate) printf '{\"available\": false}' ;;\nesac\n");
}

bool shows(TestvaleHostApp *app, HostPage::Shown s)
{
    return app->hostPage()->shown() == s;
}

QList<Scene> scenes()
{
    const QString installedStopped = QStringLiteral(
        R"({"installed": true, "running": false, "responding": false, "autostart": true, "version": "2.0.3", "build": "57", "cliVersion": "2.0.3", "port": 8080, "urls": ["http://192.168.1.20:8080"], "logDir": "/var/log/orvan", "rootExists": true, "diskFreeBytes": 68719476736})");
    const QString running = QStringLiteral(
        R"({"installed": true, "running": true, "responding": true, "autostart": true, "version": "2.0.3", "build": "57", "cliVersion": "2.0.3", "port": 8080, "urls": ["http://192.168.1.20:8080", "http://10.0.0.5:8080"], "logDir": "/var/log/orvan", "rootExists": false, "diskFreeBytes": 68719476736})");
    const auto panel = [](TestvaleHostApp *a) { return shows(a, HostPage::Shown::panel); };
    const auto failure = [](TestvaleHostApp *a) { return shows(a, HostPage::Shown::failure); };
    return {
        {QStringLiteral("loading"), QStringLiteral("sleep 30\n"), QStringLiteral("en"),
         [](TestvaleHostApp *a) { return shows(a, HostPage::Shown::loading); }},
        {QStringLiteral("failure-tool-missing"), QString(), QStringLiteral("en"), failure},
        {QStringLiteral("failure-unreadable"), QStringLiteral("exit 1\n"), QStringLiteral("en"), failure},
        {QStringLiteral("failure-unreadable-vi"), QStringLiteral("exit 1\n"), QStringLiteral("vi"), failure},
        {QStringLiteral("panel-not-installed"), statusTool(QStringLiteral(R"({"installed": false, "cliVersion": "2.0.3"})")), QStringLiteral("en"), panel},
        {QStringLiteral("panel-stopped"), statusTool(installedStopped), QStringLiteral("en"), panel},
        {QStringLiteral("panel-running"), statusTool(running), QStringLiteral("en"), panel},
        {QStringLiteral("panel-running-vi"), statusTool(running), QStringLiteral("vi"), panel},
    };
}

class FixedLangStore final : public HostLangStore {
public:
    explicit FixedLangStore(QString code)
        : m_code(std::move(code))
    {
    }
    std::optional<QString> load() override { return m_code; }
    void save(const QString &) override {}

private:
    QString m_code;
};

bool render(const Scene &scene, const QString &outDir)
{
    QTemporaryDir dir;
    QString tool = dir.filePath(QStringLiteral("tool"));
    if (!scene.toolBody.isEmpty()) {
        QFile f(tool);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + scene.toolBody.toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    }
    auto cli = std::make_shared<SystemHostCli>(tool);
    auto store = std::make_shared<FixedLangStore>(scene.lang);
    std::vector<state::Override> ov{
        hostCliProvider.overrideWith([cli](state::Ref) -> std::shared_ptr<HostCli> { return cli; }),
        hostLangStoreProvider.overrideWith([store](state::Ref) -> std::shared_ptr<HostLangStore> { return store; }),
        hostStatusPollIntervalProvider.overrideWithValue(std::chrono::hours(1)),
    };
    QWidget window;
    window.resize(760, 820);
    auto *app = new TestvaleHostApp(std::make_unique<state::ProviderContainer>(std::move(ov), state::RetryPolicy::none()), &window);
    app->setGeometry(0, 0, 760, 820);
    window.show();
    QElapsedTimer clock;
    clock.start();
    bool settled = false;
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (scene.ready(app) && clock.elapsed() > 300) {
            settled = true;
            break;
        }
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString file = outDir + QLatin1Char('/') + scene.name + QStringLiteral(".png");
    const bool saved = window.grab().save(file);
    qInfo("%s: %s%s", qPrintable(file), saved ? "written" : "NOT written", settled ? "" : " (state not reached)");
    return saved && settled;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments().mid(1);
    if (args.isEmpty()) {
        qWarning("usage: snap OUTPUT_DIR [STATE...]");
        return 2;
    }
    QDir().mkpath(args.first());
    bool ok = true;
    for (const Scene &s : scenes())
        if (args.size() == 1 || args.contains(s.name))
            ok = render(s, args.first()) && ok;
    return ok ? 0 : 1;
}
