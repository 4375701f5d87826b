#include "pin/PinWindow.h"

using capturo::OutputAction;
using capturo::PinWindow;

namespace {

// Four quarters of different colours, so that a shifted or scaled picture shows.
QImage quarters(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::yellow);
    return image;
}

void wheel(QWidget *widget, QPointF at, int delta, Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void mouse(QWidget *widget, QEvent::Type type, QPoint global)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, widget->mapFromGlobal(QPointF(global)), QPointF(global), Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class PinWindowTest : public QObject
{
    Q_OBJECT

private:
    // A capture of 200 × 100 device pixels from a screen of scale 2, taken at (300, 200).
    std::unique_ptr<PinWindow> pin()
    {
        auto window = std::make_unique<PinWindow>(quarters({200, 100}), quarters({10, 10}), 2.0);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->placePictureAt({300, 200});
        window->show();
        return window;
    }

private Q_SLOTS:
    void standsWhereTheCaptureWasTaken()
    {
        const auto window = pin();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        // 100 × 50 logical pixels at (300, 200), in a frame of one pixel.
        QCOMPARE(window->pictureTopLeft(), QPoint(300, 200));
        QCOMPARE(window->geometry(), QRect(299, 199, 102, 52));
        const QImage shown = window->grab().toImage();
        QCOMPARE(shown.pixelColor(1 + 25, 1 + 12), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(1 + 75, 1 + 37), QColor(Qt::yellow));
        QVERIFY(shown.pixelColor(0, 0) != QColor(Qt::red));
    }

    void theWheelZoomsAboutThePointerAndCtrlWheelFades()
    {
        const auto window = pin();
        const QPointF anchor(1 + 80, 1 + 40);
        const QPoint onScreen = window->mapToGlobal(anchor.toPoint());
        wheel(window.get(), anchor, 120);
        QCOMPARE(window->zoom(), 1.1);
        QCOMPARE(window->size(), QSize(110 + 2, 55 + 2));
        // The picture's point under the pointer is still under it.
        QCOMPARE(window->mapToGlobal(QPointF(1 + 80 * 1.1, 1 + 40 * 1.1)).toPoint(), onScreen);
        for (int i = 0; i < 100; ++i)
            wheel(window.get(), anchor, -120);
        QCOMPARE(window->zoom(), PinWindow::minimumZoom);
        QCOMPARE(window->windowOpacity(), 1.0);

        wheel(window.get(), anchor, -240, Qt::ControlModifier);
        QCOMPARE(window->windowOpacity(), 0.8);
        for (int i = 0; i < 20; ++i)
            wheel(window.get(), anchor, -120, Qt::ControlModifier);
        QCOMPARE(window->windowOpacity(), PinWindow::minimumOpacity);
        for (int i = 0; i < 20; ++i)
            wheel(window.get(), anchor, 120, Qt::ControlModifier);
        QCOMPARE(window->windowOpacity(), 1.0);
    }

    void theLeftButtonDragsItAlong()
    {
        const auto window = pin();
        const QPoint start = window->pos();
        mouse(window.get(), QEvent::MouseButtonPress, QPoint(340, 220));
        mouse(window.get(), QEvent::MouseMove, QPoint(360, 250));
        mouse(window.get(), QEvent::MouseMove, QPoint(440, 300));
        mouse(window.get(), QEvent::MouseButtonRelease, QPoint(440, 300));
        QCOMPARE(window->pos(), start + QPoint(100, 80));
        // Moving the pointer without a button leaves it where it is.
        mouse(window.get(), QEvent::MouseMove, QPoint(500, 500));
        QCOMPARE(window->pos(), start + QPoint(100, 80));
    }

    void escapeAndDoubleClickClose()
    {
        const auto first = pin();
        QTest::keyClick(first.get(), Qt::Key_Escape);
        QVERIFY(!first->isVisible());
        const auto second = pin();
        QTest::mouseDClick(second.get(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!second->isVisible());
    }

    void theMenuHandsThePictureBack_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("action");
        QTest::addColumn<QSize>("pictureSize");
        QTest::newRow("copy") << "Copy" << int(OutputAction::Copy) << QSize(200, 100);
        QTest::newRow("save as") << "Save As…" << int(OutputAction::SaveAs) << QSize(200, 100);
        // The text is read from the pixels under the annotations.
        QTest::newRow("copy text") << "Copy Text" << int(OutputAction::Text) << QSize(10, 10);
        QTest::newRow("close") << "Close" << -1 << QSize();
    }

    void theMenuHandsThePictureBack()
    {
        QFETCH(QString, row);
        QFETCH(int, action);
        QFETCH(QSize, pictureSize);
        const auto window = pin();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy delivered(window.get(), &PinWindow::deliverRequested);
        bool chosen = false;
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QStringList rows;
            for (QAction *item : menu->actions()) {
                if (item->isSeparator())
                    continue;
                QString text = item->text();
                rows.append(text.remove(QLatin1Char('&')));
                if (text == row) {
                    item->trigger();
                    chosen = true;
                }
            }
            QCOMPARE(rows, QStringList({"Copy", "Save As…", "Copy Text", "Close"}));
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                                window->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(window.get(), &event);
        QVERIFY(chosen);
        if (action < 0) {
            QCOMPARE(delivered.size(), 0);
            QVERIFY(!window->isVisible());
            return;
        }
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(delivered.at(0).at(0).value<QImage>().size(), pictureSize);
        QCOMPARE(int(delivered.at(0).at(1).value<OutputAction>()), action);
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(PinWindowTest)
#include "tst_PinWindow.moc"
