#include "annotate/AnnotationToolbar.h"
#include "annotate/BoxAnnotation.h"
#include "annotate/Document.h"
#include "annotate/LineAnnotation.h"
#include "annotate/TextAnnotation.h"
#include "annotate/TextInput.h"
#include "annotate/ToolController.h"
#include "editor/EditorCanvas.h"
#include "editor/EditorWindow.h"
#include "export/ImageExport.h"
#include "export/PngEncoder.h"
#include "support/NextModal.h"

#include "support/TestEnvironment.h"

#include <functional>
#include <memory>

using namespace capturo;
using namespace capturo::annotate;

namespace {

const QColor pictureColor(40, 120, 200);

EditableImage content(QSize deviceSize, double ratio = 1.0, const QString &path = QString())
{
    EditableImage result;
    result.image = QImage(deviceSize, QImage::Format_RGB32);
    result.image.fill(pictureColor);
    result.devicePixelRatio = ratio;
    result.path = path;
    return result;
}

std::shared_ptr<Annotation> box(const QRectF &rect)
{
    return std::make_shared<BoxAnnotation>(Annotation::Kind::Rectangle, Style{Qt::red, 2, true},
                                           rect);
}

QString freshFolder()
{
    static int counter = 0;
    return test::testRoot() + QStringLiteral("/shots-%1").arg(++counter);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files);
}

QByteArray head(const QString &path, int bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(bytes);
}

// True once a zero-time timer started now has fired: whatever the window queued before (its
// first-show layout step, say) has run by then, since such timers fire in the order started.
bool queuedWorkDone()
{
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(0, [fired] { *fired = true; });
    return QTest::qWaitFor([fired] { return *fired; }, 5000);
}

// Runs `handle` on the next modal dialog that opens, from inside its event loop.
void onNextModal(std::function<void(QWidget *)> handle)
{
    capturo::test::onNextModal<QWidget>(std::move(handle));
}

// The window and the answers its dialogs get.
struct Fixture
{
    explicit Fixture(const EditableImage &picture, ImageFormat format = ImageFormat::Png)
    {
        settings.saveDirectory = freshFolder();
        settings.imageFormat = format;
        window = new EditorWindow(picture, settings, Style{QColor(34, 197, 94), 3, false});
        window->setClosePrompt([this](QWidget *, const QString &title, const QString &text) {
            prompts.append(title + QLatin1Char('|') + text);
            return closeAnswer;
        });
        window->setSavePathPrompt([this](QWidget *, const QString &title, const QString &initial,
                                         const QString &filters, QString *selectedFilter) {
            saveDialog = {title, initial, filters, selectedFilter ? *selectedFilter : QString()};
            if (selectedFilter && !filterToPick.isEmpty())
                *selectedFilter = filterToPick;
            return chosenPath;
        });
    }

    ~Fixture()
    {
        if (window) {
            window->setClosePrompt(
                [](QWidget *, const QString &, const QString &) { return QMessageBox::Discard; });
            delete window.data();
        }
    }

    void show()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    QAction *action(const char *name) const
    {
        return window->findChild<QAction *>(QLatin1String(name));
    }

    QToolButton *button(const char *name) const
    {
        return window->findChild<QToolButton *>(QLatin1String(name));
    }

    QPointF at(QPointF point) const
    {
        return window->canvas()->mapFromDocument(QRectF(point, QSizeF())).topLeft();
    }

    void dragOnCanvas(QPointF from, QPointF to)
    {
        EditorCanvas *canvas = window->canvas();
        auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
            const QPointF local = at(point);
            QMouseEvent event(type, local, canvas->mapToGlobal(local), button, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(canvas, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    void addItem() { window->document()->add(box(QRectF(10, 10, 30, 20))); }

    AppSettings settings;
    QPointer<EditorWindow> window;
    QMessageBox::StandardButton closeAnswer = QMessageBox::Cancel;
    QStringList prompts;
    QString chosenPath;
    QString filterToPick;
    QStringList saveDialog;
};

} // namespace

class EditorWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction_data();
    void construction();
    void loadsContentWithoutUndoEntries();
    void firstShowFitsLargePictures_data();
    void firstShowFitsLargePictures();
    void zoomActions();
    void actionStates();
    void toolbar();
    void cropWithHint();
    void saveFreshCapture();
    void saveFailureKeepsState();
    void saveAsChoosesFormatBySuffix_data();
    void saveAsChoosesFormatBySuffix();
    void saveAsOffersNameAndFilter_data();
    void saveAsOffersNameAndFilter();
    void saveAsCancelled();
    void savingOpenedUnwritableFormatAsksForName();
    void closePrompt_data();
    void closePrompt();
    void undoBackToSavedState_data();
    void undoBackToSavedState();
    void doneDeliversAndClosesWithoutPrompt();
    void uploadAndCopy();
    void copyTextAndPinHandThePictureBack();
    void typedTextIsSavedAndCtrlReturnOnlyEndsTyping();
    void styleAndOpenRequests();
    void destroyedWhileTypingAndDragging();
    void replacedSettingsApplyToNextSave();
};

void EditorWindowTest::construction_data()
{
    QTest::addColumn<QSize>("device");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QSize>("windowSize");

    // The test screen is 1920 × 1080, so 90 % of it is 1728 × 972.
    QTest::newRow("fresh capture at ratio 2")
        << QSize(1600, 1000) << 2.0 << QString() << QStringLiteral("Screenshot[*] — Capturo")
        << true << QStringLiteral("1600 × 1000 px") << QSize(888, 688);
    QTest::newRow("small opened file")
        << QSize(100, 50) << 1.0 << QStringLiteral("/somewhere/picture.png")
        << QStringLiteral("picture.png[*] — Capturo") << false << QStringLiteral("100 × 50 px")
        << QSize(-1, 480); // as wide as the tools and the delivery buttons side by side
    QTest::newRow("large picture is held to the screen")
        << QSize(5000, 4000) << 1.0 << QString() << QStringLiteral("Screenshot[*] — Capturo")
        << true << QStringLiteral("5000 × 4000 px") << QSize(1728, 972);
}

void EditorWindowTest::construction()
{
    QFETCH(QSize, device);
    QFETCH(double, ratio);
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(bool, modified);
    QFETCH(QString, sizeText);
    QFETCH(QSize, windowSize);

    QVERIFY(QGuiApplication::primaryScreen());
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1920, 1080));

    Fixture f(content(device, ratio, path));
    EditorWindow *window = f.window;
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(window->isWindowModified(), modified);
    QCOMPARE(window->isNeverSaved(), path.isEmpty());
    QCOMPARE(window->sizeLabel()->text(), sizeText);
    QCOMPARE(window->zoomLabel()->text(), QStringLiteral("100%"));
    if (windowSize.width() < 0) {
        QCOMPARE(window->height(), windowSize.height());
        QVERIFY(window->width() >= 720);
        auto *tools = window->findChild<QToolBar *>(QStringLiteral("toolsToolBar"));
        auto *deliver = window->findChild<QToolBar *>(QStringLiteral("deliverToolBar"));
        QVERIFY(tools && deliver);
        QVERIFY(!window->toolBarBreak(deliver));
        QVERIFY(window->width() >= tools->sizeHint().width() + deliver->sizeHint().width());
    } else {
        QCOMPARE(window->size(), windowSize);
    }
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(window->controller()->tool(), Tool::Arrow);
    QCOMPARE(window->controller()->tools(), EditorWindow::editorTools());
    QCOMPARE(window->controller()->style(), (Style{QColor(34, 197, 94), 3, false}));
    QCOMPARE(window->document()->devicePixelRatio(), ratio);
    QCOMPARE(window->centralWidget(), static_cast<QWidget *>(window->scrollArea()));
    QCOMPARE(window->scrollArea()->widget(), static_cast<QWidget *>(window->canvas()));
    QCOMPARE(window->scrollArea()->alignment(), Qt::AlignCenter);
    QCOMPARE(window->scrollArea()->frameShape(), QFrame::NoFrame);
    QCOMPARE(window->scrollArea()->backgroundRole(), QPalette::Mid);
}

void EditorWindowTest::loadsContentWithoutUndoEntries()
{
    EditableImage picture = content(QSize(300, 200));
    picture.annotations = {
        box(QRectF(10, 10, 50, 40)),
        std::make_shared<TextAnnotation>(Style{}, QPointF(100, 100), QStringLiteral("note"))};
    Fixture f(picture);
    QCOMPARE(f.window->document()->count(), 2);
    QCOMPARE(f.window->document()->items().at(0), picture.annotations.at(0));
    QCOMPARE(f.window->document()->undoStack()->count(), 0);
    QVERIFY(f.window->document()->undoStack()->isClean());
}

void EditorWindowTest::firstShowFitsLargePictures_data()
{
    QTest::addColumn<QSize>("device");
    QTest::addColumn<bool>("shrinks");

    QTest::newRow("large picture shrinks") << QSize(4000, 3000) << true;
    QTest::newRow("small picture stays at 100 %") << QSize(300, 200) << false;
}

void EditorWindowTest::firstShowFitsLargePictures()
{
    QFETCH(QSize, device);
    QFETCH(bool, shrinks);

    Fixture f(content(device));
    f.show();
    EditorCanvas *canvas = f.window->canvas();
    if (shrinks) {
        QTRY_VERIFY(canvas->zoom() < 1.0);
        const double fit = canvas->fitZoom(f.window->scrollArea()->viewport()->size());
        QCOMPARE(canvas->zoom(), fit);
        QCOMPARE(f.window->zoomLabel()->text(), QStringLiteral("%1%").arg(std::lround(fit * 100)));
    } else {
        QVERIFY(queuedWorkDone());
        QCOMPARE(canvas->zoom(), 1.0);
    }
    QCOMPARE(canvas->size(), canvas->sizeHint());
    // Only the first show fits.
    canvas->setZoom(1.0);
    f.window->hide();
    f.window->show();
    QVERIFY(queuedWorkDone());
    QCOMPARE(canvas->zoom(), 1.0);
}

void EditorWindowTest::zoomActions()
{
    Fixture f(content(QSize(2000, 1500)));
    f.show();
    QTRY_VERIFY(f.window->canvas()->zoom() < 1.0);
    EditorCanvas *canvas = f.window->canvas();

    f.action("actualSizeAction")->trigger();
    QCOMPARE(canvas->zoom(), 1.0);
    f.action("zoomInAction")->trigger();
    QCOMPARE(canvas->zoom(), 1.25);
    QCOMPARE(f.window->zoomLabel()->text(), QStringLiteral("125%"));
    f.action("zoomOutAction")->trigger();
    f.action("zoomOutAction")->trigger();
    QCOMPARE(canvas->zoom(), 0.8);
    QCOMPARE(f.window->zoomLabel()->text(), QStringLiteral("80%"));
    f.action("fitAction")->trigger();
    QCOMPARE(canvas->zoom(), canvas->fitZoom(f.window->scrollArea()->viewport()->size()));

    QCOMPARE(f.action("actualSizeAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    QCOMPARE(f.action("fitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_9));
    QCOMPARE(f.action("zoomInAction")->shortcut(), QKeySequence(QKeySequence::ZoomIn));
    // Shortcuts work anywhere in the window, menus open or not.
    for (const char *name : {"saveAction", "uploadAction", "doneAction", "undoAction", "redoAction",
                             "zoomInAction", "fitAction"})
        QVERIFY2(f.window->actions().contains(f.action(name)), name);
}

void EditorWindowTest::actionStates()
{
    Fixture f(content(QSize(300, 200), 1.0, QStringLiteral("/somewhere/a.png")));
    QAction *remove = f.action("deleteAction");
    QAction *crop = f.action("cropAction");
    QAction *undo = f.action("undoAction");
    QAction *redo = f.action("redoAction");
    QVERIFY(!remove->isEnabled());
    QVERIFY(!crop->isEnabled());
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QVERIFY(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));

    f.addItem();
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("&Undo Add"));

    f.window->controller()->setTool(Tool::Select);
    f.window->controller()->select(f.window->document()->items().front().get());
    QVERIFY(remove->isEnabled());
    remove->trigger();
    QCOMPARE(f.window->document()->count(), 0);
    QVERIFY(!remove->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("&Undo Delete"));

    f.window->controller()->setTool(Tool::Crop);
    f.dragOnCanvas(QPointF(10, 10), QPointF(100, 80));
    QVERIFY(crop->isEnabled());
    crop->trigger();
    QCOMPARE(f.window->document()->image().size(), QSize(91, 71));
    QVERIFY(!crop->isEnabled());
    QCOMPARE(f.window->sizeLabel()->text(), QStringLiteral("91 × 71 px"));
}

void EditorWindowTest::toolbar()
{
    Fixture f(content(QSize(300, 200)));
    auto *tools = f.window->findChild<QToolBar *>(QStringLiteral("toolsToolBar"));
    QVERIFY(tools);
    QCOMPARE(tools->windowTitle(), QStringLiteral("Tools"));
    QVERIFY(!tools->isMovable());
    QVERIFY(!tools->isFloatable());
    QCOMPARE(f.window->annotationToolbar()->parentWidget(), static_cast<QWidget *>(tools));
    QVERIFY(f.window->annotationToolbar()->toolButton(Tool::Select));
    QVERIFY(!f.window->annotationToolbar()->toolButton(Tool::AdjustSelection));

    const QList<std::pair<const char *, QString>> expected = {
        {"copyActionButton", QStringLiteral("Copy")},
        {"saveActionButton", QStringLiteral("Save")},
        {"saveAsActionButton", QStringLiteral("Save As…")},
        {"uploadActionButton", QStringLiteral("Upload")},
        {"doneActionButton", QStringLiteral("Done")}};
    // The annotation toolbar first; the output buttons in a toolbar of their own, after a
    // spacer, in this order.
    QCOMPARE(tools->widgetForAction(tools->actions().at(0)),
             static_cast<QWidget *>(f.window->annotationToolbar()));
    auto *deliver = f.window->findChild<QToolBar *>(QStringLiteral("deliverToolBar"));
    QVERIFY(deliver);
    QVERIFY(!deliver->isMovable());
    int lastIndex = 0;
    for (const auto &[name, text] : expected) {
        QToolButton *button = f.button(name);
        QVERIFY2(button, name);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
        int index = -1;
        for (int i = 0; i < deliver->actions().size(); ++i) {
            if (deliver->widgetForAction(deliver->actions().at(i)) == button)
                index = i;
        }
        QVERIFY(index > lastIndex);
        lastIndex = index;
        QCOMPARE(button->font().bold(), text == QStringLiteral("Done"));
    }
    // The key the capture toolbar shows for Save As works here too.
    QVERIFY(f.action("saveAsAction")
                ->shortcuts()
                .contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    QCOMPARE(f.action("uploadAction")->toolTip(),
             QStringLiteral("Upload to Ostrane and copy the link (Ctrl+U)"));
    QCOMPARE(f.action("doneAction")->toolTip(),
             QStringLiteral("Run your after-capture actions and close (Ctrl+Return)"));
}

void EditorWindowTest::cropWithHint()
{
    Fixture f(content(QSize(300, 200), 1.0, QStringLiteral("/somewhere/a.png")));
    f.show();
    f.window->controller()->setTool(Tool::Crop);
    f.dragOnCanvas(QPointF(20, 20), QPointF(119, 69));
    QCOMPARE(f.window->statusBar()->currentMessage(),
             QStringLiteral("Press Enter or double-click the box to crop; Esc to cancel."));
    QVERIFY(!f.window->isWindowModified());

    QTest::keyClick(f.window->canvas(), Qt::Key_Return);
    QCOMPARE(f.window->document()->image().size(), QSize(100, 50));
    QVERIFY(f.window->statusBar()->currentMessage().isEmpty());
    QVERIFY(f.window->isWindowModified());
    QCOMPARE(f.window->sizeLabel()->text(), QStringLiteral("100 × 50 px"));

    // Escape cancels a box and its hint.
    f.dragOnCanvas(QPointF(10, 10), QPointF(50, 40));
    QVERIFY(!f.window->statusBar()->currentMessage().isEmpty());
    QTest::keyClick(f.window->canvas(), Qt::Key_Escape);
    QVERIFY(f.window->statusBar()->currentMessage().isEmpty());
    QVERIFY(!f.action("cropAction")->isEnabled());

    f.action("undoAction")->trigger();
    QCOMPARE(f.window->document()->image().size(), QSize(300, 200));
    QVERIFY(!f.window->isWindowModified());
}

void EditorWindowTest::saveFreshCapture()
{
    Fixture f(content(QSize(64, 48)));
    QVERIFY(f.window->isWindowModified());
    QVERIFY(f.window->save());

    const QStringList files = filesIn(f.settings.saveDirectory);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.front().endsWith(QStringLiteral(".png")));
    const QString saved = QDir(f.settings.saveDirectory).filePath(files.front());
    QCOMPARE(QFileInfo(f.window->path()).canonicalFilePath(), QFileInfo(saved).canonicalFilePath());
    QVERIFY(!f.window->isNeverSaved());
    QVERIFY(!f.window->isWindowModified());
    QCOMPARE(f.window->windowTitle(), files.front() + QStringLiteral("[*] — Capturo"));
    QCOMPARE(f.window->statusBar()->currentMessage(),
             QStringLiteral("Saved as %1").arg(QDir::toNativeSeparators(f.window->path())));
    QCOMPARE(QImage(saved).pixelColor(5, 5), pictureColor);

    // A later save overwrites the same file.
    f.addItem();
    QVERIFY(f.window->isWindowModified());
    QVERIFY(f.window->save());
    QCOMPARE(filesIn(f.settings.saveDirectory), files);
    QVERIFY(!f.window->isWindowModified());
    QCOMPARE(QImage(saved).pixelColor(15, 15), QColor(Qt::red));
}

void EditorWindowTest::saveFailureKeepsState()
{
    Fixture f(content(QSize(64, 48)));
    // A file where the folder should be: the folder cannot be made.
    const QString blocker = f.settings.saveDirectory;
    QVERIFY(QDir().mkpath(QFileInfo(blocker).absolutePath()));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    f.settings.saveDirectory = blocker + QStringLiteral("/inside");
    f.window->setSettings(f.settings);
    f.addItem();

    QString title;
    QString text;
    onNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QVERIFY(!f.window->save());
    QCOMPARE(title, QStringLiteral("Save Failed"));
    QVERIFY(text.contains(QDir::toNativeSeparators(f.settings.saveDirectory)));
    QVERIFY(f.window->path().isEmpty());
    QVERIFY(f.window->isNeverSaved());
    QVERIFY(f.window->isWindowModified());
    QVERIFY(!f.window->document()->undoStack()->isClean());

    // Saving from the close prompt fails the same way and keeps the window open.
    f.show();
    f.closeAnswer = QMessageBox::Save;
    onNextModal([](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->button(QMessageBox::Ok)->click();
    });
    QVERIFY(!f.window->close());
    QCoreApplication::processEvents();
    QVERIFY(f.window);
    QVERIFY(f.window->isVisible());
}

void EditorWindowTest::saveAsChoosesFormatBySuffix_data()
{
    QTest::addColumn<ImageFormat>("defaultFormat");
    QTest::addColumn<ImageFormat>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");

    const QByteArray png("\x89PNG", 4);
    const QByteArray jpeg("\xff\xd8\xff", 3);
    QTest::newRow("shot.jpg with PNG as default")
        << ImageFormat::Png << ImageFormat::Png << QStringLiteral("shot.jpg") << jpeg;
    QTest::newRow("x.webp while the PNG filter is picked")
        << ImageFormat::Png << ImageFormat::Png << QStringLiteral("x.webp") << QByteArray("RIFF");
    QTest::newRow("upper-case JPEG suffix")
        << ImageFormat::Png << ImageFormat::Png << QStringLiteral("SHOT.JPEG") << jpeg;
    QTest::newRow("y.png with JPEG as default")
        << ImageFormat::Jpeg << ImageFormat::Jpeg << QStringLiteral("y.png") << png;
    QTest::newRow("no suffix falls back to the default")
        << ImageFormat::Jpeg << ImageFormat::Png << QStringLiteral("plain") << jpeg;
}

void EditorWindowTest::saveAsChoosesFormatBySuffix()
{
    QFETCH(ImageFormat, defaultFormat);
    QFETCH(ImageFormat, filter);
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);

    Fixture f(content(QSize(64, 48)), defaultFormat);
    const QString folder = freshFolder();
    f.chosenPath = folder + QLatin1Char('/') + name;
    f.filterToPick = fileDialogFilter(filter);
    QVERIFY(f.window->saveAs());
    QVERIFY(head(f.chosenPath, 4).startsWith(magic));
    if (magic == "RIFF")
        QCOMPARE(head(f.chosenPath, 12).mid(8), QByteArray("WEBP"));
    QCOMPARE(f.window->path(), f.chosenPath);
    QCOMPARE(f.window->windowTitle(), name + QStringLiteral("[*] — Capturo"));
    QVERIFY(!f.window->isWindowModified());
    QCOMPARE(filesIn(folder), QStringList{name});
}

void EditorWindowTest::saveAsOffersNameAndFilter_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<ImageFormat>("defaultFormat");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<ImageFormat>("offeredFilter");

    QTest::newRow("fresh capture, PNG")
        << QString() << ImageFormat::Png << QStringLiteral(".png") << ImageFormat::Png;
    QTest::newRow("fresh capture, WebP")
        << QString() << ImageFormat::WebP << QStringLiteral(".webp") << ImageFormat::WebP;
    QTest::newRow("opened JPEG") << QStringLiteral("/pictures/holiday.jpeg") << ImageFormat::Png
                                 << QStringLiteral(".jpeg") << ImageFormat::Jpeg;
    // A format the program cannot write is offered under the default format's suffix.
    QTest::newRow("opened GIF") << QStringLiteral("/pictures/anim.gif") << ImageFormat::WebP
                                << QStringLiteral(".webp") << ImageFormat::WebP;
}

void EditorWindowTest::saveAsOffersNameAndFilter()
{
    QFETCH(QString, path);
    QFETCH(ImageFormat, defaultFormat);
    QFETCH(QString, suffix);
    QFETCH(ImageFormat, offeredFilter);

    Fixture f(content(QSize(64, 48), 1.0, path), defaultFormat);
    QVERIFY(!f.window->saveAs());
    QCOMPARE(f.saveDialog.size(), 4);
    QCOMPARE(f.saveDialog.at(0), QStringLiteral("Save Image"));
    const QString initial = f.saveDialog.at(1);
    if (path.isEmpty()) {
        QCOMPARE(QFileInfo(initial).absolutePath(), f.settings.saveDirectory);
        QVERIFY(!QFileInfo(initial).completeBaseName().isEmpty());
    } else {
        QCOMPARE(QFileInfo(initial).absolutePath(), QFileInfo(path).absolutePath());
        QCOMPARE(QFileInfo(initial).completeBaseName(), QFileInfo(path).completeBaseName());
    }
    QVERIFY(initial.endsWith(suffix));
    QCOMPARE(f.saveDialog.at(2), allFileDialogFilters());
    QCOMPARE(f.saveDialog.at(3), fileDialogFilter(offeredFilter));
}

void EditorWindowTest::saveAsCancelled()
{
    Fixture f(content(QSize(64, 48)));
    f.addItem();
    QVERIFY(!f.window->saveAs());
    QVERIFY(f.window->path().isEmpty());
    QVERIFY(f.window->isWindowModified());
    QVERIFY(!QFileInfo::exists(f.settings.saveDirectory));
}

void EditorWindowTest::savingOpenedUnwritableFormatAsksForName()
{
    const QString folder = freshFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString bmp = folder + QStringLiteral("/old.bmp");
    QImage original(64, 48, QImage::Format_RGB32);
    original.fill(Qt::black);
    QVERIFY(original.save(bmp, "BMP"));
    const QByteArray before = head(bmp, 1 << 20);

    Fixture f(content(QSize(64, 48), 1.0, bmp));
    f.addItem();
    QVERIFY(!f.window->save());
    QCOMPARE(f.saveDialog.value(1), folder + QStringLiteral("/old.png"));
    QCOMPARE(head(bmp, 1 << 20), before);
    QCOMPARE(f.window->path(), bmp);

    f.chosenPath = folder + QStringLiteral("/old.png");
    QVERIFY(f.window->save());
    QCOMPARE(head(bmp, 1 << 20), before);
    QVERIFY(head(f.chosenPath, 4).startsWith("\x89PNG"));
    QCOMPARE(f.window->path(), f.chosenPath);
    QVERIFY(!f.window->isWindowModified());
}

void EditorWindowTest::closePrompt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("text");

    const QString fresh =
        QStringLiteral("This screenshot has not been saved. Save it before closing?");
    QTest::newRow("fresh, cancel") << QString() << QMessageBox::Cancel << false << false << fresh;
    QTest::newRow("fresh, discard") << QString() << QMessageBox::Discard << true << false << fresh;
    QTest::newRow("fresh, save") << QString() << QMessageBox::Save << true << true << fresh;
    QTest::newRow("opened, save") << QStringLiteral("opened.png") << QMessageBox::Save << true
                                  << true
                                  << QStringLiteral(
                                         "Save your changes to opened.png before closing?");
    QTest::newRow("opened, prompt dismissed")
        << QStringLiteral("opened.png") << QMessageBox::NoButton << false << false
        << QStringLiteral("Save your changes to opened.png before closing?");
}

void EditorWindowTest::closePrompt()
{
    QFETCH(QString, path);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, closes);
    QFETCH(bool, written);
    QFETCH(QString, text);

    const QString folder = freshFolder();
    QString filePath;
    if (!path.isEmpty()) {
        QVERIFY(QDir().mkpath(folder));
        filePath = folder + QLatin1Char('/') + path;
        QImage original(64, 48, QImage::Format_RGB32);
        original.fill(Qt::black);
        QVERIFY(original.save(filePath));
    }
    Fixture f(content(QSize(64, 48), 1.0, filePath));
    f.settings.saveDirectory = folder;
    f.window->setSettings(f.settings);
    f.show();
    f.addItem();
    f.closeAnswer = answer;

    QCOMPARE(f.window->close(), closes);
    QCOMPARE(f.prompts, QStringList{QStringLiteral("Keep This Image?|") + text});
    if (closes) {
        QTRY_VERIFY(!f.window);
    } else {
        QCoreApplication::processEvents();
        QVERIFY(f.window);
        QVERIFY(f.window->isVisible());
    }
    const QStringList files = filesIn(folder);
    QCOMPARE(files.size(), (written || !path.isEmpty()) ? 1 : 0);
    if (!files.isEmpty()) {
        const QImage onDisk(QDir(folder).filePath(files.front()));
        QCOMPARE(onDisk.pixelColor(15, 15) == QColor(Qt::red), written);
    }
}

void EditorWindowTest::undoBackToSavedState_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("modifiedAfterUndo");

    QTest::newRow("opened file") << QStringLiteral("/somewhere/opened.png") << false;
    QTest::newRow("never-saved capture") << QString() << true;
}

void EditorWindowTest::undoBackToSavedState()
{
    QFETCH(QString, path);
    QFETCH(bool, modifiedAfterUndo);

    Fixture f(content(QSize(64, 48), 1.0, path));
    f.show();
    f.addItem();
    QVERIFY(f.window->isWindowModified());
    f.action("undoAction")->trigger();
    QCOMPARE(f.window->isWindowModified(), modifiedAfterUndo);
    f.action("redoAction")->trigger();
    QVERIFY(f.window->isWindowModified());
    f.action("undoAction")->trigger();

    f.closeAnswer = QMessageBox::Cancel;
    f.window->close();
    QCOMPARE(f.prompts.size(), modifiedAfterUndo ? 1 : 0);
    QCOMPARE(f.window.isNull(), false);
    if (!modifiedAfterUndo)
        QTRY_VERIFY(!f.window);
}

void EditorWindowTest::doneDeliversAndClosesWithoutPrompt()
{
    Fixture f(content(QSize(120, 80), 2.0));
    f.show();
    f.addItem();
    QSignalSpy delivered(f.window.data(), &EditorWindow::deliverRequested);
    f.action("doneAction")->trigger();
    QCOMPARE(delivered.count(), 1);
    const QImage image = delivered.at(0).at(0).value<QImage>();
    QCOMPARE(image.size(), QSize(120, 80));
    QCOMPARE(image.devicePixelRatio(), 1.0);
    QCOMPARE(delivered.at(0).at(1).value<OutputAction>(), OutputAction::Default);
    QVERIFY(f.prompts.isEmpty());
    QTRY_VERIFY(!f.window);
}

void EditorWindowTest::uploadAndCopy()
{
    Fixture f(content(QSize(120, 80)));
    f.addItem();
    QSignalSpy delivered(f.window.data(), &EditorWindow::deliverRequested);
    f.action("uploadAction")->trigger();
    QCOMPARE(delivered.count(), 1);
    QCOMPARE(delivered.at(0).at(1).value<OutputAction>(), OutputAction::Upload);
    QVERIFY(f.window->isWindowModified());

    f.action("copyAction")->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(120, 80));
    QCOMPARE(copied.pixelColor(15, 15), QColor(Qt::red));
    const QByteArray png =
        QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
    QVERIFY(!png.isEmpty());
    QCOMPARE(png, encodeOpaquePng(copied));
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("Copied to the clipboard."));
    QCOMPARE(delivered.count(), 1);
}

void EditorWindowTest::copyTextAndPinHandThePictureBack()
{
    Fixture f(content(QSize(240, 160), 2.0));
    // A solid box that hides part of the picture, and an outline that only marks a spot.
    f.addItem();
    f.window->document()->add(std::make_shared<BoxAnnotation>(
        Annotation::Kind::Rectangle, Style{Qt::red, 2, false}, QRectF(60, 40, 40, 30)));
    const QPoint onOutline(120, 100);
    QSignalSpy delivered(f.window.data(), &EditorWindow::deliverRequested);
    QSignalSpy pinned(f.window.data(), &EditorWindow::pinRequested);

    QCOMPARE(f.action("copyTextAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(f.window->actions().contains(f.action("copyTextAction")));
    f.action("copyTextAction")->trigger();
    QCOMPARE(delivered.count(), 1);
    QCOMPARE(delivered.at(0).at(1).value<OutputAction>(), OutputAction::Text);
    // The text is read from the picture as it is shared, without the notes drawn on it: what
    // the solid box hides stays hidden, the outline is not there.
    const QImage read = delivered.at(0).at(0).value<QImage>();
    QCOMPARE(read.size(), QSize(240, 160));
    QCOMPARE(read.pixelColor(30, 30), QColor(Qt::red));
    QCOMPARE(read.pixelColor(onOutline), pictureColor);

    QCOMPARE(f.action("pinAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QVERIFY(f.window->actions().contains(f.action("pinAction")));
    f.action("pinAction")->trigger();
    QCOMPARE(pinned.count(), 1);
    const QImage shown = pinned.at(0).at(0).value<QImage>();
    QCOMPARE(shown.pixelColor(30, 30), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(onOutline), QColor(Qt::red));
    const QImage pinText = pinned.at(0).at(1).value<QImage>();
    QCOMPARE(pinText.pixelColor(30, 30), QColor(Qt::red));
    QCOMPARE(pinText.pixelColor(onOutline), pictureColor);
    QCOMPARE(pinned.at(0).at(2).toDouble(), 2.0);
    QCOMPARE(delivered.count(), 1);
}

void EditorWindowTest::typedTextIsSavedAndCtrlReturnOnlyEndsTyping()
{
    Fixture f(content(QSize(400, 300), 1.0, freshFolder() + QStringLiteral("/typed.png")));
    f.show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    EditorCanvas *canvas = f.window->canvas();
    QSignalSpy delivered(f.window.data(), &EditorWindow::deliverRequested);

    QTest::keyClick(canvas, Qt::Key_T);
    QCOMPARE(f.window->controller()->tool(), Tool::Text);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, f.at(QPointF(40, 40)).toPoint());
    QVERIFY(canvas->textInput());
    QTRY_VERIFY(canvas->textInput()->hasFocus());
    QTest::keyClicks(canvas->textInput(), QStringLiteral("first"));
    // Ctrl+Return is also the Done shortcut; while typing it only ends the text.
    QTest::keyClick(canvas->textInput(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(f.window->document()->count(), 1);
    QVERIFY(delivered.isEmpty());
    QVERIFY(f.window);

    QCoreApplication::processEvents();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, f.at(QPointF(40, 150)).toPoint());
    QVERIFY(canvas->textInput());
    QTest::keyClicks(canvas->textInput(), QStringLiteral("second"));
    // Saving commits the text first, so the file and the saved state both include it.
    QTest::keyClick(canvas->textInput(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.window->document()->count(), 2);
    QVERIFY(!canvas->textInput());
    QVERIFY(!f.window->isWindowModified());
    QVERIFY(QFileInfo::exists(f.window->path()));
    QCOMPARE(QImage(f.window->path()),
             f.window->document()->render().convertToFormat(QImage(f.window->path()).format()));
}

void EditorWindowTest::styleAndOpenRequests()
{
    Fixture f(content(QSize(64, 48)));
    QSignalSpy styles(f.window.data(), &EditorWindow::styleChanged);
    QSignalSpy opens(f.window.data(), &EditorWindow::openFileRequested);
    const Style blue{QColor(59, 130, 246), 0, true};
    f.window->controller()->setStyle(blue);
    QCOMPARE(styles.count(), 1);
    QCOMPARE(styles.at(0).at(0).value<Style>(), blue);
    f.action("openAction")->trigger();
    QCOMPARE(opens.count(), 1);
    QCOMPARE(f.action("openAction")->shortcut(), QKeySequence(QKeySequence::Open));
}

void EditorWindowTest::destroyedWhileTypingAndDragging()
{
    // The application may delete an editor outright (at quit); half-finished input must not
    // reach a document that is already gone.
    {
        Fixture f(content(QSize(200, 100)));
        f.show();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        f.window->controller()->setTool(Tool::Text);
        QTest::mouseClick(f.window->canvas(), Qt::LeftButton, {}, f.at(QPointF(20, 20)).toPoint());
        QVERIFY(f.window->canvas()->textInput());
        QTest::keyClicks(f.window->canvas()->textInput(), QStringLiteral("unfinished"));
        delete f.window.data();
    }
    {
        Fixture f(content(QSize(200, 100)));
        f.show();
        f.window->controller()->setTool(Tool::Rectangle);
        EditorCanvas *canvas = f.window->canvas();
        const QPointF local = f.at(QPointF(10, 10));
        QMouseEvent press(QEvent::MouseButtonPress, local, canvas->mapToGlobal(local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &press);
        QCOMPARE(f.window->controller()->dragState(), ToolController::Creating);
        delete f.window.data();
    }
}

void EditorWindowTest::replacedSettingsApplyToNextSave()
{
    Fixture f(content(QSize(64, 48)));
    AppSettings changed = f.settings;
    changed.saveDirectory = freshFolder();
    changed.imageFormat = ImageFormat::Jpeg;
    f.window->setSettings(changed);
    QVERIFY(f.window->save());
    QVERIFY(filesIn(f.settings.saveDirectory).isEmpty());
    const QStringList files = filesIn(changed.saveDirectory);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.front().endsWith(QStringLiteral(".jpg")));
}

QTEST_MAIN(EditorWindowTest)
#include "tst_EditorWindow.moc"
