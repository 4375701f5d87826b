#pragma once

#include "core/Command.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace capturo {

// A capture kept on the screen above every window, where it was taken: a reference to look at
// while working elsewhere. It moves with the pointer, zooms with the wheel and fades with
// Ctrl+wheel; Escape or a double click closes it. What its menu does to the picture goes back to
// the application, as the editor's outputs do.
class PinWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr double minimumZoom = 0.1;
    static constexpr double maximumZoom = 8.0;
    static constexpr double minimumOpacity = 0.2;

    // `image` is what the pin shows, copies and saves; `pixels` what Copy Text reads (the capture
    // with its blurs and solid boxes but without the notes drawn on it). `devicePixelRatio` is
    // image pixels per logical pixel.
    PinWindow(const QImage &image, const QImage &pixels, double devicePixelRatio,
              QWidget *parent = nullptr);

    // Puts the picture's top-left corner at a point of the desktop, in logical coordinates.
    // Wayland desktops place windows themselves and ignore it.
    void placePictureAt(QPoint topLeft);
    [[nodiscard]] QPoint pictureTopLeft() const;

    [[nodiscard]] const QImage &image() const { return m_image; }
    [[nodiscard]] double zoom() const { return m_zoom; }
    // Zooms about a point of the window, which stays where it is on the screen.
    void setZoom(double zoom, QPointF anchor);
    void setOpacity(double opacity);

Q_SIGNALS:
    void deliverRequested(const QImage &image, capturo::OutputAction action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    [[nodiscard]] QSize windowSizeFor(double zoom) const;

    QImage m_image;
    QImage m_pixels;
    QPixmap m_pixmap;
    QSizeF m_logicalSize;
    double m_zoom = 1.0;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_windowStart;
};

} // namespace capturo
