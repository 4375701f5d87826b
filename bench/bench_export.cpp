// Time to save one 4K capture into the folder, per format, as the user waits for it after
// confirming a capture. Reports the median wall time in ms and the file size ("bytes").

#include "export/ImageExport.h"
#include "settings/AppSettings.h"

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// A desktop as a screenshot sees it: flat window backgrounds and bars, many lines of small
// text, icons, and a photo (smooth gradients with sensor-like noise) in an image viewer.
QImage screenshotLikeImage()
{
    const QSize size(3840, 2160);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(32, 34, 40));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Panel at the top and a dock on the left.
    painter.fillRect(0, 0, size.width(), 40, QColor(24, 25, 30));
    painter.fillRect(0, 40, 88, size.height() - 40, QColor(44, 46, 54));
    for (int i = 0; i < 14; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 220));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRect(16, 70 + i * 80, 56, 56), 12, 12);
    }

    // An editor window full of text.
    const QRect editor(120, 80, 2000, 2020);
    painter.fillRect(editor, QColor(250, 250, 250));
    painter.fillRect(editor.x(), editor.y(), editor.width(), 44, QColor(230, 231, 235));
    painter.fillRect(editor.x(), editor.y() + 44, 320, editor.height() - 44, QColor(242, 243, 245));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(17);
    painter.setFont(font);
    const QStringList words =
        QStringLiteral("const auto result = saveToFolder(image, settings, now); if "
                       "(!result.ok()) showError(result.error); return result.path; "
                       "the quick brown fox jumps over lazy dog 0123456789 {}[]();")
            .split(u' ');
    QRandomGenerator random(1234);
    for (int line = 0; line < 88; ++line) {
        const int y = editor.y() + 74 + line * 22;
        painter.setPen(QColor(120, 120, 130));
        painter.drawText(editor.x() + 330, y, QString::number(line + 1));
        int x = editor.x() + 380 + int(random.bounded(6)) * 28;
        while (x < editor.right() - 200) {
            const QString &word = words.at(int(random.bounded(words.size())));
            painter.setPen(QColor::fromHsv(int(random.bounded(360)), 120 + int(random.bounded(100)),
                                           90 + int(random.bounded(80))));
            painter.drawText(x, y, word);
            x += painter.fontMetrics().horizontalAdvance(word + u' ');
        }
        painter.setPen(QColor(60, 60, 70));
        painter.drawText(editor.x() + 20, y, words.at(line % words.size()));
    }

    // An image viewer with a photo.
    const QRect viewer(2160, 80, 1620, 1240);
    painter.fillRect(viewer, QColor(18, 18, 20));
    const QRect photo = viewer.adjusted(30, 60, -30, -30);
    QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(0.55, QColor(230, 190, 150));
    sky.setColorAt(1, QColor(60, 90, 40));
    painter.fillRect(photo, sky);
    QRadialGradient sun(photo.center() + QPoint(300, -200), 420);
    sun.setColorAt(0, QColor(255, 240, 200, 230));
    sun.setColorAt(1, QColor(255, 240, 200, 0));
    painter.fillRect(photo, sun);
    painter.end();
    for (int y = photo.top(); y <= photo.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = photo.left(); x <= photo.right(); ++x) {
            const int noise = int(random.bounded(13)) - 6;
            const QRgb p = row[x];
            row[x] =
                qRgb(std::clamp(qRed(p) + noise, 0, 255), std::clamp(qGreen(p) + noise, 0, 255),
                     std::clamp(qBlue(p) + noise, 0, 255));
        }
    }

    // A settings dialog: flat controls and short labels.
    QPainter dialog(&image);
    const QRect box(2160, 1360, 1620, 740);
    dialog.fillRect(box, QColor(246, 246, 248));
    dialog.setFont(font);
    for (int i = 0; i < 16; ++i) {
        const int y = box.y() + 40 + i * 42;
        dialog.setPen(QColor(40, 40, 40));
        dialog.drawText(box.x() + 40, y + 22, words.at(i % words.size()) + QStringLiteral(":"));
        dialog.setPen(QColor(190, 190, 196));
        dialog.setBrush(Qt::white);
        dialog.drawRect(box.x() + 400, y, 600, 30);
    }
    return image;
}

const QImage &testImage()
{
    static const QImage image = screenshotLikeImage();
    return image;
}

void saveToFolder(benchmark::State &state, capturo::ImageFormat format)
{
    QTemporaryDir folder;
    capturo::AppSettings settings;
    settings.saveDirectory = folder.path();
    settings.imageFormat = format;
    const QImage &image = testImage();
    const QDateTime now = QDateTime::currentDateTime();

    qint64 bytes = 0;
    for (auto _ : state) {
        const capturo::SaveResult result = capturo::saveToFolder(image, settings, now);
        state.PauseTiming();
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
        bytes = QFileInfo(result.path).size();
        QFile::remove(result.path);
        state.ResumeTiming();
    }
    state.counters["bytes"] = benchmark::Counter(double(bytes));
}

} // namespace

BENCHMARK_CAPTURE(saveToFolder, png, capturo::ImageFormat::Png)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(saveToFolder, jpeg, capturo::ImageFormat::Jpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(saveToFolder, webp, capturo::ImageFormat::WebP)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    // Text drawing needs a GUI application; no display is needed for it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    testImage();
    return capturo::bench::runBenchmarks();
}
