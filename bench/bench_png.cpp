// PNG encoding of 4K screenshots: the program's encoder on one thread and on every processor,
// against QImageWriter at its default settings (zlib level 6, what flameshot writes), all three
// taking turns in every round of the same run. The images are built from the real screenshots
// and the photo-like picture beside the encoder's tests: a flat desktop with text windows, the
// two real desktops, a full-screen photo, and windows over a photo wallpaper.
// Reports each encoder's median wall time with its min–max, the medians and ranges of the
// per-round time ratios, the file sizes and the level the encoder chose, with the load average
// before and after.

#include "export/PngEncoder.h"

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QSize screen(3840, 2160);

QImage fixture(const char *name)
{
    const QImage image(QStringLiteral(CAPTURO_PNG_FIXTURES "/") + QLatin1String(name));
    return image.convertToFormat(QImage::Format_RGB32);
}

// The photo mirrored tile by tile: seamless, and never the same bytes twice in a row.
QImage fullScreenPhoto()
{
    const QImage photo = fixture("photo-like.jpg");
    QImage image(screen, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y * photo.height() < screen.height(); ++y) {
        for (int x = 0; x * photo.width() < screen.width(); ++x)
            painter.drawImage(x * photo.width(), y * photo.height(),
                              photo.mirrored(x % 2 == 1, y % 2 == 1));
    }
    return image;
}

// Two different desktops side by side in each row, so that no row repeats itself within
// deflate's 32 KiB window, which would flatter both encoders.
QImage realDesktops()
{
    const QImage code = fixture("desktop-code.png");
    const QImage dialogs = fixture("desktop-dialogs.png");
    QImage image(screen, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.drawImage(0, 0, code);
    painter.drawImage(code.width(), 0, dialogs);
    painter.drawImage(0, code.height(), dialogs);
    painter.drawImage(code.width(), code.height(), code);
    return image;
}

// A flat wallpaper with a few text windows cut from the real desktops.
QImage flatWithText()
{
    const QImage code = fixture("desktop-code.png");
    const QImage dialogs = fixture("desktop-dialogs.png");
    QImage image(screen, QImage::Format_RGB32);
    image.fill(QColor(46, 52, 64));
    QPainter painter(&image);
    painter.drawImage(QPoint(180, 140), code, QRect(300, 60, 1400, 900));
    painter.drawImage(QPoint(1700, 700), dialogs, QRect(200, 100, 1500, 900));
    painter.drawImage(QPoint(600, 1500), code, QRect(0, 500, 1800, 560));
    return image;
}

// The same windows over a photo wallpaper.
QImage windowsOverPhoto()
{
    const QImage code = fixture("desktop-code.png");
    const QImage dialogs = fixture("desktop-dialogs.png");
    QImage image = fullScreenPhoto();
    QPainter painter(&image);
    painter.drawImage(QPoint(180, 140), code, QRect(300, 60, 1400, 900));
    painter.drawImage(QPoint(1700, 700), dialogs, QRect(200, 100, 1500, 900));
    painter.drawImage(QPoint(600, 1500), code, QRect(0, 500, 1800, 560));
    return image;
}

QByteArray byQt(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // No compression set: the writer's default, zlib level 6, as flameshot saves.
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    const double median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {median, samples.front(), samples.back()};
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

struct SummaryRow
{
    std::string image;
    int level = 0;
    Spread oneMs;
    Spread allMs;
    Spread qtMs;
    Spread oneRatio;
    Spread allRatio;
    double bytes = 0;
    double qtBytes = 0;
};

std::vector<SummaryRow> &summary()
{
    static std::vector<SummaryRow> rows;
    return rows;
}

void encodeAll(benchmark::State &state, const QImage &image, const std::string &name)
{
    capturo::PngEncoding oneThread;
    oneThread.threads = 1;
    const capturo::PngEncoding allThreads;
    std::vector<double> one;
    std::vector<double> all;
    std::vector<double> qt;
    std::vector<double> oneRatios;
    std::vector<double> allRatios;
    qint64 bytes = 0;
    qint64 qtBytes = 0;
    int round = 0;
    for (auto _ : state) {
        // Each encoder starts the round in turn, so that a busy moment of the machine does not
        // fall on one side only.
        double times[3] = {};
        for (int i = 0; i < 3; ++i) {
            const int which = (round + i) % 3;
            const Clock::time_point start = Clock::now();
            if (which == 0) {
                bytes = capturo::encodeOpaquePng(image, oneThread).size();
            } else if (which == 1) {
                const qint64 size = capturo::encodeOpaquePng(image, allThreads).size();
                if (size != bytes && bytes != 0) {
                    state.SkipWithError("one thread and all threads wrote different files");
                    return;
                }
            } else {
                qtBytes = byQt(image).size();
            }
            times[which] = millisecondsSince(start);
        }
        ++round;
        one.push_back(times[0]);
        all.push_back(times[1]);
        qt.push_back(times[2]);
        oneRatios.push_back(times[0] / times[2]);
        allRatios.push_back(times[1] / times[2]);
        state.SetIterationTime(times[0] / 1000);
        if (bytes == 0 || qtBytes == 0) {
            state.SkipWithError("an encoder wrote nothing");
            return;
        }
    }
    SummaryRow row{name,
                   capturo::pngDeflateLevelFor(image),
                   spreadOf(one),
                   spreadOf(all),
                   spreadOf(qt),
                   spreadOf(oneRatios),
                   spreadOf(allRatios),
                   double(bytes),
                   double(qtBytes)};
    state.counters["ms_1"] = row.oneMs.median;
    state.counters["ms_all"] = row.allMs.median;
    state.counters["qt_ms"] = row.qtMs.median;
    state.counters["ratio_1"] = row.oneRatio.median;
    state.counters["ratio_all"] = row.allRatio.median;
    state.counters["size_ratio"] = double(bytes) / double(qtBytes);
    summary().push_back(row);
}

void BM_FlatWithText(benchmark::State &state)
{
    static const QImage image = flatWithText();
    encodeAll(state, image, "flat wallpaper, text windows");
}

void BM_RealDesktops(benchmark::State &state)
{
    static const QImage image = realDesktops();
    encodeAll(state, image, "two real desktops, 2x2");
}

void BM_WindowsOverPhoto(benchmark::State &state)
{
    static const QImage image = windowsOverPhoto();
    encodeAll(state, image, "windows over a photo");
}

void BM_FullScreenPhoto(benchmark::State &state)
{
    static const QImage image = fullScreenPhoto();
    encodeAll(state, image, "photo-like, full screen");
}

void printSpread(const char *format, const Spread &spread)
{
    char text[64];
    std::snprintf(text, sizeof text, format, spread.median, spread.low, spread.high);
    std::printf(" %24s", text);
}

void printSummary(const std::string &loadBefore)
{
    std::printf("\nPNG encoding at %d×%d (medians [min–max] of the same interleaved rounds; "
                "reference: QImageWriter at its default, zlib 6; %d processors)\n",
                screen.width(), screen.height(), QThread::idealThreadCount());
    std::printf("load average before: %s, after: %s\n", loadBefore.c_str(), loadAverage().c_str());
    std::printf("%-30s %5s %24s %24s %24s %24s %24s %10s %10s %7s\n", "image", "level",
                "one thread ms", "all threads ms", "Qt ms", "one thread ÷ Qt", "all threads ÷ Qt",
                "bytes", "Qt bytes", "size");
    for (const SummaryRow &row : summary()) {
        std::printf("%-30s %5d", row.image.c_str(), row.level);
        printSpread("%.1f [%.1f–%.1f]", row.oneMs);
        printSpread("%.1f [%.1f–%.1f]", row.allMs);
        printSpread("%.1f [%.1f–%.1f]", row.qtMs);
        printSpread("%.3f [%.3f–%.3f]", row.oneRatio);
        printSpread("%.3f [%.3f–%.3f]", row.allRatio);
        std::printf(" %10.0f %10.0f %7.4f\n", row.bytes, row.qtBytes, row.bytes / row.qtBytes);
        // The reference itself moved a lot between rounds: the machine was busy.
        if (row.qtMs.low > 0 && row.qtMs.high > 2 * row.qtMs.low)
            std::printf("  note: Qt's times spread %.1f× between rounds; repeat on a quieter "
                        "machine\n",
                        row.qtMs.high / row.qtMs.low);
    }
}

} // namespace

BENCHMARK(BM_FlatWithText)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealDesktops)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowsOverPhoto)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenPhoto)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Image loading and painting need a GUI application; no display is needed for them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::string loadBefore = loadAverage();
    const int result = capturo::bench::runBenchmarks();
    printSummary(loadBefore);
    return result;
}
