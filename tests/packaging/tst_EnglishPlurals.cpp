#include "support/Requirements.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

// The source texts write plurals as "%n second(s)"; only the English catalogue turns them
// into words. These tests read the catalogue the build made, for every plural in the code.
class EnglishPlurals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void countdown_data();
    void countdown();
    void everyPluralInTheCodeHasEnglishForms();

private:
    QTranslator m_english;
};

void EnglishPlurals::initTestCase()
{
    QVERIFY2(m_english.load(QStringLiteral(ENGLISH_CATALOGUE)), ENGLISH_CATALOGUE);
    QVERIFY(QCoreApplication::installTranslator(&m_english));
}

void EnglishPlurals::countdown_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << QStringLiteral("Capturing in 0 seconds");
    QTest::newRow("1") << 1 << QStringLiteral("Capturing in 1 second");
    QTest::newRow("3") << 3 << QStringLiteral("Capturing in 3 seconds");
}

void EnglishPlurals::countdown()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(QCoreApplication::translate("capturo::Application", "Capturing in %n second(s)",
                                         nullptr, seconds),
             expected);
}

// Reads the plurals from the sources as they are now, so that a new plural without English
// forms fails here rather than showing "(s)" to users.
void EnglishPlurals::everyPluralInTheCodeHasEnglishForms()
{
    CAPTURO_REQUIRE_PROGRAM(LUPDATE);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString scan = folder.filePath(QStringLiteral("plurals_en.ts"));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(LUPDATE),
                  {QStringLiteral("-pluralonly"), QStringLiteral("-locations"),
                   QStringLiteral("none"), QStringLiteral(SOURCE_DIR "/src"), QStringLiteral("-ts"),
                   scan});
    QVERIFY(lupdate.waitForFinished(60000));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

    QFile file(scan);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context;
    int plurals = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
            continue;
        }
        if (xml.name() != QLatin1String("source"))
            continue;
        const QString source = xml.readElementText();
        const QByteArray contextBytes = context.toUtf8();
        const QByteArray sourceBytes = source.toUtf8();
        const QByteArray where = contextBytes + ": " + sourceBytes;
        // Without English forms, translate() gives back the source with the number put in.
        for (const int n : {1, 2}) {
            const QString untranslated =
                QString(source).replace(QLatin1String("%n"), QString::number(n));
            QVERIFY2(QCoreApplication::translate(contextBytes.constData(), sourceBytes.constData(),
                                                 nullptr, n) != untranslated,
                     where.constData());
        }
        ++plurals;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(plurals > 0, "lupdate found no plural in the sources");
}

QTEST_GUILESS_MAIN(EnglishPlurals)
#include "tst_EnglishPlurals.moc"
