#include "core/LogCategories.h"
#include "core/Logging.h"
#include "core/SingleInstance.h"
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

    static void runProgramOnce() { QCOMPARE(runProgram({QStringLiteral("--version")}), 0); }

    static int runProgram(const QStringList &arguments)
    {
        QProcess process;
        process.start(test::capturoBinary(), arguments);
        if (!process.waitForFinished(30000))
            return -1;
        return process.exitCode();
    }

    // Starts the program as the running instance and returns once it listens.
    static void startInstance(QProcess &instance)
    {
        instance.start(test::capturoBinary(), {QStringLiteral("--background")});
        QVERIFY(instance.waitForStarted(10000));
        // Once the lock is taken a later start cannot become the instance; once a command is
        // handed over, the instance has finished starting.
        const QString lock = SingleInstance(instanceServerAddress()).lockFilePath();
        QVERIFY(QTest::qWaitFor([&lock] { return QFileInfo::exists(lock); }, 15000));
        QCOMPARE(runProgram({QStringLiteral("show")}), 0);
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

    void onlyTheRunningInstanceRotates()
    {
        const QString path = programLogPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(1048576, 'x'));
        }
        // Exactly 1 MiB stays where it is.
        QProcess instance;
        const auto stop = qScopeGuard([&instance] {
            instance.kill();
            instance.waitForFinished(5000);
        });
        startInstance(instance);
        QVERIFY2(!QFile::exists(path + QStringLiteral(".1")), "exactly 1 MiB must not rotate");
        QVERIFY(readAll(path).mid(1048576).startsWith("--- Capturo 0.1.7 started (pid "));

        // The log grows past the limit while the instance runs; a later start that only hands
        // its command over leaves the file to the instance that is still writing to it.
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(4096, 'y'));
        }
        const qsizetype startsBefore = readAll(path).count("started (pid");
        runProgramOnce();
        QVERIFY2(!QFile::exists(path + QStringLiteral(".1")), "a second start rotated the log");
        // A hand-over by the program itself (a launcher's startup feedback is ended there).
        qputenv("DESKTOP_STARTUP_ID", "capturo-test_TIME0");
        QCOMPARE(runProgram({QStringLiteral("show")}), 0);
        qunsetenv("DESKTOP_STARTUP_ID");
        QCOMPARE(runProgram({QStringLiteral("quit")}), 0);
        QVERIFY(instance.waitForFinished(15000));
        const QByteArray grown = readAll(path);
        // Neither the start that printed its version, nor the hand-overs, wrote a line.
        QCOMPARE(grown.count("started (pid"), startsBefore);

        // The next instance moves it aside and starts a fresh one.
        startInstance(instance);
        QCOMPARE(readAll(path + QStringLiteral(".1")).left(grown.size()), grown);
        const QByteArray fresh = readAll(path);
        QVERIFY(fresh.startsWith("--- Capturo 0.1.7 started (pid "));
        QVERIFY(fresh.size() < 4096);
    }
};

QTEST_GUILESS_MAIN(LoggingTest)
#include "tst_Logging.moc"
