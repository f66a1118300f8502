#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QWidget>

#include <state/provider_container.h>

using namespace state;
using namespace std::chrono_literals;

namespace {

int g_counterBuilds = 0;
int g_cleanups = 0;
const Provider<int> counterProvider("counter", [](Ref ref) {
    ref.onDispose([] { ++g_cleanups; });
    return ++g_counterBuilds;
});
const Provider<int> doubledProvider("doubled", [](Ref ref) { return ref.watch(counterProvider) * 2; });
const Provider<int> autoProvider(
    "auto", [](Ref ref) {
        ref.onDispose([] { ++g_cleanups; });
        return ++g_counterBuilds;
    },
    true);

class Counter final : public Notifier<int> {
public:
    int build() override { return 10; }
    void increment() { setState(state() + 1); }
};
const NotifierProvider<Counter> counterNotifierProvider("counterNotifier", [] { return std::make_unique<Counter>(); });

// A coroutine build whose outcome the test decides: the n-th build waits `delay` and then
// fails when `failures` says so.
struct Script {
    int builds = 0;
    int failUntil = 0;           // builds numbered below this fail
    bool programmingFault = false;
    std::chrono::milliseconds delay{0};
};
Script g_script;

QCoro::Task<int> scripted(Ref)
{
    const int n = g_script.builds++;
    const auto delay = g_script.delay;
    if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
    if (n < g_script.failUntil) {
        if (g_script.programmingFault)
            throw ProgrammingFault("wrong type");
        throw std::runtime_error("temporary");
    }
    co_return n;
}
const FutureProvider<int> futureProvider("future", &scripted);
const FutureProvider<int> autoFutureProvider("autoFuture", &scripted, true);

} // namespace

class TestState : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        g_counterBuilds = 0;
        g_cleanups = 0;
        g_script = Script{};
    }

    void readBuildsOnceAndInvalidateRebuildsWithCleanup()
    {
        ProviderContainer c;
        QCOMPARE(c.read(counterProvider), 1);
        QCOMPARE(c.read(counterProvider), 1);
        QCOMPARE(g_cleanups, 0);
        c.invalidate(counterProvider);
        QCOMPARE(g_cleanups, 1); // the clean-up runs before the rebuild
        QCOMPARE(c.read(counterProvider), 2);
    }

    void watchFollowsDependencyChanges()
    {
        ProviderContainer c;
        QList<int> seen;
        QObject owner;
        c.listen(doubledProvider, &owner, [&](const int &v) { seen << v; });
        QCOMPARE(c.read(doubledProvider), 2);
        c.invalidate(counterProvider);
        QCOMPARE(seen, QList<int>{4});
    }

    void notifierStateChangesReachWatchers()
    {
        ProviderContainer c;
        int last = 0;
        QObject owner;
        c.listen(counterNotifierProvider, &owner, [&](const int &v) { last = v; });
        c.notifier(counterNotifierProvider)->increment();
        QCOMPARE(last, 11);
        QCOMPARE(c.read(counterNotifierProvider), 11);
    }

    void widgetSubscriptionEndsWithTheWidget()
    {
        ProviderContainer c;
        int calls = 0;
        auto *w = new QWidget;
        c.listen(counterNotifierProvider, w, [&](const int &) { ++calls; });
        c.notifier(counterNotifierProvider)->increment();
        delete w;
        c.notifier(counterNotifierProvider)->increment();
        QCOMPARE(calls, 1);
    }

    void autoDisposingProviderGoesWhenUnwatched()
    {
        ProviderContainer c;
        auto *owner = new QObject;
        c.listen(autoProvider, owner, [](const int &) {});
        QCOMPARE(c.read(autoProvider), 1);
        delete owner;
        QVERIFY(c.exists(autoProvider)); // disposal waits for the event loop
        QTRY_VERIFY(!c.exists(autoProvider));
        QCOMPARE(g_cleanups, 1);
        QObject again;
        c.listen(autoProvider, &again, [](const int &) {});
        QCOMPARE(c.read(autoProvider), 2); // built anew
    }

    void keptProviderSurvivesWithoutWatchers()
    {
        ProviderContainer c;
        {
            QObject owner;
            c.listen(counterProvider, &owner, [](const int &) {});
        }
        QTest::qWait(10);
        QVERIFY(c.exists(counterProvider));
    }

    void overrideReplacesTheBuild()
    {
        ProviderContainer c({counterProvider.overrideWithValue(42)});
        QCOMPARE(c.read(counterProvider), 42);
        QCOMPARE(c.read(doubledProvider), 84);
        QCOMPARE(g_counterBuilds, 0);
    }

    void asyncRebuildKeepsThePreviousValue()
    {
        ProviderContainer c;
        g_script.delay = 20ms;
        QList<AsyncValue<int>> states;
        QObject owner;
        c.listen(futureProvider, &owner, [&](const AsyncValue<int> &v) { states << v; });
        QVERIFY(c.read(futureProvider).isFirstLoad());
        QTRY_VERIFY(c.read(futureProvider).hasValue());
        c.invalidate(futureProvider);
        const auto during = c.read(futureProvider);
        QVERIFY(during.isLoading());
        QVERIFY(during.hasValue());
        QCOMPARE(during.value(), 0);
        QTRY_COMPARE(c.read(futureProvider).isLoading(), false);
        QCOMPARE(c.read(futureProvider).value(), 1);
    }

    void supersededBuildIsNotShown()
    {
        ProviderContainer c;
        g_script.delay = 50ms;
        QObject owner;
        c.listen(futureProvider, &owner, [](const AsyncValue<int> &) {});
        c.invalidate(futureProvider); // build 0 is superseded by build 1
        QTRY_VERIFY(!c.read(futureProvider).isLoading());
        QCOMPARE(c.read(futureProvider).value(), 1);
        QTest::qWait(80);
        QCOMPARE(c.read(futureProvider).value(), 1);
    }

    void retryScheduleDoublesUpToTheCap()
    {
        QList<int> nominal;
        for (int i = 0; i < 11; ++i) {
            auto d = standardRetryDelay(i, std::make_exception_ptr(std::runtime_error("x")));
            nominal << (d ? int(d->count()) : -1);
        }
        QCOMPARE(nominal, (QList<int>{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400, -1}));
        QVERIFY(!standardRetryDelay(0, std::make_exception_ptr(ProgrammingFault("x"))));
    }

    void failedBuildIsRetriedTenTimesThenFails()
    {
        ProviderContainer c({}, RetryPolicy::standard(0.001));
        g_script.failUntil = 1000;
        QObject owner;
        bool sawPendingRetry = false;
        c.listen(futureProvider, &owner, [&](const AsyncValue<int> &v) {
            if (v.isLoading() && v.hasError())
                sawPendingRetry = true;
        });
        c.read(futureProvider);
        QTRY_VERIFY_WITH_TIMEOUT(!c.read(futureProvider).isLoading(), 5000);
        QVERIFY(c.read(futureProvider).hasError());
        QVERIFY(sawPendingRetry);
        QCOMPARE(g_script.builds, 11); // the first build and ten retries
        QTest::qWait(50);
        QCOMPARE(g_script.builds, 11);
    }

    void retrySucceedsAfterTransientFailures()
    {
        ProviderContainer c({}, RetryPolicy::standard(0.001));
        g_script.failUntil = 3;
        QObject owner;
        c.listen(futureProvider, &owner, [](const AsyncValue<int> &) {});
        QTRY_VERIFY(c.read(futureProvider).hasValue());
        QCOMPARE(c.read(futureProvider).value(), 3);
        QVERIFY(!c.read(futureProvider).hasError());
    }

    void programmingFaultIsNotRetried()
    {
        ProviderContainer c({}, RetryPolicy::standard(0.001));
        g_script.failUntil = 1000;
        g_script.programmingFault = true;
        QObject owner;
        c.listen(futureProvider, &owner, [](const AsyncValue<int> &) {});
        QTRY_VERIFY(!c.read(futureProvider).isLoading());
        QVERIFY(c.read(futureProvider).errorIs<ProgrammingFault>());
        QTest::qWait(30);
        QCOMPARE(g_script.builds, 1);
    }

    void realRetryDelaysAreObserved()
    {
        // At full scale the first retry comes after about 200 ms, not at once.
        ProviderContainer c;
        g_script.failUntil = 1;
        QObject owner;
        c.listen(futureProvider, &owner, [](const AsyncValue<int> &) {});
        QTRY_COMPARE(g_script.builds, 1);
        QTest::qWait(120);
        QCOMPARE(g_script.builds, 1);
        QTRY_VERIFY_WITH_TIMEOUT(c.read(futureProvider).hasValue(), 2000);
    }

    void invalidateWhileUnwatchedRebuildsAtNextUse()
    {
        ProviderContainer c;
        QCOMPARE(c.read(counterProvider), 1);
        c.invalidate(counterProvider);
        QCOMPARE(g_counterBuilds, 1);
        QCOMPARE(c.read(counterProvider), 2);
    }

    void containerDestructionDisposesEverything()
    {
        {
            ProviderContainer c;
            c.read(counterProvider);
            QObject owner;
            c.listen(autoProvider, &owner, [](const int &) {});
        }
        QCOMPARE(g_cleanups, 2);
    }
};

QTEST_MAIN(TestState)
#include "tst_state.moc"
