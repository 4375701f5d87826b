// PNG encoding of a 4K screenshot on one thread: the program's encoder against QImageWriter at
// zlib level 6 (what saving used before), the two taking turns in the same run. Images are
// built from the real screenshots and the photo-like picture beside the encoder's tests.
// Reports the median wall time of each, the file sizes, and both ratios.

#include "export/PngEncoder.h"

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

QByteArray qtLevel6(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // QImageWriter's 0–100 scale: 67 is zlib level 6, libpng's default.
    writer.setCompression(67);
    writer.write(image);
    return bytes;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n == 0 ? 0 : n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

struct SummaryRow
{
    std::string image;
    double ms;
    double qtMs;
    double bytes;
    double qtBytes;
};

std::vector<SummaryRow> &summary()
{
    static std::vector<SummaryRow> rows;
    return rows;
}

void encodeBoth(benchmark::State &state, const QImage &image, const std::string &name)
{
    std::vector<double> ours;
    std::vector<double> qt;
    qint64 bytes = 0;
    qint64 qtBytes = 0;
    bool qtFirst = false;
    for (auto _ : state) {
        // Taking turns, so that a busy moment of the machine does not fall on one side only.
        if (qtFirst) {
            const Clock::time_point start = Clock::now();
            qtBytes = qtLevel6(image).size();
            qt.push_back(millisecondsSince(start));
        }
        const Clock::time_point start = Clock::now();
        const QByteArray png = capturo::encodeOpaquePng(image);
        ours.push_back(millisecondsSince(start));
        bytes = png.size();
        if (!qtFirst) {
            const Clock::time_point qtStart = Clock::now();
            qtBytes = qtLevel6(image).size();
            qt.push_back(millisecondsSince(qtStart));
        }
        qtFirst = !qtFirst;
        state.SetIterationTime(ours.back() / 1000);
        if (bytes == 0 || qtBytes == 0) {
            state.SkipWithError("an encoder wrote nothing");
            return;
        }
    }
    const double ms = median(ours);
    const double qtMs = median(qt);
    state.counters["ms"] = ms;
    state.counters["qt_ms"] = qtMs;
    state.counters["time_ratio"] = ms / qtMs;
    state.counters["bytes"] = double(bytes);
    state.counters["qt_bytes"] = double(qtBytes);
    state.counters["size_ratio"] = double(bytes) / double(qtBytes);
    summary().push_back({name, ms, qtMs, double(bytes), double(qtBytes)});
}

void BM_RealDesktops(benchmark::State &state)
{
    static const QImage image = realDesktops();
    encodeBoth(state, image, "two real desktops, 2×2");
}

void BM_FullScreenPhoto(benchmark::State &state)
{
    static const QImage image = fullScreenPhoto();
    encodeBoth(state, image, "photo-like, full screen");
}

void printSummary()
{
    std::printf("\nPNG encoding at %d×%d, one thread (medians; reference: QImageWriter, zlib 6)\n",
                screen.width(), screen.height());
    std::printf("%-28s %10s %10s %8s %12s %12s %8s\n", "image", "ms", "Qt ms", "ratio", "bytes",
                "Qt bytes", "ratio");
    for (const SummaryRow &row : summary())
        std::printf("%-28s %10.1f %10.1f %8.3f %12.0f %12.0f %8.4f\n", row.image.c_str(), row.ms,
                    row.qtMs, row.ms / row.qtMs, row.bytes, row.qtBytes, row.bytes / row.qtBytes);
}

} // namespace

BENCHMARK(BM_RealDesktops)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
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
    const int result = capturo::bench::runBenchmarks();
    printSummary();
    return result;
}
