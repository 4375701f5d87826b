#pragma once

#include "annotate/EditableImage.h"
#include "annotate/Style.h"
#include "annotate/Tool.h"
#include "core/Command.h"
#include "settings/AppSettings.h"

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;

namespace capturo {

namespace annotate {
class AnnotationToolbar;
class Document;
class ToolController;
} // namespace annotate

class EditorCanvas;

// One picture with its annotations, open for editing. The window saves on its own; every other
// output (upload, the after-capture actions) goes back to the application as a flattened image.
class EditorWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Asks for the file to save as: (parent, title, initial path, filters, in/out chosen
    // filter) → path, empty when the user cancelled.
    using SavePathPrompt = std::function<QString(QWidget *, const QString &, const QString &,
                                                 const QString &, QString *)>;
    // Asks whether to keep unsaved work: (parent, title, text) → Save, Discard or Cancel.
    using ClosePrompt =
        std::function<QMessageBox::StandardButton(QWidget *, const QString &, const QString &)>;

    EditorWindow(const annotate::EditableImage &content, const AppSettings &settings,
                 const annotate::Style &style, QWidget *parent = nullptr);
    ~EditorWindow() override;

    // The tools the editor offers, in toolbar order.
    [[nodiscard]] static QList<annotate::Tool> editorTools();

    [[nodiscard]] AppSettings settings() const { return m_settings; }
    // Later saves use the new folder, template, format and quality.
    void setSettings(const AppSettings &settings) { m_settings = settings; }
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] bool isNeverSaved() const { return m_neverSaved; }

    [[nodiscard]] annotate::Document *document() const { return m_document; }
    [[nodiscard]] annotate::ToolController *controller() const { return m_controller; }
    [[nodiscard]] EditorCanvas *canvas() const { return m_canvas; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scrollArea; }
    [[nodiscard]] annotate::AnnotationToolbar *annotationToolbar() const { return m_toolbar; }
    [[nodiscard]] QLabel *sizeLabel() const { return m_sizeLabel; }
    [[nodiscard]] QLabel *zoomLabel() const { return m_zoomLabel; }

    // Both default to the standard dialogs; tests and other hosts replace them.
    void setSavePathPrompt(SavePathPrompt prompt);
    void setClosePrompt(ClosePrompt prompt);

    // True once the picture is written; false after a failure (already shown) or a cancel.
    bool save();
    bool saveAs();
    bool saveTo(const QString &path);
    void copyImage();
    void upload();
    void done();
    // Reads the text of the picture as it was captured, without the annotations on it.
    void copyText();
    void pin();

Q_SIGNALS:
    void deliverRequested(const QImage &image, capturo::OutputAction action);
    // Keep the picture on the screen: `image` with its annotations, `pixels` without them (what
    // the pin's Copy Text reads), `devicePixelRatio` image pixels per logical pixel.
    void pinRequested(const QImage &image, const QImage &pixels, double devicePixelRatio);
    void openFileRequested();
    void styleChanged(const capturo::annotate::Style &style);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildActions();
    void updateTitle();
    void updateStatus();
    void updateCropHint();
    void savedAs(const QString &path);
    void showSaveFailure(const QString &error);
    // Commits typed text first, so that what is written is what the user sees.
    [[nodiscard]] QImage flattened();
    QAction *addWindowAction(QAction *action);
    [[nodiscard]] int toolbarsWidth() const;

    AppSettings m_settings;
    QString m_path;
    bool m_neverSaved = true;
    bool m_firstShow = true;
    annotate::Document *m_document = nullptr;
    annotate::ToolController *m_controller = nullptr;
    EditorCanvas *m_canvas = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    annotate::AnnotationToolbar *m_toolbar = nullptr;
    QToolBar *m_toolsBar = nullptr;
    QToolBar *m_deliverBar = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_cropAction = nullptr;
    SavePathPrompt m_savePathPrompt;
    ClosePrompt m_closePrompt;
};

} // namespace capturo
