// Capture on Wayland in-process, inside the headless sway desktop of the tests
// (tests/support/run-test.sh --display=wayland, outputs from CAPTURO_TEST_OUTPUTS):
//   - the reference: the desktop's screenshot portal alone, from the request until its answer
//     names the file (the part of a capture this program cannot speed up);
//   - the figure: the program's portal grab, decoded and split per screen, then a region
//     capture session until every overlay has painted once.
// The ratio shows what the program adds on top of the portal.

#include "capture/CaptureOverlay.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenGrabber.h"
#include "portal/DesktopPortal.h"
#include "portal/PortalRequest.h"

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace capturo;

namespace {

using Clock = std::chrono::steady_clock;

double medianOf(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

bool runUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Counts the first paint of a widget.
class FirstPaint : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

double portalMedianMs = 0;
double overlayMedianMs = 0;

void BM_PortalAnswer(benchmark::State &state)
{
    std::vector<double> samples;
    QObject context;
    for (auto _ : state) {
        std::optional<portal::PortalResponse> answer;
        const auto start = Clock::now();
        portal::PortalRequest::send(
            QDBusConnection::sessionBus(), QLatin1String(portal::screenshotInterface),
            QStringLiteral("Screenshot"), {QString()}, {{QStringLiteral("interactive"), false}},
            std::chrono::seconds(30), &context,
            [&answer](const portal::PortalResponse &r) { answer = r; });
        if (!runUntil([&answer] { return answer.has_value(); }) || !answer->succeeded()) {
            state.SkipWithError("the screenshot portal did not answer");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
        QFile::remove(QUrl(answer->results.value(QStringLiteral("uri")).toString()).toLocalFile());
    }
    portalMedianMs = medianOf(samples);
    state.counters["median_ms"] = portalMedianMs;
}

void BM_RequestToOverlayPainted(benchmark::State &state)
{
    std::vector<double> samples;
    const std::unique_ptr<ScreenGrabber> grabber = createScreenGrabber();
    if (grabber->backendName() != QLatin1String("portal")) {
        state.SkipWithError("no screenshot portal in this session");
        return;
    }
    for (auto _ : state) {
        std::optional<ScreenGrabber::Result> result;
        const auto start = Clock::now();
        grabber->grab([&result](ScreenGrabber::Result r) { result = std::move(r); });
        if (!runUntil([&result] { return result.has_value(); }) || !result->succeeded()) {
            state.SkipWithError("the portal grab failed");
            return;
        }
        CaptureSession session(result->snapshot, {}, CaptureSession::Region);
        session.start();
        std::vector<std::unique_ptr<FirstPaint>> watches;
        for (CaptureOverlay *overlay : session.overlays()) {
            watches.push_back(std::make_unique<FirstPaint>());
            overlay->installEventFilter(watches.back().get());
        }
        if (!runUntil([&watches] {
                return std::all_of(watches.begin(), watches.end(),
                                   [](const auto &watch) { return watch->painted; });
            })) {
            state.SkipWithError("the overlays never painted");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
        bool finished = false;
        QObject::connect(&session, &CaptureSession::finished, [&finished] { finished = true; });
        session.cancel();
        runUntil([&finished] { return finished; });
        // Let the compositor drop the overlays before the next request reads the screen.
        const QDeadlineTimer settle(300);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    overlayMedianMs = medianOf(samples);
    state.counters["median_ms"] = overlayMedianMs;
}

} // namespace

BENCHMARK(BM_PortalAnswer)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestToOverlayPainted)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int exitCode = capturo::bench::runBenchmarks();
    QStringList outputs;
    for (const QScreen *screen : QGuiApplication::screens()) {
        outputs << QStringLiteral("%1x%2@%3")
                       .arg(screen->size().width() * screen->devicePixelRatio())
                       .arg(screen->size().height() * screen->devicePixelRatio())
                       .arg(screen->devicePixelRatio());
    }
    std::printf("\nCapture on Wayland (%s), medians\n", qPrintable(outputs.join(QLatin1Char(','))));
    std::printf("%-44s %10.1f ms\n", "reference: the portal's own answer", portalMedianMs);
    std::printf("%-44s %10.1f ms   ratio %.2f\n", "request -> overlays painted", overlayMedianMs,
                portalMedianMs > 0 ? overlayMedianMs / portalMedianMs : 0.0);
    return exitCode;
}
