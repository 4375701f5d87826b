#include "capture/CaptureSession.h"

#include "annotate/Document.h"
#include "annotate/ToolController.h"
#include "capture/CaptureOverlay.h"
#include "core/LogCategories.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace capturo {

using annotate::Tool;

const QList<Tool> CaptureSession::overlayTools{
    Tool::Rectangle,   Tool::Ellipse, Tool::Arrow,        Tool::Line, Tool::Pen,
    Tool::Highlighter, Tool::Text,    Tool::NumberedStep, Tool::Blur, Tool::Pixelate};

namespace {

QPoint floored(QPointF point)
{
    return QPoint(int(std::floor(point.x())), int(std::floor(point.y())));
}

} // namespace

CaptureSession::CaptureSession(DesktopSnapshot snapshot, QList<WindowInfo> windows, Mode mode,
                               QObject *parent)
    : CaptureSession(mode, parent)
{
    setDesktop(std::move(snapshot), std::move(windows));
}

CaptureSession::CaptureSession(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    m_document = new annotate::Document(this);
    m_toolController = new annotate::ToolController(m_document, this);
    m_toolController->setTools(overlayTools);

    connect(m_document, &annotate::Document::changed, this, &CaptureSession::repaintArea);
    connect(m_toolController, &annotate::ToolController::repaintNeeded, this,
            &CaptureSession::repaintArea);
    connect(m_toolController, &annotate::ToolController::toolChanged, this,
            &CaptureSession::refreshOverlays);
    connect(m_toolController, &annotate::ToolController::styleChanged, this,
            &CaptureSession::annotationStyleChanged);
    connect(m_toolController, &annotate::ToolController::textEditRequested, this,
            &CaptureSession::routeTextEdit);
}

CaptureSession::~CaptureSession()
{
    for (const QPointer<CaptureOverlay> &overlay : std::as_const(m_overlays))
        delete overlay.data();
    for (const QPointer<CaptureOverlay> &overlay : std::as_const(m_prepared))
        delete overlay.data();
}

void CaptureSession::setDesktop(DesktopSnapshot snapshot, QList<WindowInfo> windows)
{
    m_snapshot = std::move(snapshot);
    m_windows = std::move(windows);
    m_selector.setBounds(m_snapshot.bounds());
    // Blur and pixelate read the frozen desktop itself, not a copy of the selection.
    m_document->setPixelSource([snapshot = m_snapshot](const QRectF &area) {
        const QRect aligned = area.toAlignedRect();
        return annotate::SourcePixels{snapshot.compose(aligned), QRectF(aligned)};
    });
}

void CaptureSession::prepareOverlays()
{
    // On Wayland the compositor settles a window's output and scale only once it is shown, and
    // the desktop's portal may ask the user first; windows made early would gain nothing.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The windows and their buffers first, so that a worker readies the memory while the
    // toolbars are built.
    for (QScreen *screen : QGuiApplication::screens()) {
        auto *overlay = new CaptureOverlay(this, screen->geometry(), screen);
        overlay->prepareWindow();
        overlay->warmBackingStore();
        m_prepared.append(overlay);
    }
    for (CaptureOverlay *overlay : std::as_const(m_prepared))
        overlay->buildControls();
}

QList<CaptureOverlay *> CaptureSession::overlays() const
{
    QList<CaptureOverlay *> live;
    for (const QPointer<CaptureOverlay> &overlay : m_overlays) {
        if (overlay)
            live.append(overlay.data());
    }
    return live;
}

bool CaptureSession::drawingToolActive() const
{
    return m_toolController->tool() != Tool::AdjustSelection;
}

void CaptureSession::start()
{
    const QList<QScreen *> liveScreens = QGuiApplication::screens();
    for (const ScreenImage &screen : m_snapshot.screens()) {
        QScreen *match = nullptr;
        for (QScreen *candidate : liveScreens) {
            if (candidate->name() == screen.name) {
                match = candidate;
                break;
            }
        }
        if (!match) {
            for (QScreen *candidate : liveScreens) {
                if (candidate->geometry().topLeft() == screen.geometry.topLeft())
                    match = candidate;
            }
        }
        CaptureOverlay *overlay = nullptr;
        for (qsizetype i = 0; i < m_prepared.size(); ++i) {
            CaptureOverlay *prepared = m_prepared.at(i);
            if (prepared && match && prepared->liveScreen() == match &&
                prepared->screenGeometry() == screen.geometry) {
                overlay = prepared;
                m_prepared.removeAt(i);
                break;
            }
        }
        if (overlay)
            overlay->setScreenImage(screen);
        else
            overlay = new CaptureOverlay(this, screen, match);
        m_overlays.append(overlay);
    }
    // Screens that went away or moved since the overlays were prepared.
    for (const QPointer<CaptureOverlay> &prepared : std::as_const(m_prepared))
        delete prepared.data();
    m_prepared.clear();

    // Wayland never tells a program where the pointer is until it moves over its window.
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        const QPoint pointer = QCursor::pos();
        if (m_snapshot.bounds().contains(pointer)) {
            m_cursorPos = pointer;
            m_cursorKnown = true;
            updateHover();
        }
    }

    for (CaptureOverlay *overlay : overlays())
        overlay->showOnScreen();
    activateOverlayUnderPointer();
}

void CaptureSession::activateOverlayUnderPointer()
{
    CaptureOverlay *chosen = nullptr;
    for (CaptureOverlay *overlay : overlays()) {
        if (!chosen || (m_cursorKnown && overlay->screenGeometry().contains(m_cursorPos)))
            chosen = overlay;
    }
    if (chosen)
        chosen->activate();
}

void CaptureSession::raiseOverlays()
{
    if (m_finished)
        return;
    for (CaptureOverlay *overlay : overlays())
        overlay->raise();
    activateOverlayUnderPointer();
}

void CaptureSession::confirm(OutputAction action)
{
    if (m_finished || m_selector.selection().isEmpty())
        return;
    // Text still being typed is part of what the user sees, so it becomes an annotation.
    for (CaptureOverlay *overlay : overlays())
        overlay->finishTextInput();
    if (action == OutputAction::Default)
        action = m_defaultAction;

    const QRect selection = m_selector.selection();
    if (action == OutputAction::Edit) {
        annotate::EditableImage content = editableContent();
        if (content.image.isNull())
            return;
        m_finished = true;
        Q_EMIT editRequested(content, selection);
        close();
        return;
    }

    const QImage image =
        composed(selection, action == OutputAction::Text ? annotate::RenderMode::HidingOnly
                                                         : annotate::RenderMode::Everything);
    if (image.isNull())
        return;
    m_finished = true;
    Q_EMIT captured(image, selection, action);
    close();
}

void CaptureSession::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT cancelled();
    close();
}

QImage CaptureSession::composed(const QRect &logicalRect, annotate::RenderMode mode) const
{
    QImage image = m_snapshot.compose(logicalRect);
    if (image.isNull() || m_document->count() == 0)
        return image;
    const double scale = double(image.width()) / logicalRect.width();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.translate(-logicalRect.topLeft());
    painter.setClipRect(logicalRect, Qt::ReplaceClip);
    m_document->paint(painter, QRectF(), mode);
    painter.end();
    return image;
}

annotate::EditableImage CaptureSession::editableContent() const
{
    const QRect selection = m_selector.selection();
    annotate::EditableImage content;
    content.image = m_snapshot.compose(selection);
    content.devicePixelRatio =
        content.image.isNull() ? 1.0 : double(content.image.width()) / selection.width();
    content.annotations = m_document->clonedItems(-QPointF(selection.topLeft()));
    return content;
}

void CaptureSession::close()
{
    for (CaptureOverlay *overlay : overlays())
        overlay->hide();
    // The confirming click or key is still being delivered to an overlay right now.
    QTimer::singleShot(0, this, [this] {
        for (const QPointer<CaptureOverlay> &overlay : std::as_const(m_overlays))
            delete overlay.data();
        m_overlays.clear();
        Q_EMIT finished();
    });
}

void CaptureSession::refreshOverlays()
{
    for (CaptureOverlay *overlay : overlays())
        overlay->refresh();
}

void CaptureSession::repaintArea(const QRectF &area)
{
    for (CaptureOverlay *overlay : overlays())
        overlay->repaintArea(area);
}

void CaptureSession::routeTextEdit(QPointF topLeft, const QString &text,
                                   const annotate::Style &style)
{
    const QPoint probe = floored(topLeft) + QPoint(2, 2);
    for (CaptureOverlay *overlay : overlays()) {
        if (overlay->screenGeometry().contains(probe)) {
            overlay->openTextInput(topLeft, text, style);
            return;
        }
    }
    m_toolController->commitText(text);
}

void CaptureSession::updateHover()
{
    m_hoverRect = QRect();
    m_hoverLabel.clear();
    if (!m_cursorKnown || !m_selector.selection().isEmpty() ||
        m_selector.drag() != RegionSelector::Drag::None)
        return;
    if (const auto window = windowAt(m_windows, m_cursorPos)) {
        m_hoverRect = window->rect.intersected(m_snapshot.bounds());
        m_hoverLabel = window->title.isEmpty() ? window->appName : window->title;
        return;
    }
    if (m_mode == Region) {
        if (const auto screen = m_snapshot.screenAt(m_cursorPos)) {
            m_hoverRect = screen->geometry;
            m_hoverLabel = screen->name;
        }
    }
}

void CaptureSession::keyPress(QKeyEvent *event)
{
    qCDebug(lcCaptureInput) << "key" << event->key() << event->modifiers();
    if (m_finished)
        return;
    const bool hasSelection = !m_selector.selection().isEmpty();
    if (hasSelection && m_selector.drag() == RegionSelector::Drag::None &&
        m_toolController->keyPress(event)) {
        refreshOverlays();
        return;
    }

    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (key) {
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!hasSelection && !m_hoverRect.isEmpty())
            m_selector.setSelection(m_hoverRect);
        if (!m_selector.selection().isEmpty())
            confirm(OutputAction::Default);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        const int step = modifiers & Qt::ShiftModifier ? 10 : 1;
        const int dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
        const int dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
        m_selector.nudge(dx, dy, modifiers & Qt::ControlModifier);
        refreshOverlays();
        return;
    }
    default:
        break;
    }

    const bool control = modifiers & Qt::ControlModifier;
    if (hasSelection) {
        if (event->matches(QKeySequence::Copy))
            return confirm(OutputAction::Copy);
        if (event->matches(QKeySequence::SaveAs))
            return confirm(OutputAction::SaveAs);
        if (event->matches(QKeySequence::Save))
            return confirm(OutputAction::Save);
        if (control && key == Qt::Key_E)
            return confirm(OutputAction::Edit);
        if (control && key == Qt::Key_U)
            return confirm(OutputAction::Upload);
        if (control && key == Qt::Key_T)
            return confirm(OutputAction::Text);
        if (control && key == Qt::Key_P)
            return confirm(OutputAction::Pin);
    }
    if (control && key == Qt::Key_A) {
        m_selector.setSelection(m_snapshot.bounds());
        updateHover();
        refreshOverlays();
    }
}

void CaptureSession::pointerPress(QPointF position, Qt::MouseButton button,
                                  Qt::KeyboardModifiers modifiers)
{
    qCDebug(lcCaptureInput) << "press" << position << Qt::MouseButtons(button);
    if (m_finished)
        return;
    m_cursorPos = floored(position);
    m_cursorKnown = true;
    if (m_toolController->dragState() != annotate::ToolController::Idle)
        return;

    if (button == Qt::RightButton) {
        // A right click steps back one level: drawing → adjusting → choosing → cancelled.
        if (drawingToolActive()) {
            m_toolController->setTool(Tool::AdjustSelection);
            return;
        }
        if (m_selector.selection().isEmpty()) {
            cancel();
            return;
        }
        m_selector.clear();
        updateHover();
    } else if (button == Qt::LeftButton) {
        if (!drawingToolActive() || m_selector.selection().isEmpty() ||
            m_selector.drag() != RegionSelector::Drag::None) {
            m_selector.press(m_cursorPos, RegionSelector::handleMargin);
        } else {
            const auto handle = m_selector.hitTest(m_cursorPos, RegionSelector::handleMargin);
            if (handle == RegionSelector::Handle::Inside)
                m_toolController->mousePress(position, modifiers, 4);
            else if (handle != RegionSelector::Handle::None)
                m_selector.press(m_cursorPos, RegionSelector::handleMargin);
        }
    } else {
        return;
    }
    refreshOverlays();
}

void CaptureSession::pointerMove(QPointF position, Qt::KeyboardModifiers modifiers)
{
    qCDebug(lcCaptureInput) << "move" << position;
    if (m_finished)
        return;
    m_cursorPos = floored(position);
    m_cursorKnown = true;
    if (m_toolController->dragState() != annotate::ToolController::Idle) {
        m_toolController->mouseMove(position, modifiers);
    } else {
        m_selector.move(m_cursorPos);
        updateHover();
    }
    refreshOverlays();
}

void CaptureSession::pointerRelease(QPointF position, Qt::MouseButton button,
                                    Qt::KeyboardModifiers modifiers)
{
    qCDebug(lcCaptureInput) << "release" << position << Qt::MouseButtons(button);
    if (m_finished || button != Qt::LeftButton)
        return;
    if (m_toolController->dragState() != annotate::ToolController::Idle) {
        m_toolController->mouseRelease(position, modifiers);
    } else {
        const RegionSelector::Drag drag = m_selector.drag();
        const QRect hovered = m_hoverRect;
        const bool click = m_selector.release(floored(position));
        if (click && drag == RegionSelector::Drag::Creating && !hovered.isEmpty()) {
            m_selector.setSelection(hovered);
            if (m_mode == Window) {
                confirm(OutputAction::Default);
                return;
            }
        }
        updateHover();
    }
    refreshOverlays();
}

void CaptureSession::doubleClick(QPointF position, Qt::MouseButton button)
{
    if (m_finished || button != Qt::LeftButton || drawingToolActive() ||
        m_selector.selection().isEmpty())
        return;
    if (m_selector.selection().contains(floored(position)))
        confirm(OutputAction::Default);
}

} // namespace capturo
