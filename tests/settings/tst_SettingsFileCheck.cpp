#include "settings/AppSettings.h"
#include "settings/SettingsFileCheck.h"
#include "support/TestEnvironment.h"

using capturo::SettingsFileCheck;

class SettingsFileCheckTest : public QObject
{
    Q_OBJECT

private:
    static QString settingsPath(const QString &name)
    {
        return QDir(capturo::test::testRoot()).filePath(name);
    }

    static void write(const QString &path, const QByteArray &contents)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(contents), contents.size());
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void whatTheProgramWritesIsClean()
    {
        // Every kind of value the settings hold, with the characters that make the writer quote
        // or escape them.
        const QString path = settingsPath(QStringLiteral("written.conf"));
        {
            QSettings store(path, QSettings::IniFormat);
            capturo::AppSettings settings;
            settings.saveDirectory = QStringLiteral("/home/zoë/Bilder, \"neu\"; ok=1 \\ end ");
            settings.fileNameTemplate = QStringLiteral("[%Y] #1 ;x");
            settings.lastRegion = QRect(-10, 20, 300, 400);
            settings.storage.bucket = QStringLiteral("\"quoted\"");
            settings.save(store);
            QCOMPARE(store.status(), QSettings::NoError);
        }
        QCOMPARE(SettingsFileCheck::problem(read(path)), QString());
        QCOMPARE(SettingsFileCheck::backUpIfUnclean(path).path, QString());
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".unreadable")));
    }

    void handEditedDamage_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("clean");

        QTest::newRow("comments and blank lines")
            << QByteArray("; note\n\n# other\n[general]\nshowNotifications=false\n") << true;
        QTest::newRow("quote left open")
            << QByteArray("[general]\nfoo=\"unterminated\n[capture]\nsaveDirectory=/tmp\n")
            << false;
        QTest::newRow("escaped quote only") << QByteArray("[a]\nb=\"x\\\"y\"\n") << true;
        QTest::newRow("Latin-1 byte")
            << QByteArray("[capture]\nsaveDirectory=/home/zo\xeb/Pictures\n") << false;
        QTest::newRow("section not closed")
            << QByteArray("[capture\nsaveDirectory=/tmp\n") << false;
        QTest::newRow("line without a value") << QByteArray("[capture]\njust words\n") << false;
        QTest::newRow("Windows line ends") << QByteArray("[capture]\r\nformat=png\r\n") << true;
    }

    void handEditedDamage()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, clean);
        QCOMPARE(SettingsFileCheck::problem(contents).isEmpty(), clean);
    }

    void everyDamagedVersionIsKept()
    {
        const QString path = settingsPath(QStringLiteral("damaged.conf"));
        const QByteArray first("[general]\nfoo=\"unterminated\n[capture]\nsaveDirectory=/a\n");
        const QByteArray second("[capture]\nsaveDirectory=/home/zo\xeb\n");

        write(path, first);
        const SettingsFileCheck::Backup one = SettingsFileCheck::backUpIfUnclean(path);
        QCOMPARE(one.path, path + QStringLiteral(".unreadable"));
        QVERIFY2(one.problem.contains(QStringLiteral("line 2")), qPrintable(one.problem));
        QCOMPARE(read(one.path), first);

        write(path, second);
        const SettingsFileCheck::Backup two = SettingsFileCheck::backUpIfUnclean(path);
        QCOMPARE(two.path, path + QStringLiteral(".unreadable-2"));
        QCOMPARE(read(two.path), second);
        QCOMPARE(read(one.path), first);

        // A missing file is not damage.
        QVERIFY(QFile::remove(path));
        const SettingsFileCheck::Backup none = SettingsFileCheck::backUpIfUnclean(path);
        QVERIFY(none.path.isEmpty() && none.problem.isEmpty() && none.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SettingsFileCheckTest)
#include "tst_SettingsFileCheck.moc"
