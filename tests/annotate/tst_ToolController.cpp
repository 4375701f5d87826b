#include "annotate/BoxAnnotation.h"
#include "annotate/Document.h"
#include "annotate/LineAnnotation.h"
#include "annotate/StepAnnotation.h"
#include "annotate/TextAnnotation.h"
#include "annotate/ToolController.h"

using namespace capturo::annotate;

namespace {

const QList<Tool> editorTools{Tool::Select,       Tool::Rectangle, Tool::Ellipse,     Tool::Line,
                              Tool::Arrow,        Tool::Pen,       Tool::Highlighter, Tool::Text,
                              Tool::NumberedStep, Tool::Blur,      Tool::Pixelate,    Tool::Crop};

bool key(ToolController &controller, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString &text = QString())
{
    QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
    return controller.keyPress(&event);
}

void drag(ToolController &controller, QPointF from, QPointF to,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QVERIFY(controller.mousePress(from, modifiers, 1));
    controller.mouseMove((from + to) / 2, modifiers);
    controller.mouseMove(to, modifiers);
    controller.mouseRelease(to, modifiers);
}

struct Fixture
{
    Document document;
    ToolController controller{&document};
    QUndoStack &stack = *document.undoStack();

    Fixture() { controller.setTools(editorTools); }
};

} // namespace

class ToolControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialState();
    void drawingCreatesOneUndoStep_data();
    void drawingCreatesOneUndoStep();
    void tinyDragAddsNothing();
    void shiftDragMakesSquare();
    void nonDrawingToolsIgnorePress();
    void selectAndMove();
    void releaseAtPressPointRecordsNothing();
    void undoKeysWhileDragging();
    void redoKeyVariants();
    void sizeKeyRestylesSelection();
    void fillKeyAndStyleWithoutSelection();
    void deleteKeys_data();
    void deleteKeys();
    void toolLettersLimitedToTools();
    void toolChangeDropsPendingItem();
    void selectionClearedWhenItemLeaves();
    void newTextFlow();
    void editExistingText();
    void doubleClickEditsText();
    void styleChangeWhileTyping();
    void editedTextUndoneWhileTyping();
    void stepNumbering();
    void paintLayer();
};

void ToolControllerTest::initialState()
{
    Fixture f;
    QCOMPARE(f.controller.tool(), Tool::AdjustSelection);
    QCOMPARE(f.controller.style(), (Style{QColor(239, 68, 68), 1, false}));
    QCOMPARE(f.controller.dragState(), ToolController::Idle);
    QVERIFY(!f.controller.selectedItem());
    QVERIFY(!f.controller.isEditingText());
    QCOMPARE(f.controller.document(), &f.document);
    QVERIFY(f.controller.selectionArea().isNull());
    // Adjusting the selection belongs to the capture overlay, not to the controller.
    QVERIFY(!f.controller.mousePress(QPointF(5, 5), Qt::NoModifier, 1));
}

void ToolControllerTest::drawingCreatesOneUndoStep_data()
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
}

void ToolControllerTest::drawingCreatesOneUndoStep()
{
    QFETCH(Tool, tool);
    QFETCH(int, kind);
    Fixture f;
    f.controller.setTool(tool);
    QSignalSpy repaintSpy(&f.controller, &ToolController::repaintNeeded);
    QVERIFY(f.controller.mousePress(QPointF(10, 10), Qt::NoModifier, 1));
    QCOMPARE(f.controller.dragState(), ToolController::Creating);
    QVERIFY(f.controller.pendingItem());
    QCOMPARE(f.document.count(), 0);
    f.controller.mouseMove(QPointF(40, 30), Qt::NoModifier);
    const QRectF pendingArea = f.controller.pendingItem()->boundingRect();
    QCOMPARE(repaintSpy.last().first().value<QRectF>().united(pendingArea),
             repaintSpy.last().first().value<QRectF>());
    f.controller.mouseRelease(QPointF(60, 50), Qt::NoModifier);
    QCOMPARE(f.controller.dragState(), ToolController::Idle);
    QVERIFY(!f.controller.pendingItem());
    QCOMPARE(f.document.count(), 1);
    QCOMPARE(int(f.document.items().front()->kind), kind);
    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(f.stack.text(0), QStringLiteral("Add"));
    QVERIFY(!f.controller.selectedItem()); // a new item is not selected
    // The release point took part in the shape.
    QVERIFY(f.document.items().front()->boundingRect().contains(QPointF(58, 48)) ||
            kind == Annotation::Step);
}

void ToolControllerTest::tinyDragAddsNothing()
{
    Fixture f;
    for (const Tool tool : {Tool::Rectangle, Tool::Line, Tool::Blur}) {
        f.controller.setTool(tool);
        drag(f.controller, QPointF(10, 10), QPointF(11, 11));
    }
    QCOMPARE(f.document.count(), 0);
    QCOMPARE(f.stack.count(), 0);
    // Pen strokes and steps are never empty: a click keeps them.
    f.controller.setTool(Tool::Pen);
    drag(f.controller, QPointF(10, 10), QPointF(10, 10));
    QCOMPARE(f.document.count(), 1);
}

void ToolControllerTest::shiftDragMakesSquare()
{
    Fixture f;
    f.controller.setTool(Tool::Ellipse);
    drag(f.controller, QPointF(10, 10), QPointF(50, 20), Qt::ShiftModifier);
    QCOMPARE(static_cast<BoxAnnotation &>(*f.document.items().front()).rect,
             QRectF(10, 10, 40, 40));
}

void ToolControllerTest::nonDrawingToolsIgnorePress()
{
    Fixture f;
    f.controller.setTool(Tool::Crop);
    QVERIFY(!f.controller.mousePress(QPointF(5, 5), Qt::NoModifier, 1));
    QCOMPARE(f.controller.dragState(), ToolController::Idle);
    f.controller.mouseRelease(QPointF(9, 9), Qt::NoModifier);
    QCOMPARE(f.stack.count(), 0);
}

void ToolControllerTest::selectAndMove()
{
    Fixture f;
    f.controller.setTool(Tool::Rectangle);
    drag(f.controller, QPointF(10, 10), QPointF(50, 50));
    Annotation *item = f.document.items().front().get();

    f.controller.setTool(Tool::Select);
    QSignalSpy selectionSpy(&f.controller, &ToolController::selectionChanged);
    QSignalSpy changedSpy(&f.document, &Document::changed);
    QVERIFY(f.controller.mousePress(QPointF(10, 30), Qt::NoModifier, 2));
    QCOMPARE(f.controller.selectedItem(), item);
    QCOMPARE(selectionSpy.count(), 1);
    QCOMPARE(f.controller.dragState(), ToolController::Moving);
    f.controller.mouseMove(QPointF(15, 30), Qt::NoModifier);
    QCOMPARE(static_cast<BoxAnnotation *>(item)->rect, QRectF(15, 10, 40, 40));
    QCOMPARE(changedSpy.count(), 1); // moved live, without a command
    QCOMPARE(f.stack.count(), 1);
    f.controller.mouseRelease(QPointF(20, 35), Qt::NoModifier);
    QCOMPARE(static_cast<BoxAnnotation *>(item)->rect, QRectF(20, 15, 40, 40));
    QCOMPARE(f.stack.count(), 2);
    QCOMPARE(f.stack.text(1), QStringLiteral("Move"));
    QCOMPARE(f.controller.selectedItem(), item); // still selected after the move

    QVERIFY(key(f.controller, Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(static_cast<BoxAnnotation *>(item)->rect, QRectF(10, 10, 40, 40));
    QVERIFY(key(f.controller, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    QCOMPARE(static_cast<BoxAnnotation *>(item)->rect, QRectF(20, 15, 40, 40));

    // A press on empty space clears the selection and is still handled.
    QVERIFY(f.controller.mousePress(QPointF(200, 200), Qt::NoModifier, 2));
    QVERIFY(!f.controller.selectedItem());
    QCOMPARE(f.controller.dragState(), ToolController::Idle);
}

void ToolControllerTest::releaseAtPressPointRecordsNothing()
{
    Fixture f;
    f.controller.setTool(Tool::Rectangle);
    drag(f.controller, QPointF(10, 10), QPointF(50, 50));
    f.controller.setTool(Tool::Select);
    QVERIFY(f.controller.mousePress(QPointF(10, 30), Qt::NoModifier, 2));
    f.controller.mouseMove(QPointF(30, 40), Qt::NoModifier);
    f.controller.mouseRelease(QPointF(10, 30), Qt::NoModifier);
    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(static_cast<BoxAnnotation &>(*f.document.items().front()).rect,
             QRectF(10, 10, 40, 40));
}

void ToolControllerTest::undoKeysWhileDragging()
{
    Fixture f;
    f.controller.setTool(Tool::Line);
    drag(f.controller, QPointF(0, 0), QPointF(40, 0));
    f.controller.setTool(Tool::Rectangle);
    QVERIFY(f.controller.mousePress(QPointF(10, 10), Qt::NoModifier, 1));
    QVERIFY(key(f.controller, Qt::Key_Z, Qt::ControlModifier));
    QVERIFY(key(f.controller, Qt::Key_Y, Qt::ControlModifier));
    QCOMPARE(f.stack.index(), 1);
    QCOMPARE(f.document.count(), 1);
    f.controller.mouseRelease(QPointF(30, 30), Qt::NoModifier);
    QCOMPARE(f.document.count(), 2);
    QVERIFY(key(f.controller, Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(f.document.count(), 1);
}

void ToolControllerTest::redoKeyVariants()
{
    Fixture f;
    f.controller.setTool(Tool::Line);
    drag(f.controller, QPointF(0, 0), QPointF(40, 0));
    for (const auto &[code, modifiers] :
         {std::pair{int(Qt::Key_Y), Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{int(Qt::Key_Z), Qt::ControlModifier | Qt::ShiftModifier}}) {
        f.stack.undo();
        QCOMPARE(f.document.count(), 0);
        QVERIFY(key(f.controller, code, modifiers));
        QCOMPARE(f.document.count(), 1);
    }
    // Y with more than Ctrl is not redo.
    f.stack.undo();
    QVERIFY(!key(f.controller, Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier));
    QCOMPARE(f.document.count(), 0);
}

void ToolControllerTest::sizeKeyRestylesSelection()
{
    Fixture f;
    f.controller.setTool(Tool::Arrow);
    drag(f.controller, QPointF(0, 0), QPointF(60, 0));
    const Annotation *original = f.document.items().front().get();
    f.controller.setTool(Tool::Select);
    QVERIFY(f.controller.mousePress(QPointF(30, 0), Qt::NoModifier, 1));
    f.controller.mouseRelease(QPointF(30, 0), Qt::NoModifier);
    QCOMPARE(f.controller.selectedItem(), original);

    QSignalSpy styleSpy(&f.controller, &ToolController::styleChanged);
    QVERIFY(key(f.controller, Qt::Key_3));
    QCOMPARE(f.controller.style().size, 2);
    QCOMPARE(styleSpy.count(), 1);
    QCOMPARE(styleSpy.first().first().value<Style>().size, 2);
    QCOMPARE(f.stack.count(), 2);
    QCOMPARE(f.stack.text(1), QStringLiteral("Change"));
    const Annotation *restyled = f.document.items().front().get();
    QVERIFY(restyled != original);
    QCOMPARE(restyled->kind, Annotation::Arrow);
    QCOMPARE(restyled->style.size, 2);
    QCOMPARE(f.controller.selectedItem(), restyled);

    // The same style again changes nothing.
    QVERIFY(key(f.controller, Qt::Key_3));
    QCOMPARE(f.stack.count(), 2);
    QCOMPARE(styleSpy.count(), 1);

    // The keypad digits count too.
    QVERIFY(key(f.controller, Qt::Key_5, Qt::KeypadModifier));
    QCOMPARE(f.controller.style().size, 4);
    QCOMPARE(f.stack.count(), 3);

    f.stack.undo();
    f.stack.undo();
    QCOMPARE(f.document.items().front().get(), original);
    QCOMPARE(original->style.size, 1);
    QVERIFY(!f.controller.selectedItem()); // the selected clone left the document
}

void ToolControllerTest::fillKeyAndStyleWithoutSelection()
{
    Fixture f;
    QVERIFY(key(f.controller, Qt::Key_F));
    QVERIFY(f.controller.style().filled);
    QVERIFY(key(f.controller, Qt::Key_F));
    QVERIFY(!f.controller.style().filled);
    QVERIFY(key(f.controller, Qt::Key_1));
    QCOMPARE(f.controller.style().size, 0);
    QVERIFY(!key(f.controller, Qt::Key_6));
    QVERIFY(!key(f.controller, Qt::Key_1, Qt::AltModifier));
    QCOMPARE(f.stack.count(), 0);
    // The next item takes the current style.
    f.controller.setStyle(Style{Qt::blue, 3, true});
    f.controller.setTool(Tool::Rectangle);
    drag(f.controller, QPointF(0, 0), QPointF(20, 20));
    QCOMPARE(f.document.items().front()->style, (Style{Qt::blue, 3, true}));
}

void ToolControllerTest::deleteKeys_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier);
    QTest::newRow("shift+delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier);
    QTest::newRow("ctrl+backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier);
}

void ToolControllerTest::deleteKeys()
{
    QFETCH(int, code);
    QFETCH(int, modifiers);
    Fixture f;
    QVERIFY(!key(f.controller, code, Qt::KeyboardModifiers(modifiers))); // nothing selected
    f.controller.setTool(Tool::Rectangle);
    drag(f.controller, QPointF(10, 10), QPointF(50, 50));
    f.controller.setTool(Tool::Select);
    f.controller.select(f.document.items().front().get());
    QVERIFY(key(f.controller, code, Qt::KeyboardModifiers(modifiers)));
    QCOMPARE(f.document.count(), 0);
    QVERIFY(!f.controller.selectedItem());
    QCOMPARE(f.stack.text(1), QStringLiteral("Delete"));
    f.stack.undo();
    QCOMPARE(f.document.count(), 1);
}

void ToolControllerTest::toolLettersLimitedToTools()
{
    Fixture f;
    QSignalSpy toolSpy(&f.controller, &ToolController::toolChanged);
    QVERIFY(key(f.controller, Qt::Key_R, Qt::NoModifier, "r"));
    QCOMPARE(f.controller.tool(), Tool::Rectangle);
    QCOMPARE(toolSpy.count(), 1);
    QCOMPARE(toolSpy.first().first().value<Tool>(), Tool::Rectangle);
    QVERIFY(key(f.controller, Qt::Key_R));
    QCOMPARE(toolSpy.count(), 1); // already current: handled, no signal
    QVERIFY(!key(f.controller, Qt::Key_E, Qt::ShiftModifier));
    QCOMPARE(f.controller.tool(), Tool::Rectangle);
    QVERIFY(key(f.controller, Qt::Key_X));
    QCOMPARE(f.controller.tool(), Tool::Pixelate);
    QVERIFY(!key(f.controller, Qt::Key_Q));

    // The capture overlay offers no Select, Crop or Rectangle here.
    f.controller.setTools({Tool::Ellipse, Tool::Arrow});
    QVERIFY(!key(f.controller, Qt::Key_R));
    QVERIFY(!key(f.controller, Qt::Key_V));
    QVERIFY(!key(f.controller, Qt::Key_C));
    QCOMPARE(f.controller.tool(), Tool::Pixelate);
    QVERIFY(key(f.controller, Qt::Key_A));
    QCOMPARE(f.controller.tool(), Tool::Arrow);
}

void ToolControllerTest::toolChangeDropsPendingItem()
{
    Fixture f;
    f.controller.setTool(Tool::Rectangle);
    QVERIFY(f.controller.mousePress(QPointF(10, 10), Qt::NoModifier, 1));
    f.controller.mouseMove(QPointF(40, 40), Qt::NoModifier);
    QSignalSpy repaintSpy(&f.controller, &ToolController::repaintNeeded);
    f.controller.setTool(Tool::Ellipse);
    QCOMPARE(f.controller.dragState(), ToolController::Idle);
    QVERIFY(!f.controller.pendingItem());
    QVERIFY(repaintSpy.count() >= 1);
    QVERIFY(repaintSpy.first().first().value<QRectF>().contains(QRectF(10, 10, 30, 30)));
    f.controller.mouseRelease(QPointF(50, 50), Qt::NoModifier);
    QCOMPARE(f.document.count(), 0);

    // Select keeps the selection across the change; other tools drop it.
    f.controller.setTool(Tool::Rectangle);
    drag(f.controller, QPointF(10, 10), QPointF(50, 50));
    f.controller.select(f.document.items().front().get());
    QVERIFY(f.controller.selectedItem());
    f.controller.setTool(Tool::Select);
    QVERIFY(f.controller.selectedItem());
    f.controller.setTool(Tool::Line);
    QVERIFY(!f.controller.selectedItem());
}

void ToolControllerTest::selectionClearedWhenItemLeaves()
{
    Fixture f;
    f.controller.setTool(Tool::Rectangle);
    drag(f.controller, QPointF(10, 10), QPointF(50, 50));
    f.controller.setTool(Tool::Select);
    f.controller.select(f.document.items().front().get());
    QSignalSpy selectionSpy(&f.controller, &ToolController::selectionChanged);
    QSignalSpy repaintSpy(&f.controller, &ToolController::repaintNeeded);
    f.stack.undo();
    QVERIFY(!f.controller.selectedItem());
    QCOMPARE(selectionSpy.count(), 1);
    QVERIFY(!repaintSpy.isEmpty());
    // Selecting something that is not in the document selects nothing.
    BoxAnnotation stranger(Annotation::Rectangle, Style{}, QRectF(0, 0, 5, 5));
    f.controller.select(&stranger);
    QVERIFY(!f.controller.selectedItem());
}

void ToolControllerTest::newTextFlow()
{
    Fixture f;
    f.controller.setTool(Tool::Text);
    QSignalSpy requestSpy(&f.controller, &ToolController::textEditRequested);
    QVERIFY(f.controller.mousePress(QPointF(100, 50), Qt::NoModifier, 1));
    QVERIFY(f.controller.isEditingText());
    QCOMPARE(requestSpy.count(), 1);
    // Size 1: 18 pixels, so the baseline of the first line sits near the click.
    QCOMPARE(requestSpy.first().at(0).toPointF(), QPointF(98, 50 - 0.6 * 18));
    QCOMPARE(requestSpy.first().at(1).toString(), QString());
    QCOMPARE(requestSpy.first().at(2).value<Style>(), f.controller.style());
    // Presses are swallowed and keys left to the input while typing.
    QVERIFY(f.controller.mousePress(QPointF(10, 10), Qt::NoModifier, 1));
    QCOMPARE(requestSpy.count(), 1);
    QVERIFY(!key(f.controller, Qt::Key_Z, Qt::ControlModifier));
    QVERIFY(!f.controller.mouseDoubleClick(QPointF(10, 10), 1));

    f.controller.commitText(QStringLiteral("Hello\nworld"));
    QVERIFY(!f.controller.isEditingText());
    QCOMPARE(f.document.count(), 1);
    const auto &text = static_cast<const TextAnnotation &>(*f.document.items().front());
    QCOMPARE(text.text, QStringLiteral("Hello\nworld"));
    QCOMPARE(text.topLeft, QPointF(98, 50 - 0.6 * 18));
    QCOMPARE(f.stack.text(0), QStringLiteral("Add"));
    QVERIFY(!f.controller.selectedItem());

    // Blank text adds nothing; a second commit is ignored.
    QVERIFY(f.controller.mousePress(QPointF(300, 300), Qt::NoModifier, 1));
    f.controller.commitText(QStringLiteral("   \n "));
    f.controller.commitText(QStringLiteral("late"));
    QCOMPARE(f.document.count(), 1);
    QCOMPARE(f.stack.count(), 1);
}

void ToolControllerTest::editExistingText()
{
    Fixture f;
    const Style blue{Qt::blue, 2, true};
    auto original = std::make_shared<TextAnnotation>(blue, QPointF(20, 20), "Note");
    f.document.add(original);
    f.controller.setTool(Tool::Text);
    QSignalSpy requestSpy(&f.controller, &ToolController::textEditRequested);

    const QPointF inside = original->textRect().center();
    QVERIFY(f.controller.mousePress(inside, Qt::NoModifier, 1));
    QCOMPARE(requestSpy.count(), 1);
    QCOMPARE(requestSpy.last().at(0).toPointF(), QPointF(20, 20));
    QCOMPARE(requestSpy.last().at(1).toString(), QStringLiteral("Note"));
    QCOMPARE(requestSpy.last().at(2).value<Style>(), blue);
    QCOMPARE(f.document.hiddenItem(), original.get());

    f.controller.commitText(QStringLiteral("Note"));
    QCOMPARE(f.stack.count(), 1); // unchanged: nothing recorded
    QVERIFY(!f.document.hiddenItem());

    QVERIFY(f.controller.mousePress(inside, Qt::NoModifier, 1));
    f.controller.commitText(QStringLiteral("Changed"));
    QCOMPARE(f.stack.count(), 2);
    QCOMPARE(f.stack.text(1), QStringLiteral("Change"));
    const auto &changed = static_cast<const TextAnnotation &>(*f.document.items().front());
    QCOMPARE(changed.text, QStringLiteral("Changed"));
    QCOMPARE(changed.style, blue);
    QCOMPARE(changed.topLeft, QPointF(20, 20));

    QVERIFY(f.controller.mousePress(inside, Qt::NoModifier, 1));
    f.controller.commitText(QStringLiteral(" "));
    QCOMPARE(f.document.count(), 0);
    QCOMPARE(f.stack.text(2), QStringLiteral("Delete"));
}

void ToolControllerTest::doubleClickEditsText()
{
    Fixture f;
    auto text = std::make_shared<TextAnnotation>(Style{}, QPointF(20, 20), "Hi");
    f.document.add(text);
    f.document.add(
        std::make_shared<BoxAnnotation>(Annotation::Rectangle, Style{}, QRectF(100, 100, 20, 20)));
    f.controller.setTool(Tool::Select);
    QVERIFY(!f.controller.mouseDoubleClick(QPointF(100, 110), 1)); // not a text
    QVERIFY(!f.controller.mouseDoubleClick(QPointF(300, 300), 1));
    QSignalSpy requestSpy(&f.controller, &ToolController::textEditRequested);
    QVERIFY(f.controller.mouseDoubleClick(text->textRect().center(), 1));
    QCOMPARE(requestSpy.count(), 1);
    QVERIFY(f.controller.isEditingText());
    QCOMPARE(f.document.hiddenItem(), text.get());
}

void ToolControllerTest::styleChangeWhileTyping()
{
    Fixture f;
    auto text = std::make_shared<TextAnnotation>(Style{}, QPointF(20, 20), "Hi");
    f.document.add(text);
    f.controller.setTool(Tool::Select);
    f.controller.select(text.get());
    QVERIFY(f.controller.mouseDoubleClick(text->textRect().center(), 1));
    QVERIFY(!f.controller.selectedItem()); // editing clears the selection
    f.controller.setStyle(Style{Qt::green, 3, false});
    QCOMPARE(f.stack.count(), 1); // no restyle command while typing
    f.controller.commitText(QStringLiteral("Hi"));
    QCOMPARE(f.stack.count(), 2);
    QCOMPARE(f.stack.text(1), QStringLiteral("Change"));
    QCOMPARE(f.document.items().front()->style, (Style{Qt::green, 3, false}));
}

void ToolControllerTest::editedTextUndoneWhileTyping()
{
    Fixture f;
    f.controller.setTool(Tool::Text);
    QVERIFY(f.controller.mousePress(QPointF(50, 50), Qt::NoModifier, 1));
    f.controller.commitText(QStringLiteral("first"));
    const auto &text = static_cast<const TextAnnotation &>(*f.document.items().front());
    const QPointF topLeft = text.topLeft;
    QVERIFY(f.controller.mousePress(text.textRect().center(), Qt::NoModifier, 1));
    // The toolbar's undo button works while the input keeps the focus.
    f.stack.undo();
    QCOMPARE(f.document.count(), 0);
    f.controller.commitText(QStringLiteral("second"));
    // The typed text is kept rather than lost with the undone item.
    QCOMPARE(f.document.count(), 1);
    const auto &kept = static_cast<const TextAnnotation &>(*f.document.items().front());
    QCOMPARE(kept.text, QStringLiteral("second"));
    QCOMPARE(kept.topLeft, topLeft);
    QVERIFY(!f.document.hiddenItem());
}

void ToolControllerTest::stepNumbering()
{
    Fixture f;
    f.controller.setTool(Tool::NumberedStep);
    drag(f.controller, QPointF(10, 10), QPointF(10, 10));
    drag(f.controller, QPointF(60, 10), QPointF(60, 10));
    f.controller.setTool(Tool::Select);
    QVERIFY(f.controller.mousePress(QPointF(60, 10), Qt::NoModifier, 1));
    f.controller.mouseRelease(QPointF(80, 40), Qt::NoModifier);
    f.controller.setTool(Tool::NumberedStep);
    drag(f.controller, QPointF(120, 10), QPointF(130, 20));
    QCOMPARE(f.document.count(), 3);
    const auto &third = static_cast<const StepAnnotation &>(*f.document.items().back());
    QCOMPARE(third.number, 3);
    QCOMPARE(third.center, QPointF(130, 20)); // the disc follows the pointer until release
}

void ToolControllerTest::paintLayer()
{
    Fixture f;
    f.controller.setTool(Tool::Rectangle);
    drag(f.controller, QPointF(10, 10), QPointF(50, 50));
    f.controller.setTool(Tool::Select);
    f.controller.select(f.document.items().front().get());
    QCOMPARE(f.controller.selectionArea(),
             f.document.items().front()->boundingRect().adjusted(-4, -4, 4, 4));

    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    f.controller.paint(painter);
    painter.end();
    // The frame runs 2 units outside the bounding rectangle (7.5 .. 52.5): at x = 5.5.
    bool blue = false;
    for (int y = 10; y < 50 && !blue; ++y) {
        for (int x = 5; x <= 6; ++x) {
            const QRgb p = image.pixel(x, y);
            blue = blue || (qBlue(p) > 200 && qRed(p) < 150);
        }
    }
    QVERIFY(blue);
    QCOMPARE(image.pixel(30, 30), qRgb(255, 255, 255)); // the layer does not repaint items

    // While dragging, the pending item is painted by the layer.
    f.controller.setTool(Tool::Rectangle);
    f.controller.setStyle(Style{Qt::black, 2, true});
    QVERIFY(f.controller.mousePress(QPointF(60, 60), Qt::NoModifier, 1));
    f.controller.mouseMove(QPointF(90, 90), Qt::NoModifier);
    QImage layer(100, 100, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::white);
    QPainter layerPainter(&layer);
    f.controller.paint(layerPainter);
    layerPainter.end();
    QCOMPARE(layer.pixel(75, 75), qRgb(0, 0, 0));
}

QTEST_MAIN(ToolControllerTest)
#include "tst_ToolController.moc"
