// Runs against a real Secret Service: a private session bus with an unlocked gnome-keyring.
#include "setup/SecretStore.h"
#include "support/KeychainWatch.h"

#include <QMutex>
#include <QUuid>

#include <memory>

using namespace capturo;

namespace {

constexpr int keychainTimeoutMs = 30000;

struct ReadAnswer
{
    int calls = 0;
    QString value;
    QString error;
};

struct WriteAnswer
{
    int calls = 0;
    QString error;
};

// Every message the process logs while a test runs, to prove that secrets never reach the log.
QMutex logMutex;
QStringList logged;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logged.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

class SecretStoreTest : public QObject
{
    Q_OBJECT

private:
    QString m_service;

    std::shared_ptr<ReadAnswer> read(SecretStore &store, const QString &key)
    {
        auto answer = std::make_shared<ReadAnswer>();
        store.read(key, [answer](const QString &value, const QString &error) {
            ++answer->calls;
            answer->value = value;
            answer->error = error;
        });
        return answer;
    }

    std::shared_ptr<WriteAnswer> write(SecretStore &store, const QString &key, const QString &value)
    {
        auto answer = std::make_shared<WriteAnswer>();
        store.write(key, value, [answer](const QString &error) {
            ++answer->calls;
            answer->error = error;
        });
        return answer;
    }

    // Waits for the answer, then for the answer to a later job: the keychain runs its jobs one
    // after the other, so a second call for the first job would have come by then.
    template<typename Answer> void settle(SecretStore &store, const std::shared_ptr<Answer> &answer)
    {
        QTRY_VERIFY_WITH_TIMEOUT(answer->calls > 0, keychainTimeoutMs);
        const auto later = read(store, QStringLiteral("settle-marker"));
        QTRY_VERIFY_WITH_TIMEOUT(later->calls > 0, keychainTimeoutMs);
        QCOMPARE(answer->calls, 1);
    }

    void writeOk(SecretStore &store, const QString &key, const QString &value)
    {
        const auto answer = write(store, key, value);
        settle(store, answer);
        QCOMPARE(answer->error, QString());
    }

    void expectValue(SecretStore &store, const QString &key, const QString &expected)
    {
        const auto answer = read(store, key);
        settle(store, answer);
        QCOMPARE(answer->error, QString());
        QCOMPARE(answer->value, expected);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "this test needs the private keyring session of run-test.sh --keyring");
        previousHandler = qInstallMessageHandler(recordMessage);
    }

    void init()
    {
        // A fresh service per test keeps the cases independent inside one keyring.
        m_service = QStringLiteral("CapturoTest-") + QUuid::createUuid().toString(QUuid::Id128);
    }

    void defaultServiceName() { QCOMPARE(SecretStore().serviceName(), QStringLiteral("Capturo")); }

    void readOfMissingKeyIsEmptyWithoutError()
    {
        SecretStore store(m_service);
        expectValue(store, QString::fromLatin1(SecretStore::storageSecretKey), QString());
    }

    void writeThenReadBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("access key") << QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
        QTest::newRow("non-ASCII and blanks") << QStringLiteral("pässwörd with € and 😀 ");
        QTest::newRow("longest token") << QString(1024, QLatin1Char('k'));
    }

    void writeThenReadBack()
    {
        QFETCH(QString, value);
        SecretStore store(m_service);
        const QString key = QString::fromLatin1(SecretStore::shortLinkApiKey);
        writeOk(store, key, value);
        expectValue(store, key, value);

        // Overwriting replaces the value instead of adding a second entry.
        writeOk(store, key, value + QStringLiteral("-2"));
        expectValue(store, key, value + QStringLiteral("-2"));
    }

    void keysAndServicesAreSeparate()
    {
        SecretStore store(m_service);
        SecretStore other(m_service + QStringLiteral("-other"));
        const QString storageKey = QString::fromLatin1(SecretStore::storageSecretKey);
        const QString linkKey = QString::fromLatin1(SecretStore::shortLinkApiKey);
        writeOk(store, storageKey, QStringLiteral("storage-secret"));
        writeOk(store, linkKey, QStringLiteral("link-secret"));
        expectValue(store, storageKey, QStringLiteral("storage-secret"));
        expectValue(store, linkKey, QStringLiteral("link-secret"));
        expectValue(other, storageKey, QString());
    }

    void emptyValueDeletesTheEntry()
    {
        SecretStore store(m_service);
        const QString key = QString::fromLatin1(SecretStore::storageSecretKey);
        writeOk(store, key, QStringLiteral("to be removed"));
        writeOk(store, key, QString());
        expectValue(store, key, QString());
    }

    void deletingMissingEntrySucceeds()
    {
        SecretStore store(m_service);
        writeOk(store, QString::fromLatin1(SecretStore::storageSecretKey), QString());
    }

    void requestsInFlightTogetherAreEachAnsweredOnce()
    {
        SecretStore store(m_service);
        const QString storageKey = QString::fromLatin1(SecretStore::storageSecretKey);
        const QString linkKey = QString::fromLatin1(SecretStore::shortLinkApiKey);
        const auto first = write(store, storageKey, QStringLiteral("one"));
        const auto second = write(store, linkKey, QStringLiteral("two"));
        const auto readFirst = read(store, storageKey);
        settle(store, first);
        settle(store, second);
        settle(store, readFirst);
        QCOMPARE(first->error, QString());
        QCOMPARE(second->error, QString());
        expectValue(store, linkKey, QStringLiteral("two"));
    }

    // Both keys in one answer, read once however many ask at the same time; the keychain
    // (watched on the bus) is asked once for each key.
    void readAllSharesOneReadOfBothKeys()
    {
        SecretStore store(m_service);
        const QString storageKey = QString::fromLatin1(SecretStore::storageSecretKey);
        const QString linkKey = QString::fromLatin1(SecretStore::shortLinkApiKey);
        writeOk(store, storageKey, QStringLiteral("one"));
        writeOk(store, linkKey, QStringLiteral("two"));

        test::KeychainWatch watch({QStringLiteral("org.freedesktop.secrets")});
        QVERIFY2(watch.problem().isEmpty(), qPrintable(watch.problem()));
        QList<QHash<QString, QString>> answers;
        QObject context;
        for (int i = 0; i < 3; ++i) {
            store.readAll(&context, SecretStore::Need::EveryKey,
                          [&](const QHash<QString, QString> &values, const QString &error) {
                              QCOMPARE(error, QString());
                              answers.append(values);
                          });
        }
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, keychainTimeoutMs);
        const QHash<QString, QString> expected{{storageKey, QStringLiteral("one")},
                                               {linkKey, QStringLiteral("two")}};
        for (const auto &answer : std::as_const(answers))
            QCOMPARE(answer, expected);
        QCOMPARE(watch.calls().count(QStringLiteral("SearchItems")), 2);

        // A caller that went away is not answered; the others are.
        int later = 0;
        {
            QObject gone;
            store.readAll(&gone, SecretStore::Need::EveryKey,
                          [&](const QHash<QString, QString> &, const QString &) { ++later; });
        }
        store.readAll(&context, SecretStore::Need::EveryKey,
                      [&](const QHash<QString, QString> &, const QString &) { later += 10; });
        QTRY_COMPARE_WITH_TIMEOUT(later, 10, keychainTimeoutMs);

        // Without a storage key an upload has no use for the short-link key, and does not read
        // it: a locked keychain whose prompt was cancelled answers so, and would ask again.
        writeOk(store, storageKey, QString());
        QHash<QString, QString> forUpload{{QStringLiteral("unanswered"), QString()}};
        store.readAll(&context, SecretStore::Need::Upload,
                      [&](const QHash<QString, QString> &values, const QString &error) {
                          QCOMPARE(error, QString());
                          forUpload = values;
                      });
        QTRY_VERIFY_WITH_TIMEOUT(!forUpload.contains(QStringLiteral("unanswered")),
                                 keychainTimeoutMs);
        QCOMPARE(forUpload.value(storageKey), QString());
        // The short-link key is still stored, but was not read.
        QVERIFY(!forUpload.contains(linkKey));
    }

    void emptyCallbacksAreAllowed()
    {
        SecretStore store(m_service);
        const QString key = QString::fromLatin1(SecretStore::storageSecretKey);
        store.write(key, QStringLiteral("quiet"), {});
        store.read(key, {});
        // The jobs queue in order, so this answer comes after both of the above.
        expectValue(store, key, QStringLiteral("quiet"));
    }

    void destroyedStoreDropsCallbacks()
    {
        const QString key = QString::fromLatin1(SecretStore::storageSecretKey);
        int calls = 0;
        {
            SecretStore store(m_service);
            store.write(key, QStringLiteral("written by a store that went away"),
                        [&calls](const QString &) { ++calls; });
            store.read(key, [&calls](const QString &, const QString &) { ++calls; });
        }
        // The jobs finish after the store is gone, and before a later store's job is answered.
        SecretStore later(m_service);
        const auto answer = read(later, key);
        settle(later, answer);
        QCOMPARE(calls, 0);
        // The write still reached the keychain: only its answer was dropped.
        QCOMPARE(answer->value, QStringLiteral("written by a store that went away"));
    }

    void secretsNeverReachTheLog()
    {
        {
            QMutexLocker lock(&logMutex);
            logged.clear();
        }
        SecretStore store(m_service);
        const QString secret = QStringLiteral("log-canary-") + QUuid::createUuid().toString();
        const QString key = QString::fromLatin1(SecretStore::shortLinkApiKey);
        writeOk(store, key, secret);
        expectValue(store, key, secret);
        writeOk(store, key, QString());
        QMutexLocker lock(&logMutex);
        for (const QString &message : std::as_const(logged))
            QVERIFY2(!message.contains(secret), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_SecretStore.moc"
