#include "frame_timing.h"
#include "frame_timing_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace testvale {

namespace {
double msSinceStart()
{
    bool ok = false;
    const qint64 t0 = qEnvironmentVariable("ORVAN_FRAME_TIMING_T0").toLongLong(&ok);
    if (ok && t0 > 0) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6 - t0 / 1e6;
    }
    return frame_timing::msSinceProcessStart();
}
} // namespace

namespace {
// Writes "orvan-frame-ms <ms>" once each window frame of the start is done (the frame is the
// window's update request; the line comes on the next turn, after its flush). The last of
// them is the page settled. The first ten seconds only: later frames are no start's.
class FrameLines final : public QObject {
public:
    FrameLines() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::UpdateRequest && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()) {
            if (msSinceStart() > 10000) {
                qApp->removeEventFilter(this);
                return false;
            }
            QTimer::singleShot(0, this, [] {
                std::fprintf(stderr, "orvan-frame-ms %.1f\n", msSinceStart());
                std::fflush(stderr);
            });
        }
        return false;
    }
};
} // namespace

void noteStatusCardPainted()
{
    static bool pending = qEnvironmentVariableIntValue("ORVAN_FRAME_TIMING") == 1;
    if (!pending)
        return;
    pending = false;
    std::fprintf(stderr, "orvan-first-card-ms %.1f\n", msSinceStart());
    std::fflush(stderr);
    // The card's own frame is under way: it is the first one written.
    new FrameLines; // lives as long as the application, like the frames it notes
    std::fprintf(stderr, "orvan-frame-ms %.1f\n", msSinceStart());
    std::fflush(stderr);
}

} // namespace testvale
