// The editor on a real X server with a window manager: what reaches the screen, not just what
// the widgets believe. With CAPTURO_EDITOR_SHOTS set to a folder, the screen grabs are saved
// there for a person to look at.
#include "annotate/BoxAnnotation.h"
#include "annotate/Document.h"
#include "annotate/LineAnnotation.h"
#include "annotate/PathAnnotation.h"
#include "annotate/StepAnnotation.h"
#include "annotate/TextAnnotation.h"
#include "annotate/TextInput.h"
#include "annotate/ToolController.h"
#include "editor/EditorCanvas.h"
#include "editor/EditorWindow.h"

#include <memory>

using namespace capturo;
using namespace capturo::annotate;

namespace {

const QColor panel(230, 232, 236);
const QColor cropBlue(59, 130, 246);

QImage desktopLike()
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient background(0, 0, 1600, 1000);
    background.setColorAt(0, QColor(30, 60, 110));
    background.setColorAt(1, QColor(120, 80, 150));
    painter.fillRect(image.rect(), background);
    painter.fillRect(QRect(200, 150, 900, 600), panel);
    painter.fillRect(QRect(200, 150, 900, 36), QColor(50, 50, 60));
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(22);
    painter.setFont(font);
    for (int i = 0; i < 20; ++i)
        painter.drawText(
            230, 230 + i * 26,
            QStringLiteral("Row %1: the quick brown fox jumps over the lazy dog").arg(i));
    return image;
}

std::vector<std::shared_ptr<Annotation>> annotations()
{
    const Style red{QColor(239, 68, 68), 2, false};
    auto path = std::make_shared<PathAnnotation>(
        Annotation::Kind::Highlighter, Style{QColor(234, 179, 8), 2, false}, QPointF(240, 330));
    for (int x = 250; x <= 700; x += 10)
        path->points.append(QPointF(x, 330 + (x % 20 == 0 ? 2 : 0)));
    return {
        std::make_shared<BoxAnnotation>(Annotation::Kind::Rectangle, red,
                                        QRectF(220, 210, 420, 90)),
        std::make_shared<LineAnnotation>(Annotation::Kind::Arrow, red, QPointF(1300, 600),
                                         QPointF(900, 420)),
        std::make_shared<StepAnnotation>(Style{QColor(59, 130, 246), 3, false}, QPointF(1180, 200),
                                         1),
        std::make_shared<TextAnnotation>(Style{QColor(34, 197, 94), 3, true}, QPointF(1150, 650),
                                         QStringLiteral("Look here")),
        std::make_shared<BoxAnnotation>(Annotation::Kind::Blur, red, QRectF(230, 560, 500, 120)),
        path,
    };
}

// Notes each paint of the window or a widget inside it.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool painted = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            painted = painted || widget == m_window || m_window->isAncestorOf(widget);
        }
        return false;
    }

private:
    QWidget *m_window;
};

// The screen as the X server has it: the grab is a request on the connection Qt flushed its
// paints on, so it sees every paint already handled here.
QImage grabScreen(QWidget *window)
{
    QCoreApplication::processEvents();
    return window->screen()->grabWindow(0).toImage();
}

// A repaint trails the event that asked for it (Qt paints on its next frame): grab, and while
// the check fails, grab again after each paint of the window, for five seconds at most.
template<typename Check> bool grabUntil(QWidget *window, QImage &shot, Check check)
{
    PaintWatch watch(window);
    QDeadlineTimer deadline(5000);
    do {
        watch.painted = false;
        shot = grabScreen(window);
        if (check())
            return true;
        // A paint may not be needed at all (the check reads widget state), so a quiet window
        // is looked at again now and then.
        (void)QTest::qWaitFor([&watch] { return watch.painted; }, 100);
    } while (!deadline.hasExpired());
    return false;
}

void keep(const QImage &shot, const QString &name)
{
    const QString folder = qEnvironmentVariable("CAPTURO_EDITOR_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    shot.save(QDir(folder).filePath(name));
}

bool near(QColor a, QColor b, int tolerance = 12)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Screen position of a document point.
QPoint onScreen(EditorCanvas *canvas, QPointF point)
{
    return canvas->mapToGlobal(canvas->mapFromDocument(QRectF(point, QSizeF())).topLeft())
        .toPoint();
}

} // namespace

class EditorWindowX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsPictureItemsAndCropBox();
};

void EditorWindowX11Test::showsPictureItemsAndCropBox()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EditableImage content;
    content.image = desktopLike();
    content.annotations = annotations();
    auto *window = new EditorWindow(content, AppSettings(), Style());
    QPointer<EditorWindow> guard(window);
    window->setClosePrompt(
        [](QWidget *, const QString &, const QString &) { return QMessageBox::Discard; });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    EditorCanvas *canvas = window->canvas();
    QTRY_VERIFY(canvas->zoom() < 1.0);

    // Fitted: the whole picture is on screen, items included.
    QImage shot;
    qreal ratio = 1;
    auto pixel = [&](QPointF documentPoint) {
        ratio = shot.devicePixelRatio();
        return shot.pixelColor(onScreen(canvas, documentPoint) * ratio);
    };
    QVERIFY(grabUntil(window, shot, [&] {
        return near(pixel(QPointF(1050, 700)), panel) &&
               near(pixel(QPointF(220, 250)), QColor(239, 68, 68), 40) &&
               near(pixel(QPointF(1598, 998)), QColor(120, 80, 150), 30);
    }));
    keep(shot, QStringLiteral("1-fit.png"));

    // A crop box at the fitted zoom, then the same box at 100 %.
    window->controller()->setTool(Tool::Crop);
    const QPoint from = canvas->mapFromDocument(QRectF(150, 120, 0, 0)).topLeft().toPoint();
    const QPoint to = canvas->mapFromDocument(QRectF(1349, 819, 0, 0)).topLeft().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QVERIFY(!canvas->cropBox().isEmpty());
    const QRect box = canvas->cropBox();
    // The outline's pixel a quarter along the top edge, away from the handles.
    auto outlinePixel = [&] {
        const QRect drawn = canvas->mapFromDocument(QRectF(box)).toAlignedRect();
        return canvas->mapToGlobal(QPoint(drawn.left() + drawn.width() / 4, drawn.top()));
    };
    // Outside the box the picture is shaded, inside it is not.
    QVERIFY(grabUntil(window, shot, [&] {
        return near(shot.pixelColor(outlinePixel() * ratio), cropBlue, 20) &&
               pixel(QPointF(1050, 60)).lightness() < 60 && near(pixel(QPointF(1050, 700)), panel);
    }));
    keep(shot, QStringLiteral("2-crop-box-fit.png"));

    window->findChild<QAction *>(QStringLiteral("actualSizeAction"))->trigger();
    QCOMPARE(canvas->zoom(), 1.0);
    // The panel's text, now at full size, sits where the document says.
    QVERIFY(grabUntil(window, shot, [&] { return near(pixel(QPointF(1050, 700)), panel); }));
    keep(shot, QStringLiteral("3-crop-box-100.png"));

    // Typing a text at 200 %.
    window->controller()->setTool(Tool::Text);
    canvas->setZoom(2.0);
    const QPoint textAt =
        canvas->mapFromDocument(QRectF(QPointF(900, 300), QSizeF())).topLeft().toPoint();
    window->scrollArea()->ensureVisible(textAt.x(), textAt.y(), 300, 200);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, textAt);
    QVERIFY(canvas->textInput());
    QTest::keyClicks(canvas->textInput(), QStringLiteral("Typed at 200 %"));
    QVERIFY(grabUntil(window, shot, [&] { return !canvas->textInput()->isHidden(); }));
    keep(shot, QStringLiteral("4-typing-200.png"));
    canvas->finishTextInput();
    QCOMPARE(window->document()->count(), int(annotations().size()) + 1);

    window->close();
    QTRY_VERIFY(!guard);
}

QTEST_MAIN(EditorWindowX11Test)
#include "tst_EditorWindowX11.moc"
