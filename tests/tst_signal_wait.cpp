#include <support/await.h>

#include <state/signal_wait.h>

#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace testsupport;

namespace {

class Job final : public QObject {
    Q_OBJECT
public:
    bool done = false;
    void step() { emit changed(); }
    void finish()
    {
        done = true;
        emit changed();
        afterEmit = true; // the emitter goes on before the waiting code resumes
    }
    bool afterEmit = false;
    int listeners() const { return receivers(SIGNAL(changed())); }
signals:
    void changed();
};

// Waits for `job` to be done; `before` runs after the waiter was made and before the wait.
QCoro::Task<bool> waitFor(Job *job, std::function<void()> before, bool *resumedInsideEmit)
{
    state::SignalWait ended(job, &Job::changed, [job] { return job->done; });
    if (before)
        before();
    const bool came = co_await ended;
    if (resumedInsideEmit)
        *resumedInsideEmit = job && !job->afterEmit && job->done;
    co_return came;
}

} // namespace

class TestSignalWait : public QObject {
    Q_OBJECT
private slots:
    void endThatAlreadyCameIsNotWaitedFor()
    {
        Job job;
        job.done = true;
        QCOMPARE(*await(waitFor(&job, {}, nullptr), 1000), true);
    }

    void endDuringTheStartIsNotLost()
    {
        Job job;
        // The end comes between making the waiter and awaiting it; done is reset so only the
        // heard emission can tell.
        auto task = waitFor(&job, [&job] { job.finish(); job.done = false; }, nullptr);
        QCOMPARE(*await(std::move(task), 1000), true);
    }

    void onlyAnEmissionWhileEndedCountsAndResumesLater()
    {
        Job job;
        bool inside = true;
        auto task = waitFor(&job, {}, &inside);
        job.step(); // not the end
        QVERIFY_NEVER_WITHIN(50, task.isReady());
        QTimer::singleShot(10, &job, [&job] { job.finish(); });
        QCOMPARE(*await(std::move(task), 1000), true);
        QVERIFY(!inside);
    }

    void senderDestroyedWhileWaitingGivesFalse()
    {
        auto job = std::make_unique<Job>();
        auto task = waitFor(job.get(), {}, nullptr);
        QTimer::singleShot(10, [&job] { job.reset(); });
        QCOMPARE(*await(std::move(task), 1000), false);
    }

    void nothingIsLeftConnectedAfterTheWait()
    {
        Job job;
        auto task = waitFor(&job, {}, nullptr);
        job.finish();
        job.finish(); // a second end before the resume is ignored
        QCOMPARE(*await(std::move(task), 1000), true);
        QCOMPARE(job.listeners(), 0);
        {
            state::SignalWait unused(&job, &Job::changed);
            QCOMPARE(job.listeners(), 1);
        }
        QCOMPARE(job.listeners(), 0); // never awaited, still disconnected
        job.finish();
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "tst_signal_wait.moc"
