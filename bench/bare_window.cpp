// The yardstick of scripts/bench: a bare Qt Widgets window of the panel's size that runs the
// same tool's status once, paints its answer in a label and then polls it every 5 s, as the
// panel does, with nothing else.
//   bench-bare-window TOOL            the window; with ORVAN_FRAME_TIMING=1 it writes the
//                                     panel's start line when the answer is first painted
//   bench-bare-window TOOL --polls N  N polls back to back, then exits (for callgrind)
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

// Under callgrind (--instr-atstart=no) only the polls are counted.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
#include <functional>
#include <memory>
#include <ctime>

namespace {

double msSinceStart()
{
    timespec ts{};
    bool ok = false;
    const qint64 t0 = qEnvironmentVariable("ORVAN_FRAME_TIMING_T0").toLongLong(&ok);
    if (ok && t0 > 0) {
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6 - t0 / 1e6;
    }
    return -1; // scripts/bench always gives T0
}

class AnswerLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QLabel::paintEvent(e);
        static bool pending = qEnvironmentVariableIntValue("ORVAN_FRAME_TIMING") == 1;
        if (pending && !text().isEmpty()) {
            pending = false;
            std::fprintf(stderr, "orvan-first-card-ms %.1f\n", msSinceStart());
            // Its answer is its whole page: that frame is the page settled, as the panel's last.
            std::fprintf(stderr, "orvan-frame-ms %.1f\n", msSinceStart());
            std::fflush(stderr);
        }
    }
};

// Counts widget paints and window frames (backing store flushes) while it lives.
class FrameCounter final : public QObject {
public:
    FrameCounter() { qApp->installEventFilter(this); }
    ~FrameCounter() override { qApp->removeEventFilter(this); }
    long paints = 0;
    long frames = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        else if (e->type() == QEvent::UpdateRequest && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            ++frames;
        return false;
    }
};

class Poller final : public QObject {
public:
    Poller(QString tool, QLabel *label)
        : m_tool(std::move(tool))
        , m_label(label)
    {
    }
    // Runs the tool once; `done` follows its end.
    void run(std::function<void()> done = {})
    {
        auto *p = new QProcess(this);
        connect(p, &QProcess::finished, this, [this, p, done] {
            m_label->setText(QString::fromUtf8(p->readAllStandardOutput()));
            p->deleteLater();
            if (done)
                done();
        });
        connect(p, &QProcess::errorOccurred, this, [p](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                p->deleteLater();
        });
        p->start(m_tool, {QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("status"), QStringLiteral("--json")});
    }

private:
    QString m_tool;
    QPointer<QLabel> m_label;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--polls") == 0)) {
        std::fprintf(stderr, "usage: %s TOOL [--polls N]\n", argv[0]);
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(760, 820);
    auto *layout = new QVBoxLayout(&window);
    auto *label = new AnswerLabel(&window);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(label);
    Poller poller(QString::fromLocal8Bit(argv[1]), label);
    window.show();

    if (argc == 4) {
        // The first run fills the label; the polls counted come after it has been painted.
        const int count = std::atoi(argv[3]);
        int left = count;
        std::unique_ptr<FrameCounter> counter;
        std::function<void()> next = [&] {
            if (!counter) {
                counter = std::make_unique<FrameCounter>();
                CALLGRIND_START_INSTRUMENTATION;
            }
            if (left-- > 0) {
                poller.run(next);
            } else {
                CALLGRIND_STOP_INSTRUMENTATION;
                app.quit();
            }
        };
        poller.run([&] { QTimer::singleShot(500, &app, next); });
        app.exec();
        std::printf("polls %d frames %ld paints %ld\n", count, counter->frames, counter->paints);
        return 0;
    }

    poller.run();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &poller, [&poller] { poller.run(); });
    timer.start(5000);
    return app.exec();
}
