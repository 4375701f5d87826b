#include "core/LogCategories.h"
#include "core/Logging.h"
#include "support/TestEnvironment.h"

using namespace capturo;

class LoggingTest : public QObject
{
    Q_OBJECT

private:
    static QString programLogPath()
    {
        // Where the program's own log lands under the private data folder of this test.
        return qEnvironmentVariable("XDG_DATA_HOME") +
               QStringLiteral("/Ostrane/Capturo/logs/capturo.log");
    }

    static void runProgramOnce()
    {
        QProcess process;
        process.start(test::capturoBinary(), {QStringLiteral("--version")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
    }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
        QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
    }

    void linesCarryLevelCategoryAndUnchangedText()
    {
        startFileLogging();
        QVERIFY(logFilePath().startsWith(logDirectory()));
        qCWarning(lcInstance).noquote() << "50%";
        qInfo("%s", "plain %1 text");
        qCDebug(lcUpload).noquote() << "debug line";

        const QList<QByteArray> lines = readAll(logFilePath()).split('\n');
        QVERIFY(lines.size() >= 4);
        QVERIFY(lines.at(0).startsWith("--- Capturo 0.1.7 started (pid "));
        QVERIFY(lines.at(0).endsWith(" ---"));
        const QRegularExpression format(
            QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ([DWEFI?]) ([^:]+): (.*)$)"));
        const auto warning = format.match(QString::fromUtf8(lines.at(1)));
        QVERIFY2(warning.hasMatch(), lines.at(1).constData());
        QCOMPARE(warning.captured(1), QStringLiteral("W"));
        QCOMPARE(warning.captured(2), QStringLiteral("capturo.instance"));
        QCOMPARE(warning.captured(3), QStringLiteral("50%"));
        const auto info = format.match(QString::fromUtf8(lines.at(2)));
        QCOMPARE(info.captured(1), QStringLiteral("I"));
        QCOMPARE(info.captured(2), QStringLiteral("default"));
        QCOMPARE(info.captured(3), QStringLiteral("plain %1 text"));
        QCOMPARE(format.match(QString::fromUtf8(lines.at(3))).captured(1), QStringLiteral("D"));

        // A second call must not open the file twice or write a second start line.
        startFileLogging();
        QCOMPARE(readAll(logFilePath()).count("started (pid"), 1);
    }

    void rotatesOnlyAboveOneMebibyteAtStart()
    {
        const QString path = programLogPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(1048576, 'x'));
        }
        runProgramOnce();
        QVERIFY2(!QFile::exists(path + QStringLiteral(".1")), "exactly 1 MiB must not rotate");
        const QByteArray grown = readAll(path);
        QVERIFY(grown.size() > 1048576);
        QVERIFY(grown.mid(1048576).startsWith("--- Capturo 0.1.7 started (pid "));

        runProgramOnce();
        QCOMPARE(readAll(path + QStringLiteral(".1")), grown);
        const QByteArray fresh = readAll(path);
        QVERIFY(fresh.startsWith("--- Capturo 0.1.7 started (pid "));
        QVERIFY(fresh.size() < 4096);

        // Without rotation both starts append to the same file.
        runProgramOnce();
        QCOMPARE(readAll(path).count("started (pid"), 2);
        QCOMPARE(readAll(path + QStringLiteral(".1")), grown);
    }
};

QTEST_GUILESS_MAIN(LoggingTest)
#include "tst_Logging.moc"
