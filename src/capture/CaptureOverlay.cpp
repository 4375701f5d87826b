#include "capture/CaptureOverlay.h"

#include "annotate/AnnotationIcons.h"
#include "annotate/AnnotationToolbar.h"
#include "annotate/Document.h"
#include "annotate/TextInput.h"
#include "annotate/ToolController.h"
#include "capture/CaptureSession.h"
#include "core/Memory.h"

#include <QBackingStore>
#include <QBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtConcurrent>

namespace capturo {

using annotate::Tool;

namespace {

const QColor accent(59, 130, 246);
const QColor dimming(0, 0, 0, 110);
const QColor labelBackground(17, 24, 39, 220);
const QColor frameOutline(0, 0, 0, 160);
const QColor crosshair(255, 255, 255, 110);

constexpr int magnifierZoom = 120;
constexpr int magnifierSpan = 15;
constexpr int magnifierCell = magnifierZoom / magnifierSpan;

// qBound with the upper end raised to the lower one when the space is too small.
int clampTo(int value, int low, int high)
{
    return std::clamp(value, low, std::max(low, high));
}

} // namespace

CaptureOverlay::CaptureOverlay(CaptureSession *session, const ScreenImage &screen,
                               QScreen *liveScreen)
    : CaptureOverlay(session, screen.geometry, liveScreen)
{
    setScreenImage(screen);
    buildControls();
}

CaptureOverlay::CaptureOverlay(CaptureSession *session, const QRect &geometry, QScreen *liveScreen)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint)
    , m_session(session)
    , m_geometry(geometry)
    , m_liveScreen(liveScreen)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setWindowTitle(QStringLiteral("Capturo capture"));
}

void CaptureOverlay::buildControls()
{
    if (m_toolbar)
        return;
    buildToolbar();
    buildMoreMenu();
}

CaptureOverlay::~CaptureOverlay()
{
    // The worker writes into the window's buffer, which goes with the window.
    m_warming.waitForFinished();
}

void CaptureOverlay::setScreenImage(const ScreenImage &screen)
{
    m_geometry = screen.geometry;
    // Prepared once: every repaint copies from this instead of converting the image again.
    m_pixmap = QPixmap::fromImage(screen.image);
    m_pixmap.setDevicePixelRatio(screen.devicePixelRatio);
}

void CaptureOverlay::prepareWindow()
{
    // The screen first: a native window made on another screen starts at that screen's scale,
    // and on Wayland changes it only once the compositor has shown it on this one.
    if (m_liveScreen)
        setScreen(m_liveScreen);
    winId();
    if (m_liveScreen && windowHandle() && windowHandle()->screen() != m_liveScreen)
        windowHandle()->setScreen(m_liveScreen);
    setGeometry(m_geometry);
}

void CaptureOverlay::warmBackingStore()
{
    // The first paint writes every pixel of a buffer as large as the screen, and on X11 that
    // buffer is fresh shared memory: a page fault per 4 KiB, about a tenth of a second for a
    // 4K screen on a virtual machine. Touched by a worker while the capture waits for the
    // screen to settle, the first paint is a plain copy. Other platforms make their buffers
    // as they paint, so there is nothing to touch beforehand.
    QBackingStore *store = backingStore();
    if (!store || QGuiApplication::platformName() != QLatin1String("xcb") || m_warming.isValid())
        return;
    store->resize(size());
    store->beginPaint(QRegion(rect()));
    QPaintDevice *device = store->paintDevice();
    if (device && device->devType() == QInternal::Image) {
        const auto *image = static_cast<const QImage *>(device);
        // Only the window's first paint writes there next, and it covers every pixel.
        auto *bytes = const_cast<uchar *>(image->constBits());
        const qsizetype length = image->sizeInBytes();
        m_warming = QtConcurrent::run([bytes, length] { prefaultPages(bytes, length); });
    }
    store->endPaint();
}

QString CaptureOverlay::styleSheetText()
{
    return QStringLiteral(
        "#captureToolbar, #captureMore { background: rgba(17, 24, 39, 235); border-radius: 8px; }"
        "QToolButton { color: white; background: transparent; border: none; border-radius: 5px; "
        " padding: 5px 10px; font-weight: 600; }"
        "QToolButton:hover { background: rgba(255, 255, 255, 30); }"
        "QToolButton[iconButton=\"true\"] { padding: 4px; }"
        "QToolButton:checked { background: rgba(59, 130, 246, 200); }"
        "QToolButton#confirm { background: rgb(59, 130, 246); }"
        "QToolButton#confirm:hover { background: rgb(37, 99, 235); }"
        "QToolButton#cancel { background: rgb(220, 38, 38); padding: 5px 7px; }"
        "QToolButton#cancel:hover { background: rgb(185, 28, 28); }"
        "QToolButton#more:checked { background: rgba(255, 255, 255, 45); }"
        "#captureMore QToolButton { padding: 0; font-weight: 500; }"
        "#captureMore QLabel { color: white; background: transparent; }"
        "#captureMore QLabel#shortcut { color: rgba(255, 255, 255, 140); }");
}

void CaptureOverlay::buildToolbar()
{
    m_toolbar = new QFrame(this);
    m_toolbar->setObjectName(QStringLiteral("captureToolbar"));
    m_toolbar->setCursor(Qt::ArrowCursor);
    m_toolbar->setStyleSheet(styleSheetText());
    m_toolbarLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_toolbar);
    m_toolbarLayout->setContentsMargins(4, 4, 4, 4);
    m_toolbarLayout->setSpacing(6);

    m_annotationToolbar = new annotate::AnnotationToolbar(
        m_session->toolController(), CaptureSession::overlayTools, false, m_toolbar);
    m_annotationToolbar->allowNoTool = true;
    m_toolbarLayout->addWidget(m_annotationToolbar, 0, Qt::AlignTop);
    connect(m_annotationToolbar, &annotate::AnnotationToolbar::resized, this, [this] {
        m_toolbar->adjustSize();
        placeToolbar();
    });

    auto *row = new QWidget(m_toolbar);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(4);
    rowLayout->addStretch();
    auto makeButton = [row, rowLayout](const QString &objectName, const QString &text,
                                       const QString &toolTip) {
        auto *button = new QToolButton(row);
        if (!objectName.isEmpty())
            button->setObjectName(objectName);
        button->setText(text);
        button->setToolTip(toolTip);
        button->setFocusPolicy(Qt::NoFocus);
        rowLayout->addWidget(button);
        return button;
    };

    QToolButton *cancel = makeButton(QStringLiteral("cancel"), QString(), tr("Cancel (Esc)"));
    cancel->setIcon(annotate::glyphIcon(annotate::Glyph::Trash, Qt::white));
    cancel->setAccessibleName(tr("Cancel"));
    m_moreButton = makeButton(QStringLiteral("more"), tr("More"), tr("Copy, save or upload"));
    m_moreButton->setIcon(annotate::glyphIcon(annotate::Glyph::ChevronDown, Qt::white));
    m_moreButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right to left puts the chevron after the text.
    m_moreButton->setLayoutDirection(Qt::RightToLeft);
    m_moreButton->setCheckable(true);
    QToolButton *edit =
        makeButton(QStringLiteral("edit"), tr("Edit"),
                   tr("Open in the editor (%1)")
                       .arg(QKeySequence(Qt::CTRL | Qt::Key_E).toString(QKeySequence::NativeText)));
    QToolButton *done = makeButton(QStringLiteral("confirm"), tr("Done"),
                                   tr("Run your after-capture actions (Enter)"));
    m_toolbarLayout->addWidget(row, 0, Qt::AlignTop);

    connect(cancel, &QToolButton::clicked, m_session, &CaptureSession::cancel);
    connect(done, &QToolButton::clicked, m_session,
            [this] { m_session->confirm(OutputAction::Default); });
    connect(edit, &QToolButton::clicked, m_session,
            [this] { m_session->confirm(OutputAction::Edit); });
    connect(m_moreButton, &QToolButton::clicked, this,
            [this](bool checked) { setMoreMenuOpen(checked); });
    m_toolbar->hide();
}

void CaptureOverlay::buildMoreMenu()
{
    m_moreMenu = new QFrame(this);
    m_moreMenu->setObjectName(QStringLiteral("captureMore"));
    m_moreMenu->setCursor(Qt::ArrowCursor);
    m_moreMenu->setStyleSheet(styleSheetText());
    auto *layout = new QVBoxLayout(m_moreMenu);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);

    const struct
    {
        QString label;
        QKeySequence keys;
        OutputAction action;
    } rows[] = {
        {tr("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), OutputAction::Copy},
        {tr("Copy Text"), QKeySequence(Qt::CTRL | Qt::Key_T), OutputAction::Text},
        {tr("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), OutputAction::Save},
        {tr("Save As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), OutputAction::SaveAs},
        {tr("Upload"), QKeySequence(Qt::CTRL | Qt::Key_U), OutputAction::Upload},
        {tr("Pin"), QKeySequence(Qt::CTRL | Qt::Key_P), OutputAction::Pin},
    };
    for (const auto &row : rows) {
        auto *button = new QToolButton(m_moreMenu);
        button->setObjectName(QStringLiteral("more-") + outputActionName(row.action));
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *rowLayout = new QHBoxLayout(button);
        rowLayout->setContentsMargins(10, 6, 10, 6);
        rowLayout->setSpacing(24);
        auto *label = new QLabel(row.label, button);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *shortcut = new QLabel(row.keys.toString(QKeySequence::NativeText), button);
        shortcut->setObjectName(QStringLiteral("shortcut"));
        shortcut->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(label);
        rowLayout->addStretch();
        rowLayout->addWidget(shortcut);
        button->setMinimumSize(rowLayout->sizeHint());
        layout->addWidget(button);
        const OutputAction action = row.action;
        connect(button, &QToolButton::clicked, this, [this, action] {
            setMoreMenuOpen(false);
            m_session->confirm(action);
        });
    }
    m_moreMenu->adjustSize();
    m_moreMenu->hide();
}

void CaptureOverlay::showOnScreen()
{
    buildControls();
    prepareWindow();
    m_warming.waitForFinished();
    // A Wayland client cannot place its windows; a full-screen window is the one way to cover
    // exactly one output, and the compositor puts it on the output of the window's screen.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        showFullScreen();
    else
        show();
    raise();
    m_decorationRegion = computeDecorationRegion();
    m_still = stillDecorations();
    m_moving = movingDecorations();
    placeToolbar();
}

void CaptureOverlay::activate()
{
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void CaptureOverlay::refresh()
{
    const QRegion next = computeDecorationRegion();
    const StillDecorations still = stillDecorations();
    const QRegion moving = movingDecorations();
    // A hovered screen is as large as the widget: repainting it on every pointer move while
    // it stays hovered would redraw the whole screen for a crosshair.
    if (still == m_still)
        update(m_moving.united(moving));
    else
        update(m_decorationRegion.united(next));
    m_decorationRegion = next;
    m_still = still;
    m_moving = moving;
    placeToolbar();
    updateCursorShape();
}

void CaptureOverlay::repaintArea(const QRectF &area)
{
    if (!area.isValid()) {
        update();
        return;
    }
    const QRect local =
        area.toAlignedRect().adjusted(-2, -2, 2, 2).translated(-m_geometry.topLeft()) & rect();
    if (!local.isEmpty())
        update(local);
}

QPointF CaptureOverlay::toDesktop(QPointF local) const
{
    return local + QPointF(m_geometry.topLeft());
}

QPoint CaptureOverlay::localCursor() const
{
    return m_session->cursorPos() - m_geometry.topLeft();
}

QFont CaptureOverlay::labelFont() const
{
    QFont labels = font();
    if (labels.pointSizeF() > 0 && labels.pointSizeF() < 9)
        labels.setPointSizeF(9);
    labels.setWeight(QFont::Bold);
    return labels;
}

QString CaptureOverlay::hintText() const
{
    return m_session->mode() == CaptureSession::Window
               ? tr("Click a window to capture it  ·  Drag to select an area  ·  Esc to cancel")
               : tr("Drag to select an area  ·  Click a window or screen  ·  Esc to cancel");
}

QRect CaptureOverlay::hintBox() const
{
    const QFontMetrics metrics(labelFont());
    const QSize size(metrics.horizontalAdvance(hintText()) + 24, metrics.height() + 12);
    return QRect(QPoint((width() - size.width()) / 2, 24), size);
}

QString CaptureOverlay::hoverLabelText() const
{
    return QFontMetrics(labelFont()).elidedText(m_session->hoverLabel(), Qt::ElideRight, 360);
}

QRect CaptureOverlay::hoverLabelRect() const
{
    if (m_session->hoverRect().isEmpty() || m_session->hoverLabel().isEmpty())
        return {};
    const QFontMetrics metrics(labelFont());
    const QString text = hoverLabelText();
    const QSize size(metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
    const QPoint corner = m_session->hoverRect().topLeft() - m_geometry.topLeft() + QPoint(8, 8);
    return QRect(QPoint(clampTo(corner.x(), 0, width() - size.width()),
                        clampTo(corner.y(), 0, height() - size.height())),
                 size);
}

QString CaptureOverlay::sizeLabelText() const
{
    const QSize pixels = m_session->snapshot().pixelSize(m_session->selection());
    return tr("%1 × %2").arg(pixels.width()).arg(pixels.height());
}

bool CaptureOverlay::showsSizeLabel() const
{
    const QRect selection = m_session->selection();
    if (selection.isEmpty())
        return false;
    const auto home = m_session->snapshot().screenAt(selection.topLeft());
    const QRect screen = home ? home->geometry : m_session->snapshot().screenFor(selection);
    return screen == m_geometry;
}

QRect CaptureOverlay::sizeLabelRect() const
{
    const QRect selection = m_session->selection().translated(-m_geometry.topLeft());
    const QFontMetrics metrics(labelFont());
    const QSize size(metrics.horizontalAdvance(sizeLabelText()) + 12, metrics.height() + 6);
    int top = selection.top() - size.height() - 4;
    if (top < 0)
        top = selection.top() + 4;
    return QRect(QPoint(clampTo(selection.left(), 0, width() - size.width()), top), size);
}

bool CaptureOverlay::showsCrosshair() const
{
    if (!m_session->cursorKnown() || !m_geometry.contains(m_session->cursorPos()))
        return false;
    return m_session->selection().isEmpty() ||
           m_session->selector().drag() == RegionSelector::Drag::Creating;
}

QRect CaptureOverlay::magnifierBox() const
{
    const QFontMetrics metrics(labelFont());
    const QSize size(
        std::max(magnifierZoom,
                 metrics.horizontalAdvance(QStringLiteral("00000, 00000  #000000")) + 12),
        metrics.height() + 130);
    const QPoint pointer = localCursor();
    QRect box(pointer + QPoint(24, 24), size);
    if (box.x() + box.width() > width())
        box.moveRight(pointer.x() - 24 - 1);
    if (box.y() + box.height() > height())
        box.moveBottom(pointer.y() - 24 - 1);
    return box;
}

CaptureOverlay::StillDecorations CaptureOverlay::stillDecorations() const
{
    StillDecorations still;
    still.selection = m_session->selection();
    still.creating = m_session->selector().drag() == RegionSelector::Drag::Creating;
    still.hover = m_session->hoverRect();
    still.hoverLabel = m_session->hoverLabel();
    still.hint = still.selection.isEmpty() &&
                 (!m_session->cursorKnown() || m_geometry.contains(m_session->cursorPos()));
    still.sizeLabel = showsSizeLabel();
    return still;
}

QRegion CaptureOverlay::movingDecorations() const
{
    if (!showsCrosshair())
        return {};
    const QPoint pointer = localCursor();
    QRegion region;
    region += QRect(pointer.x() - 1, 0, 3, height());
    region += QRect(0, pointer.y() - 1, width(), 3);
    region += magnifierBox().adjusted(-2, -2, 2, 2);
    return region;
}

QRegion CaptureOverlay::computeDecorationRegion() const
{
    QRegion region;
    const QRect selection = m_session->selection();
    if (selection.isEmpty()) {
        region += hintBox().adjusted(-1, -1, 1, 1);
    } else {
        region += selection.translated(-m_geometry.topLeft()).adjusted(-7, -7, 7, 7);
        if (showsSizeLabel())
            region += sizeLabelRect().adjusted(-1, -1, 1, 1);
    }
    if (!m_session->hoverRect().isEmpty()) {
        region += m_session->hoverRect().translated(-m_geometry.topLeft()).adjusted(-3, -3, 3, 3);
        const QRect label = hoverLabelRect();
        if (!label.isEmpty())
            region += label.adjusted(-1, -1, 1, 1);
    }
    region += movingDecorations();
    return region;
}

void CaptureOverlay::paintLabel(QPainter &painter, const QRect &rect, const QString &text) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(labelBackground);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawRoundedRect(rect, 4, 4);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, text);
}

void CaptureOverlay::paintEvent(QPaintEvent *event)
{
    // Qt 6.4 on Wayland gives the window a new, empty buffer when the window's scale changes,
    // without asking for a whole repaint; the parts outside this one would stay black.
    const qreal ratio = windowHandle() ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
    if (ratio != m_paintedRatio) {
        const bool first = m_paintedRatio == 0;
        m_paintedRatio = ratio;
        if (!first && !event->region().contains(rect()))
            QTimer::singleShot(0, this, [this] { update(); });
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_pixmap);

    const QRect selection = m_session->selection();
    const QRect localSelection = selection.translated(-m_geometry.topLeft());
    QRegion dimmed(rect());
    if (!selection.isEmpty())
        dimmed -= localSelection;
    for (const QRect &part : dimmed & event->region())
        painter.fillRect(part, dimming);

    if (!selection.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(localSelection, Qt::IntersectClip);
        painter.translate(-QPointF(m_geometry.topLeft()));
        m_session->document()->paint(
            painter, QRectF(event->region().boundingRect().translated(m_geometry.topLeft())));
        m_session->toolController()->paint(painter);
        painter.restore();
    }

    painter.setFont(labelFont());

    const QRect hover = m_session->hoverRect().translated(-m_geometry.topLeft());
    if (!m_session->hoverRect().isEmpty()) {
        const double ratio = m_pixmap.devicePixelRatio();
        painter.drawPixmap(QRectF(hover), m_pixmap,
                           QRectF(QPointF(hover.topLeft()) * ratio, QSizeF(hover.size()) * ratio));
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(hover).adjusted(1, 1, -1, -1));
        const QRect label = hoverLabelRect();
        if (!label.isEmpty())
            paintLabel(painter, label, hoverLabelText());
    }

    if (selection.isEmpty()) {
        // Only the pointer's screen shows the hint; every screen does while it is unknown.
        if (!m_session->cursorKnown() || m_geometry.contains(m_session->cursorPos()))
            paintLabel(painter, hintBox(), hintText());
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(frameOutline, 1));
        painter.drawRect(QRectF(localSelection).adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.setPen(QPen(accent, 1));
        painter.drawRect(QRectF(localSelection).adjusted(0.5, 0.5, -0.5, -0.5));

        if (m_session->selector().drag() != RegionSelector::Drag::Creating) {
            const QRect s = localSelection;
            const QPoint handles[] = {
                {s.left(), s.top()},
                {s.left() + s.width() / 2, s.top()},
                {s.right() + 1, s.top()},
                {s.right() + 1, s.top() + s.height() / 2},
                {s.right() + 1, s.bottom() + 1},
                {s.left() + s.width() / 2, s.bottom() + 1},
                {s.left(), s.bottom() + 1},
                {s.left(), s.top() + s.height() / 2},
            };
            painter.setPen(QPen(accent, 1));
            painter.setBrush(Qt::white);
            for (const QPoint &point : handles)
                painter.drawRect(QRectF(point.x() - 3, point.y() - 3, 6, 6));
        }
        if (showsSizeLabel())
            paintLabel(painter, sizeLabelRect(), sizeLabelText());
    }

    if (showsCrosshair()) {
        const QPoint pointer = localCursor();
        painter.setPen(QPen(crosshair, 1));
        painter.drawLine(QPointF(pointer.x() + 0.5, 0), QPointF(pointer.x() + 0.5, height()));
        painter.drawLine(QPointF(0, pointer.y() + 0.5), QPointF(width(), pointer.y() + 0.5));
        paintMagnifier(painter);
    }
}

void CaptureOverlay::paintMagnifier(QPainter &painter) const
{
    const QRect box = magnifierBox();
    const QRect zoom(box.topLeft(), QSize(magnifierZoom, magnifierZoom));
    const QPoint pointer = m_session->cursorPos();
    const QImage pixels =
        m_session->snapshot().compose(QRect(pointer - QPoint(magnifierSpan / 2, magnifierSpan / 2),
                                            QSize(magnifierSpan, magnifierSpan)));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.fillRect(zoom, Qt::black);
    if (!pixels.isNull())
        painter.drawImage(QRectF(zoom), pixels);

    const int centre = (magnifierSpan / 2) * magnifierCell;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(
        QRect(zoom.left() + centre, zoom.top() + centre, magnifierCell - 1, magnifierCell - 1));
    painter.setPen(QPen(accent, 2));
    painter.drawRect(QRectF(zoom).adjusted(1, 1, -1, -1));

    const QColor colour = m_session->snapshot().pixelColor(QPointF(pointer) + QPointF(0.5, 0.5));
    const QRect info(box.left(), zoom.bottom() + 4, box.width(), box.bottom() - zoom.bottom() - 4);
    paintLabel(painter, info,
               QStringLiteral("%1, %2  %3")
                   .arg(pointer.x())
                   .arg(pointer.y())
                   .arg(colour.name().toUpper()));
}

void CaptureOverlay::placeToolbar()
{
    const QRect selection = m_session->selection();
    const bool wanted = !selection.isEmpty() &&
                        m_session->selector().drag() == RegionSelector::Drag::None &&
                        m_session->snapshot().screenFor(selection) == m_geometry;
    if (!wanted) {
        m_toolbar->hide();
        setMoreMenuOpen(false);
        return;
    }
    if (m_toolbar->isHidden()) {
        m_toolbarLayout->setDirection(QBoxLayout::LeftToRight);
        if (width() - 8 < m_toolbar->sizeHint().width())
            m_toolbarLayout->setDirection(QBoxLayout::TopToBottom);
    }
    const QSize size = m_toolbar->sizeHint();
    const QRect local = selection.translated(-m_geometry.topLeft());
    const int x = clampTo(local.right() - size.width() + 1, 4, width() - size.width() - 4);
    int y = local.bottom() + 9;
    if (y + size.height() > height() - 4) {
        y = local.top() - size.height() - 8;
        if (y < 4)
            y = local.bottom() - size.height() - 7;
    }
    y = clampTo(y, 4, height() - size.height() - 4);
    m_toolbar->setGeometry(QRect(QPoint(x, y), size));
    m_toolbar->show();
    m_toolbar->raise();
    if (m_moreMenu->isVisible()) {
        placeMoreMenu();
        m_moreMenu->raise();
    }
}

void CaptureOverlay::placeMoreMenu()
{
    const QSize size = m_moreMenu->sizeHint();
    const QRect more(m_moreButton->mapTo(this, QPoint(0, 0)), m_moreButton->size());
    const int x = clampTo(more.right() - size.width() + 1, 4, width() - size.width() - 4);
    const QRect bar = m_toolbar->geometry();
    int y = bar.bottom() + 5;
    if (height() - 4 < bar.bottom() + size.height() + 5)
        y = bar.top() - size.height() - 4;
    m_moreMenu->setGeometry(QRect(QPoint(x, std::max(4, y)), size));
}

void CaptureOverlay::setMoreMenuOpen(bool open)
{
    m_moreButton->setChecked(open);
    if (!open) {
        m_moreMenu->hide();
        return;
    }
    placeMoreMenu();
    m_moreMenu->show();
    m_moreMenu->raise();
}

void CaptureOverlay::updateCursorShape()
{
    if (m_session->selector().drag() != RegionSelector::Drag::None || !m_session->cursorKnown() ||
        !m_geometry.contains(m_session->cursorPos()))
        return;
    using Handle = RegionSelector::Handle;
    const Handle handle =
        m_session->selector().hitTest(m_session->cursorPos(), RegionSelector::handleMargin);
    const bool drawing = m_session->drawingToolActive() && !m_session->selection().isEmpty();
    Qt::CursorShape shape = Qt::CrossCursor;
    if (drawing && handle == Handle::Inside)
        shape =
            m_session->toolController()->tool() == Tool::Text ? Qt::IBeamCursor : Qt::CrossCursor;
    else if (drawing && handle == Handle::None)
        shape = Qt::ArrowCursor;
    else {
        switch (handle) {
        case Handle::None:
            shape = Qt::CrossCursor;
            break;
        case Handle::Inside:
            shape = Qt::SizeAllCursor;
            break;
        case Handle::Top:
        case Handle::Bottom:
            shape = Qt::SizeVerCursor;
            break;
        case Handle::TopRight:
        case Handle::BottomLeft:
            shape = Qt::SizeBDiagCursor;
            break;
        case Handle::Right:
        case Handle::Left:
            shape = Qt::SizeHorCursor;
            break;
        case Handle::TopLeft:
        case Handle::BottomRight:
            shape = Qt::SizeFDiagCursor;
            break;
        }
    }
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CaptureOverlay::finishTextInput()
{
    if (m_textInput && !m_textInput->isFinished())
        m_textInput->finish();
}

void CaptureOverlay::openTextInput(QPointF topLeft, const QString &text,
                                   const annotate::Style &style)
{
    finishTextInput();
    auto *input = new annotate::TextInput(style, 1.0, this);
    m_textInput = input;
    input->setPlainText(text);
    input->moveCursor(QTextCursor::End);
    input->moveToAnchor((topLeft - QPointF(m_geometry.topLeft())).toPoint());
    connect(m_session->toolController(), &annotate::ToolController::styleChanged, input,
            &annotate::TextInput::applyStyle);
    connect(input, &annotate::TextInput::finished, this, [this, input](const QString &typed) {
        // The click that ended the input must not also start a selection or an item.
        m_suppressNextPress = true;
        QTimer::singleShot(0, this, [this] { m_suppressNextPress = false; });
        input->hide();
        input->deleteLater();
        m_session->toolController()->commitText(typed);
        setFocus(Qt::OtherFocusReason);
    });
    input->show();
    input->raise();
    input->setFocus(Qt::OtherFocusReason);
}

void CaptureOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_moreMenu->isVisible()) {
        setMoreMenuOpen(false);
        return;
    }
    m_session->keyPress(event);
}

void CaptureOverlay::mousePressEvent(QMouseEvent *event)
{
    if (m_moreMenu->isVisible()) {
        setMoreMenuOpen(false);
        return;
    }
    if (m_textInput && !m_textInput->isFinished()) {
        finishTextInput();
        return;
    }
    if (m_suppressNextPress) {
        m_suppressNextPress = false;
        return;
    }
    m_session->pointerPress(toDesktop(event->position()), event->button(), event->modifiers());
}

void CaptureOverlay::mouseMoveEvent(QMouseEvent *event)
{
    m_session->pointerMove(toDesktop(event->position()), event->modifiers());
}

void CaptureOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    m_session->pointerRelease(toDesktop(event->position()), event->button(), event->modifiers());
}

void CaptureOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_session->doubleClick(toDesktop(event->position()), event->button());
}

} // namespace capturo
