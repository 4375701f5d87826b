#include "annotate/BoxAnnotation.h"
#include "annotate/Document.h"
#include "annotate/EditableImage.h"
#include "annotate/LineAnnotation.h"
#include "annotate/PathAnnotation.h"
#include "annotate/StepAnnotation.h"
#include "annotate/TextAnnotation.h"

using namespace capturo::annotate;

namespace {

const QColor red(239, 68, 68);

std::shared_ptr<BoxAnnotation> box(QRectF rect, int size = 1)
{
    return std::make_shared<BoxAnnotation>(Annotation::Rectangle, Style{red, size, false}, rect);
}

std::shared_ptr<StepAnnotation> step(int number, QPointF center = QPointF(50, 50))
{
    return std::make_shared<StepAnnotation>(Style{}, center, number);
}

// Records which items were painted, for the culling and hiding rules.
class ProbeAnnotation : public BoxAnnotation
{
public:
    ProbeAnnotation(QRectF rect, QStringList *log, QString name)
        : BoxAnnotation(Annotation::Rectangle, Style{}, rect)
        , log(log)
        , name(std::move(name))
    {}
    void paint(QPainter &, const Source &) const override { log->append(name); }
    QStringList *log;
    QString name;
};

QImage picture(QSize size, QColor color = Qt::white)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

bool isRed(QRgb pixel)
{
    return qAbs(qRed(pixel) - 239) <= 2 && qAbs(qGreen(pixel) - 68) <= 2 &&
           qAbs(qBlue(pixel) - 68) <= 2;
}

QList<const Annotation *> listOf(const Document &document)
{
    QList<const Annotation *> result;
    for (const auto &item : document.items())
        result.append(item.get());
    return result;
}

} // namespace

Q_DECLARE_METATYPE(std::shared_ptr<capturo::annotate::Annotation>)

class DocumentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void setImageClampsRatio_data();
    void setImageClampsRatio();
    void addUndoRedo();
    void deleteMiddleAndUndo();
    void replaceUndoRedo();
    void moveAlreadyApplied();
    void ignoredOperations();
    void directListOperations();
    void cropDeviceRectangle();
    void cropPushesNothing_data();
    void cropPushesNothing();
    void nextStepNumber();
    void hiddenItemAndCulling();
    void renderWithoutItems_data();
    void renderWithoutItems();
    void renderAtDeviceResolution();
    void renderHidingOnly_data();
    void renderHidingOnly();
    void sourceClipsToPicture();
    void sourceRevision();
    void clonedItemsAreDeepAndMoved();
    void itemAtFindsTopmost();
    void itemsOutliveUndoneCommands();
};

void DocumentTest::construction()
{
    QObject owner;
    auto *document = new Document(&owner);
    QVERIFY(document->undoStack());
    QCOMPARE(document->undoStack()->parent(), document);
    QCOMPARE(document->count(), 0);
    QVERIFY(document->image().isNull());
    QCOMPARE(document->devicePixelRatio(), 1.0);
    QCOMPARE(document->revision(), 1);
    QVERIFY(!document->source().pixels);
    QCOMPARE(document->source().revision, 0);
    QVERIFY(document->render().isNull());
    QCOMPARE(QMetaType::fromType<EditableImage>().name(), "capturo::annotate::EditableImage");
}

void DocumentTest::setImageClampsRatio_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("stored");
    QTest::newRow("zero") << 0.0 << 1.0;
    QTest::newRow("negative") << -2.0 << 1.0;
    QTest::newRow("nan") << qQNaN() << 1.0;
    QTest::newRow("two") << 2.0 << 2.0;
    QTest::newRow("one and a half") << 1.5 << 1.5;
}

void DocumentTest::setImageClampsRatio()
{
    QFETCH(double, ratio);
    QFETCH(double, stored);
    Document document;
    QSignalSpy imageSpy(&document, &Document::imageChanged);
    QSignalSpy changedSpy(&document, &Document::changed);
    document.setImage(picture(QSize(300, 150)), ratio);
    QCOMPARE(document.devicePixelRatio(), stored);
    QCOMPARE(document.logicalSize(), QSizeF(300 / stored, 150 / stored));
    QCOMPARE(document.revision(), 2);
    QCOMPARE(imageSpy.count(), 1);
    QCOMPARE(changedSpy.count(), 1);
    QVERIFY(changedSpy.first().first().value<QRectF>().isNull());
    QCOMPARE(document.undoStack()->count(), 0);
}

void DocumentTest::addUndoRedo()
{
    Document document;
    const auto a = box(QRectF(0, 0, 10, 10));
    const auto b = box(QRectF(20, 0, 10, 10));
    document.add(a);
    QSignalSpy removedSpy(&document, &Document::itemRemoved);
    QSignalSpy changedSpy(&document, &Document::changed);
    document.add(b);
    QCOMPARE(listOf(document), (QList<const Annotation *>{a.get(), b.get()}));
    QCOMPARE(document.undoStack()->text(1), QStringLiteral("Add"));
    QCOMPARE(changedSpy.last().first().value<QRectF>(), b->boundingRect());

    document.undoStack()->undo();
    QCOMPARE(listOf(document), (QList<const Annotation *>{a.get()}));
    QCOMPARE(removedSpy.count(), 1);
    QCOMPARE(removedSpy.first().first().value<const Annotation *>(), b.get());
    document.undoStack()->redo();
    QCOMPARE(listOf(document), (QList<const Annotation *>{a.get(), b.get()}));
    QCOMPARE(document.undoStack()->index(), 2);
}

void DocumentTest::deleteMiddleAndUndo()
{
    Document document;
    const auto a = box(QRectF(0, 0, 10, 10));
    const auto b = box(QRectF(20, 0, 10, 10));
    const auto c = box(QRectF(40, 0, 10, 10));
    for (const auto &item : {a, b, c})
        document.add(item);
    document.remove(b.get());
    QCOMPARE(document.undoStack()->text(3), QStringLiteral("Delete"));
    QCOMPARE(listOf(document), (QList<const Annotation *>{a.get(), c.get()}));
    document.undoStack()->undo();
    QCOMPARE(listOf(document), (QList<const Annotation *>{a.get(), b.get(), c.get()}));
    document.undoStack()->redo();
    QCOMPARE(listOf(document), (QList<const Annotation *>{a.get(), c.get()}));
}

void DocumentTest::replaceUndoRedo()
{
    Document document;
    const auto a = box(QRectF(0, 0, 10, 10));
    const auto b = box(QRectF(20, 0, 10, 10));
    document.add(a);
    document.add(b);
    std::shared_ptr<Annotation> bigger = a->clone();
    bigger->style.size = 4;
    QSignalSpy removedSpy(&document, &Document::itemRemoved);
    QSignalSpy changedSpy(&document, &Document::changed);
    document.replace(a.get(), bigger);
    QCOMPARE(document.undoStack()->text(2), QStringLiteral("Change"));
    QCOMPARE(listOf(document), (QList<const Annotation *>{bigger.get(), b.get()}));
    QCOMPARE(removedSpy.first().first().value<const Annotation *>(), a.get());
    QCOMPARE(changedSpy.first().first().value<QRectF>(),
             a->boundingRect().united(bigger->boundingRect()));
    document.undoStack()->undo();
    QCOMPARE(listOf(document), (QList<const Annotation *>{a.get(), b.get()}));
    QCOMPARE(removedSpy.last().first().value<const Annotation *>(), bigger.get());
    document.undoStack()->redo();
    QCOMPARE(listOf(document), (QList<const Annotation *>{bigger.get(), b.get()}));
}

void DocumentTest::moveAlreadyApplied()
{
    Document document;
    const auto a = box(QRectF(0, 0, 10, 10));
    document.add(a);
    a->translate(QPointF(5, 7)); // moved live by the controller
    QSignalSpy changedSpy(&document, &Document::changed);
    document.move(a.get(), QPointF(5, 7), true);
    QCOMPARE(document.undoStack()->text(1), QStringLiteral("Move"));
    QCOMPARE(a->rect, QRectF(5, 7, 10, 10));
    QCOMPARE(changedSpy.count(), 0);

    document.undoStack()->undo();
    QCOMPARE(a->rect, QRectF(0, 0, 10, 10));
    QCOMPARE(changedSpy.count(), 1);
    QCOMPARE(changedSpy.last().first().value<QRectF>(),
             QRectF(-2.5, -2.5, 15, 15).united(QRectF(2.5, 4.5, 15, 15)));
    document.undoStack()->redo();
    QCOMPARE(a->rect, QRectF(5, 7, 10, 10));
    document.undoStack()->undo();
    document.undoStack()->redo();
    QCOMPARE(a->rect, QRectF(5, 7, 10, 10));

    // Not applied yet: the push moves it.
    document.move(a.get(), QPointF(-5, 0), false);
    QCOMPARE(a->rect, QRectF(0, 7, 10, 10));
}

void DocumentTest::ignoredOperations()
{
    Document document;
    const auto a = box(QRectF(0, 0, 10, 10));
    const auto stranger = box(QRectF(0, 0, 10, 10));
    document.add(nullptr);
    document.add(a);
    document.move(a.get(), QPointF(0, 0), false);
    document.move(stranger.get(), QPointF(1, 0), false);
    document.remove(stranger.get());
    document.remove(nullptr);
    document.replace(stranger.get(), box(QRectF()));
    document.replace(a.get(), nullptr);
    document.replace(a.get(), a);      // already in the list
    document.crop(QRectF(0, 0, 5, 5)); // no picture
    QCOMPARE(document.undoStack()->count(), 1);
    QCOMPARE(document.count(), 1);
}

void DocumentTest::directListOperations()
{
    Document document;
    const auto a = box(QRectF(0, 0, 10, 10));
    const auto b = box(QRectF(20, 0, 10, 10));
    const auto c = box(QRectF(40, 0, 10, 10));
    document.insertAt(-5, a);
    document.insertAt(99, c);
    document.insertAt(1, b);
    QCOMPARE(listOf(document), (QList<const Annotation *>{a.get(), b.get(), c.get()}));
    QVERIFY(!document.takeAt(3));
    QVERIFY(!document.takeAt(-1));
    QCOMPARE(document.takeAt(1), b);
    document.replaceAt(5, b);
    QCOMPARE(listOf(document), (QList<const Annotation *>{a.get(), c.get()}));
    document.replaceAt(0, b);
    QCOMPARE(listOf(document), (QList<const Annotation *>{b.get(), c.get()}));
    QCOMPARE(document.indexOf(c.get()), 1);
    QCOMPARE(document.indexOf(a.get()), -1);
    QCOMPARE(document.undoStack()->count(), 0);
}

void DocumentTest::cropDeviceRectangle()
{
    Document document;
    QImage image(200, 160, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, 0));
    document.setImage(image, 2.0);
    const auto a = box(QRectF(15, 15, 10, 10));
    document.add(a);
    const qint64 revision = document.revision();
    QSignalSpy imageSpy(&document, &Document::imageChanged);

    document.crop(QRectF(10.3, 10.3, 20, 20));
    QCOMPARE(document.undoStack()->text(1), QStringLiteral("Crop"));
    // (20.6, 20.6) .. (60.6, 60.6) aligned outward.
    QCOMPARE(document.image().size(), QSize(41, 41));
    QCOMPARE(QColor(document.image().pixel(0, 0)), QColor(20, 20, 0));
    QCOMPARE(document.devicePixelRatio(), 2.0);
    QCOMPARE(document.logicalSize(), QSizeF(20.5, 20.5));
    QCOMPARE(a->rect, QRectF(5, 5, 10, 10));
    QCOMPARE(document.revision(), revision + 1);
    QCOMPARE(imageSpy.count(), 1);

    document.undoStack()->undo();
    QCOMPARE(document.image().size(), QSize(200, 160));
    QCOMPARE(a->rect, QRectF(15, 15, 10, 10));
    QCOMPARE(document.revision(), revision + 2);
    document.undoStack()->redo();
    QCOMPARE(document.image().size(), QSize(41, 41));
    QCOMPARE(a->rect, QRectF(5, 5, 10, 10));
}

void DocumentTest::cropPushesNothing_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("whole") << QRectF(0, 0, 100, 80);
    QTest::newRow("larger than picture") << QRectF(-10, -10, 300, 300);
    QTest::newRow("outside") << QRectF(150, 150, 20, 20);
    QTest::newRow("empty") << QRectF(10, 10, 0, 0);
}

void DocumentTest::cropPushesNothing()
{
    QFETCH(QRectF, rect);
    Document document;
    document.setImage(picture(QSize(200, 160)), 2.0);
    document.crop(rect);
    QCOMPARE(document.undoStack()->count(), 0);
    QCOMPARE(document.image().size(), QSize(200, 160));
}

void DocumentTest::nextStepNumber()
{
    Document document;
    QCOMPARE(document.nextStepNumber(), 1);
    const auto seven = step(7);
    document.add(step(1));
    document.add(box(QRectF(0, 0, 5, 5)));
    document.add(step(2));
    document.add(seven);
    QCOMPARE(document.nextStepNumber(), 8);
    document.remove(seven.get());
    QCOMPARE(document.nextStepNumber(), 3);
}

void DocumentTest::hiddenItemAndCulling()
{
    Document document;
    QStringList log;
    const auto a = std::make_shared<ProbeAnnotation>(QRectF(0, 0, 10, 10), &log, "a");
    const auto b = std::make_shared<ProbeAnnotation>(QRectF(100, 100, 10, 10), &log, "b");
    const auto c = std::make_shared<ProbeAnnotation>(QRectF(5, 5, 10, 10), &log, "c");
    for (const auto &item : {a, b, c})
        document.add(item);

    QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    document.paint(painter, QRectF());
    QCOMPARE(log, (QStringList{"a", "b", "c"}));
    log.clear();
    document.paint(painter, QRectF(0, 0, 20, 20));
    QCOMPARE(log, (QStringList{"a", "c"}));
    log.clear();

    QSignalSpy changedSpy(&document, &Document::changed);
    document.setHiddenItem(c.get());
    QCOMPARE(changedSpy.count(), 1);
    QCOMPARE(changedSpy.last().first().value<QRectF>(), c->boundingRect());
    document.setHiddenItem(c.get());
    QCOMPARE(changedSpy.count(), 1);
    document.setHiddenItem(a.get());
    QCOMPARE(changedSpy.count(), 3);
    QCOMPARE(changedSpy.at(1).first().value<QRectF>(), c->boundingRect());
    QCOMPARE(changedSpy.at(2).first().value<QRectF>(), a->boundingRect());
    document.paint(painter, QRectF());
    QCOMPARE(log, (QStringList{"b", "c"}));
    painter.end();
    log.clear();

    // Flattening includes the hidden item.
    document.setImage(picture(QSize(200, 200)));
    (void)document.render();
    QCOMPARE(log, (QStringList{"a", "b", "c"}));
}

void DocumentTest::renderWithoutItems_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QImage::Format>("expected");
    QTest::newRow("rgb32 at 2") << QImage::Format_RGB32 << 2.0 << QImage::Format_RGB32;
    QTest::newRow("rgb888") << QImage::Format_RGB888 << 1.0 << QImage::Format_RGB32;
    QTest::newRow("argb32 at 2") << QImage::Format_ARGB32 << 2.0
                                 << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("rgba8888") << QImage::Format_RGBA8888 << 1.5
                              << QImage::Format_ARGB32_Premultiplied;
}

void DocumentTest::renderWithoutItems()
{
    QFETCH(QImage::Format, format);
    QFETCH(double, ratio);
    QFETCH(QImage::Format, expected);
    QImage image(60, 40, format);
    image.fill(QColor(10, 20, 30, 200));
    image.setDevicePixelRatio(ratio);
    Document document;
    document.setImage(image, ratio);
    const QImage result = document.render();
    QCOMPARE(result.format(), expected);
    QCOMPARE(result.size(), QSize(60, 40));
    QCOMPARE(result.devicePixelRatio(), 1.0);
}

void DocumentTest::renderAtDeviceResolution()
{
    Document document;
    document.setImage(picture(QSize(200, 160)), 2.0);
    // Size 1: 3 units wide, so 6 device pixels, from device y 77 to 83.
    document.add(std::make_shared<LineAnnotation>(Annotation::Line, Style{red, 1, false},
                                                  QPointF(10, 40), QPointF(90, 40)));
    // Reaches past the picture: clipped, the picture keeps its size.
    document.add(box(QRectF(80, 60, 50, 50), 4));
    const QImage result = document.render();
    QCOMPARE(result.size(), QSize(200, 160));
    QCOMPARE(result.devicePixelRatio(), 1.0);
    int red = 0;
    for (int y = 70; y < 90; ++y)
        red += isRed(result.pixel(100, y));
    QCOMPARE(red, 6);
    QVERIFY(isRed(result.pixel(77, 80)));
    QVERIFY(isRed(result.pixel(82, 80)));
    QCOMPARE(result.pixel(100, 75), qRgb(255, 255, 255));
    QVERIFY(isRed(result.pixel(160, 130)));
    // The original picture is untouched.
    QCOMPARE(document.image().pixel(100, 80), qRgb(255, 255, 255));
}

void DocumentTest::renderHidingOnly_data()
{
    QTest::addColumn<std::shared_ptr<Annotation>>("item");
    QTest::addColumn<bool>("drawn");
    const QRectF area(40, 20, 80, 40);
    const Style style{red, 2, false};
    const Style filled{red, 2, true};
    QTest::newRow("blur") << std::shared_ptr<Annotation>(
                                 std::make_shared<BoxAnnotation>(Annotation::Blur, style, area))
                          << true;
    QTest::newRow("pixelate") << std::shared_ptr<Annotation>(std::make_shared<BoxAnnotation>(
                                     Annotation::Pixelate, style, area))
                              << true;
    QTest::newRow("solid box") << std::shared_ptr<Annotation>(std::make_shared<BoxAnnotation>(
                                      Annotation::Rectangle, filled, area))
                               << true;
    QTest::newRow("solid ellipse") << std::shared_ptr<Annotation>(std::make_shared<BoxAnnotation>(
                                          Annotation::Ellipse, filled, area))
                                   << true;
    QTest::newRow("outlined box") << std::shared_ptr<Annotation>(std::make_shared<BoxAnnotation>(
                                         Annotation::Rectangle, style, area))
                                  << false;
    QTest::newRow("arrow") << std::shared_ptr<Annotation>(std::make_shared<LineAnnotation>(
                                  Annotation::Arrow, style, area.topLeft(), area.bottomRight()))
                           << false;
    QTest::newRow("text") << std::shared_ptr<Annotation>(std::make_shared<TextAnnotation>(
                                 style, area.topLeft(), QStringLiteral("LABEL")))
                          << false;
    QTest::newRow("step") << std::shared_ptr<Annotation>(step(1, area.center())) << false;
    QTest::newRow("highlighter") << std::shared_ptr<Annotation>(std::make_shared<PathAnnotation>(
                                        Annotation::Highlighter, style,
                                        QPolygonF({area.topLeft(), area.bottomRight()})))
                                 << false;
}

// Reading a picture's text sees what hides part of it, as the shared picture shows it, and none
// of the notes drawn on it.
void DocumentTest::renderHidingOnly()
{
    QFETCH(std::shared_ptr<Annotation>, item);
    QFETCH(bool, drawn);
    // Stripes, so that a blur or a pixelation changes them.
    QImage stripes(160, 80, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 4 < 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    Document document;
    document.setImage(stripes, 1.0);
    document.add(item);
    const QImage everything = document.render();
    const QImage hidingOnly = document.render(RenderMode::HidingOnly);
    QCOMPARE(hidingOnly.size(), stripes.size());
    QVERIFY(everything != stripes.convertToFormat(everything.format()));
    if (drawn)
        QCOMPARE(hidingOnly, everything);
    else
        QCOMPARE(hidingOnly, stripes.convertToFormat(hidingOnly.format()));
}

void DocumentTest::sourceClipsToPicture()
{
    Document document;
    QImage image(200, 160, QImage::Format_RGB32);
    image.fill(Qt::blue);
    document.setImage(image, 2.0);
    const Source source = document.source();
    QVERIFY(source.pixels);
    QCOMPARE(source.revision, document.revision());

    const SourcePixels inside = source.pixels(QRectF(10, 10, 20, 10));
    QCOMPARE(inside.image.size(), QSize(40, 20));
    QCOMPARE(inside.rect, QRectF(10, 10, 20, 10));

    const SourcePixels past = source.pixels(QRectF(90, 70, 40, 40));
    QCOMPARE(past.image.size(), QSize(20, 20));
    QCOMPARE(past.rect, QRectF(90, 70, 10, 10));

    const SourcePixels outside = source.pixels(QRectF(120, 10, 10, 10));
    QVERIFY(outside.image.isNull());
    QVERIFY(outside.rect.isNull());

    // The source shares the picture it was made from; a later picture does not change it.
    document.setImage(picture(QSize(10, 10)));
    QCOMPARE(source.pixels(QRectF(0, 0, 5, 5)).image.pixel(0, 0), QColor(Qt::blue).rgb());
}

void DocumentTest::sourceRevision()
{
    Document document;
    document.setImage(picture(QSize(100, 100)));
    const qint64 before = document.revision();
    int calls = 0;
    document.setPixelSource([&calls](const QRectF &r) {
        ++calls;
        return SourcePixels{QImage(r.size().toSize(), QImage::Format_RGB32), r};
    });
    QCOMPARE(document.revision(), before + 1);
    const Source source = document.source();
    QCOMPARE(source.revision, before + 1);
    (void)source.pixels(QRectF(0, 0, 4, 4));
    QCOMPARE(calls, 1);

    // A blur item recomputes after the picture changed, not before.
    auto blur = std::make_shared<BoxAnnotation>(Annotation::Blur, Style{}, QRectF(10, 10, 20, 20));
    document.add(blur);
    QImage target(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    document.paint(painter, QRectF());
    document.paint(painter, QRectF());
    QCOMPARE(calls, 2);
    document.setPixelSource(document.source().pixels);
    document.paint(painter, QRectF());
    QCOMPARE(calls, 3);
}

void DocumentTest::clonedItemsAreDeepAndMoved()
{
    Document document;
    const auto a = box(QRectF(100, 100, 10, 10));
    document.add(a);
    document.add(std::make_shared<TextAnnotation>(Style{}, QPointF(120, 130), "hi"));
    const auto copies = document.clonedItems(QPointF(-100, -100));
    QCOMPARE(copies.size(), size_t(2));
    QVERIFY(copies[0].get() != a.get());
    QCOMPARE(static_cast<BoxAnnotation &>(*copies[0]).rect, QRectF(0, 0, 10, 10));
    QCOMPARE(static_cast<TextAnnotation &>(*copies[1]).topLeft, QPointF(20, 30));
    QCOMPARE(a->rect, QRectF(100, 100, 10, 10));
}

void DocumentTest::itemAtFindsTopmost()
{
    Document document;
    const auto below = std::make_shared<BoxAnnotation>(Annotation::Rectangle, Style{red, 1, true},
                                                       QRectF(0, 0, 50, 50));
    const auto above = std::make_shared<BoxAnnotation>(Annotation::Rectangle, Style{red, 1, true},
                                                       QRectF(20, 20, 50, 50));
    document.add(below);
    document.add(above);
    QCOMPARE(document.itemAt(QPointF(30, 30), 4), above.get());
    QCOMPARE(document.itemAt(QPointF(10, 10), 4), below.get());
    QCOMPARE(document.itemAt(QPointF(90, 90), 4), nullptr);
    QCOMPARE(document.itemAt(QPointF(73, 30), 4), above.get()); // within tolerance
}

void DocumentTest::itemsOutliveUndoneCommands()
{
    std::weak_ptr<Annotation> added;
    std::weak_ptr<Annotation> removed;
    std::weak_ptr<Annotation> replaced;
    {
        Document document;
        auto a = box(QRectF(0, 0, 10, 10));
        auto b = box(QRectF(20, 0, 10, 10));
        added = a;
        removed = b;
        document.add(std::move(a));
        document.add(std::move(b));
        document.remove(removed.lock().get());
        QVERIFY(!removed.expired()); // the Delete command can still bring it back
        document.undoStack()->undo();
        document.undoStack()->undo();
        document.undoStack()->undo();
        QVERIFY(!added.expired()); // undone, but redo can bring it back
        document.undoStack()->redo();
        auto replacement = box(QRectF(0, 0, 30, 30));
        replaced = replacement;
        document.replace(added.lock().get(), std::move(replacement));
        // The new push dropped the redo branch: the second item is gone for good.
        QVERIFY(removed.expired());
        QVERIFY(!added.expired());
        for (int i = 0; i < 50; ++i) {
            document.undoStack()->undo();
            document.undoStack()->undo();
            document.undoStack()->redo();
            document.undoStack()->redo();
        }
        QCOMPARE(document.count(), 1);
        QCOMPARE(document.items().front().get(), replaced.lock().get());
    }
    QVERIFY(added.expired());
    QVERIFY(replaced.expired());
}

QTEST_MAIN(DocumentTest)
#include "tst_Document.moc"
