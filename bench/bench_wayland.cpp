// Capture on Wayland in-process, inside the headless sway desktop of the tests
// (tests/support/run-test.sh --display=wayland, outputs from CAPTURO_TEST_OUTPUTS):
//   - the reference: the desktop's screenshot portal alone, from the request until its answer
//     names the file (the part of a capture this program cannot speed up);
//   - the figure: the program's portal grab, decoded and split per screen, then a region
//     capture session until every overlay has painted once.
// The ratio shows what the program adds on top of the portal.
//   - a full-screen save against `grim` writing the same screen to a file, in alternating
//     rounds, on a solid and on a noisy background: the program's portal grab, decoded, the
//     screen composed and saved as PNG, until the file is complete. The medians, min–max of
//     both, the per-round ratio and difference, and the load average before and after.

#include "capture/CaptureOverlay.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenGrabber.h"
#include "export/ImageExport.h"
#include "portal/DesktopPortal.h"
#include "portal/PortalRequest.h"

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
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

struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread spreadOf(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    const double middle = medianOf(samples);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    return {middle, *low, *high};
}

std::string loadAverage()
{
    double loads[3] = {};
    if (getloadavg(loads, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", loads[0], loads[1], loads[2]);
    return text;
}

bool runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Puts a solid colour, or random pixels that no PNG encoder can shrink, on every output, and
// waits until grim sees it.
bool showBackground(bool noisy, const QString &folder)
{
    QStringList arguments = {QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg")};
    if (noisy) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QSize size = screen->size() * screen->devicePixelRatio();
        QImage noise(size, QImage::Format_RGB32);
        QRandomGenerator random(1234);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                line[x] = random.generate() | 0xff000000u;
        }
        const QString path = QDir(folder).filePath(QStringLiteral("noise.png"));
        // swaybg runs as sway's own user.
        if (!noise.save(path) ||
            !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                             QFile::ReadOther))
            return false;
        arguments << path << QStringLiteral("stretch");
    } else {
        arguments << QStringLiteral("#3366cc") << QStringLiteral("solid_color");
    }
    if (!runProgram(QStringLiteral("swaymsg"), arguments))
        return false;
    const QString probe = QDir(folder).filePath(QStringLiteral("probe.png"));
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (runProgram(QStringLiteral("grim"), {probe})) {
            const QImage shown(probe);
            if (!shown.isNull()) {
                const QColor a = shown.pixelColor(shown.width() / 2, shown.height() / 2);
                const QColor b = shown.pixelColor(shown.width() / 2 + 1, shown.height() / 2);
                if (noisy ? a != b : a == QColor(0x33, 0x66, 0xcc))
                    return true;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return false;
}

struct SaveFigures
{
    std::string name;
    Spread ours;
    Spread grim;
    Spread ratio;
    Spread difference;
    Spread grab;
    qint64 bytes = 0;
    qint64 grimBytes = 0;
};

std::vector<SaveFigures> &saveFigures()
{
    static std::vector<SaveFigures> figures;
    return figures;
}

void fullScreenSave(benchmark::State &state, bool noisy)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/capturo-bench-XXXXXX"));
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                             QFile::ExeGroup);
    const std::unique_ptr<ScreenGrabber> grabber = createScreenGrabber();
    if (grabber->backendName() != QLatin1String("portal")) {
        state.SkipWithError("no screenshot portal in this session");
        return;
    }
    if (!showBackground(noisy, folder.path())) {
        state.SkipWithError("the background never showed");
        return;
    }
    const QString ourPath = QDir(folder.path()).filePath(QStringLiteral("ours.png"));
    const QString grimPath = QDir(folder.path()).filePath(QStringLiteral("grim.png"));
    std::vector<double> ours;
    std::vector<double> grims;
    std::vector<double> ratios;
    std::vector<double> differences;
    // The part until the grab's answer: the portal, reading and decoding its file.
    std::vector<double> grabbed;
    SaveFigures figures;
    int round = 0;
    for (auto _ : state) {
        double times[2] = {};
        // The two take turns at going first.
        for (int i = 0; i < 2; ++i) {
            const bool grimNow = (round + i) % 2 == 0;
            const auto start = Clock::now();
            if (grimNow) {
                if (!runProgram(QStringLiteral("grim"), {grimPath})) {
                    state.SkipWithError("grim failed");
                    return;
                }
            } else {
                std::optional<ScreenGrabber::Result> result;
                grabber->grab([&result](ScreenGrabber::Result r) { result = std::move(r); });
                if (!runUntil([&result] { return result.has_value(); }) || !result->succeeded()) {
                    state.SkipWithError("the portal grab failed");
                    return;
                }
                grabbed.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                const ScreenImage &screen = result->snapshot.screens().constFirst();
                const SaveResult saved = saveImage(result->snapshot.compose(screen.geometry),
                                                   ourPath, ImageFormat::Png, 90);
                if (!saved.ok()) {
                    state.SkipWithError("the save failed");
                    return;
                }
            }
            times[grimNow ? 1 : 0] =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        ++round;
        ours.push_back(times[0]);
        grims.push_back(times[1]);
        ratios.push_back(times[0] / times[1]);
        differences.push_back(times[0] - times[1]);
        state.SetIterationTime(times[0] / 1000);
    }
    figures.name = noisy ? "noisy" : "solid";
    figures.ours = spreadOf(ours);
    figures.grim = spreadOf(grims);
    figures.ratio = spreadOf(ratios);
    figures.difference = spreadOf(differences);
    figures.grab = spreadOf(grabbed);
    figures.bytes = QFileInfo(ourPath).size();
    figures.grimBytes = QFileInfo(grimPath).size();
    state.counters["ms"] = figures.ours.median;
    state.counters["grim_ms"] = figures.grim.median;
    state.counters["ratio"] = figures.ratio.median;
    saveFigures().push_back(figures);
}

void BM_FullScreenSaveSolid(benchmark::State &state)
{
    fullScreenSave(state, false);
}

void BM_FullScreenSaveNoisy(benchmark::State &state)
{
    fullScreenSave(state, true);
}

} // namespace

BENCHMARK(BM_FullScreenSaveSolid)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenSaveNoisy)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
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
    const std::string loadBefore = loadAverage();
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
    std::printf(
        "\nFull-screen save against grim, medians [min–max] of the same alternating rounds; "
        "load average before: %s, after: %s\n",
        loadBefore.c_str(), loadAverage().c_str());
    std::printf("%-8s %26s %26s %24s %26s %10s %10s\n", "screen", "save ms", "grim ms",
                "save ÷ grim", "save − grim ms", "bytes", "grim bytes");
    for (const SaveFigures &f : saveFigures()) {
        char text[4][64];
        std::snprintf(text[0], 64, "%.0f [%.0f–%.0f]", f.ours.median, f.ours.low, f.ours.high);
        std::snprintf(text[1], 64, "%.0f [%.0f–%.0f]", f.grim.median, f.grim.low, f.grim.high);
        std::snprintf(text[2], 64, "%.2f [%.2f–%.2f]", f.ratio.median, f.ratio.low, f.ratio.high);
        std::snprintf(text[3], 64, "%.0f [%.0f–%.0f]", f.difference.median, f.difference.low,
                      f.difference.high);
        std::printf("%-8s %26s %26s %24s %26s %10lld %10lld\n", f.name.c_str(), text[0], text[1],
                    text[2], text[3], f.bytes, f.grimBytes);
        std::printf("  of the save, until the grab's answer: %.0f [%.0f–%.0f] ms; the rest is "
                    "composing and writing the file, synced to disk\n",
                    f.grab.median, f.grab.low, f.grab.high);
        if (f.grim.low > 0 && f.grim.high > 2 * f.grim.low)
            std::printf("  note: grim's times spread %.1f× between rounds; repeat on a quieter "
                        "machine\n",
                        f.grim.high / f.grim.low);
    }
    return exitCode;
}
