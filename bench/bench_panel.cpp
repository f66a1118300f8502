// Google Benchmark cases for the work of one poll and of start-up, on the offscreen platform
// with real widgets, against the tool the build points at (the installed simulator).
//   bench-panel [--benchmark_* options]
//   bench-panel --polls N     runs N unchanged polls and exits (for callgrind with
//                             --instr-atstart=no: only the polls are counted)
#include <testvale_host/core/host_status.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/host_page/host_page.h>
#include <testvale_host/host_page/panel.h>
#include <testvale_host/main.h>
#include <testvale_host/projection/qr_code_view.h>
#include <orvan_ui/color/scheme.h>
#include <orvan_ui/theme.h>

#include <QImage>
#include <QPainter>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <optional>
#include <cstring>

// Under callgrind (--instr-atstart=no) only the polls are counted.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

using namespace testvale;

namespace {

const QByteArray statusBytes = R"({"installed": true, "running": true, "responding": true, "autostart": true, "version": "2.0.3", "build": "57", "cliVersion": "2.0.3", "port": 8080, "urls": ["http://127.0.0.20:8080", "http://127.0.0.5:8080"], "logDir": "/var/log/orvan", "rootExists": true, "diskFreeBytes": 68719476736})";

class FixedLangStore final : public HostLangStore {
public:
    std::optional<QString> load() override { return QStringLiteral("en"); }
    std::optional<HostLangSaveFailure> save(const QString &) override { return std::nullopt; }
};

// Counts widget paints and window frames (backing store flushes) while it lives.
class PaintCounter final : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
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

// The whole application root in a 760 x 820 window, shown, with its first status on screen.
} // namespace

// Brings in a status between polls, as a poll tick does.
struct BenchPoll {
    template<class Controller>
    static QCoro::Task<void> refresh(Controller *c) { return c->_refreshQuietly(); }
};

namespace {

struct Running {
    std::unique_ptr<QWidget> window;
    TestvaleHostApp *app = nullptr;

    Running()
    {
        std::vector<state::Override> o;
        o.push_back(hostLangStoreProvider.overrideWith(
            [](state::Ref) -> std::shared_ptr<HostLangStore> { return std::make_shared<FixedLangStore>(); }));
        // No timer ticks in the middle of a measurement; the cases poll by hand.
        o.push_back(hostStatusPollIntervalProvider.overrideWithValue(std::chrono::milliseconds(std::chrono::hours(1))));
        window = std::make_unique<QWidget>();
        window->resize(760, 820);
        app = new TestvaleHostApp(std::make_unique<state::ProviderContainer>(std::move(o)), window.get());
        app->setGeometry(0, 0, 760, 820);
        window->show();
        QElapsedTimer t;
        t.start();
        while (app->hostPage()->shown() != HostPage::Shown::panel && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
    }
    bool ok() const { return app->hostPage()->shown() == HostPage::Shown::panel; }
    Panel *panel() const { return app->hostPage()->panel(); }
    std::shared_ptr<const HostL10n> l10n() const { return app->container()->read(hostL10nProvider); }
    HostStatus status() const { return app->container()->read(hostStatusProvider).value(); }
    // Lets the machine check and the update check end and everything be painted.
    static void settle()
    {
        const int ms = qEnvironmentVariableIsSet("ORVAN_BENCH_SETTLE_MS") ? qEnvironmentVariableIntValue("ORVAN_BENCH_SETTLE_MS") : 1500;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void poll() const
    {
        auto task = BenchPoll::refresh(app->container()->notifier(hostStatusProvider));
        QCoro::waitFor(task);
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<Running> theRunning;

Running &running()
{
    if (!theRunning)
        theRunning = std::make_unique<Running>();
    return *theRunning;
}

void BM_StatusFromJson(benchmark::State &state)
{
    const QJsonObject object = QJsonDocument::fromJson(statusBytes).object();
    for (auto _ : state)
        benchmark::DoNotOptimize(HostStatus::fromJson(object));
}
BENCHMARK(BM_StatusFromJson);

// What a status read does with the tool's output, from its bytes to the status.
void BM_StatusFromBytes(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HostStatus::fromJson(decodeJsonObject(statusBytes)));
}
BENCHMARK(BM_StatusFromBytes);

// The floor: Qt's JSON parser alone on the same bytes.
void BM_JsonFromBytesFloor(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(statusBytes).object());
}
BENCHMARK(BM_JsonFromBytesFloor);

void reportPaints(benchmark::State &state, const PaintCounter &c)
{
    state.counters["paints"] = benchmark::Counter(double(c.paints), benchmark::Counter::kAvgIterations);
    state.counters["frames"] = benchmark::Counter(double(c.frames), benchmark::Counter::kAvgIterations);
}

// An equal status given to the panel again, then the event loop run (layout, paint).
void BM_PanelApplyUnchanged(benchmark::State &state)
{
    Running &r = running();
    if (!r.ok()) {
        state.SkipWithError("the panel did not appear (is the simulator installed?)");
        return;
    }
    const HostStatus s = r.status();
    const auto l10n = r.l10n();
    PaintCounter c;
    for (auto _ : state) {
        r.panel()->apply(s, *l10n);
        QCoreApplication::processEvents();
    }
    reportPaints(state, c);
}
BENCHMARK(BM_PanelApplyUnchanged);

// A status that differs (autostart and the disk space) in turn with the current one.
void BM_PanelApplyChanged(benchmark::State &state)
{
    Running &r = running();
    if (!r.ok()) {
        state.SkipWithError("the panel did not appear (is the simulator installed?)");
        return;
    }
    const HostStatus a = r.status();
    HostStatus b = a;
    b.autostart = !a.autostart;
    b.diskFreeBytes = a.diskFreeBytes.value_or(0) / 2;
    const auto l10n = r.l10n();
    PaintCounter c;
    bool flip = false;
    for (auto _ : state) {
        r.panel()->apply((flip = !flip) ? b : a, *l10n);
        QCoreApplication::processEvents();
    }
    r.panel()->apply(a, *l10n);
    QCoreApplication::processEvents();
    reportPaints(state, c);
}
BENCHMARK(BM_PanelApplyChanged);

// One whole unchanged poll as the timer runs it: the tool run, the parse, the state, the views.
void BM_PollUnchanged(benchmark::State &state)
{
    Running &r = running();
    if (!r.ok()) {
        state.SkipWithError("the panel did not appear (is the simulator installed?)");
        return;
    }
    PaintCounter c;
    for (auto _ : state)
        r.poll();
    reportPaints(state, c);
}
BENCHMARK(BM_PollUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up work: the kit's theme (its scheme now a build-time table) against the algorithm.
void BM_ThemeLight(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(orvan::ui::OrvanTheme::light());
}
BENCHMARK(BM_ThemeLight)->Unit(benchmark::kMicrosecond);

void BM_SchemeAlgorithm(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(orvan::ui::color::DynamicScheme::fidelityOf(0xFF6D28D9).roles());
}
BENCHMARK(BM_SchemeAlgorithm)->Unit(benchmark::kMillisecond);

// The projection page's symbol for a 40-byte address, as its view encodes and paints it.
const QString qrAddress = QStringLiteral("http://exam-room-12.school.local:8080/x1");
static_assert(sizeof("http://exam-room-12.school.local:8080/x1") - 1 == 40);

void BM_QrEncode(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QrSymbol::encode(qrAddress));
}
BENCHMARK(BM_QrEncode)->Unit(benchmark::kMicrosecond);

void BM_QrPaint(benchmark::State &state)
{
    const auto symbol = QrSymbol::encode(qrAddress);
    QImage image(756, 756, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        paintQrSymbol(p, QSizeF(image.size()), *symbol);
    }
}
BENCHMARK(BM_QrPaint)->Unit(benchmark::kMicrosecond);

int pollsOnly(int count)
{
    Running &r = running();
    if (!r.ok()) {
        std::fprintf(stderr, "bench-panel: the panel did not appear\n");
        return 1;
    }
    std::optional<PaintCounter> c;
    // In the application's own event loop, one after the other, as poll ticks run (and as the
    // bare window polls): no nested loop of the benchmark's own is counted.
    auto *controller = r.app->container()->notifier(hostStatusProvider);
    const auto polls = [controller, count, &c]() -> QCoro::Task<void> {
        c.emplace(); // once the loop runs: entering it is no poll's frame
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < count; ++i)
            co_await BenchPoll::refresh(controller);
        CALLGRIND_STOP_INSTRUMENTATION;
        QCoreApplication::processEvents(); // what the last poll left to paint, if anything
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, qApp, [&polls] { polls(); });
    QCoreApplication::exec();
    std::printf("polls %d frames %ld paints %ld\n", count, c->frames, c->paints);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The simulator keeps its state here; a live server with addresses, unless told otherwise.
    QTemporaryDir simHome;
    if (qEnvironmentVariableIsEmpty("TESTVALE_SIM_HOME")) {
        qputenv("TESTVALE_SIM_HOME", simHome.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("TESTVALE_SIM_SCENARIO"))
            qputenv("TESTVALE_SIM_SCENARIO", "running");
    }
    QApplication qapp(argc, argv);
    orvan::ui::OrvanTheme::loadFonts();
    int code = 0;
    if (argc == 3 && std::strcmp(argv[1], "--polls") == 0) {
        code = pollsOnly(std::atoi(argv[2]));
    } else {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    theRunning.reset(); // the window goes before the application object
    return code;
}
