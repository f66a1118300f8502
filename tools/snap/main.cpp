// Renders named states of the window to PNG at 760 x 820 on the offscreen platform:
//   snap OUTPUT_DIR [STATE...]
// Each state runs the real App against a small fixture tool.
#include <host_controller.h>
#include <host_page/host_page.h>
#include <host_page/machine_check_row.h>
#include <host_page/panel.h>
#include <main.h>
#include <orvan_ui/src/components/dialog.h>
#include <orvan_ui/src/components/feedback.h>
#include <orvan_ui/src/components/progress.h>

#include <QAction>
#include <QPainter>
#include <QPushButton>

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
    std::function<void(TestvaleHostApp *)> act = nullptr; // done once ready, then it settles again
};

const char *mixedChecks = R"({"checks": [{"level": "ok", "title": "Disk space", "detail": "64 GB free."}, {"level": "warn", "title": "Sleep is on", "detail": "The machine may sleep during an exam.", "fix": "sudo pmset -a sleep 0"}, {"level": "fail", "title": "Firewall blocks port 8080", "detail": "Exam machines cannot connect.", "fix": "sudo /usr/libexec/ApplicationFirewall/socketfilterfw --add /usr/local/orvan-testvale/bin/server"}, {"level": "info", "title": "Wired network", "detail": "Connected through Ethernet."}]})";

QString statusTool(const QString &json, const QString &doctor = QStringLiteral(R"({"checks": []})"), const QString &control = QStringLiteral("exit 0"))
{
    return QStringLiteral("case \"$3\" in\nstatus) printf '%s' '") + json + QStringLiteral("' ;;\ndoctor) printf '%s' '") + doctor
        + QStringLiteral("' ;;\nupdate) printf '{\"available\": false}' ;;\n*) ") + control + QStringLiteral(" ;;\nesac\n");
}

QPushButton *button(TestvaleHostApp *app, const char *name)
{
    return app->findChild<QPushButton *>(QString::fromLatin1(name));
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
    const QString notResponding = QString(running).replace(QStringLiteral("\"responding\": true"), QStringLiteral("\"responding\": false"));
    const QString rootKnown = QString(running).replace(QStringLiteral("\"rootExists\": false"), QStringLiteral("\"rootExists\": true"));
    const auto panel = [](TestvaleHostApp *a) { return shows(a, HostPage::Shown::panel); };
    const auto checked = [](TestvaleHostApp *a) {
        auto *row = a->findChild<MachineCheckRow *>(QStringLiteral("host-machine-check"));
        return row && row->summary().text != QStringLiteral("Checking\u2026");
    };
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
        {QStringLiteral("status-not-responding"), statusTool(notResponding), QStringLiteral("en"), panel},
        {QStringLiteral("status-busy"), statusTool(installedStopped, QStringLiteral(R"({"checks": []})"), QStringLiteral("sleep 30")),
         QStringLiteral("en"), panel, [](TestvaleHostApp *a) { button(a, "host-start")->click(); }},
        {QStringLiteral("stop-dialog"), statusTool(rootKnown), QStringLiteral("en"), panel,
         [](TestvaleHostApp *a) { a->findChild<QAction *>(QStringLiteral("host-stop-entry"))->trigger(); }},
        {QStringLiteral("stop-dialog-vi"), statusTool(rootKnown), QStringLiteral("vi"), panel,
         [](TestvaleHostApp *a) { a->findChild<QAction *>(QStringLiteral("host-stop-entry"))->trigger(); }},
        {QStringLiteral("checks-collapsed"), statusTool(rootKnown, QString::fromUtf8(mixedChecks)), QStringLiteral("en"), checked},
        {QStringLiteral("checks-expanded"), statusTool(installedStopped, QString::fromUtf8(mixedChecks)), QStringLiteral("en"), checked,
         [](TestvaleHostApp *a) { a->findChild<MachineCheckRow *>(QStringLiteral("host-machine-check"))->toggle(); }},
        {QStringLiteral("checks-running"), statusTool(installedStopped, QString::fromUtf8(mixedChecks)), QStringLiteral("vi"), panel},
        {QStringLiteral("danger-toast"), statusTool(installedStopped, QStringLiteral(R"({"checks": []})"), QStringLiteral("exit 3")),
         QStringLiteral("en"), panel, [](TestvaleHostApp *a) { button(a, "host-start")->click(); }},
        {QStringLiteral("footer-vi"), statusTool(installedStopped), QStringLiteral("vi"), checked},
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
    if (settled && scene.act) {
        scene.act(app);
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 1200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (auto *p : window.findChildren<orvan::ui::OrvanCircularProgress *>())
        p->freezeAt(0.3); // the same picture every time
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString file = outDir + QLatin1Char('/') + scene.name + QStringLiteral(".png");
    QPixmap shot = window.grab();
    // Dialogs are windows of their own over the main one: lay them on top.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<orvan::ui::OrvanDialog *>(top); d && d->isVisible()) {
            QPainter p(&shot);
            p.drawPixmap(d->geometry().topLeft() - window.geometry().topLeft(), d->grab());
        }
    }
    const bool saved = shot.save(file);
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
