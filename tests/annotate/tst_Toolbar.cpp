#include "annotate/AnnotationIcons.h"
#include "annotate/AnnotationToolbar.h"
#include "annotate/BoxAnnotation.h"
#include "annotate/Document.h"
#include "annotate/ToolController.h"

using namespace capturo::annotate;

namespace {

const QList<Tool> editorTools{Tool::Select,       Tool::Rectangle, Tool::Ellipse,     Tool::Line,
                              Tool::Arrow,        Tool::Pen,       Tool::Highlighter, Tool::Text,
                              Tool::NumberedStep, Tool::Blur,      Tool::Pixelate,    Tool::Crop};
const QList<Tool> overlayTools{Tool::Rectangle, Tool::Ellipse,     Tool::Arrow, Tool::Line,
                               Tool::Pen,       Tool::Highlighter, Tool::Text,  Tool::NumberedStep,
                               Tool::Blur,      Tool::Pixelate};

struct Fixture
{
    explicit Fixture(bool usePalette, const QList<Tool> &tools)
        : toolbar(&controller, tools, usePalette)
    {
        controller.setTools(tools);
    }
    Document document;
    ToolController controller{&document};
    AnnotationToolbar toolbar;
};

QImage iconImage(const QIcon &icon, double ratio, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(20, 20), ratio, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Opaque-enough pixels of the given colour, and the strongest alpha anywhere.
std::pair<int, int> colouredPixels(const QImage &image, QColor color)
{
    int count = 0;
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            strongest = std::max(strongest, qAlpha(p));
            if (qAlpha(p) > 200 && qAbs(qRed(p) - color.red()) < 8 &&
                qAbs(qGreen(p) - color.green()) < 8 && qAbs(qBlue(p) - color.blue()) < 8)
                ++count;
        }
    }
    return {count, strongest};
}

} // namespace

class ToolbarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonsAndTooltips();
    void clickingCurrentToolInEditorKeepsIt();
    void clickingCurrentToolInOverlayDropsIt();
    void colourSwatchesFollowStyle();
    void buttonsDriveTheStyle();
    void sizeKeyChecksSizeButton();
    void undoRedoButtons();
    void colourRowToggles();
    void overlayModeLooks();
    void toolIconsDrawInBothModes_data();
    void toolIconsDrawInBothModes();
    void glyphIcons();
    void colourAndSizeIcons();
};

void ToolbarTest::buttonsAndTooltips()
{
    Fixture f(true, editorTools);
    QCOMPARE(f.toolbar.toolButton(Tool::Rectangle)->toolTip(), QStringLiteral("Rectangle (R)"));
    QCOMPARE(f.toolbar.toolButton(Tool::NumberedStep)->toolTip(),
             QStringLiteral("Numbered step (N)"));
    QVERIFY(!f.toolbar.toolButton(Tool::AdjustSelection));
    QCOMPARE(f.toolbar.fillButton()->toolTip(),
             QStringLiteral("Filled shapes and text labels (F)"));
    QCOMPARE(f.toolbar.colorAndSizeButton()->toolTip(), QStringLiteral("Colour and size"));
    QCOMPARE(f.toolbar.undoButton()->toolTip(),
             QStringLiteral("Undo (%1)")
                 .arg(QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText)));
    QCOMPARE(f.toolbar.sizeButtons().size(), 5);
    QCOMPARE(f.toolbar.sizeButtons().first()->toolTip(), QStringLiteral("Size 1 (1)"));
    QCOMPARE(f.toolbar.sizeButtons().last()->toolTip(), QStringLiteral("Size 5 (5)"));
    QCOMPARE(f.toolbar.colorButtons().size(), 8);
    QCOMPARE(f.toolbar.colorButtons().at(0).second->toolTip(), QStringLiteral("Red"));
    QCOMPARE(f.toolbar.colorButtons().at(6).first, QColor(17, 24, 39));
    QCOMPARE(f.toolbar.colorButtons().at(7).second->toolTip(), QStringLiteral("White"));
    QVERIFY(f.toolbar.otherColorButton());
    QCOMPARE(f.toolbar.otherColorButton()->toolTip(), QStringLiteral("Other colour…"));

    // Every button: 20-pixel icons, styled as an icon button, never takes the focus.
    const auto buttons = f.toolbar.findChildren<QToolButton *>();
    QCOMPARE(buttons.size(), editorTools.size() + 2 + 2 + 8 + 1 + 5);
    for (QToolButton *button : buttons) {
        QCOMPARE(button->iconSize(), QSize(20, 20));
        QCOMPARE(button->property("iconButton").toBool(), true);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(button->autoRaise());
    }
    // Tool buttons appear in the order of the list.
    auto *row = f.toolbar.layout()->itemAt(0)->layout();
    for (int i = 0; i < editorTools.size(); ++i)
        QCOMPARE(row->itemAt(i)->widget(), f.toolbar.toolButton(editorTools.at(i)));
}

void ToolbarTest::clickingCurrentToolInEditorKeepsIt()
{
    Fixture f(true, editorTools);
    f.toolbar.toolButton(Tool::Select)->click();
    QCOMPARE(f.controller.tool(), Tool::Select);
    QVERIFY(f.toolbar.toolButton(Tool::Select)->isChecked());
    f.toolbar.toolButton(Tool::Select)->click();
    QCOMPARE(f.controller.tool(), Tool::Select);
    QVERIFY(f.toolbar.toolButton(Tool::Select)->isChecked());
    f.toolbar.toolButton(Tool::Arrow)->click();
    QCOMPARE(f.controller.tool(), Tool::Arrow);
    QVERIFY(!f.toolbar.toolButton(Tool::Select)->isChecked());
    // A tool chosen by key shows on the buttons.
    f.controller.setTool(Tool::Crop);
    QVERIFY(f.toolbar.toolButton(Tool::Crop)->isChecked());
    QVERIFY(!f.toolbar.toolButton(Tool::Arrow)->isChecked());
}

void ToolbarTest::clickingCurrentToolInOverlayDropsIt()
{
    Fixture f(false, overlayTools);
    f.toolbar.allowNoTool = true;
    f.toolbar.toolButton(Tool::Pen)->click();
    QCOMPARE(f.controller.tool(), Tool::Pen);
    f.toolbar.toolButton(Tool::Pen)->click();
    QCOMPARE(f.controller.tool(), Tool::AdjustSelection);
    for (const Tool tool : overlayTools)
        QVERIFY(!f.toolbar.toolButton(tool)->isChecked());
}

void ToolbarTest::colourSwatchesFollowStyle()
{
    Fixture f(true, editorTools);
    const auto checkedColours = [&f] {
        QList<QColor> result;
        for (const auto &[color, button] : f.toolbar.colorButtons())
            if (button->isChecked())
                result.append(color);
        return result;
    };
    QCOMPARE(checkedColours(), QList<QColor>{QColor(239, 68, 68)});
    f.controller.setStyle(Style{QColor(1, 2, 3), 1, false});
    QVERIFY(checkedColours().isEmpty());
    f.controller.setStyle(Style{QColor(239, 68, 68, 100), 1, false});
    QCOMPARE(checkedColours(), QList<QColor>{QColor(239, 68, 68)});
    f.controller.setStyle(Style{QColor(Qt::white), 1, false});
    QCOMPARE(checkedColours(), QList<QColor>{QColor(Qt::white)});
}

void ToolbarTest::buttonsDriveTheStyle()
{
    Fixture f(true, editorTools);
    f.toolbar.colorButtons().at(4).second->click();
    QCOMPARE(f.controller.style(), (Style{QColor(59, 130, 246), 1, false}));
    f.toolbar.sizeButtons().at(3)->click();
    QCOMPARE(f.controller.style(), (Style{QColor(59, 130, 246), 3, false}));
    f.toolbar.fillButton()->click();
    QCOMPARE(f.controller.style(), (Style{QColor(59, 130, 246), 3, true}));
    QVERIFY(f.toolbar.fillButton()->isChecked());
    f.toolbar.fillButton()->click();
    QVERIFY(!f.controller.style().filled);

    // With a selected item, a swatch restyles it as one undo step.
    f.document.add(std::make_shared<BoxAnnotation>(Annotation::Rectangle, f.controller.style(),
                                                   QRectF(0, 0, 20, 20)));
    f.controller.setTool(Tool::Select);
    f.controller.select(f.document.items().front().get());
    f.toolbar.colorButtons().at(3).second->click();
    QCOMPARE(f.document.items().front()->style.color, QColor(34, 197, 94));
    QCOMPARE(f.document.undoStack()->count(), 2);
}

void ToolbarTest::sizeKeyChecksSizeButton()
{
    Fixture f(true, editorTools);
    QVERIFY(f.toolbar.sizeButtons().at(1)->isChecked());
    QKeyEvent three(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    QVERIFY(f.controller.keyPress(&three));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.toolbar.sizeButtons().at(i)->isChecked(), i == 2);
    QKeyEvent fill(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    QVERIFY(f.controller.keyPress(&fill));
    QVERIFY(f.toolbar.fillButton()->isChecked());
}

void ToolbarTest::undoRedoButtons()
{
    Fixture f(true, editorTools);
    QVERIFY(!f.toolbar.undoButton()->isEnabled());
    QVERIFY(!f.toolbar.redoButton()->isEnabled());
    f.document.add(
        std::make_shared<BoxAnnotation>(Annotation::Rectangle, Style{}, QRectF(0, 0, 20, 20)));
    QVERIFY(f.toolbar.undoButton()->isEnabled());
    f.toolbar.undoButton()->click();
    QCOMPARE(f.document.count(), 0);
    QVERIFY(!f.toolbar.undoButton()->isEnabled());
    QVERIFY(f.toolbar.redoButton()->isEnabled());
    f.toolbar.redoButton()->click();
    QCOMPARE(f.document.count(), 1);

    // A toolbar made for a document with history starts in step with it.
    AnnotationToolbar late(&f.controller, editorTools, true);
    QVERIFY(late.undoButton()->isEnabled());
    QVERIFY(!late.redoButton()->isEnabled());
}

void ToolbarTest::colourRowToggles()
{
    Fixture f(true, editorTools);
    f.toolbar.show();
    QVERIFY(f.toolbar.colorRow()->isHidden());
    QSignalSpy resizedSpy(&f.toolbar, &AnnotationToolbar::resized);
    const int collapsed = f.toolbar.sizeHint().height();
    f.toolbar.colorAndSizeButton()->click();
    QVERIFY(!f.toolbar.colorRow()->isHidden());
    QVERIFY(f.toolbar.colorAndSizeButton()->isChecked());
    QCOMPARE(resizedSpy.count(), 1);
    QVERIFY(f.toolbar.height() > collapsed);
    f.toolbar.colorAndSizeButton()->click();
    QVERIFY(f.toolbar.colorRow()->isHidden());
    QVERIFY(!f.toolbar.colorAndSizeButton()->isChecked());
    QCOMPARE(resizedSpy.count(), 2);
}

void ToolbarTest::overlayModeLooks()
{
    Fixture f(false, overlayTools);
    QVERIFY(!f.toolbar.otherColorButton());
    QVERIFY(!f.toolbar.toolButton(Tool::Select));
    QVERIFY(!f.toolbar.toolButton(Tool::Crop));
    const auto separators = f.toolbar.findChildren<QFrame *>();
    int lines = 0;
    for (QFrame *frame : separators) {
        if (frame->frameShape() != QFrame::VLine)
            continue;
        ++lines;
        QCOMPARE(frame->styleSheet(), QStringLiteral("color: rgba(255, 255, 255, 40);"));
        QCOMPARE(frame->maximumWidth(), 9);
        QCOMPARE(frame->minimumWidth(), 9);
    }
    QCOMPARE(lines, 3);
    // Light icons for a dark background.
    const QImage rectangle = iconImage(f.toolbar.toolButton(Tool::Rectangle)->icon(), 2);
    QVERIFY(colouredPixels(rectangle, Qt::white).first > 20);

    Fixture editor(true, editorTools);
    const QColor text = editor.toolbar.palette().color(QPalette::ButtonText);
    const QImage themed = iconImage(editor.toolbar.toolButton(Tool::Rectangle)->icon(), 2);
    QVERIFY(colouredPixels(themed, text).first > 20);
}

void ToolbarTest::toolIconsDrawInBothModes_data()
{
    QTest::addColumn<Tool>("tool");
    for (int value = 0; value <= int(Tool::Crop); ++value)
        QTest::newRow(qPrintable(toolLabel(Tool(value)))) << Tool(value);
}

void ToolbarTest::toolIconsDrawInBothModes()
{
    QFETCH(Tool, tool);
    const QColor color(200, 30, 90);
    const QIcon icon = toolIcon(tool, color);
    for (const double ratio : {1.0, 2.0, 3.0}) {
        const QImage normal = iconImage(icon, ratio);
        QCOMPARE(normal.size(), QSize(20, 20) * ratio);
        const auto [count, strongest] = colouredPixels(normal, color);
        QVERIFY2(count >= int(4 * ratio * ratio), qPrintable(QString::number(count)));
        QVERIFY(strongest > 200);
        const auto [disabledCount, disabledAlpha] =
            colouredPixels(iconImage(icon, ratio, QIcon::Disabled), color);
        QCOMPARE(disabledCount, 0);
        // Opacity 0.3 per drawing step; where two steps overlap the alpha adds up.
        QVERIFY2(disabledAlpha > 30 && disabledAlpha <= 140,
                 qPrintable(QString::number(disabledAlpha)));
    }
    // The corners of the 20 × 20 space stay transparent.
    const QImage image = iconImage(icon, 2);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(39, 39)), 0);
}

void ToolbarTest::glyphIcons()
{
    const QColor color(Qt::black);
    for (const Glyph glyph :
         {Glyph::Undo, Glyph::Redo, Glyph::Fill, Glyph::Ring, Glyph::Trash, Glyph::ChevronDown})
        QVERIFY(colouredPixels(iconImage(glyphIcon(glyph, color), 2), color).first > 10);
    // Redo is Undo mirrored left to right.
    const QImage undo = iconImage(glyphIcon(Glyph::Undo, color), 2);
    const QImage redo = iconImage(glyphIcon(Glyph::Redo, color), 2);
    const QImage mirrored = undo.mirrored(true, false);
    int different = 0;
    int covered = 0;
    for (int y = 0; y < redo.height(); ++y) {
        for (int x = 0; x < redo.width(); ++x) {
            covered += qAlpha(redo.pixel(x, y)) > 0;
            // The rasteriser's antialiasing is not exactly symmetric.
            different += qAbs(qAlpha(redo.pixel(x, y)) - qAlpha(mirrored.pixel(x, y))) > 64;
        }
    }
    QVERIFY(covered > 50);
    QVERIFY2(different <= covered / 20, qPrintable(QString::number(different)));
    QVERIFY(colouredPixels(redo, color).first > 0);
    QVERIFY(redo != undo);
    // Fill is a solid square: its centre is covered.
    QCOMPARE(iconImage(glyphIcon(Glyph::Fill, color), 1).pixel(10, 10), qRgba(0, 0, 0, 255));
    QCOMPARE(qAlpha(iconImage(glyphIcon(Glyph::Ring, color), 1).pixel(10, 10)), 0);
}

void ToolbarTest::colourAndSizeIcons()
{
    const QImage swatch = iconImage(colorIcon(QColor(34, 197, 94), Qt::black), 2);
    QCOMPARE(swatch.pixel(20, 20), qRgb(34, 197, 94));
    QCOMPARE(qAlpha(swatch.pixel(2, 2)), 0);
    // The outline sits on the circle's edge (radius 7 around 10, 10).
    const QRgb edge = swatch.pixel(20, 6);
    QVERIFY(qGreen(edge) < 100 && qAlpha(edge) > 150);

    // Radius 1.4 × size + 1.5: measure the painted width through the centre at ratio 3.
    const auto width = [](int size) {
        const QImage image = iconImage(sizeIcon(size, Qt::black), 3);
        int covered = 0;
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, 30)) > 127;
        return covered;
    };
    QVERIFY(qAbs(width(0) - 9) <= 1);  // 2 × 1.5 × 3
    QVERIFY(qAbs(width(2) - 26) <= 1); // 2 × 4.3 × 3
    QVERIFY(qAbs(width(4) - 43) <= 1); // 2 × 7.1 × 3
}

QTEST_MAIN(ToolbarTest)
#include "tst_Toolbar.moc"
