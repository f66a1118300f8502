/*
 * Tests a container of providers: values built on demand and cached, rebuilt after an
 * invalidation, followed by other providers and by Qt objects, disposed, overridden and, for
 * coroutine builds, retried. The providers are shared constants; their build functions count
 * themselves in the globals of the unnamed namespace and take their outcome from g_throwing and
 * g_script, which a test sets before the first read. Each test that reads a provider makes its own
 * ProviderContainer, so cached values do not pass from one test to the next. Coroutine results
 * arrive through the event loop, which the QTRY macros keep running until the expected state is
 * there.
 */
#include <support/await.h>

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QWidget>

#include <state/provider_container.h>

using namespace state;
using namespace std::chrono_literals;

namespace {

// Shared by three providers. counterProvider and autoProvider also return the new count, so a
// value of 2 proves a second build where a cached result would still read 1.
int g_counterBuilds = 0;
int g_cleanups = 0;
// The clean-up is registered by the build itself, so each build accounts for one later increment
// of g_cleanups.
const Provider<int> counterProvider("counter", [](Ref ref) {
    ref.onDispose([] { ++g_cleanups; });
    return ++g_counterBuilds;
});
// watch() records the dependency, so invalidating counterProvider rebuilds this one too: 1 * 2 = 2
// at first, 2 * 2 = 4 after one invalidation.
const Provider<int> doubledProvider("doubled", [](Ref ref) { return ref.watch(counterProvider) * 2; });
// The same build as counterProvider, but the last argument makes it disposable once nobody
// listens.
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
// The factory hands over a new Counter on each call, so a count raised in one container does not
// show in another.
const NotifierProvider<Counter> counterNotifierProvider("counterNotifier", [] { return std::make_unique<Counter>(); });

// A coroutine build whose outcome the test decides: the n-th build waits `delay` and then
// fails when `failures` says so.
struct Script {
    // Builds begun so far. A build takes the old value as its own number, so the first one is
    // number 0.
    int builds = 0;
    int failUntil = 0;           // builds numbered below this fail
    // The scripted failures then throw ProgrammingFault, which the standard policy does not retry.
    bool programmingFault = false;
    std::chrono::milliseconds delay{0};
    QList<int> delays;           // per build, in ms, where given (else `delay`)
    QList<bool> fails;           // per build, where given: fails regardless of failUntil
    int ended = 0;               // builds that have waited their delay and returned or thrown
};
Script g_script;

// The result is the build's own number, which tells a test whose value it sees. With delays {250,
// 10}, build 0 waits 250 ms, build 1 waits 10 ms and a third would fall back to `delay`.
QCoro::Task<int> scripted(Ref)
{
    // Taken before the wait and kept in a local, since a newer build may raise the count while
    // this one sleeps.
    const int n = g_script.builds++;
    const auto delay = n < g_script.delays.size() ? std::chrono::milliseconds(g_script.delays[n]) : g_script.delay;
    // Without a delay nothing suspends here, and the task has finished by the time the call
    // returns.
    if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
    // Raised before the throw, so a failing build counts as ended as well.
    ++g_script.ended;
    // Either rule is enough: with failUntil 3, builds 0 to 2 fail and build 3 returns 3. The size
    // check covers builds beyond the end of the list.
    if (n < g_script.failUntil || (n < g_script.fails.size() && g_script.fails[n])) {
        if (g_script.programmingFault)
            throw ProgrammingFault("wrong type");
        throw std::runtime_error("temporary");
    }
    co_return n;
}
const FutureProvider<int> futureProvider("future", &scripted);
const FutureProvider<int> autoFutureProvider("autoFuture", &scripted, true);

// Builds that throw before they ever suspend.
QCoro::Task<int> throwsAtOnce(Ref)
{
    const int n = g_script.builds++;
    // Thrown inside a coroutine body, the exception is kept in the returned task and does not
    // leave the call.
    if (n < g_script.failUntil)
        throw std::runtime_error("at once");
    co_await QCoro::sleepFor(1ms);
    co_return n;
}
// Not a coroutine, so its exception leaves the call before a task exists. Only the failing path
// counts here, because scripted() counts the other: with failUntil 2, two calls throw and the
// third returns 2.
QCoro::Task<int> plainThrows(Ref ref)
{
    if (g_script.builds < g_script.failUntil) {
        ++g_script.builds;
        throw std::runtime_error("before any task");
    }
    return scripted(std::move(ref));
}
const FutureProvider<int> atOnceProvider("atOnce", &throwsAtOnce);
const FutureProvider<int> plainProvider("plain", &plainThrows);
class AtOnce final : public AsyncNotifier<int> {
public:
    QCoro::Task<int> build() override { return plainThrows(ref()); }
};
const AsyncNotifierProvider<AtOnce> atOnceController("atOnceController", [] { return std::make_unique<AtOnce>(); });

bool g_throwing = false;
const Provider<int> throwingProvider("throwing", [](Ref) {
    // Counted before the throw, so that failed builds show in the count too.
    ++g_counterBuilds;
    if (g_throwing)
        throw std::runtime_error("sync");
    return 7;
});
const Provider<int> onThrowingProvider("onThrowing", [](Ref ref) { return ref.watch(throwingProvider) + 1; });

} // namespace

class TestState : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and before each data row, so build numbers start
    // from the same point.
    void init()
    {
        g_counterBuilds = 0;
        g_cleanups = 0;
        // A whole new Script also empties the per-build lists, which would otherwise steer the
        // next test's builds.
        g_script = Script{};
        g_throwing = false;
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
        // Only 4 is reported: the first value, 2, is not sent to a new listener. It is there as
        // soon as invalidate() returns, with no turn of the event loop.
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
        // The lambda captures a local by reference. Its subscription is bound to the widget, so
        // the second increment must leave `calls` at 1.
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
            // The one subscription ends with this inner scope, while the container lives on.
            QObject owner;
            c.listen(counterProvider, &owner, [](const int &) {});
        }
        QVERIFY_NEVER_WITHIN(50, !c.exists(counterProvider));
    }

    void overrideReplacesTheBuild()
    {
        // Two overrides of one provider: the later one wins. doubledProvider is not overridden
        // itself, yet gives 2 * 42 = 84, because its watch goes through the same container.
        ProviderContainer c({counterProvider.overrideWithValue(1), counterProvider.overrideWithValue(42)});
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
        const auto first = c.read(futureProvider);
        QVERIFY(first.isLoading() && !first.hasValue() && !first.hasError());
        QTRY_VERIFY(c.read(futureProvider).hasValue());
        c.invalidate(futureProvider);
        const auto during = c.read(futureProvider);
        QVERIFY(during.isLoading());
        QVERIFY(during.hasValue());
        QCOMPARE(during.value(), 0);
        QTRY_COMPARE(c.read(futureProvider).isLoading(), false);
        QCOMPARE(c.read(futureProvider).value(), 1);
    }

    void supersededBuildIsIgnored_data()
    {
        QTest::addColumn<int>("staleMs");
        QTest::addColumn<int>("freshMs");
        QTest::addColumn<bool>("staleFails");
        // Both orders of ending, each with a value and with a failure. The 240 ms between the two
        // builds leave time to look in between.
        QTest::newRow("stale value ends after the new build") << 250 << 10 << false;
        QTest::newRow("stale failure ends after the new build") << 250 << 10 << true;
        QTest::newRow("stale value ends before the new build") << 10 << 250 << false;
        QTest::newRow("stale failure ends before the new build") << 10 << 250 << true;
    }
    void supersededBuildIsIgnored()
    {
        QFETCH(int, staleMs);
        QFETCH(int, freshMs);
        QFETCH(bool, staleFails);
        // At a thousandth of the real delays, a retry wrongly started for the stale failure would
        // come at once and show in the build count.
        ProviderContainer c({}, RetryPolicy::standard(0.001));
        g_script.delays = {staleMs, freshMs};
        g_script.fails = {staleFails, false};
        QList<AsyncValue<int>> states;
        QObject owner;
        c.listen(futureProvider, &owner, [&](const AsyncValue<int> &v) { states << v; });
        c.invalidate(futureProvider); // build 0 is superseded by build 1
        if (freshMs > staleMs) {
            // Only the stale build has ended: nothing may show yet.
            QTRY_COMPARE(g_script.ended, 1);
            const auto during = c.read(futureProvider);
            QVERIFY(during.isLoading() && !during.hasValue() && !during.hasError());
        }
        QTRY_VERIFY(!c.read(futureProvider).isLoading());
        QCOMPARE(c.read(futureProvider).value(), 1);
        QTRY_COMPARE(g_script.ended, 2); // the stale build too, whichever ended last
        // One more turn, so that anything the last build posted has arrived before the value is
        // checked again.
        QCoreApplication::processEvents();
        QCOMPARE(c.read(futureProvider).value(), 1);
        QVERIFY(!c.read(futureProvider).hasError());
        QCOMPARE(g_script.builds, 2); // no retry either
        // The final read cannot show a brief appearance of value 0 or of an error; the listener's
        // record can.
        for (const auto &s : states)
            QVERIFY(!s.hasError() && (!s.hasValue() || s.value() == 1));
    }

    void syncBuildThatThrowsIsAnErrorOfThatProvider()
    {
        ProviderContainer c;
        g_throwing = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.read(throwingProvider));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.read(throwingProvider)); // not an empty slot
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.read(onThrowingProvider));
        QCOMPARE(g_counterBuilds, 1); // the error stands until invalidated
        QList<int> seen;
        QObject owner;
        // Listening works while the provider stands in error, and the recovery then arrives as its
        // first value, 7 + 1 = 8.
        c.listen(onThrowingProvider, &owner, [&](const int &v) { seen << v; });
        g_throwing = false;
        c.invalidate(throwingProvider);
        QCOMPARE(c.read(throwingProvider), 7);
        QCOMPARE(c.read(onThrowingProvider), 8);
        QCOMPARE(seen, QList<int>{8});
    }

    void asyncBuildThatThrowsAtOnceIsAnError_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("coroutine throws before suspending") << 0;
        QTest::newRow("plain function throws") << 1;
        QTest::newRow("controller build throws") << 2;
    }
    void asyncBuildThatThrowsAtOnceIsAnError()
    {
        QFETCH(int, kind);
        // The three providers differ in type, but each reads as an AsyncValue<int>, so one lambda
        // serves all rows.
        const auto read = [kind](ProviderContainer &c) {
            return kind == 0 ? c.read(atOnceProvider) : kind == 1 ? c.read(plainProvider) : c.read(atOnceController);
        };
        QObject owner;
        {
            ProviderContainer c({}, RetryPolicy::none());
            g_script.failUntil = 1;
            QVERIFY(read(c).isLoading()); // the outcome comes on a later turn, never inside the read
            QTRY_VERIFY(!read(c).isLoading());
            QVERIFY(read(c).errorIs<std::runtime_error>());
            QVERIFY(!read(c).hasValue());
        }
        // Numbering starts again for the second half: builds 0 and 1 fail, build 2 returns 2,
        // which makes three builds.
        g_script = Script{};
        ProviderContainer c({}, RetryPolicy::standard(0.001));
        g_script.failUntil = 2;
        if (kind == 0)
            c.listen(atOnceProvider, &owner, [](const AsyncValue<int> &) {});
        else if (kind == 1)
            c.listen(plainProvider, &owner, [](const AsyncValue<int> &) {});
        else
            c.listen(atOnceController, &owner, [](const AsyncValue<int> &) {});
        QTRY_VERIFY(read(c).hasValue()); // retried like any failure
        QCOMPARE(read(c).value(), 2);
        QCOMPARE(g_script.builds, 3);
    }

    void retryScheduleDoublesUpToTheCap()
    {
        QList<int> nominal;
        // Attempts 0 to 10: 200 ms doubles to 6400 at attempt 5, stays there through attempt 9,
        // and attempt 10 gets no delay, noted as -1.
        for (int i = 0; i < 11; ++i) {
            auto d = RetryPolicy::standard().delayFor(i, std::make_exception_ptr(std::runtime_error("x")));
            nominal << (d ? int(d->count()) : -1);
        }
        QCOMPARE(nominal, (QList<int>{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400, -1}));
        QVERIFY(!RetryPolicy::standard().delayFor(0, std::make_exception_ptr(ProgrammingFault("x"))));
        QVERIFY(!RetryPolicy::none().delayFor(0, std::make_exception_ptr(std::runtime_error("x"))));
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
        // The ten nominal delays add up to 38200 ms, so about 38 ms at this scale; the timeout
        // leaves ample room for timers.
        QTRY_VERIFY_WITH_TIMEOUT(!c.read(futureProvider).isLoading(), 5000);
        QVERIFY(c.read(futureProvider).hasError());
        QVERIFY(sawPendingRetry);
        QCOMPARE(g_script.builds, 11); // the first build and ten retries
        QVERIFY_NEVER_WITHIN(50, g_script.builds > 11);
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
        QVERIFY_NEVER_WITHIN(50, g_script.builds > 1); // a retry would come within a millisecond
    }

    void realRetryDelaysAreObserved()
    {
        // At full scale the first retry comes after about 200 ms, not at once.
        ProviderContainer c;
        g_script.failUntil = 1;
        QObject owner;
        c.listen(futureProvider, &owner, [](const AsyncValue<int> &) {});
        QTRY_COMPARE(g_script.builds, 1);
        // 120 ms stays well below the 200 ms of the first delay, so a slow machine does not blur
        // the result.
        QVERIFY_NEVER_WITHIN(120, g_script.builds > 1);
        QTRY_VERIFY_WITH_TIMEOUT(c.read(futureProvider).hasValue(), 2000);
    }

    void invalidateWhileUnwatchedRebuildsAtNextUse()
    {
        ProviderContainer c;
        QCOMPARE(c.read(counterProvider), 1);
        c.invalidate(counterProvider);
        // With nobody listening, the invalidation alone builds nothing; the next read does.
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
        // One clean-up from each provider. The owner goes before the container, but no event loop
        // runs in between, so the container's destructor has to leave nothing undisposed.
        QCOMPARE(g_cleanups, 2);
    }
};

QTEST_MAIN(TestState)
#include "tst_state.moc"
