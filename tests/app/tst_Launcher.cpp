// The `capturo` launcher against a listening instance channel (the instance probe): it must
// reach the instance where the program itself would, whatever the home and runtime folders,
// and leave the arguments to the program whenever the instance does not take them.
#include "core/CommandWire.h"
#include "support/TestEnvironment.h"

class LauncherTest : public QObject
{
    Q_OBJECT

private:
    struct Received
    {
        int launcherExit = -1;
        QList<QByteArray> messages;
    };

    // Starts the probe with `environment`, runs `capturo arguments` from `folder` with the same
    // environment, and returns what the probe received until it was stopped.
    static Received handOver(const QProcessEnvironment &environment, const QByteArray &answer,
                             const QString &folder, const QStringList &arguments)
    {
        Received received;
        QProcess probe;
        probe.setProcessEnvironment(environment);
        QStringList probeArguments{QStringLiteral("listen")};
        if (!answer.isEmpty())
            probeArguments << QStringLiteral("--answer") << QString::fromUtf8(answer);
        probe.start(QStringLiteral(INSTANCE_PROBE), probeArguments);
        QByteArray output;
        const auto waitForLine = [&probe, &output](const QByteArray &line) {
            QDeadlineTimer deadline(10000);
            while (!output.contains(line) && !deadline.hasExpired()) {
                probe.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
                output += probe.readAllStandardOutput();
            }
            return output.contains(line);
        };
        if (!waitForLine("listening\n"))
            return received;

        QProcess launcher;
        launcher.setProcessEnvironment(environment);
        launcher.setWorkingDirectory(folder);
        launcher.start(capturo::test::capturoBinary(), arguments);
        launcher.waitForFinished(15000);
        received.launcherExit =
            launcher.exitStatus() == QProcess::NormalExit ? launcher.exitCode() : -2;

        // A quit sent after the launcher ended is the last message the probe can receive.
        QProcess quit;
        quit.setProcessEnvironment(environment);
        quit.start(QStringLiteral(INSTANCE_PROBE),
                   {QStringLiteral("send"), QStringLiteral("quit"), QStringLiteral("3000")});
        quit.waitForFinished(10000);
        probe.waitForFinished(10000);
        output += probe.readAllStandardOutput();
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("received ") && line != "received quit")
                received.messages.append(line.mid(int(qstrlen("received "))));
        }
        return received;
    }

private Q_SLOTS:
    void reachesTheInstanceTheProgramWouldReach_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QByteArray>("answer");
        // Whether the launcher itself sends, or the program behind it has to.
        QTest::addColumn<bool>("launcherSends");

        const QString root = capturo::test::testRoot();
        QTest::newRow("plain home, taken")
            << root + QStringLiteral("/home") << QByteArray("taken") << true;
        QTest::newRow("home with spaces and accents, taken")
            << root + QStringLiteral("/Hömé mit Leer") << QByteArray("taken") << true;
        // An instance of a version that only takes parsed commands answers nothing: the
        // program behind the launcher parses and sends the command itself.
        QTest::newRow("instance without answers")
            << root + QStringLiteral("/home") << QByteArray() << false;
        // Paths the launcher does not clean up as the program would are left to the program.
        QTest::newRow("home with a trailing slash")
            << root + QStringLiteral("/home/") << QByteArray("taken") << false;
        QTest::newRow("home with a doubled slash")
            << root + QStringLiteral("//home") << QByteArray("taken") << false;
    }

    void reachesTheInstanceTheProgramWouldReach()
    {
        QFETCH(QString, home);
        QFETCH(QByteArray, answer);
        QFETCH(bool, launcherSends);

        QVERIFY(QDir().mkpath(home));
        const QString pictures = capturo::test::testRoot() + QStringLiteral("/pictures");
        QVERIFY(QDir().mkpath(pictures));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);

        const Received received = handOver(environment, answer, pictures,
                                           {QStringLiteral("edit"), QStringLiteral("shot.png")});
        QCOMPARE(received.launcherExit, 0);
        QVERIFY(!received.messages.isEmpty());
        // Exactly one message is a command to carry out, for an instance of any version: an
        // instance that does not answer handed-over arguments cannot read them as a command.
        int commands = 0;
        for (const QByteArray &message : received.messages) {
            commands += capturo::decodeCommand(message) ||
                                (launcherSends && capturo::decodeHandedOverArguments(message))
                            ? 1
                            : 0;
        }
        QCOMPARE(commands, 1);
        const QByteArray &message = received.messages.last();
        if (launcherSends) {
            const std::optional<capturo::HandedOverArguments> handedOver =
                capturo::decodeHandedOverArguments(message);
            QVERIFY2(handedOver, message.constData());
            QCOMPARE(handedOver->arguments.mid(1),
                     QStringList({QStringLiteral("edit"), QStringLiteral("shot.png")}));
            QCOMPARE(QDir(handedOver->workingDirectory).canonicalPath(),
                     QDir(pictures).canonicalPath());
        } else {
            const std::optional<capturo::Command> command = capturo::decodeCommand(message);
            QVERIFY2(command, message.constData());
            QCOMPARE(command->kind, capturo::Command::Edit);
            const QFileInfo path(command->path);
            QCOMPARE(path.fileName(), QStringLiteral("shot.png"));
            QCOMPARE(QDir(path.absolutePath()).canonicalPath(), QDir(pictures).canonicalPath());
        }
    }

    // Help and errors are the program's to print, in the user's language.
    void leavesHelpAndErrorsToTheProgram()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const Received help = handOver(environment, "run-yourself", QDir::tempPath(),
                                       {QStringLiteral("capture"), QStringLiteral("nowhere")});
        QCOMPARE(help.launcherExit, 1);
        // The launcher asked; the program behind it sent nothing more.
        QCOMPARE(help.messages.size(), 1);
        QVERIFY(capturo::decodeHandedOverArguments(help.messages.first()));
    }
};

QTEST_MAIN(LauncherTest)
#include "tst_Launcher.moc"
