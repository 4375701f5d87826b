// Random editing against one document, built with AddressSanitizer and UBSan: undo and redo
// must never reach a destroyed item, and tearing everything down must free every item.
#include "annotate/BoxAnnotation.h"
#include "annotate/Document.h"
#include "annotate/TextAnnotation.h"
#include "annotate/ToolController.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QUndoStack>

#include <set>

using namespace capturo::annotate;

namespace {

constexpr int operationCount = 10000;
const Tool drawingTools[] = {Tool::Rectangle,    Tool::Ellipse, Tool::Line,
                             Tool::Arrow,        Tool::Pen,     Tool::Highlighter,
                             Tool::NumberedStep, Tool::Blur,    Tool::Pixelate};

QImage freshPicture(QRandomGenerator &random)
{
    QImage image(160 + random.bounded(80), 120 + random.bounded(60), QImage::Format_RGB32);
    image.fill(QColor::fromRgb(random.generate()));
    return image;
}

} // namespace

class StressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomEditing();
};

void StressTest::randomEditing()
{
    const quint32 seed = qEnvironmentVariableIsSet("CAPTURO_STRESS_SEED")
                             ? quint32(qEnvironmentVariableIntValue("CAPTURO_STRESS_SEED"))
                             : 20261213u;
    qInfo("stress seed %u (set CAPTURO_STRESS_SEED to repeat another run)", seed);
    QRandomGenerator random(seed);

    std::vector<std::weak_ptr<Annotation>> everyItem;
    auto *document = new Document;
    auto *controller = new ToolController(document);
    controller->setTools({Tool::Select, Tool::Rectangle, Tool::Text});
    document->setImage(freshPicture(random), 2.0);
    QUndoStack *stack = document->undoStack();
    QImage canvas(120, 90, QImage::Format_ARGB32_Premultiplied);

    const auto randomPoint = [&random, document] {
        const QSizeF size = document->logicalSize();
        return QPointF(random.bounded(size.width() + 20) - 10,
                       random.bounded(size.height() + 20) - 10);
    };
    const auto randomItem = [&random, document]() -> Annotation * {
        if (document->count() == 0)
            return nullptr;
        return document->items()[size_t(random.bounded(document->count()))].get();
    };
    const auto randomStyle = [&random] {
        return Style{QColor::fromRgba(random.generate()), int(random.bounded(9)) - 2,
                     random.bounded(2) == 1};
    };

    for (int step = 0; step < operationCount; ++step) {
        switch (random.bounded(12)) {
        case 0:
        case 1: { // add through the controller's drag
            controller->setTool(drawingTools[random.bounded(int(std::size(drawingTools)))]);
            controller->setStyle(randomStyle());
            const QPointF start = randomPoint();
            if (controller->mousePress(start, Qt::NoModifier, 1)) {
                const Qt::KeyboardModifiers modifiers =
                    random.bounded(2) ? Qt::ShiftModifier : Qt::NoModifier;
                for (int i = random.bounded(4); i >= 0; --i)
                    controller->mouseMove(randomPoint(), modifiers);
                controller->mouseRelease(randomPoint(), modifiers);
            }
            if (document->count() > 0)
                everyItem.push_back(document->items().back());
            break;
        }
        case 2: { // add text directly
            auto text = std::make_shared<TextAnnotation>(randomStyle(), randomPoint(),
                                                         QStringLiteral("t%1\n\nx").arg(step));
            everyItem.push_back(text);
            document->add(std::move(text));
            break;
        }
        case 3: // move, live through the controller or as a plain command
            if (Annotation *item = randomItem()) {
                if (random.bounded(2)) {
                    document->move(item, QPointF(random.bounded(21) - 10, random.bounded(21) - 10),
                                   false);
                } else {
                    controller->setTool(Tool::Select);
                    controller->select(item);
                    controller->mouseRelease(QPointF(), Qt::NoModifier); // idle: ignored
                    QVERIFY(controller->selectedItem() == item);
                    const QPointF delta(random.bounded(11) - 5, random.bounded(11) - 5);
                    item->translate(delta);
                    document->move(item, delta, true);
                }
            }
            break;
        case 4: // restyle the selection
            if (Annotation *item = randomItem()) {
                controller->setTool(Tool::Select);
                controller->select(item);
                controller->setStyle(randomStyle());
            }
            break;
        case 5: // delete, by key or directly
            if (Annotation *item = randomItem()) {
                if (random.bounded(2)) {
                    controller->setTool(Tool::Select);
                    controller->select(item);
                    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                    QVERIFY(controller->keyPress(&del));
                } else {
                    document->remove(item);
                }
            }
            break;
        case 6: { // crop, and start over on a fresh picture when it gets too small
            if (document->image().width() < 40 || document->image().height() < 40) {
                document->setImage(freshPicture(random), 1 + random.bounded(3) * 0.5);
                break;
            }
            const QSizeF size = document->logicalSize();
            document->crop(QRectF(random.bounded(size.width() / 3),
                                  random.bounded(size.height() / 3),
                                  size.width() * (0.6 + random.bounded(0.4)),
                                  size.height() * (0.6 + random.bounded(0.4))));
            break;
        }
        case 7:
        case 8:
            for (int depth = random.bounded(1, 8); depth > 0; --depth)
                stack->undo();
            break;
        case 9:
            for (int depth = random.bounded(1, 8); depth > 0; --depth)
                stack->redo();
            break;
        case 10: { // text editing, sometimes with an undo while the input is open
            controller->setTool(Tool::Text);
            Annotation *item = randomItem();
            const QPointF at = item && item->kind == Annotation::Text
                                   ? static_cast<TextAnnotation *>(item)->textRect().center()
                                   : randomPoint();
            controller->mousePress(at, Qt::NoModifier, 1);
            if (random.bounded(3) == 0)
                stack->undo();
            const QString texts[] = {QString(), QStringLiteral("  "), QStringLiteral("edited"),
                                     QStringLiteral("a\nb")};
            controller->commitText(texts[random.bounded(4)]);
            break;
        }
        case 11: { // paint, culled and whole, and flatten now and then
            QPainter painter(&canvas);
            painter.scale(0.5 + random.bounded(2.0), 0.5 + random.bounded(2.0));
            document->paint(painter,
                            random.bounded(2) ? QRectF() : QRectF(randomPoint(), QSizeF(30, 30)));
            controller->paint(painter);
            painter.end();
            if (random.bounded(10) == 0)
                QVERIFY(!document->render().isNull());
            break;
        }
        }

        // Invariants after every operation.
        std::set<const Annotation *> seen;
        for (const auto &item : document->items()) {
            QVERIFY(item);
            QVERIFY(seen.insert(item.get()).second);
        }
        QVERIFY(!controller->selectedItem() || document->indexOf(controller->selectedItem()) >= 0);
        QVERIFY(stack->index() <= stack->count());
        QCOMPARE(controller->dragState(), ToolController::Idle);
    }
    qInfo("stress end: %d items, %d commands, undo index %d", document->count(), stack->count(),
          stack->index());

    // Destroy the document first, with an item selected: the controller must cope with its
    // document and the document's items going away.
    controller->setTool(Tool::Select);
    if (document->count() > 0)
        controller->select(document->items().front().get());
    delete document;
    QVERIFY(controller->document() == nullptr);
    QVERIFY(!controller->selectedItem());
    controller->setStyle(Style{Qt::blue, 4, true});
    controller->setTool(Tool::Rectangle);
    QVERIFY(!controller->mousePress(QPointF(1, 1), Qt::NoModifier, 1));
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    (void)controller->keyPress(&undo);
    delete controller;
    for (const auto &item : everyItem)
        QVERIFY(item.expired());
}

QTEST_MAIN(StressTest)
#include "tst_Stress.moc"
