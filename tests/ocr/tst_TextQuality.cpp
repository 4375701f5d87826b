// How well Copy Text reads screen text: known lines drawn as a screen draws them, in several
// fonts, at 9 to 16 points, on screens of scale 1 and 2, dark on light and light on dark, and a
// terminal. The character error rate of each kind of text must stay within 2 %.
#include "ocr/TextLanguages.h"
#include "ocr/TextRecognizer.h"
#include "support/Requirements.h"

#include "TextFixtures.h"

using capturo::test::TextLook;

namespace {

constexpr double acceptedErrorRate = 2.0;

struct Row
{
    QString kind;
    int errors = 0;
    int length = 0;
};

} // namespace

class TextQualityTest : public QObject
{
    Q_OBJECT

private:
    capturo::TextRecognizer m_recognizer;
    QList<Row> m_rows;

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono",
                                   "Liberation Sans", "Liberation Serif", "Liberation Mono"}) {
            // Another font standing in for a missing one would test something else.
            CAPTURO_REQUIRE(QFontInfo(QFont(QLatin1String(family))).family() ==
                                QLatin1String(family),
                            QStringLiteral("the font %1").arg(QLatin1String(family)));
        }
        CAPTURO_REQUIRE(capturo::installedTextLanguages().contains(QStringLiteral("eng")),
                        QStringLiteral("English text recognition data (tesseract-ocr-eng)"));
    }

    void errorRateOfEachKindOfText_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("ground");

        const QColor darkInk(33, 33, 33);
        const QColor lightGround(Qt::white);
        const QColor lightInk(230, 230, 230);
        const QColor darkGround(30, 30, 30);
        for (const char *family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono",
                                   "Liberation Sans", "Liberation Serif"}) {
            for (const double scale : {1.0, 2.0}) {
                QTest::addRow("%s, scale %g, dark on light", family, scale)
                    << capturo::test::proseLines << QString::fromLatin1(family) << scale << darkInk
                    << lightGround;
                QTest::addRow("%s, scale %g, light on dark", family, scale)
                    << capturo::test::proseLines << QString::fromLatin1(family) << scale << lightInk
                    << darkGround;
            }
        }
        for (const char *family : {"DejaVu Sans Mono", "Liberation Mono"}) {
            for (const double scale : {1.0, 2.0}) {
                QTest::addRow("terminal, %s, scale %g", family, scale)
                    << capturo::test::terminalLines << QString::fromLatin1(family) << scale
                    << QColor(204, 204, 204) << QColor(12, 12, 12);
            }
        }
    }

    void errorRateOfEachKindOfText()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, family);
        QFETCH(double, scale);
        QFETCH(QColor, ink);
        QFETCH(QColor, ground);

        const QString expected = capturo::test::comparableText(lines.join(QLatin1Char('\n')));
        Row row{QString::fromLatin1(QTest::currentDataTag())};
        QStringList misreadings;
        for (int points = 9; points <= 16; ++points) {
            const QImage image = capturo::test::renderText(
                lines, TextLook{family, double(points), scale, ink, ground});
            const capturo::TextResult result =
                m_recognizer.recognizeNow(image, QStringLiteral("eng"));
            QVERIFY2(result.ok(), qPrintable(result.error));
            const QString read = capturo::test::comparableText(result.text);
            const int errors = capturo::test::editDistance(read, expected);
            row.errors += errors;
            row.length += int(expected.size());
            if (errors > 0)
                misreadings.append(
                    QStringLiteral("%1 pt, %2 errors:\n%3").arg(points).arg(errors).arg(read));
        }
        m_rows.append(row);
        const double rate = 100.0 * row.errors / row.length;
        QVERIFY2(
            rate <= acceptedErrorRate,
            qPrintable(QStringLiteral("%1 % of the characters misread\n").arg(rate, 0, 'f', 2) +
                       misreadings.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        std::printf("\n%-48s %8s %8s %7s\n", "kind of text (9-16 pt)", "errors", "chars", "CER");
        for (const Row &row : std::as_const(m_rows))
            std::printf("%-48s %8d %8d %6.2f%%\n", qPrintable(row.kind), row.errors, row.length,
                        100.0 * row.errors / row.length);
        std::fflush(stdout);
    }
};

QTEST_MAIN(TextQualityTest)
#include "tst_TextQuality.moc"
