// What becomes of a reading besides its quality: the language data it needs, pictures without
// text, the picture made ready for the recogniser, and readings on a worker thread.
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
};

QTEST_MAIN(TextRecognizerTest)
#include "tst_TextRecognizer.moc"
