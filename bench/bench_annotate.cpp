// Painting costs of the annotation engine at 4K: a busy document painted whole versus one
// small exposed area (culling), and a full-screen blur computed once versus repainted
// from its cache.
#include "annotate/BoxAnnotation.h"
#include "annotate/Document.h"
#include "annotate/TextAnnotation.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

using namespace capturo::annotate;

namespace {

constexpr QSize deviceSize(3840, 2160);
constexpr double ratio = 2.0;

QImage picture()
{
    QImage image(deviceSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    return image;
}

// 500 items of every kind spread over the 1920 × 1080 logical picture.
Document &busyDocument()
{
    static Document *document = [] {
        auto *doc = new Document;
        doc->setImage(picture(), ratio);
        QRandomGenerator random(500);
        const Tool tools[] = {Tool::Rectangle,    Tool::Ellipse, Tool::Line,
                              Tool::Arrow,        Tool::Pen,     Tool::Highlighter,
                              Tool::NumberedStep, Tool::Blur,    Tool::Pixelate};
        for (int i = 0; i < 500; ++i) {
            const QPointF start(random.bounded(1800.0), random.bounded(1000.0));
            const QPointF end =
                start + QPointF(20 + random.bounded(100.0), 20 + random.bounded(60.0));
            const Style style{QColor::fromRgb(random.generate()), int(random.bounded(5)),
                              random.bounded(2) == 1};
            if (i % 10 == 9) {
                doc->add(std::make_shared<TextAnnotation>(style, start,
                                                          QStringLiteral("Note %1").arg(i)));
                continue;
            }
            // Effects are rarer than shapes, as in real screenshots.
            const Tool tool = tools[i % 40 == 0 ? 7 + (i / 40) % 2 : random.bounded(7)];
            std::shared_ptr<Annotation> item = createAnnotation(tool, style, start, i + 1);
            for (int j = 1; j <= 8; ++j)
                item->dragTo(start, start + (end - start) * j / 8.0 + QPointF(0, (j % 2) * 6), {});
            doc->add(std::move(item));
        }
        return doc;
    }();
    return *document;
}

void paintWholeDocument(benchmark::State &state)
{
    Document &document = busyDocument();
    QImage target(deviceSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.scale(ratio, ratio);
        document.paint(painter, QRectF());
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["items"] = double(document.count());
}

void paintExposedArea(benchmark::State &state)
{
    Document &document = busyDocument();
    QImage target(deviceSize, QImage::Format_ARGB32_Premultiplied);
    // 200 × 200 device pixels in the middle of the picture.
    const QRect exposedDevice(1820, 980, 200, 200);
    const QRectF exposed(QPointF(exposedDevice.topLeft()) / ratio,
                         QSizeF(exposedDevice.size()) / ratio);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setClipRect(exposedDevice);
        painter.scale(ratio, ratio);
        document.paint(painter, exposed);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

const Source &blurSource()
{
    static Document *document = [] {
        auto *doc = new Document;
        doc->setImage(picture(), ratio);
        return doc;
    }();
    static const Source source = document->source();
    return source;
}

void blurFirstPaint(benchmark::State &state)
{
    const Source &source = blurSource();
    QImage target(deviceSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const BoxAnnotation blur(Annotation::Blur, Style{}, QRectF(0, 0, 1920, 1080));
        QPainter painter(&target);
        painter.scale(ratio, ratio);
        blur.paint(painter, source);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void blurCachedRepaint(benchmark::State &state)
{
    const Source &source = blurSource();
    QImage target(deviceSize, QImage::Format_ARGB32_Premultiplied);
    const BoxAnnotation blur(Annotation::Blur, Style{}, QRectF(0, 0, 1920, 1080));
    {
        QPainter warm(&target);
        blur.paint(warm, source);
    }
    for (auto _ : state) {
        QPainter painter(&target);
        painter.scale(ratio, ratio);
        blur.paint(painter, source);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(paintWholeDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(paintExposedArea)->Unit(benchmark::kMicrosecond);
BENCHMARK(blurFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(blurCachedRepaint)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return capturo::bench::runBenchmarks();
}
