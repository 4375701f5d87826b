// Editor windows from the controller's side: opening captures and files, and what they hand back.
#include "app/Application.h"

#include "core/LogCategories.h"
#include "editor/EditorWindow.h"
#include "editor/ReadImageFile.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>

namespace capturo {

QList<EditorWindow *> Application::editors() const
{
    QList<EditorWindow *> open;
    for (const QPointer<EditorWindow> &editor : m_editors) {
        if (editor)
            open.append(editor.data());
    }
    return open;
}

void Application::openEditorWindow(const annotate::EditableImage &content)
{
    auto *editor = new EditorWindow(content, m_settings, m_settings.annotateStyle);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &EditorWindow::deliverRequested, this, &Application::deliver);
    connect(editor, &EditorWindow::pinRequested, this,
            [this](const QImage &image, const QImage &pixels, double devicePixelRatio) {
                openPin(image, pixels, devicePixelRatio, std::nullopt);
            });
    connect(editor, &EditorWindow::styleChanged, this, &Application::saveAnnotateStyle);
    connect(editor, &EditorWindow::openFileRequested, this, &Application::chooseImage);
    m_editors.removeAll(QPointer<EditorWindow>());
    m_editors.append(editor);
    editor->show();
    editor->raise();
    editor->activateWindow();
}

void Application::openImage(const QString &path)
{
    QString error;
    QImage image = readImageFile(path, &error);
    if (image.isNull()) {
        showError(tr("Capturo could not open %1: %2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    // A file's pixels are screen pixels, as a capture's are: at 100 % one image pixel is one
    // pixel of the screen the editor opens on, not scaled up and blurred by the desktop scale.
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    image.setDevicePixelRatio(ratio);
    annotate::EditableImage content;
    content.image = image;
    content.devicePixelRatio = ratio;
    content.path = QFileInfo(path).absoluteFilePath();
    openEditorWindow(content);
}

void Application::chooseImage()
{
    // Each "capturo edit" without a file would otherwise stack another dialog on the first.
    if (m_choosingImage) {
        qCInfo(lcApp) << "An image is already being chosen";
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QFileDialog *>(widget) && widget->isVisible()) {
                widget->raise();
                widget->activateWindow();
            }
        }
        return;
    }
    m_choosingImage = true;
    const auto done = qScopeGuard([this] { m_choosingImage = false; });
    const QString path = QFileDialog::getOpenFileName(
        nullptr, tr("Open Image"), m_settings.saveDirectory,
        tr("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.tif *.tiff);;All files (*)"));
    if (!path.isEmpty())
        openImage(path);
}

} // namespace capturo
