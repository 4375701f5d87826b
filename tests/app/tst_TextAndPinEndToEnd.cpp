// Copy Text and pins through the real program on a real X server: the text of another program's
// window read onto the clipboard as a peer reads it, what the user pixelated or drew left out of
// it, and a pin moved with the real pointer that stays out of a later capture and comes back
// where it was left.
#include "support/DesktopDriver.h"
#include "support/FakeInput.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/WindowPaintWatcher.h"

#include "../ocr/TextFixtures.h"

namespace {

const std::string overlayTitle = "Capturo capture";
const std::string pinTitle = "Capturo pin";
const QColor probeColour(Qt::blue);

// Reads the lines a process prints until "ready"; empty when it never says so.
QStringList readUntilReady(QProcess &process)
{
    QByteArray output;
    if (!QTest::qWaitFor(
            [&] { return (output += process.readAllStandardOutput()).contains("ready\n"); }, 15000))
        return {};
    return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QRect geometryOf(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(','));
    return parts.size() == 5
               ? QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt())
               : QRect();
}

// How many pixels of a rectangle of the screen as the test's own grab sees it are of a colour.
int pixelsOf(const QImage &screen, const QRect &area, const QColor &colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += screen.pixelColor(x, y) == colour;
    return count;
}

QImage screenNow()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The text probe's lines as it lays them out: the line's band of the window, in logical pixels
// of the screen.
QRect probeLine(const QRect &window, int line)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12);
    const QFontMetrics metrics(font);
    const int top = window.top() + 16 + line * metrics.lineSpacing();
    return QRect(window.left() + 16, top, window.width() - 24, metrics.lineSpacing());
}

} // namespace

class TextAndPinEndToEndTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_textProbe;
    QProcess m_colourProbe;
    QProcess m_instance;
    QString m_shots;
    QRect m_text;
    capturo::test::WindowPaintWatcher m_windows;

    static int capturo(const QStringList &arguments)
    {
        return capturo::test::runCapturo(arguments);
    }
    static bool xdotool(const QStringList &arguments) { return capturo::test::xdotool(arguments); }
    static QString logText() { return capturo::test::capturoLog(); }

    [[nodiscard]] bool openOverlay(const QString &action)
    {
        m_windows.forget();
        return capturo({QStringLiteral("capture"), QStringLiteral("region"),
                        QStringLiteral("--action"), action}) == 0 &&
               m_windows.waitPainted(overlayTitle, 10000) &&
               m_windows.waitFocused(overlayTitle, 5000);
    }

    static QByteArray clipboardText()
    {
        return capturo::test::clipboardContent(QStringLiteral("UTF8_STRING"));
    }

    static QByteArray pinWindow()
    {
        return capturo::test::visibleWindows(u"^Capturo pin$"_qs).value(0);
    }

    // What the probe's second line said is nowhere in the copy (the pixelation may still read as
    // a few stray signs), and the third line, an arrow drawn across it, reads whole.
    static void checkHiddenLineLeftOut(const QString &copied)
    {
        const QStringList lines = capturo::test::comparableText(copied).split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(capturo::test::proseLines.at(0)), qPrintable(copied));
        QVERIFY2(lines.contains(capturo::test::proseLines.at(2)), qPrintable(copied));
        for (const QString &word : capturo::test::proseLines.at(1).split(QLatin1Char(' '))) {
            if (word.size() >= 4)
                QVERIFY2(!copied.contains(word), qPrintable(copied));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        CAPTURO_REQUIRE_PROGRAM("xclip");
        CAPTURO_REQUIRE(QFileInfo::exists(QStringLiteral(TEXT_PROBE)),
                        QStringLiteral("the text probe"));
        QVERIFY2(m_windows.problem().empty(), m_windows.problem().c_str());
        m_shots = capturo::test::saveShotsLocally();

        QStringList textArguments{QStringLiteral("Text Probe"), QStringLiteral("80"),
                                  QStringLiteral("120"), QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("12")};
        textArguments += capturo::test::proseLines.mid(0, 3);
        m_textProbe.start(QStringLiteral(TEXT_PROBE), textArguments);
        const QStringList textReady = readUntilReady(m_textProbe);
        QVERIFY2(!textReady.isEmpty(), "the text probe did not come up");
        m_text = geometryOf(textReady.first());
        QVERIFY(m_text.isValid());

        m_colourProbe.start(QStringLiteral(WINDOW_PROBE),
                            {QStringLiteral("Blue Probe,760,300,300,200,#0000ff")});
        QVERIFY2(!readUntilReady(m_colourProbe).isEmpty(), "the colour probe did not come up");

        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        QVERIFY(m_windows.waitPainted("Capturo", 15000));
    }

    void cleanupTestCase()
    {
        capturo({QStringLiteral("quit")});
        m_instance.waitForFinished(10000);
        for (QProcess *probe : {&m_textProbe, &m_colourProbe}) {
            probe->kill();
            probe->waitForFinished();
        }
    }

    // The libraries a process has mapped, from the kernel's own list.
    QString mappedLibraries() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_instance.processId()));
        return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
    }

    void copyTextPutsAnotherWindowsTextOnTheClipboard()
    {
        // The recogniser is loaded for the first reading, not at start.
        QVERIFY(mappedLibraries().contains(QStringLiteral("libQt6Widgets")));
        QVERIFY(!mappedLibraries().contains(QStringLiteral("libtesseract")));
        const int before = logText().count(QStringLiteral("Copied 3 lines of text"));
        QVERIFY(openOverlay(QStringLiteral("text")));
        // The probe's inner area, with a little of its white around the text.
        QVERIFY(capturo::test::dragWithMouse(m_text.topLeft() + QPoint(4, 4),
                                             m_text.bottomRight() - QPoint(4, 4)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(m_windows.waitGone(overlayTitle, 5000));
        QVERIFY2(capturo::test::waitForLog(QStringLiteral("Copied 3 lines of text"), before, 60000),
                 qPrintable(logText().right(2000)));
        const QString copied = QString::fromUtf8(clipboardText());
        QCOMPARE(capturo::test::comparableText(copied),
                 capturo::test::proseLines.mid(0, 3).join(QLatin1Char('\n')));
        QVERIFY(mappedLibraries().contains(QStringLiteral("libtesseract")));
    }

    void aRegionWithoutTextLeavesTheClipboardAlone()
    {
        const QByteArray before = clipboardText();
        QVERIFY(!before.isEmpty());
        const int seen = logText().count(QStringLiteral("No text found"));
        QVERIFY(openOverlay(QStringLiteral("text")));
        // Inside the blue probe: one colour, no text.
        QVERIFY(capturo::test::dragWithMouse({800, 340}, {1000, 460}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY2(capturo::test::waitForLog(QStringLiteral("No text found"), seen, 60000),
                 qPrintable(logText().right(2000)));
        QCOMPARE(clipboardText(), before);
    }

    // A password pixelated on the overlay, and an arrow drawn across another line: Copy Text
    // reads the picture as it would be shared, without the arrow, and so reads neither.
    void copyTextReadsWhatIsHiddenAsHiddenAndLeavesOutWhatIsDrawn()
    {
        const QRect secret = probeLine(m_text, 1);
        const QRect other = probeLine(m_text, 2);

        const int overlayCopies = logText().count(QStringLiteral("lines of text"));
        QVERIFY(openOverlay(QStringLiteral("text")));
        QVERIFY(capturo::test::dragWithMouse(m_text.topLeft() + QPoint(4, 4),
                                             m_text.bottomRight() - QPoint(4, 4)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
        QVERIFY(capturo::test::dragWithMouse(secret.topLeft(), secret.bottomRight()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
        QVERIFY(capturo::test::dragWithMouse(other.topLeft() + QPoint(0, other.height() / 2),
                                             other.bottomRight() - QPoint(0, other.height() / 2)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(m_windows.waitGone(overlayTitle, 5000));
        QVERIFY2(capturo::test::waitForLog(QStringLiteral("lines of text"), overlayCopies, 60000),
                 qPrintable(logText().right(2000)));
        checkHiddenLineLeftOut(QString::fromUtf8(clipboardText()));
        if (QTest::currentTestFailed())
            return;

        // The same in a pin: its Copy Text reads what the pin shows, without the arrow.
        QVERIFY(openOverlay(QStringLiteral("pin")));
        QVERIFY(capturo::test::dragWithMouse(m_text.topLeft() + QPoint(4, 4),
                                             m_text.bottomRight() - QPoint(4, 4)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
        QVERIFY(capturo::test::dragWithMouse(secret.topLeft(), secret.bottomRight()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
        QVERIFY(capturo::test::dragWithMouse(other.topLeft() + QPoint(0, other.height() / 2),
                                             other.bottomRight() - QPoint(0, other.height() / 2)));
        m_windows.forget();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(m_windows.waitPainted(pinTitle, 10000));
        // The pin's menu, opened where the pointer clicks inside the pin.
        const QPoint menuAt = m_text.center();
        m_windows.forget();
        QVERIFY(
            xdotool({QStringLiteral("mousemove"), QString::number(menuAt.x()),
                     QString::number(menuAt.y()), QStringLiteral("click"), QStringLiteral("3")}));
        QVERIFY(m_windows.waitPainted(
            [menuAt](const capturo::test::WindowPaintWatcher::Window &window) {
                return window.overrideRedirect &&
                       QRect(window.x, window.y, window.width, window.height)
                           .contains(menuAt + QPoint(4, 4));
            },
            5000));
        const int pinCopies = logText().count(QStringLiteral("lines of text"));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("t")}));
        QVERIFY2(capturo::test::waitForLog(QStringLiteral("lines of text"), pinCopies, 60000),
                 qPrintable(logText().right(2000)));
        checkHiddenLineLeftOut(QString::fromUtf8(clipboardText()));
        if (QTest::currentTestFailed())
            return;

        // Closed, so that it covers nothing the next test looks at.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(menuAt.x()),
                         QString::number(menuAt.y()), QStringLiteral("click"),
                         QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(pinWindow().isEmpty(), 5000);
    }

    void aPinStaysOutOfLaterCapturesAndComesBackWhereItWasLeft()
    {
        // A region of 200 × 150 whose bottom-right part is the blue probe.
        QVERIFY(openOverlay(QStringLiteral("pin")));
        QVERIFY(capturo::test::dragWithMouse({700, 250}, {899, 399}));
        m_windows.forget();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(m_windows.waitPainted(pinTitle, 10000));
        const QByteArray pin = pinWindow();
        QVERIFY(!pin.isEmpty());
        // Where it was taken, in its frame of one pixel.
        QCOMPARE(capturo::test::windowGeometry(pin), QRect(699, 249, 202, 152));

        // Dragged with the real pointer to where nothing blue is.
        QVERIFY(capturo::test::dragWithMouse({800, 300}, {200, 600}));
        const QRect moved(99, 549, 202, 152);
        QTRY_COMPARE_WITH_TIMEOUT(capturo::test::windowGeometry(pin), moved, 5000);
        // The pin's blue part, where the pin is now.
        const QRect bluePart(100 + 70, 550 + 60, 120, 80);
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(screenNow(), bluePart, probeColour) == 120 * 80, 5000);

        const QStringList shotsBefore = capturo::test::pngFiles(m_shots);
        QCOMPARE(capturo({QStringLiteral("capture"), QStringLiteral("screen"),
                          QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        const QString name = capturo::test::waitForNewPng(m_shots, shotsBefore);
        QVERIFY(!name.isEmpty());
        const QImage shot(QDir(m_shots).filePath(name));
        QCOMPARE(shot.size(), QSize(1280, 800));
        // Not a pixel of the pin in the capture; the probe it copied is there as it is.
        QCOMPARE(pixelsOf(shot, moved, probeColour), 0);
        QCOMPARE(shot.pixelColor(900, 400), probeColour);

        // Back on the screen once the capture is over, where it was left, not where it was taken.
        // (The window manager frames it anew, so the paint watcher cannot follow it.)
        QTRY_VERIFY_WITH_TIMEOUT(!pinWindow().isEmpty(), 5000);
        QCOMPARE(capturo::test::windowGeometry(pinWindow()), moved);
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(screenNow(), bluePart, probeColour) == 120 * 80, 5000);
    }

    // Quit ends the program while a long reading runs, rather than when the reading is done.
    void quitDoesNotWaitForAReading()
    {
        const QString path = capturo::test::testRoot() + QStringLiteral("/full-of-text.png");
        QVERIFY(capturo::test::screenFullOfText(QSize(7680, 4320), 9).save(path));
        QCOMPARE(capturo({QStringLiteral("edit"), path}), 0);
        const auto isEditor = [](const capturo::test::WindowPaintWatcher::Window &window) {
            return window.title.rfind("full-of-text.png", 0) == 0;
        };
        QVERIFY(m_windows.waitPainted(isEditor, 30000));
        QVERIFY(m_windows.waitFocused(isEditor, 5000));
        const int readings = logText().count(QStringLiteral("Reading the text of 7680 x 4320"));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")}));
        QVERIFY(
            capturo::test::waitForLog(QStringLiteral("Reading the text of 7680 x 4320"), readings));
        QElapsedTimer sinceQuit;
        sinceQuit.start();
        QCOMPARE(capturo({QStringLiteral("quit")}), 0);
        QVERIFY2(m_instance.waitForFinished(15000), "the program waited for the reading");
        // The reading alone would have gone on for its whole minute.
        QVERIFY2(sinceQuit.elapsed() < 10000, qPrintable(QString::number(sinceQuit.elapsed())));
    }
};

QTEST_MAIN(TextAndPinEndToEndTest)
#include "tst_TextAndPinEndToEnd.moc"
