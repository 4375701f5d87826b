#include "pin/PinWindow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace capturo {

namespace {

// A thin frame tells the pin from the desktop it was taken from, which it covers exactly.
constexpr int frameWidth = 1;
const QColor frameColor(59, 130, 246, 200);

// One notch of the wheel.
constexpr double zoomStep = 1.1;
constexpr double opacityStep = 0.1;

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

PinWindow::PinWindow(const QImage &image, const QImage &pixels, double devicePixelRatio,
                     QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_image(image)
    , m_pixels(pixels)
    , m_pixmap(QPixmap::fromImage(image))
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    m_pixmap.setDevicePixelRatio(ratio);
    m_logicalSize = QSizeF(image.size()) / ratio;
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("Capturo pin"));
    setCursor(Qt::OpenHandCursor);
    setToolTip(tr("Drag to move, scroll to zoom, Ctrl+scroll to fade; Esc or a double click "
                  "closes"));
    setFixedSize(windowSizeFor(m_zoom));
}

QSize PinWindow::windowSizeFor(double zoom) const
{
    const QSize picture(std::max(1, int(std::lround(m_logicalSize.width() * zoom))),
                        std::max(1, int(std::lround(m_logicalSize.height() * zoom))));
    return picture + QSize(2 * frameWidth, 2 * frameWidth);
}

void PinWindow::placePictureAt(QPoint topLeft)
{
    move(topLeft - QPoint(frameWidth, frameWidth));
}

QPoint PinWindow::pictureTopLeft() const
{
    return geometry().topLeft() + QPoint(frameWidth, frameWidth);
}

void PinWindow::setZoom(double zoom, QPointF anchor)
{
    zoom = std::clamp(zoom, minimumZoom, maximumZoom);
    if (zoom == m_zoom)
        return;
    // The point under the pointer stays under it: the window grows or shrinks around it.
    const QPointF inPicture = (anchor - QPointF(frameWidth, frameWidth)) / m_zoom;
    const QPointF moved = inPicture * zoom + QPointF(frameWidth, frameWidth);
    m_zoom = zoom;
    const QPoint topLeft = pos() + (anchor - moved).toPoint();
    setFixedSize(windowSizeFor(zoom));
    if (!onWayland())
        move(topLeft);
    update();
}

void PinWindow::setOpacity(double opacity)
{
    setWindowOpacity(std::clamp(opacity, minimumOpacity, 1.0));
}

void PinWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom != 1.0);
    painter.drawPixmap(QRectF(rect().adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth)),
                       m_pixmap, QRectF(m_pixmap.rect()));
    painter.setPen(QPen(frameColor, frameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PinWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A Wayland client cannot place its windows; the desktop moves it on the client's request.
    if (onWayland() && windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    m_dragStart = event->globalPosition().toPoint();
    m_windowStart = pos();
    setCursor(Qt::ClosedHandCursor);
}

void PinWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    move(m_windowStart + event->globalPosition().toPoint() - m_dragStart);
}

void PinWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
}

void PinWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        close();
}

void PinWindow::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    if (event->modifiers() & Qt::ControlModifier)
        setOpacity(windowOpacity() + notches * opacityStep);
    else
        setZoom(m_zoom * std::pow(zoomStep, notches), event->position());
    event->accept();
}

void PinWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void PinWindow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(tr("&Copy"), this,
                   [this] { Q_EMIT deliverRequested(m_image, OutputAction::Copy); });
    menu.addAction(tr("Save &As…"), this,
                   [this] { Q_EMIT deliverRequested(m_image, OutputAction::SaveAs); });
    menu.addAction(tr("Copy &Text"), this,
                   [this] { Q_EMIT deliverRequested(m_pixels, OutputAction::Text); });
    menu.addSeparator();
    menu.addAction(tr("C&lose"), this, &QWidget::close);
    menu.exec(event->globalPos());
}

} // namespace capturo
