#include "annotate/Document.h"
#include "annotate/TextInput.h"
#include "annotate/ToolController.h"
#include "capture/CaptureOverlay.h"
#include "capture/CaptureSession.h"

using namespace capturo;
using annotate::Tool;

namespace {

// Every pixel different, so a wrong offset or scale shows up in a comparison.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 64 + (y / 256) * 16));
    return image;
}

DesktopSnapshot snapshotAt(double ratio)
{
    const QRect geometry = QGuiApplication::primaryScreen()->geometry();
    return DesktopSnapshot(
        {ScreenImage{QGuiApplication::primaryScreen()->name(), geometry, ratio,
                     pattern(int(geometry.width() * ratio), int(geometry.height() * ratio))}});
}

class PaintSpy : public QObject
{
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

class CaptureSessionTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CaptureSession> m_session;
    std::unique_ptr<QSignalSpy> m_captured;
    std::unique_ptr<QSignalSpy> m_cancelled;
    std::unique_ptr<QSignalSpy> m_finished;

    CaptureOverlay *start(double ratio = 1.0, QList<WindowInfo> windows = {},
                          CaptureSession::Mode mode = CaptureSession::Region)
    {
        m_session = std::make_unique<CaptureSession>(snapshotAt(ratio), std::move(windows), mode);
        m_session->setDefaultAction(OutputAction::Save);
        m_captured = std::make_unique<QSignalSpy>(m_session.get(), &CaptureSession::captured);
        m_cancelled = std::make_unique<QSignalSpy>(m_session.get(), &CaptureSession::cancelled);
        m_finished = std::make_unique<QSignalSpy>(m_session.get(), &CaptureSession::finished);
        m_session->start();
        // Null when there is no overlay or it never reached the screen; callers verify it.
        CaptureOverlay *overlay = m_session->overlays().value(0);
        return overlay && QTest::qWaitForWindowExposed(overlay) ? overlay : nullptr;
    }

    static void drag(QWidget *widget, QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(widget, (from + to) / 2);
        QTest::mouseMove(widget, to);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }

private Q_SLOTS:
    void cleanup()
    {
        m_captured.reset();
        m_cancelled.reset();
        m_finished.reset();
        m_session.reset();
    }

    // The size over the selection is the size of the image the capture makes, at every scale
    // and for selections on fractional device pixels.
    void sizeLabelIsTheCapturedSize_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        for (const double ratio : {1.0, 1.5, 2.0}) {
            const QByteArray scale = QByteArray::number(ratio);
            QTest::newRow(QByteArray(scale + " whole").constData())
                << ratio << QPointF(10, 20) << QPointF(111, 72);
            QTest::newRow(QByteArray(scale + " halves").constData())
                << ratio << QPointF(10.5, 20.5) << QPointF(110.5, 71.5);
            QTest::newRow(QByteArray(scale + " thirds").constData())
                << ratio << QPointF(11.33, 7.67) << QPointF(96.67, 54.33);
            QTest::newRow(QByteArray(scale + " backwards").constData())
                << ratio << QPointF(200.67, 150.5) << QPointF(33.33, 41.67);
        }
    }

    void sizeLabelIsTheCapturedSize()
    {
        QFETCH(double, ratio);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        CaptureOverlay *overlay = start(ratio);
        QVERIFY(overlay);
        const auto send = [overlay](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, overlay->mapToGlobal(at), Qt::LeftButton, buttons, {});
            QApplication::sendEvent(overlay, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QVERIFY(overlay->showsSizeLabel());
        const QString label = overlay->sizeLabelText();
        QTest::keyClick(overlay, Qt::Key_Return);
        QCOMPARE(m_captured->size(), 1);
        const QImage image = m_captured->at(0).at(0).value<QImage>();
        QCOMPARE(label, QStringLiteral("%1 × %2").arg(image.width()).arg(image.height()));
    }

    void dragAndEnterCapturesTheFrozenPixels()
    {
        CaptureOverlay *overlay = start();
        QVERIFY(overlay);
        QVERIFY(overlay->testAttribute(Qt::WA_OpaquePaintEvent));
        drag(overlay, {10, 20}, {60, 50});
        QCOMPARE(m_session->selection(), QRect(10, 20, 51, 31));
        QTest::keyClick(overlay, Qt::Key_Return);
        QCOMPARE(m_captured->size(), 1);
        const auto arguments = m_captured->at(0);
        QCOMPARE(arguments.at(1).toRect(), QRect(10, 20, 51, 31));
        QCOMPARE(arguments.at(2).value<OutputAction>(), OutputAction::Save);
        QCOMPARE(arguments.at(0).value<QImage>(), pattern(800, 600).copy(10, 20, 51, 31));

        // Finished, once, after the overlays are gone; more keys change nothing.
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_COMPARE(m_finished->size(), 1);
        QVERIFY(m_session->overlays().isEmpty());
        QCOMPARE(m_captured->size(), 1);
    }

    void enterCapturesTheHoveredWindow()
    {
        CaptureOverlay *overlay =
            start(1.0, {WindowInfo{QRect(100, 100, 50, 40), QStringLiteral("Notes"),
                                   QStringLiteral("notes")}});
        QVERIFY(overlay);
        QTest::mouseMove(overlay, {120, 120});
        QCOMPARE(m_session->hoverRect(), QRect(100, 100, 50, 40));
        QCOMPARE(m_session->hoverLabel(), QStringLiteral("Notes"));
        QTest::keyClick(overlay, Qt::Key_Enter);
        QCOMPARE(m_captured->size(), 1);
        QCOMPARE(m_captured->at(0).at(1).toRect(), QRect(100, 100, 50, 40));
    }

    void windowModeClicks()
    {
        CaptureOverlay *overlay =
            start(1.0, {WindowInfo{QRect(100, 100, 50, 40), QString(), QStringLiteral("notes")}},
                  CaptureSession::Window);
        QVERIFY(overlay);
        QTest::mouseMove(overlay, {400, 400});
        QVERIFY(m_session->hoverRect().isNull());
        QTest::mouseClick(overlay, Qt::LeftButton, {}, {400, 400});
        QVERIFY(m_session->selection().isEmpty());
        QCOMPARE(m_captured->size(), 0);
        QTest::mouseMove(overlay, {110, 110});
        QCOMPARE(m_session->hoverLabel(), QStringLiteral("notes"));
        QTest::mouseClick(overlay, Qt::LeftButton, {}, {110, 110});
        QCOMPARE(m_captured->size(), 1);
        QCOMPARE(m_captured->at(0).at(1).toRect(), QRect(100, 100, 50, 40));
    }

    void regionModeClickSelectsTheScreen()
    {
        CaptureOverlay *overlay = start();
        QVERIFY(overlay);
        QTest::mouseMove(overlay, {400, 300});
        QTest::mouseClick(overlay, Qt::LeftButton, {}, {400, 300});
        QCOMPARE(m_session->selection(), QGuiApplication::primaryScreen()->geometry());
        QCOMPARE(m_captured->size(), 0);
    }

    void rightClickLadder()
    {
        CaptureOverlay *overlay = start();
        QVERIFY(overlay);
        drag(overlay, {10, 10}, {100, 100});
        m_session->toolController()->setTool(Tool::Rectangle);
        QTest::mouseClick(overlay, Qt::RightButton, {}, {50, 50});
        QCOMPARE(m_session->toolController()->tool(), Tool::AdjustSelection);
        QVERIFY(!m_session->selection().isEmpty());
        QTest::mouseClick(overlay, Qt::RightButton, {}, {50, 50});
        QVERIFY(m_session->selection().isEmpty());
        QCOMPARE(m_cancelled->size(), 0);
        QTest::mouseClick(overlay, Qt::RightButton, {}, {50, 50});
        QCOMPARE(m_cancelled->size(), 1);
        QTRY_COMPARE(m_finished->size(), 1);
    }

    void selectAllThenEnter()
    {
        CaptureOverlay *overlay = start();
        QVERIFY(overlay);
        QTest::keyClick(overlay, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(overlay, Qt::Key_Return);
        QCOMPARE(m_captured->size(), 1);
        QCOMPARE(m_captured->at(0).at(1).toRect(), QGuiApplication::primaryScreen()->geometry());
    }

    void escapeWithTheMoreMenuOpenOnlyClosesIt()
    {
        CaptureOverlay *overlay = start();
        QVERIFY(overlay);
        drag(overlay, {100, 100}, {300, 250});
        QVERIFY(overlay->toolbar()->isVisible());
        overlay->moreButton()->click();
        QVERIFY(overlay->moreMenu()->isVisible());
        QTest::keyClick(overlay, Qt::Key_Escape);
        QVERIFY(!overlay->moreMenu()->isVisible());
        QVERIFY(!overlay->moreButton()->isChecked());
        QCOMPARE(m_cancelled->size(), 0);
        // A row of the menu confirms with its own action.
        overlay->moreButton()->click();
        overlay->moreMenu()->findChild<QToolButton *>(QStringLiteral("more-copy"))->click();
        QCOMPARE(m_captured->size(), 1);
        QCOMPARE(m_captured->at(0).at(2).value<OutputAction>(), OutputAction::Copy);
    }

    void copyTextAndPinFromKeysAndTheMoreMenu_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("action");
        QTest::newRow("Ctrl+T") << false << int(Qt::Key_T) << QString() << int(OutputAction::Text);
        QTest::newRow("Ctrl+P") << false << int(Qt::Key_P) << QString() << int(OutputAction::Pin);
        QTest::newRow("Copy Text row") << true << 0 << "more-text" << int(OutputAction::Text);
        QTest::newRow("Pin row") << true << 0 << "more-pin" << int(OutputAction::Pin);
    }

    void copyTextAndPinFromKeysAndTheMoreMenu()
    {
        QFETCH(bool, fromMenu);
        QFETCH(int, key);
        QFETCH(QString, row);
        QFETCH(int, action);
        CaptureOverlay *overlay = start();
        QVERIFY(overlay);
        drag(overlay, {100, 100}, {300, 250});
        if (fromMenu) {
            overlay->moreButton()->click();
            auto *button = overlay->moreMenu()->findChild<QToolButton *>(row);
            QVERIFY(button);
            button->click();
        } else {
            QTest::keyClick(overlay, Qt::Key(key), Qt::ControlModifier);
        }
        QCOMPARE(m_captured->size(), 1);
        QCOMPARE(int(m_captured->at(0).at(2).value<OutputAction>()), action);
        QCOMPARE(m_captured->at(0).at(1).toRect(), QRect(100, 100, 201, 151));
    }

    void copyTextReadsThePixelsUnderTheAnnotations()
    {
        CaptureOverlay *overlay = start();
        QVERIFY(overlay);
        drag(overlay, {100, 100}, {299, 249});
        m_session->toolController()->setTool(Tool::Rectangle);
        drag(overlay, {150, 150}, {250, 200});
        QCOMPARE(m_session->document()->count(), 1);
        m_session->confirm(OutputAction::Text);
        QCOMPARE(m_captured->size(), 1);
        QCOMPARE(m_captured->at(0).at(0).value<QImage>(),
                 pattern(800, 600).copy(100, 100, 200, 150));
    }

    void uncommittedTextIsPartOfTheCapture()
    {
        CaptureOverlay *overlay = start();
        QVERIFY(overlay);
        drag(overlay, {100, 100}, {400, 300});
        m_session->toolController()->setTool(Tool::Text);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, {150, 150});
        QVERIFY(overlay->textInput());
        QTest::keyClicks(overlay->textInput(), QStringLiteral("WWW"));
        m_session->confirm(OutputAction::Save);
        QCOMPARE(m_captured->size(), 1);
        const QImage image = m_captured->at(0).at(0).value<QImage>();
        const QImage plain = pattern(800, 600).copy(100, 100, 301, 201);
        int changed = 0;
        for (int y = 40; y < 100; ++y)
            for (int x = 40; x < 160; ++x)
                changed += image.pixel(x, y) != plain.pixel(x, y);
        QVERIFY2(changed > 100, qPrintable(QString::number(changed)));
    }

    void annotationsAreScaledWithTheScreen()
    {
        CaptureOverlay *overlay = start(2.0);
        QVERIFY(overlay);
        drag(overlay, {100, 100}, {299, 249});
        annotate::Style thin;
        thin.color = QColor(255, 0, 0);
        thin.size = 0; // a 2-unit pen
        m_session->toolController()->setStyle(thin);
        m_session->toolController()->setTool(Tool::Rectangle);
        drag(overlay, {150, 150}, {250, 200});
        QCOMPARE(m_session->document()->count(), 1);
        m_session->confirm(OutputAction::Copy);
        const QImage image = m_captured->at(0).at(0).value<QImage>();
        QCOMPARE(image.size(), QSize(400, 300));
        // The left edge sits at logical x 50 of the selection, i.e. image x 100 at scale 2:
        // a 2-unit pen covers 4 image pixels of pure red across it.
        const int y = 150;
        int red = 0;
        for (int x = 90; x < 112; ++x)
            red += image.pixel(x, y) == qRgb(255, 0, 0);
        QCOMPARE(red, 4);
    }

    void pointerMovesRepaintOnlyTheDecorations()
    {
        const QRect window(500, 100, 200, 150);
        CaptureOverlay *overlay =
            start(1.0, {WindowInfo{window, QStringLiteral("Notes"), QStringLiteral("notes")}});
        QVERIFY(overlay);
        QTest::mouseMove(overlay, {200, 200});
        QCoreApplication::processEvents();
        PaintSpy spy;
        overlay->installEventFilter(&spy);
        const auto paintedAfterMove = [&](QPoint to) {
            spy.painted = QRegion();
            const QRegion before = overlay->decorationRegion();
            QTest::mouseMove(overlay, to);
            const QRegion after = overlay->decorationRegion();
            QCoreApplication::processEvents();
            QTRY_VERIFY(!spy.painted.isEmpty());
            QCoreApplication::processEvents();
            // Never more than what the decorations covered before and after the move.
            QVERIFY(spy.painted.subtracted((before | after) & overlay->rect()).isEmpty());
        };

        // The whole screen is hovered, but while it stays hovered only the crosshair and the
        // magnifier are repainted, where they were and where they are.
        paintedAfterMove({260, 230});
        qint64 area = 0;
        for (const QRect &part : spy.painted)
            area += qint64(part.width()) * part.height();
        const qint64 screen = qint64(overlay->width()) * overlay->height();
        QVERIFY2(area * 10 < screen, qPrintable(QStringLiteral("%1 of %2").arg(area).arg(screen)));
        QVERIFY(spy.painted.contains(QPoint(200, 10)) && spy.painted.contains(QPoint(260, 10)));
        QVERIFY(!spy.painted.contains(overlay->hintBox().center()));

        // Moving onto a window changes the hover: the old and the new highlight are repainted.
        paintedAfterMove(window.center());
        QCOMPARE(m_session->hoverRect(), window);
        QVERIFY(spy.painted.contains(QRect(10, 400, 20, 20)));
        QVERIFY(spy.painted.contains(window.adjusted(-3, -3, 3, 3)));
    }
};

QTEST_MAIN(CaptureSessionTest)
#include "tst_CaptureSession.moc"
