#pragma once

#include "annotate/Style.h"
#include "annotate/TextInput.h"
#include "capture/DesktopSnapshot.h"

#include <QFuture>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QBoxLayout;
class QFrame;
class QScreen;
class QToolButton;

namespace capturo {

namespace annotate {
class AnnotationToolbar;
} // namespace annotate

class CaptureSession;

// One screen's view of a capture session: the frozen pixels, dimmed outside the selection,
// with the selection frame, hover highlight, magnifier, annotations and the floating toolbar.
class CaptureOverlay : public QWidget
{
    Q_OBJECT

public:
    CaptureOverlay(CaptureSession *session, const ScreenImage &screen, QScreen *liveScreen);
    // An overlay made before the desktop is frozen, for the screen as it is now; it shows
    // nothing until it has its screen's image, and its toolbar and menu come with
    // buildControls, so that the window can be readied first.
    CaptureOverlay(CaptureSession *session, const QRect &geometry, QScreen *liveScreen);
    ~CaptureOverlay() override;

    void setScreenImage(const ScreenImage &screen);
    void buildControls();
    // Creates the native window on its screen, not yet shown.
    void prepareWindow();
    // Readies the memory the first paint writes to; the window must have been prepared.
    void warmBackingStore();

    [[nodiscard]] QRect screenGeometry() const { return m_geometry; }
    [[nodiscard]] QScreen *liveScreen() const { return m_liveScreen; }

    void showOnScreen();
    void activate();
    void refresh();
    void repaintArea(const QRectF &area);
    void finishTextInput();
    void openTextInput(QPointF topLeft, const QString &text, const annotate::Style &style);

    // Exposed for tests and for painting decisions.
    [[nodiscard]] QRegion decorationRegion() const { return m_decorationRegion; }
    [[nodiscard]] QFrame *toolbar() const { return m_toolbar; }
    [[nodiscard]] QFrame *moreMenu() const { return m_moreMenu; }
    [[nodiscard]] QToolButton *moreButton() const { return m_moreButton; }
    [[nodiscard]] annotate::TextInput *textInput() const { return m_textInput; }
    [[nodiscard]] QRect magnifierBox() const;
    [[nodiscard]] QRect hintBox() const;
    [[nodiscard]] QRect sizeLabelRect() const;
    // The pixel size the selection is captured at, as the label over it says.
    [[nodiscard]] QString sizeLabelText() const;
    [[nodiscard]] QRect hoverLabelRect() const;
    [[nodiscard]] bool showsSizeLabel() const;
    [[nodiscard]] bool showsCrosshair() const;

    static QString styleSheetText();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void buildToolbar();
    void buildMoreMenu();
    void placeToolbar();
    void placeMoreMenu();
    void setMoreMenuOpen(bool open);
    void updateCursorShape();
    [[nodiscard]] QRegion computeDecorationRegion() const;
    // What the decorations other than crosshair and magnifier look like; while it stays the
    // same, a refresh repaints only where crosshair and magnifier were and are.
    struct StillDecorations
    {
        QRect selection;
        bool creating = false;
        QRect hover;
        QString hoverLabel;
        bool hint = false;
        bool sizeLabel = false;
        friend bool operator==(const StillDecorations &, const StillDecorations &) = default;
    };
    [[nodiscard]] StillDecorations stillDecorations() const;
    [[nodiscard]] QRegion movingDecorations() const;
    [[nodiscard]] QPointF toDesktop(QPointF local) const;
    [[nodiscard]] QFont labelFont() const;
    [[nodiscard]] QString hintText() const;
    [[nodiscard]] QString hoverLabelText() const;
    [[nodiscard]] QPoint localCursor() const;
    void paintLabel(QPainter &painter, const QRect &rect, const QString &text) const;
    void paintMagnifier(QPainter &painter) const;

    CaptureSession *m_session;
    QRect m_geometry;
    QPointer<QScreen> m_liveScreen;
    QPixmap m_pixmap;
    QFrame *m_toolbar = nullptr;
    QBoxLayout *m_toolbarLayout = nullptr;
    annotate::AnnotationToolbar *m_annotationToolbar = nullptr;
    QToolButton *m_moreButton = nullptr;
    QFrame *m_moreMenu = nullptr;
    QPointer<annotate::TextInput> m_textInput;
    bool m_suppressNextPress = false;
    QRegion m_decorationRegion;
    StillDecorations m_still;
    QRegion m_moving;
    qreal m_paintedRatio = 0;
    QFuture<void> m_warming;
};

} // namespace capturo
