// The capture engine in-process on a real X server (run it on a 3840×2160 Xvfb):
//   - grab, window list and session until every overlay has painted once, against the least
//     any overlay must do (grab, then a plain full-screen window painting the pixmap);
//   - 1000 pointer moves with crosshair and magnifier, once hovering (the screen under the
//     pointer is highlighted) and once dragging out a selection: handling plus repaint per
//     move and the painted share of the screen, against a full repaint of the same overlay
//     and against a 60 Hz frame;
//   - grabbing the screen through shared memory: a program's first capture, cold and prepared
//     during the 200 ms wait the program keeps before a grab, and any later capture, against
//     Qt's grab (all interleaved);
//   - composing one whole screen, against the fresh cleared buffer painted and converted that
//     compose used to make, and an 800×600 region, against QImage::copy of the same pixels.
// Google Benchmark prints the mean of each; the summary at the end prints medians, 99th
// percentiles and ratios.

#include "capture/CaptureOverlay.h"
#include "capture/CaptureSession.h"
#include "capture/DesktopSnapshot.h"
#include "capture/ScreenGrabber.h"
#include "capture/WindowList.h"
#include "core/Memory.h"

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace capturo;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    if (share == 0.5 && samples.size() % 2 == 0)
        return (samples[samples.size() / 2 - 1] + samples[samples.size() / 2]) / 2;
    const auto index = size_t(std::ceil(share * double(samples.size()))) - 1;
    return samples[std::min(index, samples.size() - 1)];
}

double median(const std::vector<double> &samples)
{
    return percentile(samples, 0.5);
}

// Rows of the closing summary, in the order they were measured.
struct SummaryRow
{
    std::string what;
    double value;
    std::string unit;
    std::string reference;
    double referenceValue;
};
std::vector<SummaryRow> &summary()
{
    static std::vector<SummaryRow> rows;
    return rows;
}

double reported(const std::string &what)
{
    for (const SummaryRow &row : summary()) {
        if (row.what == what)
            return row.value;
    }
    return 0;
}

void report(const std::string &what, double value, const std::string &unit,
            const std::string &reference = {}, double referenceValue = 0)
{
    auto &rows = summary();
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const SummaryRow &row) { return row.what == what; }),
               rows.end());
    rows.push_back({what, value, unit, reference, referenceValue});
}

qint64 regionArea(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

class PaintWatch : public QObject
{
public:
    int paints = 0;
    qint64 area = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            area += regionArea(static_cast<QPaintEvent *>(event)->region());
        }
        return false;
    }
};

// Runs the event loop until the condition holds; the caller checks the condition again
// after the call, once the paint that satisfied it has also been flushed to the server.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    // WaitForMoreEvents alone could sleep past the deadline when nothing arrives.
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The program keeps one grabber for its whole life, and so does this benchmark.
std::unique_ptr<ScreenGrabber> &programGrabber()
{
    static std::unique_ptr<ScreenGrabber> grabber;
    return grabber;
}

DesktopSnapshot grabDesktop()
{
    auto &grabber = programGrabber();
    if (!grabber)
        grabber = createScreenGrabber();
    std::optional<ScreenGrabber::Result> result;
    grabber->grab([&result](ScreenGrabber::Result r) { result = std::move(r); });
    spinUntil([&result] { return result.has_value(); });
    return result ? result->snapshot : DesktopSnapshot();
}

struct RunningSession
{
    std::unique_ptr<CaptureSession> session;
    std::vector<std::unique_ptr<PaintWatch>> watches;

    bool allPainted() const
    {
        return std::all_of(watches.begin(), watches.end(),
                           [](const auto &watch) { return watch->paints > 0; });
    }
};

RunningSession startSession(const DesktopSnapshot &snapshot, QList<WindowInfo> windows)
{
    RunningSession running;
    running.session =
        std::make_unique<CaptureSession>(snapshot, std::move(windows), CaptureSession::Region);
    running.session->start();
    for (CaptureOverlay *overlay : running.session->overlays()) {
        running.watches.push_back(std::make_unique<PaintWatch>());
        overlay->installEventFilter(running.watches.back().get());
    }
    return running;
}

void finish(RunningSession &running)
{
    bool finished = false;
    QObject::connect(running.session.get(), &CaptureSession::finished,
                     [&finished] { finished = true; });
    running.session->cancel();
    spinUntil([&finished] { return finished; });
    running.session.reset();
    // Let the window manager forget the overlay before the next one appears.
    QDeadlineTimer settle(150);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The least an overlay can do: one frameless full-screen window painting a prepared pixmap.
class PlainOverlay : public QWidget
{
public:
    explicit PlainOverlay(QPixmap pixmap)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , m_pixmap(std::move(pixmap))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.drawPixmap(0, 0, m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

void BM_OverlayFirstPaint(benchmark::State &state)
{
    std::vector<double> totals;
    std::vector<double> grabs;
    for (auto _ : state) {
        const auto start = Clock::now();
        const DesktopSnapshot snapshot = grabDesktop();
        QList<WindowInfo> windows = listWindows();
        const auto grabbed = Clock::now();
        RunningSession running = startSession(snapshot, std::move(windows));
        if (!spinUntil([&running] { return running.allPainted(); })) {
            state.SkipWithError("the overlay never painted");
            return;
        }
        const auto painted = Clock::now();
        state.SetIterationTime(millisecondsBetween(start, painted) / 1000);
        totals.push_back(millisecondsBetween(start, painted));
        grabs.push_back(millisecondsBetween(start, grabbed));
        finish(running);
    }
    state.counters["median_ms"] = median(totals);
    state.counters["grab_and_windows_ms"] = median(grabs);
    report("grab + window list + overlays first painted", median(totals), "ms",
           "grab + plain full-screen window painted",
           reported("reference: grab + plain full-screen window painted"));
    report("  of which grab + window list", median(grabs), "ms");
}

void BM_PlainOverlayFirstPaint(benchmark::State &state)
{
    std::vector<double> totals;
    for (auto _ : state) {
        const auto start = Clock::now();
        QScreen *screen = QGuiApplication::primaryScreen();
        const QPixmap pixmap = screen->grabWindow(0);
        PlainOverlay overlay(pixmap);
        PaintWatch watch;
        overlay.installEventFilter(&watch);
        overlay.setGeometry(screen->geometry());
        overlay.show();
        if (!spinUntil([&watch] { return watch.paints > 0; })) {
            state.SkipWithError("the plain overlay never painted");
            return;
        }
        const auto painted = Clock::now();
        state.SetIterationTime(millisecondsBetween(start, painted) / 1000);
        totals.push_back(millisecondsBetween(start, painted));
        overlay.hide();
        QDeadlineTimer settle(150);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.counters["median_ms"] = median(totals);
    report("reference: grab + plain full-screen window painted", median(totals), "ms");
}

struct MoveFigures
{
    std::vector<double> times;
    std::vector<double> shares;
};

enum class Gesture
{
    Hover = 0,
    Drag = 1
};

// Hovering: a hand sweeping circles over the screen, a few pixels per event as a real pointer
// reports. Dragging: a selection growing from (600, 400) towards the lower right.
QPoint pathPoint(Gesture gesture, const QRect &screen, int step, int steps)
{
    if (gesture == Gesture::Drag) {
        const QPoint from = screen.topLeft() + QPoint(600, 400);
        const QPoint to =
            screen.topLeft() + QPoint(screen.width() * 2 / 3, screen.height() * 3 / 4);
        return from + (to - from) * (step + 1) / steps;
    }
    const double angle = step * 0.004 * 2 * M_PI;
    const double radius = 0.35 * std::min(screen.width(), screen.height()) + (step % 200);
    return screen.center() +
           QPoint(int(radius * std::cos(angle) * 1.6), int(radius * std::sin(angle)));
}

MoveFigures movePointer(CaptureOverlay *overlay, PaintWatch &watch, Gesture gesture, int moves)
{
    MoveFigures figures;
    const QRect screen = overlay->screenGeometry();
    const double screenArea = double(screen.width()) * screen.height();
    const Qt::MouseButtons buttons = gesture == Gesture::Drag ? Qt::LeftButton : Qt::NoButton;
    if (gesture == Gesture::Drag) {
        const QPoint local = pathPoint(gesture, screen, -1, moves) - screen.topLeft();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local),
                          QPointF(local + screen.topLeft()), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &press);
        const int paintsBefore = watch.paints;
        spinUntil([&] { return watch.paints > paintsBefore; }, 1000);
    }
    for (int step = 0; step < moves; ++step) {
        const QPoint local = pathPoint(gesture, screen, step, moves) - screen.topLeft();
        const int paintsBefore = watch.paints;
        const qint64 areaBefore = watch.area;
        const auto start = Clock::now();
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(local + screen.topLeft()),
                         Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &move);
        if (!spinUntil([&] { return watch.paints > paintsBefore; }))
            break;
        figures.times.push_back(millisecondsBetween(start, Clock::now()));
        figures.shares.push_back(double(watch.area - areaBefore) / screenArea);
    }
    return figures;
}

void BM_PointerMoves(benchmark::State &state)
{
    const auto gesture = Gesture(state.range(1));
    const DesktopSnapshot snapshot = grabDesktop();
    MoveFigures figures;
    std::vector<double> fullRepaints;
    bool crosshair = false;
    for (auto _ : state) {
        RunningSession running = startSession(snapshot, {});
        CaptureOverlay *overlay = running.session->overlays().value(0);
        if (!overlay || !spinUntil([&running] { return running.allPainted(); })) {
            state.SkipWithError("the overlay never painted");
            return;
        }
        PaintWatch &watch = *running.watches.front();
        // Anything still queued from showing the window is not part of the first move.
        QDeadlineTimer settle(300);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const auto start = Clock::now();
        figures = movePointer(overlay, watch, gesture, int(state.range(0)));
        state.SetIterationTime(millisecondsBetween(start, Clock::now()) / 1000);
        crosshair = overlay->showsCrosshair();

        for (int i = 0; i < 50; ++i) {
            const int paintsBefore = watch.paints;
            const auto full = Clock::now();
            overlay->update();
            if (!spinUntil([&] { return watch.paints > paintsBefore; }))
                break;
            fullRepaints.push_back(millisecondsBetween(full, Clock::now()));
        }
        finish(running);
    }
    if (!crosshair || figures.shares.empty()) {
        state.SkipWithError("the crosshair was not shown during the moves");
        return;
    }
    const double perMove = median(figures.times);
    state.counters["moves"] = double(figures.times.size());
    state.counters["median_ms"] = perMove;
    state.counters["p99_ms"] = percentile(figures.times, 0.99);
    state.counters["area_pct"] = 100 * median(figures.shares);
    state.counters["full_repaint_ms"] = median(fullRepaints);
    const std::string name =
        gesture == Gesture::Drag ? "dragging a selection" : "hovering (screen highlighted)";
    report("pointer move + repaint, " + name + ", median", perMove, "ms",
           "full repaint of the overlay", median(fullRepaints));
    report("pointer move + repaint, " + name + ", p99", percentile(figures.times, 0.99), "ms",
           "one 60 Hz frame", 1000.0 / 60);
    report("painted area per move, " + name + ", median", 100 * median(figures.shares),
           "% of screen", "the whole screen", 100);
    report("painted area per move, " + name + ", max",
           100 * *std::max_element(figures.shares.begin(), figures.shares.end()), "% of screen",
           "the whole screen", 100);
    report("reference: full repaint of the overlay, " + name, median(fullRepaints), "ms");
}

// One grab through a grabber, timed from the call to the callback.
double timedGrab(ScreenGrabber &grabber, DesktopSnapshot *snapshot)
{
    std::optional<ScreenGrabber::Result> result;
    const auto start = Clock::now();
    grabber.grab([&result](ScreenGrabber::Result r) { result = std::move(r); });
    spinUntil([&result] { return result.has_value(); });
    const double ms = millisecondsBetween(start, Clock::now());
    *snapshot = result && result->succeeded() ? result->snapshot : DesktopSnapshot();
    return ms;
}

std::unique_ptr<ScreenGrabber> grabberForced(const char *backend)
{
    qputenv("CAPTURO_CAPTURE_BACKEND", backend);
    std::unique_ptr<ScreenGrabber> grabber = createScreenGrabber();
    qunsetenv("CAPTURO_CAPTURE_BACKEND");
    return grabber;
}

// A grab as the program makes it: prepare when the 200 ms wait starts, grab when it ends.
double timedGrabAfterTheWait(ScreenGrabber &grabber, DesktopSnapshot *snapshot,
                             std::vector<double> *prepareCalls)
{
    const auto start = Clock::now();
    grabber.prepare();
    prepareCalls->push_back(millisecondsBetween(start, Clock::now()));
    QDeadlineTimer wait(200);
    while (!wait.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return timedGrab(grabber, snapshot);
}

// All ways interleaved, so that the machine's load drifts across all of them alike. Qt's grab
// is timed twice: after the freed memory went back to the system, as the program does after
// each capture session, and with the memory of the previous grab still in the heap.
void BM_Grab(benchmark::State &state)
{
    const auto qt = grabberForced("qt");
    const auto kept = grabberForced("x11");
    if (kept->backendName() != QLatin1String("X11 (shared memory)")) {
        state.SkipWithError("the X server does not share memory with this program");
        return;
    }
    std::vector<double> qtTrimmed;
    std::vector<double> qtWarm;
    std::vector<double> firstCold;
    std::vector<double> firstPrepared;
    std::vector<double> next;
    std::vector<double> prepareCalls;
    bool allRead = true;
    for (auto _ : state) {
        DesktopSnapshot snapshot;
        releaseFreedMemory();
        qtTrimmed.push_back(timedGrab(*qt, &snapshot));
        allRead = allRead && !snapshot.isEmpty();
        snapshot = DesktopSnapshot();
        qtWarm.push_back(timedGrab(*qt, &snapshot));
        allRead = allRead && !snapshot.isEmpty();
        snapshot = DesktopSnapshot();

        // A program's first capture: nothing allocated yet.
        {
            const auto fresh = grabberForced("x11");
            firstCold.push_back(timedGrab(*fresh, &snapshot));
            allRead = allRead && !snapshot.isEmpty();
            snapshot = DesktopSnapshot();
        }
        {
            const auto fresh = grabberForced("x11");
            firstPrepared.push_back(timedGrabAfterTheWait(*fresh, &snapshot, &prepareCalls));
            allRead = allRead && !snapshot.isEmpty();
            snapshot = DesktopSnapshot();
        }
        // Any later capture, once the previous snapshot is gone.
        next.push_back(timedGrabAfterTheWait(*kept, &snapshot, &prepareCalls));
        allRead = allRead && !snapshot.isEmpty();
        state.SetIterationTime(next.back() / 1000);
        if (!allRead) {
            state.SkipWithError("a grab came back empty");
            return;
        }
    }
    state.counters["qt_trimmed_ms"] = median(qtTrimmed);
    state.counters["qt_warm_ms"] = median(qtWarm);
    state.counters["first_cold_ms"] = median(firstCold);
    state.counters["first_prepared_ms"] = median(firstPrepared);
    state.counters["next_ms"] = median(next);
    const std::string reference = "Qt's grab, memory handed back";
    report("grab, a later capture (shared memory kept)", median(next), "ms", reference,
           median(qtTrimmed));
    report("grab, first capture, prepared during the wait", median(firstPrepared), "ms", reference,
           median(qtTrimmed));
    report("grab, first capture, cold", median(firstCold), "ms", reference, median(qtTrimmed));
    report("  prepare() on the GUI thread", median(prepareCalls), "ms");
    report("reference: " + reference, median(qtTrimmed), "ms");
    report("reference: Qt's grab, heap memory reused", median(qtWarm), "ms");
}

// What compose did before it could share a screen's image: a fresh buffer cleared, the
// screen painted into it, converted in place.
QImage composeWithAFreshBuffer(const ScreenImage &screen)
{
    QImage result(screen.image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(result.rect()), screen.image, QRectF(screen.image.rect()));
    }
    return std::move(result).convertToFormat(QImage::Format_RGB32);
}

void composeBenchmark(benchmark::State &state, bool whole)
{
    const DesktopSnapshot snapshot = grabDesktop();
    if (snapshot.isEmpty()) {
        state.SkipWithError("nothing was grabbed");
        return;
    }
    const ScreenImage &screen = snapshot.screens().front();
    const QRect rect = whole ? screen.geometry
                             : QRect(screen.geometry.center() - QPoint(400, 300), QSize(800, 600));
    std::vector<double> composed;
    std::vector<double> references;
    for (auto _ : state) {
        auto start = Clock::now();
        QImage image = snapshot.compose(rect);
        benchmark::DoNotOptimize(image.constBits());
        const double composeMs = millisecondsBetween(start, Clock::now());
        image = QImage();

        start = Clock::now();
        QImage reference;
        if (whole) {
            reference = composeWithAFreshBuffer(screen);
        } else {
            // A sub-rectangle forces the deep copy that compose must make too.
            reference = screen.image.copy(rect.translated(-screen.geometry.topLeft()));
            reference.detach();
        }
        benchmark::DoNotOptimize(reference.constBits());
        references.push_back(millisecondsBetween(start, Clock::now()));
        composed.push_back(composeMs);
        state.SetIterationTime(composeMs / 1000);
    }
    state.counters["median_ms"] = median(composed);
    state.counters["reference_ms"] = median(references);
    const std::string size = std::to_string(rect.width()) + "×" + std::to_string(rect.height());
    report(whole ? "compose one whole screen " + size : "compose " + size, median(composed), "ms",
           whole ? "fresh buffer cleared, painted, converted" : "QImage::copy of the same pixels",
           median(references));
}

void BM_ComposeScreen(benchmark::State &state)
{
    composeBenchmark(state, true);
}

void BM_ComposeRegion(benchmark::State &state)
{
    composeBenchmark(state, false);
}

void printSummary()
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    std::printf("\nCapture engine at %d×%d (medians unless said otherwise)\n", screen.width(),
                screen.height());
    std::printf("%-62s %12s   %-44s %10s %7s\n", "figure", "value", "reference", "ref value",
                "ratio");
    for (const SummaryRow &row : summary()) {
        const std::string value =
            QString::number(row.value, 'f', 3).toStdString() + (row.unit == "ms" ? " ms" : " %");
        if (row.reference.empty()) {
            std::printf("%-62s %12s\n", row.what.c_str(), value.c_str());
            continue;
        }
        std::printf("%-62s %12s   %-44s %10.3f %7.3f\n", row.what.c_str(), value.c_str(),
                    row.reference.c_str(), row.referenceValue,
                    row.referenceValue > 0 ? row.value / row.referenceValue : 0.0);
    }
}

} // namespace

// The plain overlay runs first: the engine's first paint is reported against it.
BENCHMARK(BM_PlainOverlayFirstPaint)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayFirstPaint)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoves)
    ->Args({1000, int(Gesture::Hover)})
    ->Args({1000, int(Gesture::Drag)})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grab)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeScreen)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeRegion)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        std::fprintf(stderr, "bench_capture: expects a real X server (xcb), got %s\n",
                     qPrintable(QGuiApplication::platformName()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int exitCode = capturo::bench::runBenchmarks();
    programGrabber().reset();
    printSummary();
    return exitCode;
}
