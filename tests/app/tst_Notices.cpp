// Notices reach the desktop's notification service (here dunst on the test's own session bus):
// they land in its history, and choosing a notice's action does what clicking it promised.
#include "support/DesktopDriver.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/WindowPaintWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

class NoticesTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_dunst;
    QProcess m_instance;
    QString m_shots;
    capturo::test::WindowPaintWatcher m_windows;

    static QByteArray dunstctl(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("dunstctl"), arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return {};
        return process.readAllStandardOutput();
    }

    static int displayed()
    {
        return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed().toInt();
    }

    // The notices dunst has shown and closed, newest first: summary, body and application.
    static QList<QStringList> history()
    {
        const QJsonObject root =
            QJsonDocument::fromJson(dunstctl({QStringLiteral("history")})).object();
        QList<QStringList> notices;
        for (const QJsonValue &entry :
             root.value(QStringLiteral("data")).toArray().at(0).toArray()) {
            const QJsonObject notice = entry.toObject();
            const auto field = [&notice](const char *name) {
                return notice.value(QLatin1String(name))
                    .toObject()
                    .value(QStringLiteral("data"))
                    .toString();
            };
            notices.append({field("summary"), field("body"), field("appname")});
        }
        return notices;
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("dunst");
        CAPTURO_REQUIRE_PROGRAM("dunstctl");
        QVERIFY2(m_windows.problem().empty(), m_windows.problem().c_str());
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QVERIFY2(bus, "no session bus: the test runs with its own (run-test.sh --keyring)");
        m_shots = capturo::test::saveShotsLocally();
        // The program starts before the service, as it may at login: it must take the service
        // up once it runs, not start one of its own, nor stay with its first choice.
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        QVERIFY(m_windows.waitPainted("Capturo", 15000));
        QVERIFY(capturo::test::waitForLog(
            QStringLiteral("Notices: desktop notification service (none runs yet"), 0));
        QVERIFY(!bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value());
        m_dunst.start(QStringLiteral("dunst"), {});
        QVERIFY(m_dunst.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(
            bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value(),
            10000);
    }

    void cleanupTestCase()
    {
        (void)capturo::test::runCapturo({QStringLiteral("quit")});
        if (!m_instance.waitForFinished(10000))
            m_instance.kill();
        m_dunst.kill();
        m_dunst.waitForFinished();
    }

    void aSavedCaptureIsAnnouncedByTheService()
    {
        const QStringList before = capturo::test::pngFiles(m_shots);
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("capture"), QStringLiteral("screen"),
                                            QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        const QString saved = capturo::test::waitForNewPng(m_shots, before);
        QVERIFY(!saved.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(displayed() == 1, 10000);
        // dunst keeps a notice in its history once it is closed.
        (void)dunstctl({QStringLiteral("close-all")});
        QTRY_VERIFY_WITH_TIMEOUT(!history().isEmpty(), 10000);
        const QStringList notice = history().first();
        QCOMPARE(notice.value(0), QStringLiteral("Screenshot captured"));
        QVERIFY2(notice.value(1).contains(saved), qPrintable(notice.join(u'|')));
        QCOMPARE(notice.value(2), QStringLiteral("Capturo"));
    }

    void theNoticesActionDoesWhatItsClickDid()
    {
        // Without storage, an upload is refused with a notice whose click opens the settings.
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("capture"), QStringLiteral("screen"),
                                            QStringLiteral("--action"), QStringLiteral("upload")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(displayed() == 1, 10000);
        m_windows.forget();
        (void)dunstctl({QStringLiteral("action"), QStringLiteral("0")});
        QVERIFY(m_windows.waitPainted("Capturo Settings", 10000));
        QVERIFY(capturo::test::closeWindows(QStringLiteral("^Capturo Settings$")));
        QVERIFY(m_windows.waitGone("Capturo Settings", 5000));
    }
};

QTEST_MAIN(NoticesTest)
#include "tst_Notices.moc"
