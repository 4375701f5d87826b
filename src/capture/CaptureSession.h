#pragma once

#include "annotate/EditableImage.h"
#include "annotate/RenderMode.h"
#include "annotate/Style.h"
#include "annotate/Tool.h"
#include "capture/DesktopSnapshot.h"
#include "capture/RegionSelector.h"
#include "capture/WindowList.h"
#include "core/Command.h"

#include <QImage>
#include <QObject>
#include <QPointer>

class QKeyEvent;

namespace capturo {

namespace annotate {
class Document;
class ToolController;
} // namespace annotate

class CaptureOverlay;

// One interactive region or window capture: the frozen desktop, the selection, the drawing
// on it, and one overlay per screen that all show this one session.
class CaptureSession : public QObject
{
    Q_OBJECT

public:
    enum Mode
    {
        Region = 0,
        Window = 1
    };

    static const QList<annotate::Tool> overlayTools;

    CaptureSession(DesktopSnapshot snapshot, QList<WindowInfo> windows, Mode mode,
                   QObject *parent = nullptr);
    // A session made before the desktop is frozen; it needs setDesktop before start.
    explicit CaptureSession(Mode mode, QObject *parent = nullptr);
    ~CaptureSession() override;

    // Builds an overlay window for every screen as it is now, while the capture waits for the
    // screen to settle; start adopts those whose screen is still where it was.
    void prepareOverlays();
    void setDesktop(DesktopSnapshot snapshot, QList<WindowInfo> windows);

    [[nodiscard]] annotate::ToolController *toolController() const { return m_toolController; }
    [[nodiscard]] annotate::Document *document() const { return m_document; }
    void setDefaultAction(OutputAction action) { m_defaultAction = action; }
    [[nodiscard]] OutputAction defaultAction() const { return m_defaultAction; }

    void start();
    void raiseOverlays();
    void confirm(OutputAction action);
    void cancel();
    [[nodiscard]] annotate::EditableImage editableContent() const;
    // A part of the desktop (logical coordinates) with the items drawn on it: all of them, or
    // for reading its text only those that hide something, so that neither the hidden text nor
    // the user's own labels are read.
    [[nodiscard]] QImage
    composed(const QRect &logicalRect,
             annotate::RenderMode mode = annotate::RenderMode::Everything) const;
    void refreshOverlays();

    // Input from the overlays, in logical desktop coordinates.
    void keyPress(QKeyEvent *event);
    void pointerPress(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void pointerMove(QPointF position, Qt::KeyboardModifiers modifiers);
    void pointerRelease(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void doubleClick(QPointF position, Qt::MouseButton button);
    void updateHover();

    [[nodiscard]] const DesktopSnapshot &snapshot() const { return m_snapshot; }
    [[nodiscard]] const QList<WindowInfo> &windows() const { return m_windows; }
    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] const RegionSelector &selector() const { return m_selector; }
    [[nodiscard]] QRect selection() const { return m_selector.selection(); }
    [[nodiscard]] QPoint cursorPos() const { return m_cursorPos; }
    [[nodiscard]] bool cursorKnown() const { return m_cursorKnown; }
    [[nodiscard]] QRect hoverRect() const { return m_hoverRect; }
    [[nodiscard]] QString hoverLabel() const { return m_hoverLabel; }
    [[nodiscard]] bool isFinished() const { return m_finished; }
    [[nodiscard]] QList<CaptureOverlay *> overlays() const;
    [[nodiscard]] bool drawingToolActive() const;

Q_SIGNALS:
    void captured(const QImage &image, const QRect &logicalRect, capturo::OutputAction action);
    void editRequested(const capturo::annotate::EditableImage &content, const QRect &logicalRect);
    void annotationStyleChanged(const capturo::annotate::Style &style);
    void cancelled();
    void finished();

private:
    void repaintArea(const QRectF &area);
    void routeTextEdit(QPointF topLeft, const QString &text, const annotate::Style &style);
    void activateOverlayUnderPointer();
    void close();

    DesktopSnapshot m_snapshot;
    QList<WindowInfo> m_windows;
    Mode m_mode;
    RegionSelector m_selector;
    annotate::Document *m_document = nullptr;
    annotate::ToolController *m_toolController = nullptr;
    OutputAction m_defaultAction = OutputAction::Default;
    QList<QPointer<CaptureOverlay>> m_overlays;
    QList<QPointer<CaptureOverlay>> m_prepared;
    QPoint m_cursorPos;
    bool m_cursorKnown = false;
    QRect m_hoverRect;
    QString m_hoverLabel;
    bool m_finished = false;
};

} // namespace capturo
