// Editor costs at 4K: opening a 3840 × 2160 PNG until the canvas has painted once, and
// repainting the visible part of a 4K picture with 200 items while panning and zooming.
#include "annotate/Document.h"
#include "annotate/TextAnnotation.h"
#include "annotate/Tool.h"
#include "editor/EditorCanvas.h"
#include "editor/EditorWindow.h"
#include "editor/ReadImageFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace capturo;
using namespace capturo::annotate;

namespace {

constexpr QSize pictureSize(3840, 2160);

// Something like a desktop: flat panels, gradients and lines of text, so that PNG decoding
// does realistic work rather than inflating a constant.
QImage screenshotLike()
{
    QImage image(pictureSize, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient background(0, 0, pictureSize.width(), pictureSize.height());
    background.setColorAt(0, QColor(30, 60, 110));
    background.setColorAt(1, QColor(200, 120, 60));
    painter.fillRect(image.rect(), background);
    QRandomGenerator random(7);
    for (int i = 0; i < 40; ++i) {
        const QRect window(random.bounded(3400), random.bounded(1800), 300 + random.bounded(900),
                           200 + random.bounded(600));
        painter.fillRect(window, QColor::fromRgb(random.generate() | 0xff000000));
        painter.fillRect(window.adjusted(0, 0, 0, -window.height() + 28), QColor(40, 40, 48));
        painter.setPen(Qt::black);
        for (int y = window.top() + 44; y < window.bottom() - 10; y += 18)
            painter.drawText(window.left() + 10, y,
                             QStringLiteral("Line %1 of some window text, 0123456789").arg(y));
    }
    return image;
}

struct Files
{
    QTemporaryDir folder;
    QString png;
};

Files &files()
{
    static Files *instance = [] {
        auto *made = new Files;
        made->png = made->folder.filePath(QStringLiteral("screen-4k.png"));
        screenshotLike().save(made->png, "PNG");
        return made;
    }();
    return *instance;
}

void closeQuietly(EditorWindow *window)
{
    window->setClosePrompt(
        [](QWidget *, const QString &, const QString &) { return QMessageBox::Discard; });
    delete window;
}

void readPng4K(benchmark::State &state)
{
    const QString path = files().png;
    for (auto _ : state) {
        QImage image = readImageFile(path);
        benchmark::DoNotOptimize(image);
        if (image.isNull())
            state.SkipWithError("the test picture could not be read");
    }
}

// Read, build the window, show it (the first show fits the picture to the window) and paint
// the visible canvas once.
void openToFirstPaint(benchmark::State &state)
{
    const QString path = files().png;
    for (auto _ : state) {
        EditableImage content;
        content.image = readImageFile(path);
        content.path = path;
        auto *window = new EditorWindow(content, AppSettings(), Style());
        window->show();
        QCoreApplication::processEvents();
        QPixmap frame = window->scrollArea()->viewport()->grab();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        if (window->canvas()->zoom() >= 1.0)
            state.SkipWithError("the first show did not fit the picture");
        closeQuietly(window);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// 200 items of every kind over the picture, effects rarer than shapes.
void addItems(Document *document)
{
    QRandomGenerator random(200);
    const Tool shapes[] = {Tool::Rectangle, Tool::Ellipse,     Tool::Line,        Tool::Arrow,
                           Tool::Pen,       Tool::Highlighter, Tool::NumberedStep};
    for (int i = 0; i < 200; ++i) {
        const QPointF start(random.bounded(3700.0), random.bounded(2050.0));
        const QPointF end = start + QPointF(30 + random.bounded(200.0), 20 + random.bounded(100.0));
        const Style style{QColor::fromRgb(random.generate() | 0xff000000), int(random.bounded(5)),
                          random.bounded(4) == 0};
        if (i % 10 == 9) {
            document->insertAt(
                document->count(),
                std::make_shared<TextAnnotation>(style, start, QStringLiteral("Note %1").arg(i)));
            continue;
        }
        const Tool tool =
            i % 25 == 0 ? (i % 50 == 0 ? Tool::Blur : Tool::Pixelate) : shapes[random.bounded(7)];
        std::shared_ptr<Annotation> item =
            createAnnotation(tool, style, start, document->nextStepNumber());
        for (int j = 1; j <= 10; ++j)
            item->dragTo(start, start + (end - start) * j / 10.0 + QPointF(0, (j % 3) * 5), {});
        document->insertAt(document->count(), std::move(item));
    }
}

struct BusyEditor
{
    BusyEditor()
    {
        EditableImage content;
        content.image = screenshotLike();
        window = new EditorWindow(content, AppSettings(), Style());
        addItems(window->document());
        window->resize(1600, 1000);
        window->show();
        QCoreApplication::processEvents();
        frame =
            QImage(window->scrollArea()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~BusyEditor() { closeQuietly(window); }

    // What the user sees: the canvas under the viewport, painted into a reused frame.
    void paintVisible()
    {
        QWidget *viewport = window->scrollArea()->viewport();
        EditorCanvas *canvas = window->canvas();
        const QRect visible = QRect(canvas->mapFrom(viewport, QPoint(0, 0)), viewport->size())
                                  .intersected(canvas->rect());
        canvas->render(&frame, QPoint(), QRegion(visible));
    }

    EditorWindow *window = nullptr;
    QImage frame;
};

void panRepaint(benchmark::State &state)
{
    BusyEditor editor;
    EditorCanvas *canvas = editor.window->canvas();
    canvas->setZoom(state.range(0) / 100.0);
    QScrollBar *h = editor.window->scrollArea()->horizontalScrollBar();
    QScrollBar *v = editor.window->scrollArea()->verticalScrollBar();
    editor.paintVisible(); // effect caches are filled once, as on screen
    int step = 0;
    for (auto _ : state) {
        ++step;
        h->setValue((step * 37) % (h->maximum() + 1));
        v->setValue((step * 23) % (v->maximum() + 1));
        editor.paintVisible();
    }
    state.SetLabel(QStringLiteral("zoom %1 %, viewport %2 x %3")
                       .arg(state.range(0))
                       .arg(editor.frame.width())
                       .arg(editor.frame.height())
                       .toStdString());
}

void zoomRepaint(benchmark::State &state)
{
    BusyEditor editor;
    EditorCanvas *canvas = editor.window->canvas();
    const double zooms[] = {0.4, 0.5,    0.64, 0.8, 1.0, 1.25, 1.5625,
                            2.0, 1.5625, 1.25, 1.0, 0.8, 0.64, 0.5};
    editor.paintVisible();
    size_t index = 0;
    for (auto _ : state) {
        canvas->setZoom(zooms[index++ % std::size(zooms)]);
        editor.paintVisible();
    }
}

} // namespace

BENCHMARK(readPng4K)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(openToFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(panRepaint)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(zoomRepaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    // The offscreen platform reports every window resize it cannot pass on; that is noise here.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.contains(QLatin1String("propagateSizeHints")))
                qt_message_output(type, context, message);
        });
    // A 1920 × 1080 offscreen screen, unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CAPTURO_BENCH_SCREEN_CONFIG);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return capturo::bench::runBenchmarks();
}
