#include "editor/EditorWindow.h"

#include "annotate/AnnotationToolbar.h"
#include "annotate/Document.h"
#include "annotate/ToolController.h"
#include "core/Appearance.h"
#include "core/LogCategories.h"
#include "editor/EditorCanvas.h"
#include "export/ImageExport.h"
#include "export/ImageMimeData.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSizePolicy>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace capturo {

using annotate::Tool;

namespace {

QString defaultSavePath(QWidget *parent, const QString &title, const QString &initialPath,
                        const QString &filters, QString *selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, title, initialPath, filters, selectedFilter);
}

QMessageBox::StandardButton defaultClosePrompt(QWidget *parent, const QString &title,
                                               const QString &text)
{
    return QMessageBox::question(parent, title, text,
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                 QMessageBox::Save);
}

// True when the file name itself names a format the program writes, so that saving under it
// keeps name and contents in agreement.
bool namesWritableFormat(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return imageFormatFromName(suffix, ImageFormat::Png) ==
           imageFormatFromName(suffix, ImageFormat::Jpeg);
}

} // namespace

QList<Tool> EditorWindow::editorTools()
{
    return {Tool::Select, Tool::Crop,         Tool::Rectangle, Tool::Ellipse,
            Tool::Arrow,  Tool::Line,         Tool::Pen,       Tool::Highlighter,
            Tool::Text,   Tool::NumberedStep, Tool::Blur,      Tool::Pixelate};
}

EditorWindow::EditorWindow(const annotate::EditableImage &content, const AppSettings &settings,
                           const annotate::Style &style, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_path(content.path)
    , m_neverSaved(content.path.isEmpty())
    , m_savePathPrompt(defaultSavePath)
    , m_closePrompt(defaultClosePrompt)
{
    m_document = new annotate::Document(this);
    m_controller = new annotate::ToolController(m_document, this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(applicationIcon());

    m_document->setImage(content.image, content.devicePixelRatio);
    for (const auto &item : content.annotations) {
        if (item)
            m_document->insertAt(m_document->count(), item);
    }

    m_controller->setTools(editorTools());
    m_controller->setStyle(style);
    m_controller->setTool(Tool::Arrow);
    connect(m_controller, &annotate::ToolController::styleChanged, this,
            &EditorWindow::styleChanged);

    m_canvas = new EditorCanvas(m_controller);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setBackgroundRole(QPalette::Mid);
    m_scrollArea->setWidget(m_canvas);
    setCentralWidget(m_scrollArea);

    m_sizeLabel = new QLabel(this);
    m_zoomLabel = new QLabel(this);
    statusBar()->addPermanentWidget(m_sizeLabel);
    statusBar()->addPermanentWidget(m_zoomLabel);

    connect(m_canvas, &EditorCanvas::zoomChanged, this, &EditorWindow::updateStatus);
    connect(m_document, &annotate::Document::imageChanged, this, &EditorWindow::updateStatus);
    connect(m_document->undoStack(), &QUndoStack::cleanChanged, this, &EditorWindow::updateTitle);
    connect(m_canvas, &EditorCanvas::cropBoxChanged, this, &EditorWindow::updateCropHint);

    buildActions();
    updateTitle();
    updateStatus();

    const QScreen *screen = this->screen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1280, 800);
    const QSizeF logical = m_document->logicalSize();
    const QSize wanted =
        QSize(int(std::lround(logical.width())) + 88, int(std::lround(logical.height())) + 188)
            .expandedTo(QSize(720, 480));
    resize(std::min(std::max(wanted.width(), toolbarsWidth()), int(0.9 * available.width())),
           std::min(wanted.height(), int(0.9 * available.height())));

    m_canvas->setFocus(Qt::OtherFocusReason);
}

EditorWindow::~EditorWindow()
{
    // The children outlive this destructor: the undo stack still reports itself clean while it
    // is torn down, and the slots here must not run on a window that is half gone.
    m_document->undoStack()->disconnect(this);
    m_document->disconnect(this);
    m_controller->disconnect(this);
    m_canvas->disconnect(this);
}

void EditorWindow::setSavePathPrompt(SavePathPrompt prompt)
{
    m_savePathPrompt = prompt ? std::move(prompt) : SavePathPrompt(defaultSavePath);
}

void EditorWindow::setClosePrompt(ClosePrompt prompt)
{
    m_closePrompt = prompt ? std::move(prompt) : ClosePrompt(defaultClosePrompt);
}

QAction *EditorWindow::addWindowAction(QAction *action)
{
    // Menus are not always visible; the window itself keeps every shortcut working.
    if (!action->shortcuts().isEmpty())
        addAction(action);
    return action;
}

void EditorWindow::buildActions()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    QAction *open = file->addAction(tr("&Open Image…"), this, &EditorWindow::openFileRequested);
    open->setObjectName(QStringLiteral("openAction"));
    open->setShortcut(QKeySequence::Open);
    addWindowAction(open);
    file->addSeparator();

    QAction *save = file->addAction(tr("&Save"), this, [this] { this->save(); });
    save->setObjectName(QStringLiteral("saveAction"));
    save->setShortcut(QKeySequence::Save);
    addWindowAction(save);

    QAction *saveAs = file->addAction(tr("Save &As…"), this, [this] { this->saveAs(); });
    saveAs->setObjectName(QStringLiteral("saveAsAction"));
    // The desktop's standard key, or the one the capture toolbar shows where the desktop
    // names none (a plain X11 session has no standard Save As key).
    const QList<QKeySequence> standardSaveAs = QKeySequence::keyBindings(QKeySequence::SaveAs);
    saveAs->setShortcuts(standardSaveAs.isEmpty()
                             ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}
                             : standardSaveAs);
    addWindowAction(saveAs);

    QAction *copy = file->addAction(tr("&Copy Image"), this, &EditorWindow::copyImage);
    copy->setObjectName(QStringLiteral("copyAction"));
    copy->setShortcut(QKeySequence::Copy);
    addWindowAction(copy);

    QAction *upload = file->addAction(tr("&Upload"), this, &EditorWindow::upload);
    upload->setObjectName(QStringLiteral("uploadAction"));
    upload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    upload->setToolTip(tr("Upload to Ostrane and copy the link (%1)")
                           .arg(upload->shortcut().toString(QKeySequence::NativeText)));
    addWindowAction(upload);

    QAction *pin = file->addAction(tr("&Pin"), this, &EditorWindow::pin);
    pin->setObjectName(QStringLiteral("pinAction"));
    pin->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    pin->setToolTip(tr("Keep the picture on the screen above every window (%1)")
                        .arg(pin->shortcut().toString(QKeySequence::NativeText)));
    addWindowAction(pin);

    QAction *done = file->addAction(tr("&Done"), this, &EditorWindow::done);
    done->setObjectName(QStringLiteral("doneAction"));
    done->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    done->setToolTip(tr("Run your after-capture actions and close (%1)")
                         .arg(done->shortcut().toString(QKeySequence::NativeText)));
    addWindowAction(done);
    file->addSeparator();

    QAction *close = file->addAction(tr("&Close"), this, &QWidget::close);
    close->setObjectName(QStringLiteral("closeAction"));
    close->setShortcut(QKeySequence::Close);
    addWindowAction(close);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    QUndoStack *stack = m_document->undoStack();
    QAction *undo = stack->createUndoAction(this, tr("&Undo"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcuts(QKeySequence::Undo);
    edit->addAction(addWindowAction(undo));
    QAction *redo = stack->createRedoAction(this, tr("&Redo"));
    redo->setObjectName(QStringLiteral("redoAction"));
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    const QKeySequence ctrlY(Qt::CTRL | Qt::Key_Y);
    if (!redoKeys.contains(ctrlY))
        redoKeys.append(ctrlY);
    redo->setShortcuts(redoKeys);
    edit->addAction(addWindowAction(redo));
    edit->addSeparator();

    m_deleteAction = edit->addAction(tr("&Delete Annotation"), m_controller,
                                     &annotate::ToolController::deleteSelection);
    m_deleteAction->setObjectName(QStringLiteral("deleteAction"));
    m_deleteAction->setEnabled(false);
    connect(m_controller, &annotate::ToolController::selectionChanged, this,
            [this] { m_deleteAction->setEnabled(m_controller->selectedItem() != nullptr); });

    m_cropAction = edit->addAction(tr("C&rop to Box"), m_canvas, &EditorCanvas::applyCrop);
    m_cropAction->setObjectName(QStringLiteral("cropAction"));
    m_cropAction->setEnabled(false);
    edit->addSeparator();

    QAction *copyText = edit->addAction(tr("Copy &Text"), this, &EditorWindow::copyText);
    copyText->setObjectName(QStringLiteral("copyTextAction"));
    copyText->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    addWindowAction(copyText);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    QAction *zoomIn = view->addAction(tr("Zoom &In"), this,
                                      [this] { m_canvas->setZoom(m_canvas->zoom() * 1.25); });
    zoomIn->setObjectName(QStringLiteral("zoomInAction"));
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    addWindowAction(zoomIn);
    QAction *zoomOut = view->addAction(tr("Zoom &Out"), this,
                                       [this] { m_canvas->setZoom(m_canvas->zoom() / 1.25); });
    zoomOut->setObjectName(QStringLiteral("zoomOutAction"));
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    addWindowAction(zoomOut);
    QAction *actual = view->addAction(tr("&Actual Size"), this, [this] { m_canvas->setZoom(1.0); });
    actual->setObjectName(QStringLiteral("actualSizeAction"));
    actual->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    addWindowAction(actual);
    QAction *fit = view->addAction(tr("&Fit to Window"), this, [this] {
        m_canvas->setZoom(m_canvas->fitZoom(m_scrollArea->viewport()->size()));
    });
    fit->setObjectName(QStringLiteral("fitAction"));
    fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_9));
    addWindowAction(fit);

    QToolBar *tools = addToolBar(tr("Tools"));
    tools->setObjectName(QStringLiteral("toolsToolBar"));
    tools->setMovable(false);
    tools->setFloatable(false);
    m_toolbar = new annotate::AnnotationToolbar(m_controller, editorTools(), true, tools);
    tools->addWidget(m_toolbar);
    m_toolsBar = tools;
    // The delivery buttons have a toolbar of their own, which moves to a second row when the
    // window is too narrow for both, instead of hiding Upload and Done behind an overflow menu.
    QToolBar *deliver = addToolBar(tr("Deliver"));
    deliver->setObjectName(QStringLiteral("deliverToolBar"));
    deliver->setMovable(false);
    deliver->setFloatable(false);
    m_deliverBar = deliver;
    auto *spacer = new QWidget(deliver);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    deliver->addWidget(spacer);
    for (QAction *action : {copy, save, saveAs, upload, done}) {
        auto *button = new QToolButton(deliver);
        button->setObjectName(action->objectName() + QStringLiteral("Button"));
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Clicking must leave the keyboard focus in an open text input, so its text is
        // committed by the action rather than lost to a focus change.
        button->setFocusPolicy(Qt::NoFocus);
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        text.remove(QStringLiteral(" Image"));
        button->setText(text);
        if (action == done) {
            QFont font = button->font();
            font.setWeight(QFont::Bold);
            button->setFont(font);
        }
        deliver->addWidget(button);
    }
}

int EditorWindow::toolbarsWidth() const
{
    // Both toolbars side by side, with the window's own margins and the toolbars' handles.
    return m_toolsBar->sizeHint().width() + m_deliverBar->sizeHint().width() + 16;
}

void EditorWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const bool oneRow = width() >= toolbarsWidth();
    if (oneRow == !toolBarBreak(m_deliverBar))
        return;
    if (oneRow)
        removeToolBarBreak(m_deliverBar);
    else
        insertToolBarBreak(m_deliverBar);
}

QImage EditorWindow::flattened()
{
    m_canvas->finishTextInput();
    return m_document->render();
}

void EditorWindow::copyImage()
{
    const QImage image = flattened();
    if (image.isNull())
        return;
    QGuiApplication::clipboard()->setMimeData(new ImageMimeData(image));
    statusBar()->showMessage(tr("Copied to the clipboard."), 4000);
}

void EditorWindow::upload()
{
    const QImage image = flattened();
    if (image.isNull())
        return;
    Q_EMIT deliverRequested(image, OutputAction::Upload);
}

void EditorWindow::copyText()
{
    m_canvas->finishTextInput();
    // The text of the picture as it would be shared, without the user's own notes on it.
    const QImage pixels = m_document->render(annotate::RenderMode::HidingOnly);
    if (pixels.isNull())
        return;
    Q_EMIT deliverRequested(pixels, OutputAction::Text);
}

void EditorWindow::pin()
{
    const QImage image = flattened();
    if (image.isNull())
        return;
    Q_EMIT pinRequested(image, m_document->render(annotate::RenderMode::HidingOnly),
                        m_document->devicePixelRatio());
}

void EditorWindow::done()
{
    const QImage image = flattened();
    if (image.isNull())
        return;
    Q_EMIT deliverRequested(image, OutputAction::Default);
    m_document->undoStack()->setClean();
    m_neverSaved = false;
    close();
}

bool EditorWindow::save()
{
    // An opened GIF, BMP or TIFF cannot be written back in its own format; writing PNG bytes
    // under its old name would silently replace the original with a mislabelled file.
    if (!m_path.isEmpty() && !namesWritableFormat(m_path))
        return saveAs();
    if (!m_path.isEmpty())
        return saveTo(m_path);
    const QDateTime now = QDateTime::currentDateTime();
    const SaveResult result = saveToFolder(flattened(), m_settings, now);
    if (!result.ok()) {
        showSaveFailure(result.error);
        return false;
    }
    savedAs(result.path);
    return true;
}

bool EditorWindow::saveAs()
{
    QString initial = m_path;
    if (!initial.isEmpty() && !namesWritableFormat(initial)) {
        const QFileInfo info(initial);
        initial = info.dir().filePath(info.completeBaseName() + QLatin1Char('.') +
                                      imageFormatName(m_settings.imageFormat));
    }
    if (initial.isEmpty()) {
        const QString name = expandFileNameTemplate(m_settings.fileNameTemplate,
                                                    QDateTime::currentDateTime(), false);
        initial = QDir(m_settings.saveDirectory)
                      .filePath(name + QLatin1Char('.') + imageFormatName(m_settings.imageFormat));
    }
    QString filter =
        fileDialogFilter(imageFormatFromName(QFileInfo(initial).suffix(), m_settings.imageFormat));
    const QString chosen =
        m_savePathPrompt(this, tr("Save Image"), initial, allFileDialogFilters(), &filter);
    if (chosen.isEmpty())
        return false;
    return saveTo(chosen);
}

bool EditorWindow::saveTo(const QString &path)
{
    // The name decides the format: a file called x.webp must hold WebP whatever filter was
    // picked in the dialog.
    const ImageFormat format =
        imageFormatFromName(QFileInfo(path).suffix(), m_settings.imageFormat);
    const SaveResult result = saveImage(flattened(), path, format, m_settings.jpegQuality);
    if (!result.ok()) {
        showSaveFailure(result.error);
        return false;
    }
    savedAs(result.path.isEmpty() ? path : result.path);
    return true;
}

void EditorWindow::savedAs(const QString &path)
{
    m_path = path;
    m_neverSaved = false;
    m_document->undoStack()->setClean();
    updateTitle();
    statusBar()->showMessage(tr("Saved as %1").arg(QDir::toNativeSeparators(path)), 6000);
}

void EditorWindow::showSaveFailure(const QString &error)
{
    qCWarning(lcApp) << "Saving the edited image failed:" << error;
    QMessageBox::warning(this, tr("Save Failed"), error, QMessageBox::Ok);
}

void EditorWindow::updateTitle()
{
    const QString name = m_path.isEmpty() ? tr("Screenshot") : QFileInfo(m_path).fileName();
    setWindowTitle(tr("%1[*] — Capturo").arg(name));
    setWindowModified(m_neverSaved || !m_document->undoStack()->isClean());
}

void EditorWindow::updateStatus()
{
    const QImage image = m_document->image();
    m_sizeLabel->setText(tr("%1 × %2 px").arg(image.width()).arg(image.height()));
    m_zoomLabel->setText(tr("%1%").arg(std::lround(m_canvas->zoom() * 100)));
}

void EditorWindow::updateCropHint()
{
    const bool box = m_canvas->hasCropBox();
    m_cropAction->setEnabled(box);
    if (box)
        statusBar()->showMessage(tr("Press Enter or double-click the box to crop; Esc to cancel."));
    else
        statusBar()->clearMessage();
}

void EditorWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // The viewport has its real size only once the window is laid out.
    QTimer::singleShot(0, this, [this] {
        const double fit = m_canvas->fitZoom(m_scrollArea->viewport()->size());
        if (fit < 1.0)
            m_canvas->setZoom(fit);
        m_canvas->resize(m_canvas->sizeHint());
    });
}

void EditorWindow::closeEvent(QCloseEvent *event)
{
    m_canvas->finishTextInput();
    if (!m_neverSaved && m_document->undoStack()->isClean()) {
        event->accept();
        return;
    }
    const QString text =
        m_path.isEmpty()
            ? tr("This screenshot has not been saved. Save it before closing?")
            : tr("Save your changes to %1 before closing?").arg(QFileInfo(m_path).fileName());
    const QMessageBox::StandardButton answer = m_closePrompt(this, tr("Keep This Image?"), text);
    if (answer == QMessageBox::Discard || (answer == QMessageBox::Save && save()))
        event->accept();
    else
        event->ignore();
}

} // namespace capturo
