// The program's windows at the desktop scale the test runs with (QT_SCALE_FACTOR): they fit on
// the screen, the editor keeps every delivery button in reach, and an image file at 100 % is
// drawn one image pixel per screen pixel.
#include "app/Application.h"
#include "editor/EditorCanvas.h"
#include "editor/EditorWindow.h"
#include "shell/MainWindow.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

using namespace capturo;

namespace {

bool fitsOnScreen(const QWidget *window)
{
    const QRect available = window->screen()->availableGeometry();
    return available.contains(window->frameGeometry());
}

// One-pixel black and white stripes: any scaling blurs them into greys or doubles a stripe.
QString stripesFile()
{
    QImage image(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString path = test::testRoot() + QStringLiteral("/stripes.png");
    return image.save(path) ? path : QString();
}

} // namespace

class ScalingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
        QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
        QSettings().setValue(QStringLiteral("onboarding/done"), true);
        qInfo() << "screen" << QGuiApplication::primaryScreen()->geometry() << "at"
                << QGuiApplication::primaryScreen()->devicePixelRatio();
    }

    void mainWindowFits()
    {
        Application application;
        MainWindow *window = application.mainWindow();
        window->showAndActivate();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY2(fitsOnScreen(window), qPrintable(QDebug::toString(window->frameGeometry())));
    }

    void editorFitsAndKeepsItsButtons()
    {
        Application application;
        const QString path = stripesFile();
        QVERIFY(!path.isEmpty());
        application.openImage(path);
        QCOMPARE(application.editors().size(), 1);
        EditorWindow *editor = application.editors().first();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QTRY_VERIFY2(fitsOnScreen(editor), qPrintable(QDebug::toString(editor->frameGeometry())));

        for (const char *name : {"copyActionButton", "saveActionButton", "saveAsActionButton",
                                 "uploadActionButton", "doneActionButton"}) {
            auto *button = editor->findChild<QToolButton *>(QLatin1String(name));
            QVERIFY2(button, name);
            QVERIFY2(button->isVisible(), name);
            const QRect inWindow(button->mapTo(editor, QPoint(0, 0)), button->size());
            QVERIFY2(editor->rect().contains(inWindow), name);
        }

        // CAPTURO_SCREENSHOT_DIR keeps a picture of the editor for a look by eye.
        if (const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
            !folder.isEmpty()) {
            QDir().mkpath(folder);
            editor->grab().save(folder + QStringLiteral("/editor-at-") +
                                QString::number(editor->devicePixelRatio()) +
                                QStringLiteral(".png"));
        }

        // At 100 % every image pixel is one screen pixel: the stripes stay pure.
        editor->canvas()->setZoom(1.0);
        QTRY_COMPARE(editor->zoomLabel()->text(), QStringLiteral("100%"));
        const QImage drawn = editor->canvas()->grab().toImage();
        const QPointF offset = editor->canvas()->pictureOffset() * drawn.devicePixelRatio();
        const QPoint corner(int(std::ceil(offset.x())) + 1, int(std::ceil(offset.y())) + 1);
        const QRect picture = QRect(corner, QSize(200, 100)).intersected(drawn.rect());
        QVERIFY(!picture.isEmpty());
        // Neighbours alternate between pure black and pure white.
        int wrong = 0;
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int x = picture.left(); x < picture.right(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                const bool pure = c == QColor(Qt::black) || c == QColor(Qt::white);
                wrong += !pure || c == drawn.pixelColor(x + 1, y);
            }
        QCOMPARE(wrong, 0);
    }
};

QTEST_MAIN(ScalingTest)
#include "tst_Scaling.moc"
