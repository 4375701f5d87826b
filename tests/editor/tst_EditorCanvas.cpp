#include "annotate/Document.h"
#include "annotate/LineAnnotation.h"
#include "annotate/TextAnnotation.h"
#include "annotate/TextInput.h"
#include "annotate/ToolController.h"
#include "editor/EditorCanvas.h"

#include <memory>

using namespace capturo;
using namespace capturo::annotate;

namespace {

const QList<Tool> tools = {Tool::Select, Tool::Crop,         Tool::Rectangle, Tool::Ellipse,
                           Tool::Arrow,  Tool::Line,         Tool::Pen,       Tool::Highlighter,
                           Tool::Text,   Tool::NumberedStep, Tool::Blur,      Tool::Pixelate};

// A canvas in a scroll area, as the editor window holds it.
struct Fixture
{
    explicit Fixture(QSize pictureSize, QSize viewport = QSize(800, 600), bool alpha = false)
    {
        QImage picture(pictureSize,
                       alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        picture.fill(alpha ? QColor(Qt::transparent) : QColor(40, 120, 200));
        document.setImage(picture, 1.0);
        controller.setTools(tools);
        canvas = new EditorCanvas(&controller);
        area.setAlignment(Qt::AlignCenter);
        area.setWidget(canvas);
        area.resize(viewport);
    }

    void show()
    {
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
    }

    // Widget position of a document point.
    QPointF at(QPointF point) const
    {
        return canvas->mapFromDocument(QRectF(point, QSizeF())).topLeft();
    }

    // Moves carry the held buttons; presses and releases name the button that changed.
    void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF local = at(point);
        const bool move = type == QEvent::MouseMove;
        const bool release = type == QEvent::MouseButtonRelease;
        QMouseEvent event(type, local, canvas->mapToGlobal(local), move ? Qt::NoButton : button,
                          release ? Qt::MouseButtons() : Qt::MouseButtons(button), modifiers);
        QApplication::sendEvent(canvas, &event);
    }

    void press(QPointF point, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, point, button);
    }
    void release(QPointF point, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, point, button);
    }
    void drag(QPointF from, QPointF to)
    {
        press(from);
        for (int step = 1; step <= 4; ++step)
            mouse(QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::LeftButton);
        release(to);
    }
    void doubleClick(QPointF point)
    {
        press(point);
        release(point);
        mouse(QEvent::MouseButtonDblClick, point, Qt::LeftButton);
        release(point);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(canvas, &event);
    }
    void wheel(int angle, Qt::KeyboardModifiers modifiers)
    {
        const QPointF local(canvas->width() / 2.0, canvas->height() / 2.0);
        QWheelEvent event(local, canvas->mapToGlobal(local), QPoint(), QPoint(0, angle),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
    }

    Document document;
    ToolController controller{&document};
    QScrollArea area;
    EditorCanvas *canvas = nullptr;
};

std::shared_ptr<Annotation> horizontalLine(double y)
{
    return std::make_shared<LineAnnotation>(Annotation::Kind::Line, Style{Qt::red, 0, false},
                                            QPointF(50, y), QPointF(150, y));
}

} // namespace

class EditorCanvasTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialState();
    void geometry_data();
    void geometry();
    void fitZoom_data();
    void fitZoom();
    void wheelZoom_data();
    void wheelZoom();
    void zoomKeepsViewportCentre();
    void hitToleranceFollowsZoom_data();
    void hitToleranceFollowsZoom();
    void cropHandleToleranceFollowsZoom_data();
    void cropHandleToleranceFollowsZoom();
    void cropByDragAndEnter();
    void cropByDoubleClick();
    void clickOutsideKeepsPreviousBox();
    void undoneCropEndsBox();
    void escapeLadder();
    void leavingCropDropsBox();
    void typingThenClickCommitsOnly();
    void textInputFollowsZoom();
    void zoomCommitsText();
    void middleButtonPans();
    void cursorFollowsTool_data();
    void cursorFollowsTool();
    void checkerboardOnlyInsidePicture();
    void cropBoxPainting();
    void undoHeldBackDuringDrag();
};

void EditorCanvasTest::initialState()
{
    Fixture f(QSize(300, 200));
    QCOMPARE(f.canvas->zoom(), 1.0);
    QVERIFY(f.canvas->cropBox().isEmpty());
    QVERIFY(!f.canvas->textInput());
    QVERIFY(f.canvas->hasMouseTracking());
    QCOMPARE(f.canvas->focusPolicy(), Qt::StrongFocus);
    QVERIFY(f.canvas->testAttribute(Qt::WA_OpaquePaintEvent));
    QCOMPARE(f.canvas->size(), QSize(348, 248));
}

void EditorCanvasTest::geometry_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("sizeHint");
    QTest::addColumn<QPointF>("offset");

    QTest::newRow("fits exactly") << QSize(300, 200) << 1.0 << QSize(348, 248) << QSize(348, 248)
                                  << QPointF(24, 24);
    QTest::newRow("centred in a larger widget")
        << QSize(300, 200) << 1.0 << QSize(548, 448) << QSize(348, 248) << QPointF(124, 124);
    QTest::newRow("zoomed in, margin kept")
        << QSize(300, 200) << 2.0 << QSize(500, 300) << QSize(648, 448) << QPointF(24, 24);
    QTest::newRow("fractional size rounds up")
        << QSize(301, 201) << 0.5 << QSize(199, 149) << QSize(199, 149) << QPointF(24.25, 24.25);
}

void EditorCanvasTest::geometry()
{
    QFETCH(QSize, picture);
    QFETCH(double, zoom);
    QFETCH(QSize, widget);
    QFETCH(QSize, sizeHint);
    QFETCH(QPointF, offset);

    Fixture f(picture);
    f.canvas->setZoom(zoom);
    QCOMPARE(f.canvas->sizeHint(), sizeHint);
    f.canvas->resize(widget);
    QCOMPARE(f.canvas->pictureOffset(), offset);
    const QPointF documentPoint(10.5, 20);
    const QRectF mapped = f.canvas->mapFromDocument(QRectF(documentPoint, QSizeF(4, 2)));
    QCOMPARE(mapped, QRectF(offset + documentPoint * zoom, QSizeF(4, 2) * zoom));
    QCOMPARE(f.canvas->mapToDocument(mapped.topLeft()), documentPoint);
}

void EditorCanvasTest::fitZoom_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<double>("expected");

    QTest::newRow("large picture shrinks") << QSize(4000, 3000) << QSize(1000, 800) << 0.238;
    QTest::newRow("small picture stays") << QSize(200, 100) << QSize(1000, 800) << 1.0;
    QTest::newRow("height decides") << QSize(500, 2000) << QSize(1000, 848) << 0.4;
    QTest::newRow("never below the minimum") << QSize(4000, 3000) << QSize(100, 100) << 0.05;
    QTest::newRow("empty picture") << QSize() << QSize(1000, 800) << 1.0;
}

void EditorCanvasTest::fitZoom()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, viewport);
    QFETCH(double, expected);

    Fixture f(picture);
    QVERIFY(qAbs(f.canvas->fitZoom(viewport) - expected) < 1e-9);
}

void EditorCanvasTest::wheelZoom_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("control");
    QTest::addColumn<double>("expected");

    QTest::newRow("one notch in") << 1.0 << 120 << true << 1.25;
    QTest::newRow("three notches in") << 1.0 << 360 << true << 1.953125;
    QTest::newRow("one notch out") << 1.0 << -120 << true << 0.8;
    QTest::newRow("half a notch does nothing") << 1.0 << 60 << true << 1.0;
    QTest::newRow("stops at 16") << 14.0 << 240 << true << 16.0;
    QTest::newRow("stops at 0.05") << 0.06 << -240 << true << 0.05;
    QTest::newRow("without Ctrl the area scrolls") << 1.0 << 120 << false << 1.0;
}

void EditorCanvasTest::wheelZoom()
{
    QFETCH(double, start);
    QFETCH(int, angle);
    QFETCH(bool, control);
    QFETCH(double, expected);

    Fixture f(QSize(400, 300));
    f.canvas->setZoom(start);
    QSignalSpy zoomed(f.canvas, &EditorCanvas::zoomChanged);
    f.wheel(angle, control ? Qt::ControlModifier : Qt::NoModifier);
    QVERIFY(qAbs(f.canvas->zoom() - expected) < 1e-12);
    QCOMPARE(zoomed.count(), qFuzzyCompare(start, expected) ? 0 : 1);
    QCOMPARE(f.canvas->size(), f.canvas->sizeHint());
}

void EditorCanvasTest::zoomKeepsViewportCentre()
{
    Fixture f(QSize(2000, 1500), QSize(600, 400));
    f.show();
    QScrollBar *h = f.area.horizontalScrollBar();
    QScrollBar *v = f.area.verticalScrollBar();
    h->setValue(700);
    v->setValue(500);
    const QSize viewport = f.area.viewport()->size();
    auto centre = [&] {
        const QPointF local = QPointF(viewport.width() / 2.0, viewport.height() / 2.0) -
                              QPointF(f.canvas->mapTo(f.area.viewport(), QPoint(0, 0)));
        return f.canvas->mapToDocument(local);
    };
    const QPointF before = centre();
    for (double zoom : {2.0, 3.7, 0.6}) {
        f.canvas->setZoom(zoom);
        const QPointF after = centre();
        QVERIFY2(QLineF(before, after).length() <= 1.0 / zoom,
                 qPrintable(QStringLiteral("zoom %1: (%2, %3) moved to (%4, %5)")
                                .arg(zoom)
                                .arg(before.x())
                                .arg(before.y())
                                .arg(after.x())
                                .arg(after.y())));
    }
}

void EditorCanvasTest::hitToleranceFollowsZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("hit");

    // A 2-unit line is hit within 1 + 4 / zoom units of its centre line.
    QTest::newRow("zoom 3, inside 4/3") << 3.0 << 2.2 << true;
    QTest::newRow("zoom 3, outside 4/3") << 3.0 << 2.5 << false;
    QTest::newRow("zoom 1, same distance hits") << 1.0 << 2.5 << true;
    QTest::newRow("zoom 1, outside 4") << 1.0 << 5.2 << false;
}

void EditorCanvasTest::hitToleranceFollowsZoom()
{
    QFETCH(double, zoom);
    QFETCH(double, distance);
    QFETCH(bool, hit);

    Fixture f(QSize(300, 200));
    f.document.insertAt(0, horizontalLine(100));
    f.controller.setTool(Tool::Select);
    f.canvas->setZoom(zoom);
    QCOMPARE(f.canvas->hitTolerance(), 4.0 / zoom);
    f.press(QPointF(100, 100 + distance));
    f.release(QPointF(100, 100 + distance));
    QCOMPARE(f.controller.selectedItem() != nullptr, hit);
}

void EditorCanvasTest::cropHandleToleranceFollowsZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<double>("pressX");
    QTest::addColumn<QRect>("expected");

    // The box starts as (20, 20) 40 × 30; the press is left of its left edge and drags 10 left.
    QTest::newRow("zoom 3, 2 units grabs the edge")
        << 3.0 << 2 << 18.0 << QRect(QPoint(10, 20), QPoint(59, 49));
    QTest::newRow("zoom 3, 3 units starts a new box")
        << 3.0 << 2 << 17.0 << QRect(QPoint(7, 35), QPoint(17, 40));
    QTest::newRow("zoom 1, 6 units grabs the edge")
        << 1.0 << 6 << 14.0 << QRect(QPoint(10, 20), QPoint(59, 49));
    QTest::newRow("zoom 0.5, 12 units grabs the edge")
        << 0.5 << 12 << 8.0 << QRect(QPoint(10, 20), QPoint(59, 49));
}

void EditorCanvasTest::cropHandleToleranceFollowsZoom()
{
    QFETCH(double, zoom);
    QFETCH(int, tolerance);
    QFETCH(double, pressX);
    QFETCH(QRect, expected);

    Fixture f(QSize(300, 200));
    f.controller.setTool(Tool::Crop);
    f.canvas->setZoom(zoom);
    QCOMPARE(f.canvas->cropHandleTolerance(), tolerance);
    f.drag(QPointF(20, 20), QPointF(59, 49));
    QCOMPARE(f.canvas->cropBox(), QRect(20, 20, 40, 30));
    f.drag(QPointF(pressX, 35), QPointF(pressX - 10, 40));
    QCOMPARE(f.canvas->cropBox(), expected);
}

void EditorCanvasTest::cropByDragAndEnter()
{
    Fixture f(QSize(300, 200));
    f.document.insertAt(0, horizontalLine(100));
    f.controller.setTool(Tool::Crop);
    QSignalSpy boxChanged(f.canvas, &EditorCanvas::cropBoxChanged);
    f.drag(QPointF(10.4, 10.7), QPointF(60.2, 40.9));
    QCOMPARE(f.canvas->cropBox(), QRect(10, 10, 51, 31));
    QVERIFY(boxChanged.count() >= 1);

    boxChanged.clear();
    f.key(Qt::Key_Return);
    QCOMPARE(f.document.image().size(), QSize(51, 31));
    QVERIFY(f.canvas->cropBox().isEmpty());
    QCOMPARE(boxChanged.count(), 1);
    QCOMPARE(f.document.undoStack()->count(), 1);
    QCOMPARE(f.document.undoStack()->undoText(), QStringLiteral("Crop"));
    // Items keep their place on the picture.
    auto *line = static_cast<LineAnnotation *>(f.document.items().front().get());
    QCOMPARE(line->from, QPointF(40, 90));
    // The new picture bounds the next box, and the canvas fits it.
    QCOMPARE(f.canvas->size(), QSize(51 + 48, 31 + 48));
    f.drag(QPointF(-20, -20), QPointF(200, 200));
    QCOMPARE(f.canvas->cropBox(), QRect(0, 0, 51, 31));

    f.document.undoStack()->undo();
    QCOMPARE(f.document.image().size(), QSize(300, 200));
    QCOMPARE(line->from, QPointF(50, 100));
}

void EditorCanvasTest::cropByDoubleClick()
{
    Fixture f(QSize(300, 200));
    f.controller.setTool(Tool::Crop);
    f.drag(QPointF(100, 50), QPointF(199, 149));
    QCOMPARE(f.canvas->cropBox(), QRect(100, 50, 100, 100));

    // Outside the box a double click changes nothing.
    f.doubleClick(QPointF(20, 20));
    QCOMPARE(f.document.image().size(), QSize(300, 200));
    QCOMPARE(f.canvas->cropBox(), QRect(100, 50, 100, 100));

    f.doubleClick(QPointF(150, 100));
    QCOMPARE(f.document.image().size(), QSize(100, 100));
    QCOMPARE(f.document.undoStack()->count(), 1);
}

void EditorCanvasTest::clickOutsideKeepsPreviousBox()
{
    Fixture f(QSize(300, 200));
    f.controller.setTool(Tool::Crop);
    f.drag(QPointF(100, 50), QPointF(199, 149));
    // Moving 3 units (Manhattan) is still a click.
    f.drag(QPointF(10, 10), QPointF(12, 11));
    QCOMPARE(f.canvas->cropBox(), QRect(100, 50, 100, 100));
    // A drag inside moves the box, clamped to the picture.
    f.drag(QPointF(150, 100), QPointF(400, 100));
    QCOMPARE(f.canvas->cropBox(), QRect(200, 50, 100, 100));
}

void EditorCanvasTest::undoneCropEndsBox()
{
    Fixture f(QSize(300, 200));
    f.controller.setTool(Tool::Crop);
    f.drag(QPointF(0, 0), QPointF(149, 99));
    f.key(Qt::Key_Enter);
    QCOMPARE(f.document.image().size(), QSize(150, 100));
    f.drag(QPointF(10, 10), QPointF(50, 50));
    QVERIFY(!f.canvas->cropBox().isEmpty());

    // The box belonged to the cropped picture; whoever shows it must hear that it is gone.
    QSignalSpy boxChanged(f.canvas, &EditorCanvas::cropBoxChanged);
    f.document.undoStack()->undo();
    QVERIFY(f.canvas->cropBox().isEmpty());
    QCOMPARE(boxChanged.count(), 1);
    f.drag(QPointF(-5, -5), QPointF(400, 400));
    QCOMPARE(f.canvas->cropBox(), QRect(0, 0, 300, 200));
}

void EditorCanvasTest::escapeLadder()
{
    Fixture f(QSize(300, 200));
    f.document.insertAt(0, horizontalLine(100));
    f.controller.setTool(Tool::Crop);
    f.drag(QPointF(10, 10), QPointF(60, 60));
    f.controller.select(f.document.items().front().get());
    QVERIFY(f.controller.selectedItem());

    f.key(Qt::Key_Escape);
    QVERIFY(f.canvas->cropBox().isEmpty());
    QVERIFY(f.controller.selectedItem());

    f.key(Qt::Key_Escape);
    QVERIFY(!f.controller.selectedItem());
    QCOMPARE(f.document.image().size(), QSize(300, 200));
    QCOMPARE(f.document.count(), 1);

    // With the Select tool the first Escape already drops the selection.
    f.controller.setTool(Tool::Select);
    f.press(QPointF(100, 100));
    f.release(QPointF(100, 100));
    QVERIFY(f.controller.selectedItem());
    f.key(Qt::Key_Escape);
    QVERIFY(!f.controller.selectedItem());
}

void EditorCanvasTest::leavingCropDropsBox()
{
    Fixture f(QSize(300, 200));
    f.controller.setTool(Tool::Crop);
    f.drag(QPointF(10, 10), QPointF(60, 60));
    QSignalSpy boxChanged(f.canvas, &EditorCanvas::cropBoxChanged);
    f.controller.setTool(Tool::Rectangle);
    QVERIFY(f.canvas->cropBox().isEmpty());
    QCOMPARE(boxChanged.count(), 1);
    // Enter with another tool crops nothing.
    f.key(Qt::Key_Return);
    QCOMPARE(f.document.image().size(), QSize(300, 200));
}

void EditorCanvasTest::typingThenClickCommitsOnly()
{
    Fixture f(QSize(400, 300));
    f.show();
    f.area.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.area));
    f.controller.setTool(Tool::Text);

    QTest::mouseClick(f.canvas, Qt::LeftButton, {}, f.at(QPointF(50, 50)).toPoint());
    QPointer<TextInput> input = f.canvas->textInput();
    QVERIFY(input);
    QTRY_VERIFY(input->hasFocus());
    QTest::keyClicks(input, QStringLiteral("Hi"));
    QCOMPARE(f.document.count(), 0);

    // The click elsewhere commits the text and does nothing else: no second input, no item.
    QTest::mouseClick(f.canvas, Qt::LeftButton, {}, f.at(QPointF(200, 200)).toPoint());
    QCOMPARE(f.document.count(), 1);
    auto *text = dynamic_cast<TextAnnotation *>(f.document.items().front().get());
    QVERIFY(text);
    QCOMPARE(text->text, QStringLiteral("Hi"));
    QVERIFY(!f.canvas->textInput());
    QTRY_VERIFY(!input);
    QVERIFY(f.canvas->hasFocus());

    // Once the event loop has turned, the next click acts normally.
    QCoreApplication::processEvents();
    QTest::mouseClick(f.canvas, Qt::LeftButton, {}, f.at(QPointF(200, 200)).toPoint());
    QVERIFY(f.canvas->textInput());
    QVERIFY(f.controller.isEditingText());
}

void EditorCanvasTest::textInputFollowsZoom()
{
    Fixture f(QSize(400, 300));
    f.canvas->setZoom(2.0);
    f.canvas->resize(f.canvas->sizeHint());
    Q_EMIT f.controller.textEditRequested(QPointF(10.3, 20.25), QStringLiteral("ab"),
                                          Style{Qt::blue, 2, false});
    TextInput *input = f.canvas->textInput();
    QVERIFY(input);
    QCOMPARE(input->zoom(), 2.0);
    QCOMPARE(input->font().pixelSize(), 48);
    // 24 + 10.3 × 2 = 44.6 and 24 + 20.25 × 2 = 64.5 (halves away from zero).
    QCOMPARE(input->anchor(), QPoint(45, 65));
    QCOMPARE(input->toPlainText(), QStringLiteral("ab"));
    QCOMPARE(input->textCursor().position(), 2);
    QCOMPARE(input->parentWidget(), static_cast<QWidget *>(f.canvas));

    // A style picked while typing restyles the input.
    f.controller.setStyle(Style{Qt::green, 0, true});
    QCOMPARE(input->style().color, QColor(Qt::green));
}

void EditorCanvasTest::zoomCommitsText()
{
    Fixture f(QSize(400, 300));
    f.controller.setTool(Tool::Text);
    f.press(QPointF(50, 50));
    f.release(QPointF(50, 50));
    QVERIFY(f.canvas->textInput());
    f.canvas->textInput()->setPlainText(QStringLiteral("zoomed"));
    f.canvas->setZoom(2.0);
    QVERIFY(!f.canvas->textInput());
    QCOMPARE(f.document.count(), 1);
    QVERIFY(!f.controller.isEditingText());
}

void EditorCanvasTest::middleButtonPans()
{
    Fixture f(QSize(2000, 1500), QSize(600, 400));
    f.show();
    QScrollBar *h = f.area.horizontalScrollBar();
    QScrollBar *v = f.area.verticalScrollBar();
    h->setValue(300);
    v->setValue(300);

    const QPoint start = f.canvas->mapToGlobal(QPoint(400, 400));
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        const QPointF local = f.canvas->mapFromGlobal(QPointF(global));
        QMouseEvent event(type, local, QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::MiddleButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(f.canvas, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::MiddleButton);
    QVERIFY(f.canvas->isPanning());
    QCOMPARE(f.canvas->cursor().shape(), Qt::ClosedHandCursor);
    send(QEvent::MouseMove, start + QPoint(-50, 30), Qt::MiddleButton);
    QCOMPARE(h->value(), 350);
    QCOMPARE(v->value(), 270);
    send(QEvent::MouseMove, start + QPoint(-60, 10), Qt::MiddleButton);
    QCOMPARE(h->value(), 360);
    QCOMPARE(v->value(), 290);
    send(QEvent::MouseButtonRelease, start + QPoint(-60, 10), Qt::NoButton);
    QVERIFY(!f.canvas->isPanning());
    QCOMPARE(f.document.count(), 0);
}

void EditorCanvasTest::cursorFollowsTool_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<Qt::CursorShape>("shape");

    // There is a line from (50, 100) to (150, 100) and, for Crop, a box (100, 50) 100 × 100.
    QTest::newRow("select on an item") << Tool::Select << QPointF(80, 101) << Qt::SizeAllCursor;
    QTest::newRow("select on nothing") << Tool::Select << QPointF(80, 130) << Qt::ArrowCursor;
    QTest::newRow("text") << Tool::Text << QPointF(80, 130) << Qt::IBeamCursor;
    QTest::newRow("rectangle") << Tool::Rectangle << QPointF(80, 101) << Qt::CrossCursor;
    QTest::newRow("crop outside") << Tool::Crop << QPointF(20, 20) << Qt::CrossCursor;
    QTest::newRow("crop inside") << Tool::Crop << QPointF(150, 100) << Qt::SizeAllCursor;
    QTest::newRow("crop top") << Tool::Crop << QPointF(150, 52) << Qt::SizeVerCursor;
    QTest::newRow("crop right") << Tool::Crop << QPointF(203, 100) << Qt::SizeHorCursor;
    QTest::newRow("crop top right") << Tool::Crop << QPointF(200, 50) << Qt::SizeBDiagCursor;
    QTest::newRow("crop bottom right") << Tool::Crop << QPointF(198, 151) << Qt::SizeFDiagCursor;
}

void EditorCanvasTest::cursorFollowsTool()
{
    QFETCH(Tool, tool);
    QFETCH(QPointF, point);
    QFETCH(Qt::CursorShape, shape);

    Fixture f(QSize(300, 200));
    f.document.insertAt(0, horizontalLine(100));
    if (tool == Tool::Crop) {
        f.controller.setTool(Tool::Crop);
        f.drag(QPointF(100, 50), QPointF(199, 149));
    }
    f.controller.setTool(tool);
    f.mouse(QEvent::MouseMove, point, Qt::NoButton);
    QCOMPARE(f.canvas->cursor().shape(), shape);
}

void EditorCanvasTest::checkerboardOnlyInsidePicture()
{
    Fixture f(QSize(21, 13), QSize(800, 600), true);
    f.canvas->resize(f.canvas->sizeHint());
    const QImage shot = f.canvas->grab().toImage();
    const QColor mid(f.canvas->palette().color(QPalette::Mid).rgb());
    const QColor grey(204, 204, 204);
    const QColor white(Qt::white);
    auto pixel = [&](int x, int y) {
        return QColor(shot.pixel(24 + x, 24 + y));
    };

    QCOMPARE(pixel(0, 0), white);
    QCOMPARE(pixel(8, 0), grey);
    QCOMPARE(pixel(0, 8), grey);
    QCOMPARE(pixel(8, 8), white);
    // The last column and row belong to the picture and carry the pattern too.
    QCOMPARE(pixel(20, 0), white);
    QCOMPARE(pixel(20, 12), grey);
    QCOMPARE(pixel(21, 0), mid);
    QCOMPARE(pixel(0, 13), mid);
    QCOMPARE(pixel(-1, 0), mid);
    QCOMPARE(pixel(0, -1), mid);
}

void EditorCanvasTest::cropBoxPainting()
{
    Fixture f(QSize(200, 150));
    f.canvas->resize(f.canvas->sizeHint());
    f.controller.setTool(Tool::Crop);
    f.drag(QPointF(40, 30), QPointF(139, 109));
    QCOMPARE(f.canvas->cropBox(), QRect(40, 30, 100, 80));
    const QImage shot = f.canvas->grab().toImage();
    auto pixel = [&](int x, int y) {
        return shot.pixelColor(24 + x, 24 + y);
    };
    const QColor picture(40, 120, 200);
    const QColor blue(59, 130, 246);

    QCOMPARE(pixel(90, 70), picture);
    // Outside the box the picture is shaded.
    const QColor shaded = pixel(10, 10);
    QVERIFY(shaded.blue() < picture.blue() - 50);
    // The outline runs along the box's own edge pixels.
    QCOMPARE(pixel(60, 30), blue);
    QCOMPARE(pixel(60, 109), blue);
    QCOMPARE(pixel(40, 50), blue);
    QCOMPARE(pixel(139, 50), blue);
    // A handle: 7 × 7, white inside, centred on the corner.
    QCOMPARE(pixel(139, 109), QColor(Qt::white));
    QCOMPARE(pixel(142, 112), blue);
    QVERIFY(pixel(143, 113) != blue);
    QCOMPARE(pixel(136, 106), blue);

    // With another tool there is neither box nor shade.
    f.controller.setTool(Tool::Select);
    const QImage plain = f.canvas->grab().toImage();
    QCOMPARE(plain.pixelColor(24 + 10, 24 + 10), picture);
}

void EditorCanvasTest::undoHeldBackDuringDrag()
{
    Fixture f(QSize(300, 200));
    f.document.add(horizontalLine(100));
    f.controller.setTool(Tool::Rectangle);
    f.press(QPointF(10, 10));
    f.mouse(QEvent::MouseMove, QPointF(40, 40), Qt::LeftButton);
    QCOMPARE(f.controller.dragState(), ToolController::Creating);

    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
    override.ignore();
    QApplication::sendEvent(f.canvas, &override);
    QVERIFY(override.isAccepted());
    f.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.document.count(), 1);

    f.release(QPointF(40, 40));
    QCOMPARE(f.document.count(), 2);
    QKeyEvent idleOverride(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
    idleOverride.ignore();
    QApplication::sendEvent(f.canvas, &idleOverride);
    QVERIFY(!idleOverride.isAccepted());
}

QTEST_MAIN(EditorCanvasTest)
#include "tst_EditorCanvas.moc"
