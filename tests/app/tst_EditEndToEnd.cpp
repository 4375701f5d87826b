// Opening pictures in the editor from the command line, drawing with the real mouse and saving
// with the keyboard, through the real program on a real X server.
#include "support/DesktopDriver.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/WindowPaintWatcher.h"

class EditEndToEndTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_instance;
    capturo::test::WindowPaintWatcher m_windows;

    static bool xdotool(const QStringList &arguments) { return capturo::test::xdotool(arguments); }
    static auto titled(const std::string &start)
    {
        return [start](const capturo::test::WindowPaintWatcher::Window &window) {
            return window.title.compare(0, start.size(), start) == 0;
        };
    }
    // Brings an editor to the front and waits until it has the keyboard.
    [[nodiscard]] bool activate(const QByteArray &window, const std::string &title)
    {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                        QString::fromLatin1(window)}) &&
               m_windows.waitFocused(titled(title), 5000);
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
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        QVERIFY2(m_windows.problem().empty(), m_windows.problem().c_str());
        capturo::test::markOnboardingDone();
    }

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
        QVERIFY(m_windows.waitPainted(titled("first.png"), 15000));
        const QByteArray window = visibleWindow(QStringLiteral("^first.png"));
        QVERIFY(!window.isEmpty());
        // A second start hands its file over and ends. A name relative to the folder it was
        // started in means the file there, not in the running instance's folder.
        QVERIFY(QDir::currentPath() != QFileInfo(second).absolutePath());
        QProcess later;
        later.setWorkingDirectory(QFileInfo(second).absolutePath());
        later.start(capturo::test::capturoBinary(),
                    {QStringLiteral("edit"), QFileInfo(second).fileName()});
        QVERIFY(later.waitForFinished(10000));
        QCOMPARE(later.exitCode(), 0);
        QVERIFY(m_windows.waitPainted(titled("second.png"), 10000));

        // Back to the first editor: arrow tool, a drag across the middle of the picture, save.
        QVERIFY(activate(window, "first.png"));
        const QPoint centre = capturo::test::windowGeometry(window).center();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
        QVERIFY(capturo::test::dragWithMouse(centre - QPoint(70, 0), centre + QPoint(70, 20)));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^first.png\\*")).isEmpty(), 5000);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^first.png —")).isEmpty(), 5000);

        const QImage saved(first);
        QCOMPARE(saved.size(), QSize(400, 300));
        QVERIFY2(reddish(saved) > 150, qPrintable(QString::number(reddish(saved))));
        QCOMPARE(reddish(QImage(second)), 0);

        // Unsaved work holds a quit back until the user answers for it; Cancel keeps it all.
        const QByteArray secondWindow = visibleWindow(QStringLiteral("^second.png"));
        QVERIFY(activate(secondWindow, "second.png"));
        const QPoint middle = capturo::test::windowGeometry(secondWindow).center();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("r")}));
        QVERIFY(capturo::test::dragWithMouse(middle - QPoint(40, 20), middle + QPoint(40, 20)));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(QStringLiteral("^second.png\\*")).isEmpty(), 5000);
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("quit")}), 0);
        QVERIFY(m_windows.waitPainted(titled("Keep This Image"), 5000));
        QVERIFY(m_windows.waitFocused(titled("Keep This Image"), 5000));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(m_windows.waitGone(titled("Keep This Image"), 5000));
        // The instance still answers after the quit was cancelled: a later command is carried
        // out by it, not by a new instance (which would never hand over and end).
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("show")}), 0);
        QVERIFY2(m_windows.waitPainted("Capturo", 10000), m_windows.describe().c_str());
        QCOMPARE(m_instance.state(), QProcess::Running);
        QCOMPARE(visibleWindow(QStringLiteral("^second.png\\*")), secondWindow);
    }

    void unreadableFileGetsAMessageAndNoWindow()
    {
        const QString broken = capturo::test::testRoot() + QStringLiteral("/broken.png");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        m_windows.forget();
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("edit"), broken}), 0);
        // Once the program says why it gave up on the file, the missing window is telling.
        QVERIFY(capturo::test::waitForLog(QStringLiteral("Capturo could not open %1: ").arg(broken),
                                          0));
        QCOMPARE(m_windows.mapsSeen(titled("broken.png")), 0);
        QVERIFY(visibleWindow(QStringLiteral("^broken.png")).isEmpty());
    }
};

QTEST_MAIN(EditEndToEndTest)
#include "tst_EditEndToEnd.moc"
