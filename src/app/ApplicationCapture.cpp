// The capture half of the controller: from a request to a delivered image.
#include "app/Application.h"

#include "app/CaptureDelivery.h"
#include "app/ScreenClearance.h"

#include "annotate/Document.h"
#include "annotate/ToolController.h"
#include "capture/CaptureOverlay.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenGrabber.h"
#include "capture/WindowList.h"
#include "core/LogCategories.h"
#include "core/Memory.h"
#include "ocr/TextRecognizer.h"
#include "shell/MainWindow.h"
#include "shell/Notifier.h"
#include "shell/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace capturo {

void Application::requestCapture(CaptureMode mode, int delayMs, OutputAction action)
{
    if (m_capturing) {
        if (m_session) {
            qCInfo(lcApp) << "A capture is already open; bringing it to the front";
            m_session->raiseOverlays();
        } else {
            qCInfo(lcApp) << "Ignoring a capture request while the screen is being captured";
        }
        return;
    }
    m_capturing = true;
    m_pendingAction = action;
    // A new capture replaces whatever an earlier one was still being read for.
    if (m_textRecognizer)
        m_textRecognizer->cancel();
    // Looked at before anything is hidden: a request over other programs needs no wait at all.
    const bool ownWindowsOnScreen = m_clearance->ownWindowsOnScreen() || m_notifier->showing();
    hideWindowsForCapture();
    if (delayMs > 0) {
        // A notice for every second left, each shown until the next. The last must be off the
        // screen before the grab, also where a notification server shows it; what is left of
        // it is hidden just before the grab.
        const int seconds = (delayMs + 999) / 1000;
        for (int left = seconds; left >= 1; --left) {
            const int at = std::max(0, delayMs - left * 1000);
            const int until = left > 1 ? delayMs - (left - 1) * 1000 : delayMs - noticeClearanceMs;
            const int shownMs = std::max(until - at, minimumNoticeMs);
            const auto count = [this, mode, left, shownMs] {
                notify(tr("Capturing in %n second(s)", nullptr, left), captureModeLabel(mode), {},
                       shownMs);
            };
            // Precise: a coarse timer may fire a twentieth early, and a second would be short.
            if (at == 0)
                count();
            else
                QTimer::singleShot(at, Qt::PreciseTimer, this, count);
        }
    }
    const bool grabAtOnce = delayMs <= 0 && !ownWindowsOnScreen;
    if (!grabAtOnce) {
        // Hidden windows and closing menus must have left the screen. What does not need the
        // screen is set up meanwhile: the grabber's memory, and the overlays' windows for a
        // capture that opens them.
        QTimer::singleShot(std::max(delayMs, 0), Qt::PreciseTimer, this, [this, mode] {
            hideTransientNotices();
            m_clearance->whenClear([this, mode] { grab(mode); });
        });
    }
    m_grabber->prepare();
    if (mode == CaptureMode::Region ||
        (mode == CaptureMode::Window && !m_grabber->prefersDesktopTool())) {
        m_preparedSession = std::make_unique<CaptureSession>(
            mode == CaptureMode::Window ? CaptureSession::Window : CaptureSession::Region);
        m_preparedSession->prepareOverlays();
    }
    if (grabAtOnce) {
        qCInfo(lcApp) << "Nothing of ours is on the screen; grabbing without a wait";
        grab(mode);
    }
}

namespace {

constexpr int sessionReleaseDelayMs = 300;

// On X11 without a StatusNotifier host Qt draws the tray icon as a top-level widget of its
// own; hiding it would remove the program's only visible trace until it restarts.
bool isTrayIconWidget(const QWidget *widget)
{
    return widget->inherits("QSystemTrayIconSys") ||
           widget->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

} // namespace

bool Application::isTrayIconWindow(const QWindow *window)
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (const QWidget *widget : widgets) {
        if (widget->windowHandle() == window)
            return isTrayIconWidget(widget);
    }
    return false;
}

void Application::hideWindowsForCapture()
{
    m_hiddenWindows.clear();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || qobject_cast<CaptureOverlay *>(widget) ||
            qobject_cast<QMenu *>(widget) || isTrayIconWidget(widget) ||
            widget->windowType() == Qt::ToolTip)
            continue;
        // Where a window was, not where the window manager puts it when it is shown again. The
        // inner geometry is exact; the frame's size may not be known yet when it comes back.
        m_hiddenWindows.append({widget, widget->geometry()});
        widget->hide();
    }
}

void Application::hideTransientNotices()
{
    // A notice must not be in the capture, whoever draws it.
    m_notifier->withdraw();
}

void Application::captureDone()
{
    m_capturing = false;
    for (const HiddenWindow &hidden : std::as_const(m_hiddenWindows)) {
        if (!hidden.widget)
            continue;
        // Placing the native window before it is shown again makes the position a request of
        // the program's own (USPosition on X11); otherwise the window manager places the
        // window anew, as it does with any new window.
        if (QWindow *native = hidden.widget->windowHandle())
            native->setGeometry(hidden.geometry);
        hidden.widget->show();
    }
    m_hiddenWindows.clear();
    showWaitingNotice();
    // Keys an upload asked for during the capture are read now that the picture is taken.
    if (m_secretsWanted)
        needSecrets();
}

void Application::grab(CaptureMode mode)
{
    hideTransientNotices();
    const bool useDesktopTool = mode == CaptureMode::Window && m_grabber->prefersDesktopTool();
    auto handler = [this, mode, useDesktopTool](ScreenGrabber::Result result) {
        if (settlePermissionQuestion(mode, result.succeeded(), result.permissionUnanswered))
            return;
        handleGrab(mode, useDesktopTool, result.snapshot, result.error, result.cancelled,
                   result.permissionDenied);
    };
    if (useDesktopTool)
        m_grabber->grabWithDesktopTool(handler);
    else
        m_grabber->grab(handler);
}

void Application::handleGrab(CaptureMode mode, bool usedDesktopTool,
                             const DesktopSnapshot &snapshot, const QString &error, bool cancelled,
                             bool permissionDenied)
{
    // Whatever the grab brought, the prepared overlays are either used now or not at all.
    std::unique_ptr<CaptureSession> prepared = std::move(m_preparedSession);
    if (cancelled) {
        qCInfo(lcApp) << "The screenshot was cancelled";
        captureDone();
        return;
    }
    if (permissionDenied) {
        qCWarning(lcApp)
            << "The desktop refused to take a screenshot: its screenshot permission is denied";
        captureDone();
        showScreenshotPermissionDialog();
        return;
    }
    if (!error.isEmpty() || snapshot.isEmpty()) {
        showError(error.isEmpty() ? tr("The screen could not be captured.") : error);
        captureDone();
        return;
    }
    if (usedDesktopTool) {
        finishGrab(snapshot.screens().first().image, 1.0, QRect());
        captureDone();
        return;
    }

    switch (mode) {
    case CaptureMode::Region:
    case CaptureMode::Window:
        startCaptureSession(snapshot, mode, std::move(prepared));
        return;
    case CaptureMode::Screen: {
        QRect rect;
        // A Wayland client cannot read the pointer position outside its own windows.
        if (QGuiApplication::platformName() != QLatin1String("wayland")) {
            if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
                rect = screen->geometry();
        }
        if (rect.isEmpty() && QGuiApplication::primaryScreen())
            rect = QGuiApplication::primaryScreen()->geometry();
        const QImage image = snapshot.compose(rect);
        finishGrab(image, rect.isEmpty() ? 1.0 : double(image.width()) / rect.width(), QRect(),
                   rect);
        captureDone();
        return;
    }
    case CaptureMode::AllScreens: {
        const QRect rect = snapshot.bounds();
        const QImage image = snapshot.compose(rect);
        finishGrab(image, double(image.width()) / std::max(rect.width(), 1), QRect(), rect);
        captureDone();
        return;
    }
    case CaptureMode::LastRegion: {
        const QRect rect = m_settings.lastRegion.intersected(snapshot.bounds());
        if (rect.isEmpty()) {
            startCaptureSession(snapshot, CaptureMode::Region);
            return;
        }
        const QImage image = snapshot.compose(rect);
        finishGrab(image, double(image.width()) / rect.width(), rect, rect);
        captureDone();
        return;
    }
    }
}

void Application::captureWithDesktopTool()
{
    if (m_capturing || !m_grabber->prefersDesktopTool())
        return;
    qCInfo(lcApp) << "Capturing with the desktop's screenshot tool";
    m_capturing = true;
    hideWindowsForCapture();
    m_clearance->whenClear([this] {
        m_grabber->grabWithDesktopTool([this](ScreenGrabber::Result result) {
            if (result.cancelled)
                qCInfo(lcApp) << "The screenshot was cancelled";
            else if (result.error.isEmpty() && !result.snapshot.isEmpty())
                finishGrab(result.snapshot.screens().first().image, 1.0, QRect());
            else
                showError(result.error.isEmpty() ? tr("The screen could not be captured.")
                                                 : result.error);
            captureDone();
        });
    });
}

void Application::startCaptureSession(const DesktopSnapshot &snapshot, CaptureMode mode,
                                      std::unique_ptr<CaptureSession> prepared)
{
    const CaptureSession::Mode sessionMode =
        mode == CaptureMode::Window ? CaptureSession::Window : CaptureSession::Region;
    CaptureSession *session = nullptr;
    if (prepared && prepared->mode() == sessionMode) {
        session = prepared.release();
        session->setParent(this);
        session->setDesktop(snapshot, m_windowList->windows());
    } else {
        session = new CaptureSession(snapshot, m_windowList->windows(), sessionMode, this);
    }
    m_session = session;
    session->toolController()->setStyle(m_settings.annotateStyle);
    OutputAction defaultAction = m_pendingAction;
    if (defaultAction == OutputAction::Default && m_settings.openEditor)
        defaultAction = OutputAction::Edit;
    session->setDefaultAction(defaultAction);

    connect(session, &CaptureSession::captured, this,
            [this, session](const QImage &image, const QRect &logicalRect, OutputAction action) {
                rememberLastRegion(logicalRect);
                if (action != OutputAction::Pin) {
                    deliver(image, action);
                    return;
                }
                // The pin's Copy Text reads what its blurs and boxes leave, not the notes drawn
                // on it; the pin shows once the overlays are gone.
                const QImage pixels =
                    session->composed(logicalRect, annotate::RenderMode::HidingOnly);
                const double ratio = double(image.width()) / logicalRect.width();
                QTimer::singleShot(0, this, [this, image, pixels, ratio, logicalRect] {
                    openPin(image, pixels, ratio, logicalRect.topLeft());
                });
            });
    connect(session, &CaptureSession::annotationStyleChanged, this,
            &Application::saveAnnotateStyle);
    connect(session, &CaptureSession::editRequested, this,
            [this](const annotate::EditableImage &content, const QRect &logicalRect) {
                rememberLastRegion(logicalRect);
                QTimer::singleShot(0, this, [this, content] { openEditorWindow(content); });
            });
    connect(session, &CaptureSession::finished, this, [this, session] {
        // Freeing the frozen desktop hands tens of megabytes back to the system, which holds up
        // every core for a moment, just when the capture's result is being encoded and its link
        // waits for that. The session goes once that work has had a head start.
        m_session = nullptr;
        QTimer::singleShot(sessionReleaseDelayMs, session, &QObject::deleteLater);
        captureDone();
    });
    connect(session, &QObject::destroyed, this, [] { releaseFreedMemory(); });
    session->start();
}

void Application::finishGrab(const QImage &image, double ratio, const QRect &region,
                             const QRect &place)
{
    rememberLastRegion(region);
    if (m_pendingAction == OutputAction::Pin && !image.isNull()) {
        openPin(image, image, ratio > 0 ? ratio : 1.0,
                place.isEmpty() ? std::nullopt : std::optional<QPoint>(place.topLeft()));
        return;
    }
    const bool toEditor = m_pendingAction == OutputAction::Edit ||
                          (m_pendingAction == OutputAction::Default && m_settings.openEditor);
    if (image.isNull() || !toEditor) {
        deliver(image, m_pendingAction);
        return;
    }
    annotate::EditableImage content;
    content.image = image;
    content.devicePixelRatio = ratio > 0 ? ratio : 1.0;
    QTimer::singleShot(0, this, [this, content] { openEditorWindow(content); });
}

void Application::rememberLastRegion(const QRect &rect)
{
    if (rect.isEmpty() || rect == m_settings.lastRegion)
        return;
    m_settings.lastRegion = rect;
    m_store.setValue(QStringLiteral("capture/lastRegion"), rect);
    m_store.sync();
}

void Application::saveAnnotateStyle(const annotate::Style &style)
{
    if (style.color == m_settings.annotateStyle.color &&
        style.size == m_settings.annotateStyle.size)
        return;
    m_settings.annotateStyle.color = style.color;
    m_settings.annotateStyle.size = style.size;
    m_store.setValue(QStringLiteral("annotate/color"), style.color.name());
    m_store.setValue(QStringLiteral("annotate/size"), style.size);
    m_store.sync();
}

void Application::deliver(const QImage &image, OutputAction action)
{
    if (!image.isNull() && action == OutputAction::Text)
        return copyText(image);
    if (!image.isNull() && action == OutputAction::Pin)
        return openPin(image, image, 1.0, std::nullopt);
    m_delivery->setSettings(m_settings);
    m_delivery->deliver(image, action);
}

void Application::notify(const QString &title, const QString &text, ClickAction action,
                         int timeoutMs)
{
    m_pendingClick = std::move(action);
    if (!m_settings.showNotifications)
        return;
    qCInfo(lcApp).noquote() << title << "-" << text;
    Notifier::Notice notice;
    notice.title = title;
    notice.text = text;
    notice.timeoutMs = timeoutMs;
    if (m_pendingClick.run)
        notice.actionLabel = m_pendingClick.label.isEmpty() ? tr("Open") : m_pendingClick.label;
    if (m_notifier->show(notice))
        return;
    m_mainWindow->setStatusText(text);
    // Without a tray the main window is the only place a message can be read, and a program
    // started by a capture command would otherwise keep running with nothing on screen.
    m_noticeWaiting = true;
    if (!m_capturing)
        showWaitingNotice();
}

void Application::showWaitingNotice()
{
    if (!m_noticeWaiting)
        return;
    m_noticeWaiting = false;
    if (!m_mainWindow->isVisible())
        showMainWindow();
}

void Application::showError(const QString &text)
{
    qCWarning(lcApp).noquote() << text;
    // Errors are shown even to users who turned notifications off.
    const bool shown = m_settings.showNotifications;
    m_settings.showNotifications = true;
    notify(QStringLiteral("Capturo"), text, {});
    m_settings.showNotifications = shown;
}

Application::ClickAction Application::opener(const QUrl &url)
{
    QString label = tr("Open Link");
    if (url.isLocalFile())
        label = QFileInfo(url.toLocalFile()).isDir() ? tr("Open Folder") : tr("Open");
    return {[url] { QDesktopServices::openUrl(url); }, label};
}

} // namespace capturo
