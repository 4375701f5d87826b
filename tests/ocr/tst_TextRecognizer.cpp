// What becomes of a reading besides its quality: the language data it needs, pictures without
// text, the picture made ready for the recogniser, and readings on a worker thread.
#include "core/Memory.h"
#include "ocr/RecognitionImage.h"
#include "ocr/TextLanguages.h"
#include "ocr/TextRecognizer.h"
#include "support/Requirements.h"

#include "TextFixtures.h"

using capturo::TextRecognizer;
using capturo::TextResult;
using capturo::test::TextLook;

namespace {

const QString systemData = capturo::textDataDirectory();

// Points the recogniser at another data folder for one test.
class DataFolder
{
public:
    explicit DataFolder(const QStringList &files)
    {
        for (const QString &file : files) {
            const QString path = m_folder.filePath(file);
            // English is real, so that what the recogniser loads works; the others only exist.
            if (file == QLatin1String("eng.traineddata"))
                QFile::link(QDir(systemData).filePath(file), path);
            else
                QFile(path).open(QIODevice::WriteOnly);
        }
        qputenv("TESSDATA_PREFIX", QFile::encodeName(m_folder.path()));
    }
    ~DataFolder() { qunsetenv("TESSDATA_PREFIX"); }

private:
    QTemporaryDir m_folder;
};

// What the recogniser logs, for waiting until a reading is under way.
QStringList textLog;
QMutex textLogMutex;

void keepTextLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "capturo.text") == 0) {
        const QMutexLocker lock(&textLogMutex);
        textLog.append(message);
    }
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

bool logged(const QString &text)
{
    const QMutexLocker lock(&textLogMutex);
    return std::any_of(textLog.cbegin(), textLog.cend(),
                       [&text](const QString &line) { return line.contains(text); });
}

void forgetLog()
{
    const QMutexLocker lock(&textLogMutex);
    textLog.clear();
}

// The memory the process holds, in kibibytes, as the kernel counts it.
qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the time limit of readings for one test.
class TimeLimit
{
public:
    explicit TimeLimit(int milliseconds)
    {
        qputenv("CAPTURO_TEXT_TIME_LIMIT_MS", QByteArray::number(milliseconds));
    }
    ~TimeLimit() { qunsetenv("CAPTURO_TEXT_TIME_LIMIT_MS"); }
};

// An eight-thousand-pixel-wide screen of small text: minutes of reading, far more than anyone
// waits for.
QImage hugeScreenOfText()
{
    return capturo::test::screenFullOfText(QSize(7680, 4320), 9);
}

// Lines beginning with letters of more than one stroke (a letter "I" cut at its stem is gone).
const QStringList edgeLines = {
    capturo::test::proseLines.at(0), capturo::test::proseLines.at(2),
    capturo::test::proseLines.at(3), capturo::test::proseLines.at(4),
    capturo::test::proseLines.at(5),
};

// Lines that touch the picture's left edge, the first letter's leftmost column of device pixels
// cut off as a selection drawn a pixel too far in cuts it; the top line touches the top edge.
QImage linesAtTheEdge(const QString &family, double points, double scale)
{
    QFont font(family);
    font.setPointSizeF(points);
    const QFontMetrics metrics(font);
    const QStringList &lines = edgeLines;
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QSize logical(width + 24, metrics.lineSpacing() * int(lines.size()) + 8);
    QImage image(logical * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(QColor(33, 33, 33));
    const double cut = 1.0 / scale;
    double baseline = metrics.boundingRect(lines.first()).height() - metrics.descent();
    for (const QString &line : lines) {
        painter.drawText(QPointF(-cut - metrics.leftBearing(line.at(0)), baseline), line);
        baseline += metrics.lineSpacing();
    }
    painter.end();
    return image;
}

QImage prose(double points, double scale, QColor ink, QColor ground)
{
    return capturo::test::renderText(
        capturo::test::proseLines.mid(0, 2),
        TextLook{QStringLiteral("DejaVu Sans"), points, scale, ink, ground});
}

} // namespace

class TextRecognizerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // As the program does, so that what a reading frees goes back to the system.
        capturo::configureHeapForLargeImages();
        qInstallMessageHandler(keepTextLog);
        QLoggingCategory::setFilterRules(QStringLiteral("capturo.text.debug=true"));
        CAPTURO_REQUIRE(QFileInfo::exists(QDir(systemData).filePath("eng.traineddata")),
                        QStringLiteral("English text recognition data (tesseract-ocr-eng)"));
        CAPTURO_REQUIRE(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family() ==
                            QLatin1String("DejaVu Sans"),
                        QStringLiteral("the font DejaVu Sans (fonts-dejavu-core)"));
    }

    void languagesAreTheDataFilesInTheFolder()
    {
        const DataFolder folder({"eng.traineddata", "deu.traineddata", "chi_sim.traineddata",
                                 "osd.traineddata", "equ.traineddata", "bad name.traineddata",
                                 "notes.txt"});
        QCOMPARE(capturo::installedTextLanguages(), QStringList({"chi_sim", "deu", "eng"}));
        QCOMPARE(capturo::textLanguageLabel(QStringLiteral("deu")), QStringLiteral("German (deu)"));
    }

    void missingLanguageDataNamesItsPackage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("named");
        QTest::newRow("French") << "fra"
                                << "tesseract-ocr-fra";
        QTest::newRow("simplified Chinese") << "chi_sim"
                                            << "tesseract-ocr-chi-sim";
        QTest::newRow("second of two") << "eng+deu"
                                       << "tesseract-ocr-deu";
    }

    void missingLanguageDataNamesItsPackage()
    {
        QFETCH(QString, language);
        QFETCH(QString, named);
        const DataFolder folder({"eng.traineddata"});
        TextRecognizer recognizer;
        const TextResult result =
            recognizer.recognizeNow(prose(12, 1, Qt::black, Qt::white), language);
        QVERIFY(!result.ok());
        QVERIFY2(result.error.contains(named), qPrintable(result.error));
        QVERIFY(result.text.isEmpty());
    }

    void languageNamesStayInTheDataFolder()
    {
        TextRecognizer recognizer;
        for (const QString &name :
             {u"../eng"_qs, u"/usr/share/tesseract-ocr/5/tessdata/eng"_qs, u""_qs, u"eng+"_qs}) {
            const TextResult result =
                recognizer.recognizeNow(prose(12, 1, Qt::black, Qt::white), name);
            QVERIFY2(!result.ok(), qPrintable(name));
            // Refused as a name, before any file is looked for.
            QVERIFY2(result.error.contains(u'"' + name + u'"'), qPrintable(result.error));
        }
    }

    void picturesWithoutTextReadAsNothing_data()
    {
        QTest::addColumn<QImage>("image");
        QImage flat(640, 360, QImage::Format_RGB32);
        flat.fill(QColor(236, 236, 236));
        QTest::newRow("flat") << flat;
        QImage panels(800, 500, QImage::Format_RGB32);
        QPainter painter(&panels);
        QLinearGradient sky(0, 0, 0, 500);
        sky.setColorAt(0, QColor(40, 90, 170));
        sky.setColorAt(1, QColor(230, 200, 160));
        painter.fillRect(panels.rect(), sky);
        painter.fillRect(QRect(40, 40, 300, 200), QColor(250, 250, 250));
        painter.setBrush(QColor(220, 60, 60));
        painter.drawEllipse(QRect(500, 260, 160, 160));
        painter.end();
        QTest::newRow("panels on a gradient") << panels;
    }

    void picturesWithoutTextReadAsNothing()
    {
        QFETCH(QImage, image);
        TextRecognizer recognizer;
        const TextResult result = recognizer.recognizeNow(image, QStringLiteral("eng"));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QVERIFY2(result.text.isEmpty(), qPrintable(result.text));
        QCOMPARE(result.lineCount(), 0);
    }

    void smallTextIsEnlargedAndDarkGroundsTurnedOver_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("inverted");
        QTest::newRow("11 pt on a scale 1 screen")
            << prose(11, 1, QColor(33, 33, 33), Qt::white) << 2 << false;
        QTest::newRow("11 pt on a scale 2 screen")
            << prose(11, 2, QColor(33, 33, 33), Qt::white) << 1 << false;
        QTest::newRow("28 pt heading") << prose(28, 1, QColor(33, 33, 33), Qt::white) << 1 << false;
        QTest::newRow("light on dark")
            << prose(11, 1, QColor(230, 230, 230), QColor(30, 30, 30)) << 2 << true;
        QImage transparent =
            prose(11, 1, Qt::black, Qt::white).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < transparent.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(transparent.scanLine(y));
            for (int x = 0; x < transparent.width(); ++x)
                line[x] = qRgba(0, 0, 0, 255 - qGray(line[x]));
        }
        QTest::newRow("black on a transparent ground") << transparent << 2 << false;
    }

    void smallTextIsEnlargedAndDarkGroundsTurnedOver()
    {
        QFETCH(QImage, image);
        QFETCH(int, scale);
        QFETCH(bool, inverted);
        const capturo::RecognitionImage prepared = capturo::prepareForRecognition(image);
        QCOMPARE(prepared.scale, scale);
        QCOMPARE(prepared.inverted, inverted);
        QCOMPARE(prepared.grey.format(), QImage::Format_Grayscale8);
        QCOMPARE(prepared.grey.size(), image.size() * scale);
        // Whatever it was, the ground is light now and the text dark.
        QVERIFY(qGray(prepared.grey.pixel(2, 2)) > 200);
        int darkest = 255;
        for (int y = 0; y < prepared.grey.height(); ++y) {
            const uchar *line = prepared.grey.constScanLine(y);
            darkest = std::min<int>(darkest, *std::min_element(line, line + prepared.grey.width()));
        }
        QVERIFY2(darkest < 60, qPrintable(QString::number(darkest)));
        TextRecognizer recognizer;
        const TextResult result = recognizer.recognizeNow(image, QStringLiteral("eng"));
        QCOMPARE(result.firstLine(), capturo::test::proseLines.first());
    }

    void readsOnAWorkerAndAnswersOnceOnTheCallersThread()
    {
        TextRecognizer recognizer;
        const QImage image = capturo::test::renderText(
            capturo::test::proseLines,
            TextLook{QStringLiteral("DejaVu Serif"), 12, 1, QColor(33, 33, 33), Qt::white});
        int answers = 0;
        TextResult answer;
        QThread *answeredOn = nullptr;
        recognizer.recognize(image, QStringLiteral("eng"), [&](const TextResult &result) {
            ++answers;
            answer = result;
            answeredOn = QThread::currentThread();
        });
        // The reading is under way on the pool, not done already on this thread.
        QCOMPARE(answers, 0);
        QVERIFY(QThreadPool::globalInstance()->activeThreadCount() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 60000);
        QCOMPARE(answeredOn, QThread::currentThread());
        QVERIFY2(answer.ok(), qPrintable(answer.error));
        QCOMPARE(answer.lineCount(), int(capturo::test::proseLines.size()));
        QCOMPARE(answer.firstLine(), capturo::test::proseLines.first());
        // Nothing else arrives later.
        QCoreApplication::processEvents();
        QCOMPARE(answers, 1);
    }

    void aRecognizerGoneBeforeItsReadingEndsAnswersNothing()
    {
        int answers = 0;
        {
            TextRecognizer recognizer;
            recognizer.recognize(prose(12, 1, Qt::black, Qt::white), QStringLiteral("eng"),
                                 [&](const TextResult &) { ++answers; });
        }
        // The worker finishes on data it shares; its answer has no one to go to.
        QThreadPool::globalInstance()->waitForDone(60000);
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
    }
    void textTouchingTheEdgeKeepsItsFirstLetters_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("points");
        QTest::addColumn<double>("scale");
        QTest::newRow("DejaVu Sans 9 pt, scale 1") << "DejaVu Sans" << 9.0 << 1.0;
        QTest::newRow("DejaVu Sans Mono 9 pt, scale 1") << "DejaVu Sans Mono" << 9.0 << 1.0;
        QTest::newRow("Liberation Serif 9 pt, scale 1") << "Liberation Serif" << 9.0 << 1.0;
        QTest::newRow("DejaVu Serif 11 pt, scale 1.5") << "DejaVu Serif" << 11.0 << 1.5;
    }

    void textTouchingTheEdgeKeepsItsFirstLetters()
    {
        QFETCH(QString, family);
        QFETCH(double, points);
        QFETCH(double, scale);
        TextRecognizer recognizer;
        const TextResult result =
            recognizer.recognizeNow(linesAtTheEdge(family, points, scale), QStringLiteral("eng"));
        QVERIFY2(result.ok(), qPrintable(result.error));
        // Each line's first word whole; the rest of a line is the quality test's matter.
        const QStringList read =
            capturo::test::comparableText(result.text).split(QLatin1Char('\n'));
        QStringList firstWords;
        QStringList expected;
        for (qsizetype i = 0; i < edgeLines.size(); ++i) {
            firstWords.append(read.value(i).section(QLatin1Char(' '), 0, 0));
            expected.append(edgeLines.at(i).section(QLatin1Char(' '), 0, 0));
        }
        QCOMPARE(firstWords, expected);
    }

    void thePreviewLeavesOutLinesReadWithLittleConfidence()
    {
        // A window's title bar cut through by the selection above two lines of its page: the
        // title's lower half reads as letters nobody wrote.
        const QStringList lines = capturo::test::proseLines.mid(0, 2);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(11);
        const QFontMetrics metrics(font);
        const int titleHeight = 34;
        QImage window(700, titleHeight + metrics.lineSpacing() * 2 + 24, QImage::Format_RGB32);
        window.fill(Qt::white);
        QPainter painter(&window);
        painter.fillRect(0, 0, window.width(), titleHeight, QColor(45, 45, 48));
        QFont title(QStringLiteral("DejaVu Sans"));
        title.setPointSize(10);
        title.setBold(true);
        painter.setFont(title);
        painter.setPen(QColor(235, 235, 235));
        painter.drawText(QRect(0, 0, window.width(), titleHeight), Qt::AlignCenter,
                         QStringLiteral("Weekly notes - Editor"));
        painter.setFont(font);
        painter.setPen(QColor(33, 33, 33));
        int baseline = titleHeight + 12 + metrics.ascent();
        for (const QString &line : lines) {
            painter.drawText(24, baseline, line);
            baseline += metrics.lineSpacing();
        }
        painter.end();
        const QImage cut = window.copy(0, 17, window.width(), window.height() - 17);

        TextRecognizer recognizer;
        const TextResult result = recognizer.recognizeNow(cut, QStringLiteral("eng"));
        QVERIFY2(result.ok(), qPrintable(result.error));
        // The copied text is all that was read, the doubtful line too.
        QCOMPARE(result.lineCount(), 3);
        QVERIFY2(!lines.contains(result.firstLine()), qPrintable(result.text));
        QCOMPARE(result.preview, lines.first());
    }

    void aReadingOverItsTimeLimitStopsWithAClearMessage()
    {
        const QImage screen = hugeScreenOfText();
        TextRecognizer recognizer;
        // The language data is loaded before the picture is measured against.
        QVERIFY(recognizer.recognizeNow(prose(12, 1, Qt::black, Qt::white), QStringLiteral("eng"))
                    .ok());
        const qint64 before = residentKib();
        const TimeLimit limit(3000);
        int answers = 0;
        TextResult answer;
        recognizer.recognize(screen, QStringLiteral("eng"), [&](const TextResult &result) {
            ++answers;
            answer = result;
        });
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 120000);
        QVERIFY(!answer.ok());
        QVERIFY(answer.text.isEmpty());
        QVERIFY2(answer.error.contains(QStringLiteral("took longer than 3 second")),
                 qPrintable(answer.error));
        // The worker lets go soon after: the step it was in when time ran out, not the minutes
        // the rest of the picture would take.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        QCOMPARE(answers, 1);
        // What the reading held has gone back to the system.
        const qint64 after = residentKib();
        QVERIFY2(after - before < 64 * 1024,
                 qPrintable(QStringLiteral("%1 MiB before, %2 MiB after")
                                .arg(before / 1024)
                                .arg(after / 1024)));
        // And the recogniser reads the next picture as usual.
        const TextResult next =
            recognizer.recognizeNow(prose(12, 1, Qt::black, Qt::white), QStringLiteral("eng"));
        QCOMPARE(next.firstLine(), capturo::test::proseLines.first());
    }

    void cancelEndsARunningReadingPromptly()
    {
        TextRecognizer recognizer;
        forgetLog();
        int answers = 0;
        TextResult answer;
        recognizer.recognize(hugeScreenOfText(), QStringLiteral("eng"),
                             [&](const TextResult &result) {
                                 ++answers;
                                 answer = result;
                             });
        // Well into the recogniser's work: its first part is read, the second under way.
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Reading part 2 of")), 120000);
        recognizer.cancel();
        // The caller hears at once.
        QCOMPARE(answers, 1);
        QVERIFY(!answer.ok());
        QVERIFY(answer.cancelled);
        QVERIFY(answer.text.isEmpty());
        // The worker stops within the step it was in, far sooner than the minutes the whole
        // reading would take.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QVERIFY(logged(QStringLiteral("ms: cancelled")));
        // A reading asked for after the cancel is read as usual.
        const TextResult next =
            recognizer.recognizeNow(prose(12, 1, Qt::black, Qt::white), QStringLiteral("eng"));
        QCOMPARE(next.firstLine(), capturo::test::proseLines.first());
        QCoreApplication::processEvents();
        QCOMPARE(answers, 1);
    }

    void aRecognizerGoneMidReadingHoldsNothingUp()
    {
        forgetLog();
        int answers = 0;
        {
            TextRecognizer recognizer;
            recognizer.recognize(hugeScreenOfText(), QStringLiteral("eng"),
                                 [&](const TextResult &) { ++answers; });
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Reading part 1 of")), 120000);
        }
        // The program's end waits for the thread pool; the worker stops soon after its
        // recogniser goes instead of reading on for minutes.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
    }
};

QTEST_MAIN(TextRecognizerTest)
#include "tst_TextRecognizer.moc"
