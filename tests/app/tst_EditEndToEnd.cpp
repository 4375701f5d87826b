// Opening pictures in the editor from the command line, drawing with the real mouse and saving
// with the keyboard, through the real program on a real X server.
#include "support/DesktopDriver.h"
#include "support/TestEnvironment.h"

class EditEndToEndTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_instance;

    static int run(const QString &program, const QStringList &arguments)
    {
        return capturo::test::runProgram(program, arguments);
    }
    static QByteArray visibleWindow(const QString &pattern)
    {
        return capturo::test::visibleWindows(pattern).value(0);
    }

    static QString whitePicture(const QString &name)
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QString path = capturo::test::testRoot() + QLatin1Char('/') + name;
        image.save(path);
        return path;
    }

    static int reddish(const QImage &image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() < 120 && c.blue() < 120;
            }
        return count;
    }

private Q_SLOTS:
    void initTestCase() { capturo::test::markOnboardingDone(); }

    void cleanupTestCase()
    {
        // An editor with unsaved work is left open on purpose; it would hold a quit back.
        m_instance.kill();
        m_instance.waitForFinished();
    }

    void drawAnArrowAndSave()
    {
        const QString first = whitePicture(QStringLiteral("first.png"));
        const QString second = whitePicture(QStringLiteral("second.png"));

        // The first start opens the editor itself.
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("edit"), first});
        QByteArray window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow(QStringLiteral("^first.png"))).isEmpty(),
                                 15000);
        // A second start hands its file over and ends.
        QCOMPARE(run(capturo::test::capturoBinary(), {QStringLiteral("edit"), second}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^second.png")).isEmpty(), 10000);

        // Back to the first editor: arrow tool, a drag across the middle of the picture, save.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::fromLatin1(window)});
        QTest::qWait(400);
        const QRect frame = capturo::test::windowGeometry(window);
        const QPoint centre = frame.center();
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")});
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(centre.x() - 70),
             QString::number(centre.y())});
        run(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")});
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                        QString::number(centre.y() + 10)});
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(centre.x() + 70),
             QString::number(centre.y() + 20)});
        run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
        QTest::qWait(200);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^first.png\\*")).isEmpty(), 5000);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")});
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^first.png —")).isEmpty(), 5000);

        const QImage saved(first);
        QCOMPARE(saved.size(), QSize(400, 300));
        QVERIFY2(reddish(saved) > 150, qPrintable(QString::number(reddish(saved))));
        QCOMPARE(reddish(QImage(second)), 0);

        // Unsaved work holds a quit back until the user answers for it; Cancel keeps it all.
        const QByteArray secondWindow = visibleWindow(QStringLiteral("^second.png"));
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::fromLatin1(secondWindow)});
        const QPoint middle = capturo::test::windowGeometry(secondWindow).center();
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("r")});
        capturo::test::dragWithMouse(middle - QPoint(40, 20), middle + QPoint(40, 20));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^second.png\\*")).isEmpty(), 5000);
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("quit")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^Keep This Image")).isEmpty(),
                                 5000);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTest::qWait(500);
        QCOMPARE(m_instance.state(), QProcess::Running);
        QVERIFY(!visibleWindow(QStringLiteral("^second.png\\*")).isEmpty());
    }

    void unreadableFileGetsAMessageAndNoWindow()
    {
        const QString broken = capturo::test::testRoot() + QStringLiteral("/broken.png");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        QCOMPARE(run(capturo::test::capturoBinary(), {QStringLiteral("edit"), broken}), 0);
        QTest::qWait(800);
        QVERIFY(visibleWindow(QStringLiteral("^broken.png")).isEmpty());
        QVERIFY(capturo::test::capturoLog().contains(
            QStringLiteral("Capturo could not open %1: ").arg(broken)));
    }
};

QTEST_MAIN(EditEndToEndTest)
#include "tst_EditEndToEnd.moc"
