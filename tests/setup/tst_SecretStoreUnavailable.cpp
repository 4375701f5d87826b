// The secret store without a working Secret Service. The keychain library keeps its first
// connection attempt for the life of the process, so each situation needs its own process:
// ctest runs this binary once per test function.
#include "setup/SecretStore.h"

#include <memory>

using namespace capturo;

namespace {

// D-Bus' own reply time-out (25 s) bounds every keychain call; allow for a slow machine.
constexpr int keychainTimeoutMs = 40000;

bool keychainUsed = false;

struct Answers
{
    int readCalls = 0;
    QString readValue;
    QString readError;
    int writeCalls = 0;
    QString writeError;
    int deleteCalls = 0;
    QString deleteError;
};

} // namespace

class SecretStoreUnavailableTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_bus;
    QTemporaryDir m_busDir;

    void claimProcess()
    {
        if (keychainUsed)
            QSKIP("the keychain was already used in this process; run each function alone");
        keychainUsed = true;
    }

    // Every call ends with the library's error text, exactly once, and nothing secret leaks
    // into the error text.
    void expectFailures()
    {
        SecretStore store(QStringLiteral("CapturoUnavailableTest"));
        const QString key = QString::fromLatin1(SecretStore::storageSecretKey);
        const QString secret = QStringLiteral("never-shown-secret");
        auto answers = std::make_shared<Answers>();
        QElapsedTimer timer;
        timer.start();
        store.read(key, [answers](const QString &value, const QString &error) {
            ++answers->readCalls;
            answers->readValue = value;
            answers->readError = error;
        });
        store.write(key, secret, [answers](const QString &error) {
            ++answers->writeCalls;
            answers->writeError = error;
        });
        store.write(key, QString(), [answers](const QString &error) {
            ++answers->deleteCalls;
            answers->deleteError = error;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answers->readCalls && answers->writeCalls && answers->deleteCalls,
                                 keychainTimeoutMs);
        // The jobs run one after the other: once a later one is answered, a second answer to any
        // of the three would have come.
        bool laterAnswered = false;
        store.read(key,
                   [&laterAnswered](const QString &, const QString &) { laterAnswered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(laterAnswered, keychainTimeoutMs);
        qInfo() << "keychain failures reported after" << timer.elapsed()
                << "ms:" << answers->readError;
        QCOMPARE(answers->readCalls, 1);
        QCOMPARE(answers->writeCalls, 1);
        QCOMPARE(answers->deleteCalls, 1);
        QCOMPARE(answers->readValue, QString());
        QVERIFY(!answers->readError.isEmpty());
        QVERIFY(!answers->writeError.isEmpty());
        QVERIFY(!answers->deleteError.isEmpty());
        QVERIFY(!answers->writeError.contains(secret));
    }

private Q_SLOTS:
    void noBus()
    {
        claimProcess();
        // A bus address that leads nowhere, set before the library first looks for the bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/capturo-test/bus");
        expectFailures();
    }

    void noSecretService()
    {
        claimProcess();
        // A private bus that knows no services at all, so nothing can be activated on it.
        QVERIFY(m_busDir.isValid());
        const QString config = m_busDir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                   "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:dir=" +
                   m_busDir.path().toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy>"
                   "</busconfig>\n");
        file.close();
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QVERIFY2(m_bus.waitForStarted(), qPrintable(m_bus.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        expectFailures();
    }

    void cleanupTestCase()
    {
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(SecretStoreUnavailableTest)
#include "tst_SecretStoreUnavailable.moc"
