#pragma once

#include "annotate/Style.h"
#include "annotate/TextInput.h"
#include "annotate/Tool.h"
#include "capture/RegionSelector.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QWidget>

class QScrollArea;

namespace capturo {

namespace annotate {
class Document;
class ToolController;
} // namespace annotate

// The zoomable view of the editor: paints the picture with its items, turns pointer input
// into document coordinates for the tool controller, hosts the text input and the crop box.
// Meant to sit inside a QScrollArea, which it scrolls for panning and zooming.
class EditorCanvas : public QWidget
{
    Q_OBJECT

public:
    static constexpr double minimumZoom = 0.05;
    static constexpr double maximumZoom = 16.0;
    // Widget pixels kept free around the picture on every side.
    static constexpr int margin = 24;

    explicit EditorCanvas(annotate::ToolController *controller, QWidget *parent = nullptr);
    ~EditorCanvas() override;

    [[nodiscard]] double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The largest zoom up to 1 that shows the whole picture in a viewport of that size.
    [[nodiscard]] double fitZoom(QSize viewportSize) const;

    // Integer document units; empty when there is no box.
    [[nodiscard]] QRect cropBox() const { return m_crop.selection(); }
    [[nodiscard]] bool hasCropBox() const { return !m_crop.selection().isEmpty(); }
    void applyCrop();
    void clearCropBox();
    // Commits text being typed, so that saving or closing never loses it.
    void finishTextInput();

    [[nodiscard]] QPointF pictureOffset() const;
    [[nodiscard]] QPointF mapToDocument(QPointF widgetPoint) const;
    [[nodiscard]] QRectF mapFromDocument(const QRectF &documentRect) const;
    // Both in document units, so that they stay the same size on screen at any zoom.
    [[nodiscard]] double hitTolerance() const;
    [[nodiscard]] int cropHandleTolerance() const;

    [[nodiscard]] annotate::TextInput *textInput() const { return m_textInput; }
    [[nodiscard]] bool isPanning() const { return m_panning; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void zoomChanged(double zoom);
    void cropBoxChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void repaintDocumentArea(const QRectF &area);
    void pictureChanged();
    void toolChanged(annotate::Tool tool);
    void openTextInput(QPointF topLeft, const QString &text, const annotate::Style &style);
    void textInputFinished(annotate::TextInput *input, const QString &text);
    void press(QMouseEvent *event);
    void updateCursor(QPoint widgetPos);
    void paintCheckerboard(QPainter &painter, const QRect &picture, const QRect &exposed) const;
    void paintCropBox(QPainter &painter, const QRect &picture) const;
    [[nodiscard]] annotate::Document *document() const;
    [[nodiscard]] QSizeF logicalSize() const;
    [[nodiscard]] QScrollArea *scrollArea() const;
    [[nodiscard]] static QPoint floored(QPointF point);

    QPointer<annotate::ToolController> m_controller;
    double m_zoom = 1.0;
    QPointer<annotate::TextInput> m_textInput;
    bool m_suppressNextPress = false;
    RegionSelector m_crop;
    bool m_panning = false;
    QPoint m_lastPanPos;
    // The picture in a format the raster engine draws without converting on every paint.
    QImage m_displayImage;
};

} // namespace capturo
