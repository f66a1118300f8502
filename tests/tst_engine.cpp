/*
 * Checks that PluginRegistry finds plugins by the interface asked for, and that a plugin's
 * coroutine answers on a later turn of the same thread with its errors intact. EchoOpener writes
 * through two pointers to flags owned by the test, so both must be set before launch is called and
 * must outlive the returned task.
 */
#include <support/await.h>

#include <engine/plugin_registry.h>

#include <QTest>
#include <QThread>

using namespace orvan::engine;
using namespace testsupport;

namespace {

// A URL opener that answers on a later turn, as the runner's does, and notes where it ran.
class EchoOpener final : public UrlOpenerFacility {
public:
    bool *ranInsideCall = nullptr;
    const bool *insideCall = nullptr;
    QCoro::Task<bool> launch(QString url) override
    {
        // The body is cut in two here. Since `url` is taken by value, it is still there when the
        // second half resumes after the caller's string has gone.
        co_await laterTurn();
        *ranInsideCall = *insideCall;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            throw PluginError(QStringLiteral("THREAD"), QStringLiteral("answered off the UI thread"));
        if (url == QLatin1String("fail"))
            throw PluginError(QStringLiteral("INVALID_URL"), QStringLiteral("bad"));
        co_return url == QLatin1String("yes");
    }
};

class OneDisplay final : public DisplayEnumerator {
public:
    int displayCount() const override { return 1; }
};

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void pluginsAreFoundByInterfaceInRegistrationOrder()
    {
        PluginRegistry registry;
        QVERIFY(!registry.plugin<UrlOpenerFacility>());
        registry.registrarForPlugin(QStringLiteral("DisplayEnumeratorPlugin"))->publish(std::make_shared<OneDisplay>());
        auto first = std::make_shared<EchoOpener>();
        registry.registrarForPlugin(QStringLiteral("UrlLauncherPlugin"))->publish(first);
        registry.registrarForPlugin(QStringLiteral("SecondOpener"))->publish(std::make_shared<EchoOpener>());
        QCOMPARE(registry.registeredPlugins(), (QStringList{"DisplayEnumeratorPlugin", "UrlLauncherPlugin", "SecondOpener"}));
        QCOMPARE(registry.plugin<UrlOpenerFacility>(), first);
        QVERIFY(!registry.plugin<WindowManagerFacility>()); // nobody registered one
    }

    void answersArriveLaterOnTheSameThread()
    {
        bool insideCall = false;
        bool ranInsideCall = true;
        EchoOpener opener;
        opener.insideCall = &insideCall;
        opener.ranInsideCall = &ranInsideCall;
        // The flag is up only while launch itself runs. A body that ran straight through would
        // copy true; one that resumes later copies false. ranInsideCall starts as true, so a body
        // that never got there fails too.
        insideCall = true;
        auto task = opener.launch(QStringLiteral("yes"));
        insideCall = false;
        QCOMPARE(*await(std::move(task)), true);
        QVERIFY(!ranInsideCall);
    }

    void errorsReachTheCallerWithTheirCode()
    {
        bool insideCall = false;
        bool ranInsideCall = false;
        EchoOpener opener;
        opener.insideCall = &insideCall;
        opener.ranInsideCall = &ranInsideCall;
        try {
            // The exception is stored in the task and rethrown by await, so QFAIL is reached only
            // when no error came.
            await(opener.launch(QStringLiteral("fail")));
            QFAIL("no error");
        } catch (const PluginError &e) {
            QCOMPARE(e.code, QStringLiteral("INVALID_URL"));
        }
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
