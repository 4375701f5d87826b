#include "annotate/Annotation.h"
#include "annotate/BoxAnnotation.h"
#include "annotate/LineAnnotation.h"
#include "annotate/PathAnnotation.h"
#include "annotate/StepAnnotation.h"
#include "annotate/TextAnnotation.h"

using namespace capturo::annotate;

namespace {

const QColor red(239, 68, 68);

Style styleOf(int size, bool filled = false, QColor color = red)
{
    return Style{color, size, filled};
}

// Renders one item on white at the given scale, the way the editor does at that zoom.
QImage renderItem(const Annotation &item, double scale, QSize logicalSize = QSize(100, 80),
                  const Source &source = Source())
{
    QImage image(logicalSize * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    item.paint(painter, source);
    return image;
}

bool isRed(QRgb pixel)
{
    return qAbs(qRed(pixel) - 239) <= 2 && qAbs(qGreen(pixel) - 68) <= 2 &&
           qAbs(qBlue(pixel) - 68) <= 2;
}

// A picture source that counts how often the effect asked for pixels.
struct CountingSource
{
    QImage picture;
    double ratio = 1;
    int calls = 0;

    Source source(qint64 revision)
    {
        return Source{
            [this](const QRectF &r) {
                ++calls;
                const QRect device =
                    QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect() & picture.rect();
                return SourcePixels{picture.copy(device), QRectF(QPointF(device.topLeft()) / ratio,
                                                                 QSizeF(device.size()) / ratio)};
            },
            revision};
    }
};

QImage gradientPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256));
    return image;
}

} // namespace

class ItemsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeTablesClamp_data();
    void sizeTablesClamp();
    void contrastColorThreshold_data();
    void contrastColorThreshold();
    void toolVocabulary();
    void createAnnotationKinds_data();
    void createAnnotationKinds();

    void boxGeometry();
    void boxShiftMakesSquares_data();
    void boxShiftMakesSquares();
    void lineShiftSnaps_data();
    void lineShiftSnaps();
    void arrowHeadClamp();
    void penSmoothingAndJitter();
    void stepFontSwitchesAtTen();
    void textLayout();

    void hitTests_data();
    void hitTests();

    void rectangleStrokeAtScale_data();
    void rectangleStrokeAtScale();
    void filledRectangleCoversInterior();
    void singlePointPenIsRoundDot();
    void highlighterIsTranslucent();
    void arrowPaintsHeadAndShortArrowIsLine();
    void stepAndTextPaint();

    void effectWithoutSourceIsGrey();
    void effectWithNullImagePaintsNothing();
    void effectCacheKey();
    void effectAtDeviceRatio();
    void pixelateMakesBlocks();
    void cloneIsDeep();
};

void ItemsTest::sizeTablesClamp_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("sameAs");
    QTest::newRow("-3 as 0") << -3 << 0;
    QTest::newRow("-1 as 0") << -1 << 0;
    QTest::newRow("9 as 4") << 9 << 4;
    QTest::newRow("5 as 4") << 5 << 4;
}

void ItemsTest::sizeTablesClamp()
{
    QFETCH(int, size);
    QFETCH(int, sameAs);
    QCOMPARE(penWidth(size), penWidth(sameAs));
    QCOMPARE(textPixelSize(size), textPixelSize(sameAs));
    QCOMPARE(highlighterWidth(size), highlighterWidth(sameAs));
    QCOMPARE(stepDiameter(size), stepDiameter(sameAs));
    QCOMPARE(effectStrength(size), effectStrength(sameAs));
    QCOMPARE(labelPadding(Style{red, size, true}), labelPadding(Style{red, sameAs, true}));
    // Geometry built from the tables follows the clamp too.
    const StepAnnotation big(styleOf(size), QPointF(50, 50), 1);
    const StepAnnotation clamped(styleOf(sameAs), QPointF(50, 50), 1);
    QCOMPARE(big.boundingRect(), clamped.boundingRect());
}

void ItemsTest::contrastColorThreshold_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("expected");
    const QColor dark(17, 24, 39);
    QTest::newRow("yellow 225.9") << QColor(255, 255, 0) << dark;
    QTest::newRow("red 76.2") << QColor(255, 0, 0) << QColor(Qt::white);
    QTest::newRow("exactly 150") << QColor(150, 150, 150) << QColor(Qt::white);
    QTest::newRow("just above") << QColor(151, 151, 151) << dark;
    QTest::newRow("white") << QColor(Qt::white) << dark;
    QTest::newRow("translucent black") << QColor(0, 0, 0, 10) << QColor(Qt::white);
}

void ItemsTest::contrastColorThreshold()
{
    QFETCH(QColor, color);
    QFETCH(QColor, expected);
    QCOMPARE(contrastColor(color), expected);
    QCOMPARE(contrastColor(color).alpha(), 255);
}

void ItemsTest::toolVocabulary()
{
    QCOMPARE(toolLabel(Tool::AdjustSelection), QStringLiteral("Adjust selection"));
    QCOMPARE(toolLabel(Tool::NumberedStep), QStringLiteral("Numbered step"));
    QCOMPARE(toolLabel(Tool(99)), QString());
    QCOMPARE(toolShortcut(Tool::AdjustSelection), QChar());
    QCOMPARE(toolShortcut(Tool::Select), QLatin1Char('V'));
    QCOMPARE(toolShortcut(Tool::Pixelate), QLatin1Char('X'));
    QCOMPARE(toolShortcut(Tool::Crop), QLatin1Char('C'));
    QCOMPARE(toolShortcut(Tool(-1)), QChar());
    QVERIFY(!isDrawingTool(Tool::AdjustSelection));
    QVERIFY(!isDrawingTool(Tool::Select));
    QVERIFY(!isDrawingTool(Tool::Crop));
    QVERIFY(isDrawingTool(Tool::Text));
    QVERIFY(isDrawingTool(Tool::Blur));
    QCOMPARE(QMetaType::fromType<Tool>().name(), "capturo::annotate::Tool");
    QCOMPARE(QMetaType::fromType<Style>().name(), "capturo::annotate::Style");
}

void ItemsTest::createAnnotationKinds_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<int>("kind");
    QTest::newRow("rectangle") << Tool::Rectangle << int(Annotation::Rectangle);
    QTest::newRow("ellipse") << Tool::Ellipse << int(Annotation::Ellipse);
    QTest::newRow("line") << Tool::Line << int(Annotation::Line);
    QTest::newRow("arrow") << Tool::Arrow << int(Annotation::Arrow);
    QTest::newRow("pen") << Tool::Pen << int(Annotation::Pen);
    QTest::newRow("highlighter") << Tool::Highlighter << int(Annotation::Highlighter);
    QTest::newRow("step") << Tool::NumberedStep << int(Annotation::Step);
    QTest::newRow("blur") << Tool::Blur << int(Annotation::Blur);
    QTest::newRow("pixelate") << Tool::Pixelate << int(Annotation::Pixelate);
    QTest::newRow("select") << Tool::Select << -1;
    QTest::newRow("text") << Tool::Text << -1;
    QTest::newRow("crop") << Tool::Crop << -1;
    QTest::newRow("adjust") << Tool::AdjustSelection << -1;
}

void ItemsTest::createAnnotationKinds()
{
    QFETCH(Tool, tool);
    QFETCH(int, kind);
    const QPointF point(12.5, 7.25);
    const auto item = createAnnotation(tool, styleOf(3), point, 4);
    if (kind < 0) {
        QVERIFY(!item);
        return;
    }
    QVERIFY(item);
    QCOMPARE(int(item->kind), kind);
    QCOMPARE(item->style, styleOf(3));
    if (auto *box = dynamic_cast<BoxAnnotation *>(item.get())) {
        QCOMPARE(box->rect.topLeft(), point);
        QVERIFY(!box->rect.isValid());
        QVERIFY(box->effectCache.isNull());
        QCOMPARE(box->cachedSize, -1);
    } else if (auto *line = dynamic_cast<LineAnnotation *>(item.get())) {
        QCOMPARE(line->from, point);
        QCOMPARE(line->to, point);
    } else if (auto *path = dynamic_cast<PathAnnotation *>(item.get())) {
        QCOMPARE(path->points, QPolygonF{point});
    } else if (auto *step = dynamic_cast<StepAnnotation *>(item.get())) {
        QCOMPARE(step->center, point);
        QCOMPARE(step->number, 4);
    } else {
        QFAIL("unexpected class");
    }
}

void ItemsTest::boxGeometry()
{
    BoxAnnotation rectangle(Annotation::Rectangle, styleOf(2), QRectF(10, 10, 40, 20));
    // penWidth 5: grown by 3.5.
    QCOMPARE(rectangle.boundingRect(), QRectF(6.5, 6.5, 47, 27));
    BoxAnnotation blur(Annotation::Blur, styleOf(4), QRectF(10, 10, 40, 20));
    QCOMPARE(blur.boundingRect(), QRectF(9, 9, 42, 22));
    QVERIFY(blur.fillsInterior());
    QVERIFY(!rectangle.fillsInterior());
    rectangle.style.filled = true;
    QVERIFY(rectangle.fillsInterior());

    BoxAnnotation thin(Annotation::Ellipse, styleOf(1), QRectF(0, 0, 1.9, 30));
    QVERIFY(thin.isEmpty());
    thin.rect = QRectF(0, 0, 2, 2);
    QVERIFY(!thin.isEmpty());
    thin.translate(QPointF(3, -4));
    QCOMPARE(thin.rect, QRectF(3, -4, 2, 2));
}

void ItemsTest::boxShiftMakesSquares_data()
{
    QTest::addColumn<QPointF>("current");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QRectF>("expected");
    // Every row drags from (50, 50).
    QTest::newRow("free") << QPointF(80, 60) << int(Qt::NoModifier) << QRectF(50, 50, 30, 10);
    QTest::newRow("free backwards")
        << QPointF(20, 40) << int(Qt::NoModifier) << QRectF(20, 40, 30, 10);
    QTest::newRow("shift wide") << QPointF(80, 60) << int(Qt::ShiftModifier)
                                << QRectF(50, 50, 30, 30);
    QTest::newRow("shift up left")
        << QPointF(45, 30) << int(Qt::ShiftModifier) << QRectF(30, 30, 20, 20);
    QTest::newRow("shift straight down grows right")
        << QPointF(50, 70) << int(Qt::ShiftModifier) << QRectF(50, 50, 20, 20);
    QTest::newRow("shift straight left grows down")
        << QPointF(40, 50) << int(Qt::ShiftModifier) << QRectF(40, 50, 10, 10);
}

void ItemsTest::boxShiftMakesSquares()
{
    QFETCH(QPointF, current);
    QFETCH(int, modifiers);
    QFETCH(QRectF, expected);
    for (const Tool tool : {Tool::Rectangle, Tool::Ellipse, Tool::Blur, Tool::Pixelate}) {
        auto item = createAnnotation(tool, styleOf(1), QPointF(50, 50), 1);
        item->dragTo(QPointF(50, 50), current, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(static_cast<BoxAnnotation &>(*item).rect, expected);
    }
}

void ItemsTest::lineShiftSnaps_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("snapped");
    QTest::newRow("50 to 45") << 50.0 << 45.0;
    QTest::newRow("70 to 90") << 70.0 << 90.0;
    QTest::newRow("10 to 0") << 10.0 << 0.0;
    QTest::newRow("200 to 180") << 200.0 << 180.0;
    QTest::newRow("337.6 to 360") << 337.6 << 0.0;
}

void ItemsTest::lineShiftSnaps()
{
    QFETCH(double, angle);
    QFETCH(double, snapped);
    for (const Tool tool : {Tool::Line, Tool::Arrow}) {
        const QPointF start(100, 100);
        QLineF drawn = QLineF::fromPolar(40, angle).translated(start);
        auto item = createAnnotation(tool, styleOf(1), start, 1);
        auto &line = static_cast<LineAnnotation &>(*item);

        line.dragTo(start, drawn.p2(), Qt::NoModifier);
        QCOMPARE(line.to, drawn.p2());

        line.dragTo(start, drawn.p2(), Qt::ShiftModifier);
        const QLineF result(line.from, line.to);
        QCOMPARE(line.from, start);
        QVERIFY(qAbs(result.length() - 40) < 1e-9);
        QVERIFY2(qAbs(std::fmod(result.angle() - snapped + 360, 360)) < 1e-6 ||
                     qAbs(std::fmod(result.angle() - snapped + 360, 360) - 360) < 1e-6,
                 qPrintable(QString::number(result.angle())));
    }
    // A zero-length drag with Shift stays a point.
    LineAnnotation point(Annotation::Line, styleOf(1), QPointF(5, 5));
    point.dragTo(QPointF(5, 5), QPointF(5, 5), Qt::ShiftModifier);
    QCOMPARE(point.to, QPointF(5, 5));
    QVERIFY(point.isEmpty());
}

void ItemsTest::arrowHeadClamp()
{
    // Size 1: pen 3, head max(3 * 3.5 + 6, 10) = 16.5.
    LineAnnotation arrow(Annotation::Arrow, styleOf(1), QPointF(0, 0), QPointF(100, 0));
    QCOMPARE(arrow.arrowHeadLength(), 16.5);
    QCOMPARE(arrow.boundingRect(), QRectF(-11.9, -11.9, 123.8, 23.8));
    arrow.to = QPointF(8, 0);
    QCOMPARE(arrow.arrowHeadLength(), 8.0);
    // The line margin (pen / 2 + 2) wins over a tiny head.
    arrow.to = QPointF(1, 0);
    QCOMPARE(arrow.boundingRect(), QRectF(-3.5, -3.5, 8, 7));
    LineAnnotation line(Annotation::Line, styleOf(1), QPointF(0, 0), QPointF(100, 0));
    QCOMPARE(line.boundingRect(), QRectF(-3.5, -3.5, 107, 7));
    QVERIFY(!line.isEmpty());
    line.to = QPointF(2.9, 0);
    QVERIFY(line.isEmpty());
    line.translate(QPointF(1, 1));
    QCOMPARE(line.from, QPointF(1, 1));
    QCOMPARE(line.to, QPointF(3.9, 1));
}

void ItemsTest::penSmoothingAndJitter()
{
    PathAnnotation pen(Annotation::Pen, styleOf(1), QPointF(0, 0));
    pen.dragTo(QPointF(0, 0), QPointF(0.3, 0.3), Qt::NoModifier);
    QCOMPARE(pen.points.size(), 1); // moved less than 0.5
    pen.dragTo(QPointF(0, 0), QPointF(10, 0), Qt::NoModifier);
    pen.dragTo(QPointF(0, 0), QPointF(10, 10), Qt::NoModifier);
    QCOMPARE(pen.points, (QPolygonF{{0, 0}, {10, 0}, {10, 10}}));

    const QPainterPath path = pen.smoothedPath();
    // moveTo, two quadratic curves (each a control point and an end point), then the line.
    QCOMPARE(path.elementCount(), 1 + 2 * 3 + 1);
    const auto at = [&path](int i) {
        return QPointF(path.elementAt(i));
    };
    QCOMPARE(path.elementAt(0).type, QPainterPath::MoveToElement);
    QCOMPARE(at(0), QPointF(0, 0));
    // A quadratic curve is stored as a cubic: its end point is the midpoint.
    QCOMPARE(at(3), QPointF(5, 0));
    QCOMPARE(at(6), QPointF(10, 5));
    QCOMPARE(path.elementAt(7).type, QPainterPath::LineToElement);
    QCOMPARE(at(7), QPointF(10, 10));

    QCOMPARE(pen.boundingRect(), QRectF(-3.5, -3.5, 17, 17));
    PathAnnotation highlighter(Annotation::Highlighter, styleOf(0), pen.points);
    QCOMPARE(highlighter.strokeWidth(), 12.0);
    QCOMPARE(highlighter.boundingRect(), QRectF(-8, -8, 26, 26));
    QVERIFY(!pen.isEmpty());
    PathAnnotation none(Annotation::Pen, styleOf(1), QPolygonF());
    QVERIFY(none.isEmpty());
    QVERIFY(none.shape().isEmpty());
    QCOMPARE(
        renderItem(none, 1),
        renderItem(BoxAnnotation(Annotation::Rectangle, styleOf(1), QRectF(500, 500, 1, 1)), 1));
}

void ItemsTest::stepFontSwitchesAtTen()
{
    // Size 1: diameter 26.
    StepAnnotation nine(styleOf(1), QPointF(50, 50), 9);
    QCOMPARE(nine.numberFont().pixelSize(), 14); // round(13.52)
    QCOMPARE(nine.numberFont().weight(), QFont::Bold);
    StepAnnotation ten(styleOf(1), QPointF(50, 50), 10);
    QCOMPARE(ten.numberFont().pixelSize(), 11); // round(10.92)
    QCOMPARE(nine.stepRect(), QRectF(37, 37, 26, 26));
    QCOMPARE(nine.boundingRect(), QRectF(35, 35, 30, 30));
    QVERIFY(!nine.isEmpty());
    nine.dragTo(QPointF(50, 50), QPointF(70, 20), Qt::NoModifier);
    QCOMPARE(nine.center, QPointF(70, 20));
}

void ItemsTest::textLayout()
{
    TextAnnotation text(styleOf(2), QPointF(10, 20), QStringLiteral("ab\n\ncd"));
    const QFontMetricsF metrics(textFont(2));
    QCOMPARE(text.textRect().topLeft(), QPointF(10, 20));
    QCOMPARE(text.textRect().height(), 3 * metrics.lineSpacing());
    QCOMPARE(text.textRect().width(), std::max(metrics.horizontalAdvance(QStringLiteral("ab")),
                                               metrics.horizontalAdvance(QStringLiteral("cd"))));
    // Plain text margin: max(24 / 7, 2) + 2.
    const double plain = 24.0 / 7 + 2;
    QCOMPARE(text.boundingRect(), text.textRect().adjusted(-plain, -plain, plain, plain));
    text.style.filled = true;
    QCOMPARE(text.boundingRect(), text.textRect().adjusted(-9, -9, 9, 9));
    QVERIFY(!text.isEmpty());
    QVERIFY(TextAnnotation(styleOf(1), QPointF(), QStringLiteral("  \n \n")).isEmpty());
    QVERIFY(TextAnnotation(styleOf(1), QPointF(), QString()).isEmpty());
}

void ItemsTest::hitTests_data()
{
    QTest::addColumn<QSharedPointer<Annotation>>("item");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("hit");

    const auto box = [](Annotation::Kind kind, bool filled) {
        return QSharedPointer<Annotation>(
            new BoxAnnotation(kind, styleOf(1, filled), QRectF(10, 10, 40, 30)));
    };
    // Stroke width 3 plus 2 × tolerance 4: a half width of 5.5 around the outline.
    QTest::newRow("rect on edge") << box(Annotation::Rectangle, false) << QPointF(10, 25) << 4.0
                                  << true;
    QTest::newRow("rect near edge")
        << box(Annotation::Rectangle, false) << QPointF(15.4, 25) << 4.0 << true;
    QTest::newRow("rect past tolerance")
        << box(Annotation::Rectangle, false) << QPointF(15.6, 25) << 4.0 << false;
    QTest::newRow("rect tighter tolerance")
        << box(Annotation::Rectangle, false) << QPointF(13, 25) << 1.0 << false;
    QTest::newRow("rect interior")
        << box(Annotation::Rectangle, false) << QPointF(30, 25) << 4.0 << false;
    QTest::newRow("filled rect interior")
        << box(Annotation::Rectangle, true) << QPointF(30, 25) << 4.0 << true;
    QTest::newRow("blur interior")
        << box(Annotation::Blur, false) << QPointF(30, 25) << 4.0 << true;
    QTest::newRow("ellipse corner")
        << box(Annotation::Ellipse, true) << QPointF(11, 11) << 1.0 << false;
    QTest::newRow("ellipse edge") << box(Annotation::Ellipse, false) << QPointF(30, 10) << 1.0
                                  << true;

    const QSharedPointer<Annotation> line(
        new LineAnnotation(Annotation::Line, styleOf(1), QPointF(0, 0), QPointF(100, 0)));
    QTest::newRow("line on") << line << QPointF(50, 0) << 4.0 << true;
    QTest::newRow("line within") << line << QPointF(50, 5.4) << 4.0 << true;
    QTest::newRow("line beyond") << line << QPointF(50, 5.6) << 4.0 << false;
    QTest::newRow("line round end") << line << QPointF(104, 0) << 4.0 << true;
    QTest::newRow("line past end") << line << QPointF(106, 0) << 4.0 << false;

    const QSharedPointer<Annotation> highlighter(new PathAnnotation(
        Annotation::Highlighter, styleOf(1), QPolygonF{{0, 50}, {50, 50}, {100, 50}}));
    // Highlighter width 18: half width 9 + tolerance 1.
    QTest::newRow("highlighter wide") << highlighter << QPointF(50, 59.5) << 1.0 << true;
    QTest::newRow("highlighter outside") << highlighter << QPointF(50, 60.5) << 1.0 << false;

    const QSharedPointer<Annotation> step(new StepAnnotation(styleOf(1), QPointF(50, 50), 1));
    QTest::newRow("step centre") << step << QPointF(50, 50) << 0.0 << true;
    QTest::newRow("step outside") << step << QPointF(50, 70) << 0.0 << false;

    const QSharedPointer<Annotation> text(
        new TextAnnotation(styleOf(1), QPointF(10, 10), QStringLiteral("Hello")));
    QTest::newRow("text inside") << text << QPointF(15, 15) << 0.0 << true;
    QTest::newRow("text far") << text << QPointF(200, 15) << 0.0 << false;
}

void ItemsTest::hitTests()
{
    QFETCH(QSharedPointer<Annotation>, item);
    QFETCH(QPointF, point);
    QFETCH(double, tolerance);
    QFETCH(bool, hit);
    QCOMPARE(item->hitTest(point, tolerance), hit);
}

void ItemsTest::rectangleStrokeAtScale_data()
{
    QTest::addColumn<double>("scale");
    // Pixels wholly inside the 3-unit stroke; the rest are antialiased edges.
    QTest::addColumn<int>("fullPixels");
    QTest::newRow("1x") << 1.0 << 2;
    QTest::newRow("2x") << 2.0 << 6;
    QTest::newRow("3x") << 3.0 << 8;
}

void ItemsTest::rectangleStrokeAtScale()
{
    QFETCH(double, scale);
    // Size 1: pen width 3, centred on x = 10, so logical 8.5 .. 11.5.
    const BoxAnnotation rect(Annotation::Rectangle, styleOf(1), QRectF(10, 10, 40, 30));
    const QImage image = renderItem(rect, scale);
    const int y = int(25 * scale);
    const int first = int(std::ceil(8.5 * scale));
    const int last = int(std::floor(11.5 * scale)) - 1;
    for (int x = first; x <= last; ++x)
        QVERIFY2(isRed(image.pixel(x, y)), qPrintable(QStringLiteral("x=%1").arg(x)));
    QFETCH(int, fullPixels);
    int redPixels = 0;
    for (int x = 0; x < int(20 * scale); ++x)
        redPixels += isRed(image.pixel(x, y));
    QCOMPARE(redPixels, fullPixels);
    QCOMPARE(image.pixel(first - 2, y), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(last + 2, y), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(int(30 * scale), y), qRgb(255, 255, 255)); // interior stays empty
    // Square caps and a miter join: the corner pixel is fully painted.
    QVERIFY(isRed(image.pixel(int(9 * scale), int(9 * scale))));
}

void ItemsTest::filledRectangleCoversInterior()
{
    const BoxAnnotation rect(Annotation::Rectangle, styleOf(4, true), QRectF(10, 10, 40, 30));
    const QImage image = renderItem(rect, 2);
    QVERIFY(isRed(image.pixel(60, 50)));
    QVERIFY(isRed(image.pixel(21, 21)));
    // No pen: nothing outside the rectangle even at the largest size.
    QCOMPARE(image.pixel(18, 50), qRgb(255, 255, 255));

    const BoxAnnotation ellipse(Annotation::Ellipse, styleOf(1, true), QRectF(10, 10, 40, 30));
    const QImage round = renderItem(ellipse, 2);
    QVERIFY(isRed(round.pixel(60, 50)));
    QCOMPARE(round.pixel(22, 22), qRgb(255, 255, 255)); // outside the inscribed ellipse
}

void ItemsTest::singlePointPenIsRoundDot()
{
    // Size 3: pen width 8, a dot of radius 4 around (50, 40).
    const PathAnnotation dot(Annotation::Pen, styleOf(3), QPointF(50, 40));
    const QImage image = renderItem(dot, 2);
    QVERIFY(isRed(image.pixel(100, 80)));
    QVERIFY(isRed(image.pixel(100 + 6, 80)));
    QVERIFY(isRed(image.pixel(100, 80 - 6)));
    QCOMPARE(image.pixel(100 + 10, 80), qRgb(255, 255, 255));
    // Round, not square: the diagonal corner of the bounding square stays white.
    QCOMPARE(image.pixel(100 + 7, 80 + 7), qRgb(255, 255, 255));
    QVERIFY(dot.hitTest(QPointF(50, 40), 1));
}

void ItemsTest::highlighterIsTranslucent()
{
    const PathAnnotation stroke(Annotation::Highlighter, styleOf(0, false, QColor(0, 0, 255)),
                                QPolygonF{{10, 40}, {90, 40}});
    const QImage image = renderItem(stroke, 1);
    const QRgb pixel = image.pixel(50, 40);
    // Alpha 96 of blue over white.
    QVERIFY(qAbs(qRed(pixel) - (255 - 96)) <= 2);
    QCOMPARE(qBlue(pixel), 255);
}

void ItemsTest::arrowPaintsHeadAndShortArrowIsLine()
{
    const LineAnnotation arrow(Annotation::Arrow, styleOf(1), QPointF(10, 40), QPointF(90, 40));
    const QImage image = renderItem(arrow, 2);
    // Head: base at x = 90 - 16.5, half width 0.55 × 16.5 ≈ 9.
    QVERIFY(isRed(image.pixel(int(75 * 2), int(47 * 2))));
    const LineAnnotation line(Annotation::Line, styleOf(1), QPointF(10, 40), QPointF(90, 40));
    QCOMPARE(renderItem(line, 2).pixel(int(75 * 2), int(47 * 2)), qRgb(255, 255, 255));
    // The shaft reaches the head: no gap along the centre line.
    for (int x = 20; x < 170; x += 3)
        QVERIFY2(isRed(image.pixel(x, 80)), qPrintable(QString::number(x)));

    // Shorter than 1: only a round dot like a line, no triangle.
    const LineAnnotation tiny(Annotation::Arrow, styleOf(1), QPointF(50, 40), QPointF(50.5, 40));
    const LineAnnotation tinyLine(Annotation::Line, styleOf(1), QPointF(50, 40), QPointF(50.5, 40));
    QCOMPARE(renderItem(tiny, 2), renderItem(tinyLine, 2));
}

void ItemsTest::stepAndTextPaint()
{
    const StepAnnotation step(styleOf(2), QPointF(50, 40), 3);
    const QImage image = renderItem(step, 2);
    // The disc is red near its rim; the outline is white (contrast of red) at 200 alpha.
    QVERIFY(isRed(image.pixel(100 + 24, 80)));
    const QRgb rim = image.pixel(100, 80 - 31);
    QVERIFY2(qRed(rim) > 240 && qGreen(rim) > 200, qPrintable(QString::number(rim, 16)));

    // Plain text: coloured glyphs with an outline of the contrast colour.
    const TextAnnotation plain(styleOf(3, false, QColor(255, 255, 0)), QPointF(5, 5),
                               QStringLiteral("HH"));
    const QImage text = renderItem(plain, 1);
    int yellow = 0;
    int dark = 0;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            const QRgb p = text.pixel(x, y);
            yellow += qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) < 30;
            dark += qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 60;
        }
    }
    QVERIFY(yellow > 20);
    QVERIFY(dark > 20);

    // Label: the box is filled with the colour around the text.
    const TextAnnotation label(styleOf(1, true), QPointF(20, 20), QStringLiteral("x"));
    const QImage labelled = renderItem(label, 2);
    const QRectF box = label.textRect().adjusted(-6, -6, 6, 6);
    QVERIFY(isRed(labelled.pixel(int((box.left() + 3) * 2), int(box.center().y() * 2))));

    // A blank label is an empty item: no box either.
    const TextAnnotation blank(styleOf(1, true), QPointF(20, 20), QStringLiteral("  \n "));
    const QImage nothing = renderItem(blank, 2);
    QCOMPARE(nothing, renderItem(TextAnnotation(styleOf(1, true), QPointF(), QString()), 2));
    QCOMPARE(nothing.pixel(50, 50), qRgb(255, 255, 255));
}

void ItemsTest::effectWithoutSourceIsGrey()
{
    const BoxAnnotation blur(Annotation::Blur, styleOf(1), QRectF(10, 10, 40, 30));
    const QImage image = renderItem(blur, 2);
    QCOMPARE(image.pixel(60, 50), qRgb(128, 128, 128));
    QCOMPARE(image.pixel(10, 10), qRgb(255, 255, 255));
}

void ItemsTest::effectWithNullImagePaintsNothing()
{
    int calls = 0;
    const Source empty{[&calls](const QRectF &) {
                           ++calls;
                           return SourcePixels{};
                       },
                       5};
    const BoxAnnotation pixelate(Annotation::Pixelate, styleOf(1), QRectF(10, 10, 40, 30));
    const QImage image = renderItem(pixelate, 1, QSize(100, 80), empty);
    QCOMPARE(image.pixel(30, 25), qRgb(255, 255, 255));
    QVERIFY(pixelate.effectCache.isNull());
    // The empty answer is cached as well: a repaint does not ask again.
    (void)renderItem(pixelate, 1, QSize(100, 80), empty);
    QCOMPARE(calls, 1);
}

void ItemsTest::effectCacheKey()
{
    CountingSource pixels{gradientPicture(QSize(200, 160))};
    Source source = pixels.source(7);
    BoxAnnotation blur(Annotation::Blur, styleOf(1), QRectF(20, 20, 60, 40));

    (void)renderItem(blur, 1, QSize(200, 160), source);
    QCOMPARE(pixels.calls, 1);
    QCOMPARE(blur.cachedRect, QRectF(20, 20, 60, 40));
    QCOMPARE(blur.cachedSize, 1);
    QCOMPARE(blur.cachedRevision, 7);
    QCOMPARE(blur.effectCache.size(), QSize(60, 40));
    QCOMPARE(blur.effectRect, QRectF(20, 20, 60, 40));

    // Repaints, also at other zooms, reuse the cache.
    (void)renderItem(blur, 1, QSize(200, 160), source);
    (void)renderItem(blur, 2.5, QSize(200, 160), source);
    QCOMPARE(pixels.calls, 1);

    blur.translate(QPointF(5, 0));
    (void)renderItem(blur, 1, QSize(200, 160), source);
    QCOMPARE(pixels.calls, 2);

    blur.rect.setWidth(70);
    (void)renderItem(blur, 1, QSize(200, 160), source);
    QCOMPARE(pixels.calls, 3);

    blur.style.size = 3;
    (void)renderItem(blur, 1, QSize(200, 160), source);
    QCOMPARE(pixels.calls, 4);
    // A colour or fill change does not touch the effect.
    blur.style.color = Qt::green;
    blur.style.filled = true;
    (void)renderItem(blur, 1, QSize(200, 160), source);
    QCOMPARE(pixels.calls, 4);

    source.revision = 8;
    (void)renderItem(blur, 1, QSize(200, 160), source);
    QCOMPARE(pixels.calls, 5);
    QCOMPARE(blur.cachedRevision, 8);
}

void ItemsTest::effectAtDeviceRatio()
{
    const QImage picture = gradientPicture(QSize(400, 320));
    CountingSource pixels{picture, 2.0};
    // Reaches past the picture's right edge: only the part on the picture is used.
    BoxAnnotation blur(Annotation::Blur, styleOf(2), QRectF(150.25, 20, 100, 40));
    (void)renderItem(blur, 2, QSize(200, 160), pixels.source(1));
    QCOMPARE(blur.effectRect, QRectF(150, 20, 50, 40));
    QCOMPARE(blur.effectCache.size(), QSize(100, 80));

    // The blurred pixels differ from the picture but keep its average colour.
    const QImage image = renderItem(blur, 2, QSize(200, 160), pixels.source(1));
    const QImage original = picture.copy(300, 40, 100, 80);
    const QImage painted = image.copy(302, 40, 98, 80);
    QVERIFY(painted != original.copy(2, 0, 98, 80));
    // Outside the item's rectangle the painter is clipped.
    QCOMPARE(image.pixel(299, 60), qRgb(255, 255, 255));
}

void ItemsTest::pixelateMakesBlocks()
{
    // Size 0 at ratio 1: strength 4, so 4 × 4 blocks.
    CountingSource pixels{gradientPicture(QSize(100, 80))};
    BoxAnnotation pixelate(Annotation::Pixelate, styleOf(0), QRectF(0, 0, 42, 30));
    (void)renderItem(pixelate, 1, QSize(100, 80), pixels.source(1));
    const QImage cache = pixelate.effectCache;
    QCOMPARE(cache.size(), QSize(42, 30));
    for (int by = 0; by < 30; by += 4) {
        for (int bx = 0; bx < 42; bx += 4) {
            const QRgb first = cache.pixel(bx, by);
            for (int y = by; y < std::min(by + 4, 30); ++y)
                for (int x = bx; x < std::min(bx + 4, 42); ++x)
                    QCOMPARE(cache.pixel(x, y), first);
        }
    }
    QVERIFY(cache.pixel(0, 0) != cache.pixel(40, 28));

    // At ratio 2 the blocks are twice as many device pixels.
    CountingSource dense{gradientPicture(QSize(200, 160)), 2.0};
    BoxAnnotation twice(Annotation::Pixelate, styleOf(0), QRectF(0, 0, 40, 40));
    (void)renderItem(twice, 2, QSize(100, 80), dense.source(1));
    QCOMPARE(twice.effectCache.pixel(0, 0), twice.effectCache.pixel(7, 7));
    QVERIFY(twice.effectCache.pixel(0, 0) != twice.effectCache.pixel(8, 8));
}

void ItemsTest::cloneIsDeep()
{
    CountingSource pixels{gradientPicture(QSize(100, 80))};
    BoxAnnotation blur(Annotation::Blur, styleOf(1), QRectF(10, 10, 30, 30));
    (void)renderItem(blur, 1, QSize(100, 80), pixels.source(1));
    const auto copy = blur.clone();
    auto &box = static_cast<BoxAnnotation &>(*copy);
    QCOMPARE(box.kind, Annotation::Blur);
    QCOMPARE(box.effectCache, blur.effectCache);
    QCOMPARE(box.cachedSize, 1);
    (void)renderItem(box, 1, QSize(100, 80), pixels.source(1));
    QCOMPARE(pixels.calls, 1); // the copied cache is used
    box.translate(QPointF(3, 3));
    QCOMPARE(blur.rect, QRectF(10, 10, 30, 30));

    const PathAnnotation pen(Annotation::Pen, styleOf(2), QPolygonF{{1, 1}, {5, 5}});
    auto penCopy = pen.clone();
    penCopy->translate(QPointF(1, 0));
    QCOMPARE(pen.points.first(), QPointF(1, 1));
    QCOMPARE(static_cast<PathAnnotation &>(*penCopy).points.first(), QPointF(2, 1));

    const TextAnnotation text(styleOf(1, true), QPointF(4, 4), QStringLiteral("a\nb"));
    const auto textCopy = text.clone();
    QCOMPARE(textCopy->kind, Annotation::Text);
    QCOMPARE(static_cast<TextAnnotation &>(*textCopy).text, text.text);
    QCOMPARE(textCopy->style, text.style);
    const StepAnnotation step(styleOf(1), QPointF(9, 9), 12);
    QCOMPARE(static_cast<StepAnnotation &>(*step.clone()).number, 12);
}

QTEST_MAIN(ItemsTest)
#include "tst_Items.moc"
