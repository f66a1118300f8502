#include <support/await.h>

#include <engine/method_channel.h>

#include <QTest>

using namespace orvan::engine;
using namespace testsupport;

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void callWithoutPluginFailsDistinctly()
    {
        Messenger m;
        MethodChannel channel(&m, QStringLiteral("nobody"));
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, await(channel.invokeMethod(QStringLiteral("x"))));
        channel.setMethodCallHandler([](const MethodCall &, std::shared_ptr<MethodResult> r) { r->notImplemented(); });
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, await(channel.invokeMethod(QStringLiteral("x"))));
        MethodChannel detached(nullptr, QStringLiteral("none"));
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, await(detached.invokeMethod(QStringLiteral("x"))));
    }

    void answersArriveLaterOnTheSameThread()
    {
        Messenger m;
        MethodChannel channel(&m, QStringLiteral("echo"));
        bool insideCall = false;
        bool handlerRanInsideCall = false;
        channel.setMethodCallHandler([&](const MethodCall &call, std::shared_ptr<MethodResult> r) {
            handlerRanInsideCall = insideCall;
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            r->success(QVariantMap{{QStringLiteral("method"), call.method}, {QStringLiteral("args"), call.arguments}});
        });
        insideCall = true;
        auto task = channel.invokeMethod(QStringLiteral("ping"), QVariantList{1, true, QStringLiteral("ö")});
        insideCall = false;
        const QVariant answer = *await(std::move(task));
        QVERIFY(!handlerRanInsideCall);
        QCOMPARE(answer.toMap().value(QStringLiteral("method")).toString(), QStringLiteral("ping"));
        QCOMPARE(answer.toMap().value(QStringLiteral("args")).toList().size(), 3);
    }

    void errorsAndDroppedCallsReachTheCaller()
    {
        Messenger m;
        MethodChannel channel(&m, QStringLiteral("c"));
        channel.setMethodCallHandler([](const MethodCall &call, std::shared_ptr<MethodResult> r) {
            if (call.method == QLatin1String("fail"))
                r->error(QStringLiteral("INVALID_URL"), QStringLiteral("bad"));
            // "drop": the result goes away unanswered
        });
        try {
            await(channel.invokeMethod(QStringLiteral("fail")));
            QFAIL("no error");
        } catch (const ChannelError &e) {
            QCOMPARE(e.code, QStringLiteral("INVALID_URL"));
        }
        QVERIFY_THROWS_EXCEPTION(ChannelError, await(channel.invokeMethod(QStringLiteral("drop"))));
    }

    void onlyPlainValuesCross()
    {
        QVERIFY(isPlainValue(QVariantMap{{QStringLiteral("a"), QVariantList{1, 2.5, QStringLiteral("x"), false}}}));
        QVERIFY(!isPlainValue(QVariant::fromValue(static_cast<QObject *>(this))));
        Messenger m;
        MethodChannel channel(&m, QStringLiteral("c"));
        bool called = false;
        channel.setMethodCallHandler([&](const MethodCall &, std::shared_ptr<MethodResult> r) {
            called = true;
            r->success();
        });
        QVERIFY_THROWS_EXCEPTION(ChannelError, await(channel.invokeMethod(QStringLiteral("x"), QVariant::fromValue(QSize(1, 1)))));
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
