#include "settings/StartAtLogin.h"
#include "support/TestEnvironment.h"

using namespace capturo;

class StartAtLoginTest : public QObject
{
    Q_OBJECT

private:
    static QString entryText()
    {
        QFile file(startAtLoginEntryPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void entryLivesInTheUsersAutostartFolder()
    {
        QCOMPARE(startAtLoginEntryPath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") +
                     QStringLiteral("/autostart/example.ostrane.Capturo.desktop"));
    }

    void enableTwiceThenDisableTwice()
    {
        QVERIFY(!isStartAtLoginEnabled());
        QVERIFY(setStartAtLogin(false));
        QVERIFY(setStartAtLogin(true));
        QVERIFY(setStartAtLogin(true));
        QVERIFY(isStartAtLoginEnabled());
        const QString text = entryText();
        QCOMPARE(text.count(QStringLiteral("Exec=")), 1);
        QVERIFY(text.contains(QStringLiteral("Exec=\"%1\" --background\n")
                                  .arg(QCoreApplication::applicationFilePath())));
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
        QVERIFY(setStartAtLogin(false));
        QVERIFY(!isStartAtLoginEnabled());
        QVERIFY(setStartAtLogin(false));
    }

    void appImageIsStartedWhenItExists()
    {
        const QString appImage =
            test::testRoot() + QStringLiteral("/My $Apps/Capturo \"x\".AppImage");
        QDir().mkpath(QFileInfo(appImage).absolutePath());
        QFile file(appImage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("APPIMAGE", appImage.toUtf8());
        QCOMPARE(startAtLoginProgram(), appImage);
        QVERIFY(setStartAtLogin(true));
        // Quoted and escaped as a desktop entry's Exec key requires.
        QVERIFY2(
            entryText().contains(
                QStringLiteral("Exec=\"%1/My \\$Apps/Capturo \\\"x\\\".AppImage\" --background")
                    .arg(test::testRoot())),
            qPrintable(entryText()));
        qputenv("APPIMAGE", "/nowhere/Capturo.AppImage");
        QCOMPARE(startAtLoginProgram(), QCoreApplication::applicationFilePath());
        qunsetenv("APPIMAGE");
        QVERIFY(setStartAtLogin(false));
    }

    void refusalIsReported()
    {
        // A file where the autostart folder should be makes the write impossible.
        const QString folder = QFileInfo(startAtLoginEntryPath()).absolutePath();
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        QVERIFY(!setStartAtLogin(true, &error));
        QCOMPARE(error,
                 QStringLiteral("Your desktop did not let Capturo change its startup entry."));
        QVERIFY(!isStartAtLoginEnabled());
        QFile::remove(folder);
    }
};

QTEST_GUILESS_MAIN(StartAtLoginTest)
#include "tst_StartAtLogin.moc"
