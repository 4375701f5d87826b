// What the controller tells the user when it starts on a damaged history holding uploads that
// were interrupted and whose images are gone: one notice for each, and nothing the next time.
#include "app/Application.h"
#include "setup/SecretStore.h"
#include "share/UploadEntry.h"
#include "share/UploadHistory.h"
#include "share/UploadManager.h"
#include "support/TestEnvironment.h"

using namespace capturo;

namespace {

QStringList notices;
QtMessageHandler previousHandler = nullptr;

// Without a tray, every notification goes to the log as "title - text".
void collectNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtInfoMsg && qstrcmp(context.category, "capturo.app") == 0)
        notices.append(message);
    previousHandler(type, context, message);
}

UploadEntry makeEntry(const QString &id, UploadEntry::Status status)
{
    UploadEntry entry;
    entry.id = id;
    entry.created = QDateTime(QDate(2025, 3, 7), QTime(9, 15), Qt::UTC);
    entry.status = status;
    entry.endpoint = QStringLiteral("https://stowbox.example");
    entry.region = QStringLiteral("us-east-1");
    entry.bucket = QStringLiteral("shots");
    entry.objectKey = QStringLiteral("2025/03/") + id + QStringLiteral(".png");
    entry.contentType = QStringLiteral("image/png");
    entry.publicUrl = QStringLiteral("https://cdn.example/") + entry.objectKey;
    return entry;
}

} // namespace

class UploadStartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void damagedHistoryAndLostUploadsAreToldOnce();

private:
    // The start-up notices are given on the event loop's first turn, after the constructor:
    // once a call queued after the constructor has run, they have been given.
    static bool started(const Application &)
    {
        bool turned = false;
        QMetaObject::invokeMethod(
            qApp, [&turned] { turned = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&] { return turned; }, 20000);
    }

    QTranslator m_english;
};

void UploadStartTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
    QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
    QSettings().setValue(QStringLiteral("onboarding/done"), true);
    QVERIFY2(m_english.load(QStringLiteral(ENGLISH_CATALOGUE)), ENGLISH_CATALOGUE);
    QCoreApplication::installTranslator(&m_english);

    SecretStore store;
    bool written = false;
    store.write(QLatin1String(SecretStore::storageSecretKey), QStringLiteral("secret"),
                [&](const QString &error) {
                    QVERIFY2(error.isEmpty(), qPrintable(error));
                    written = true;
                });
    QVERIFY(QTest::qWaitFor([&] { return written; }, 15000));
}

void UploadStartTest::damagedHistoryAndLostUploadsAreToldOnce()
{
    // Two uploads that went through and three that were interrupted with no copy left, then
    // the file breaks off in the middle of a sixth entry.
    QJsonArray entries;
    for (const char *id : {"done00000001", "done00000002"})
        entries.append(makeEntry(QLatin1String(id), UploadEntry::Status::Uploaded).toJson());
    for (const char *id : {"lost00000001", "lost00000002", "lost00000003", "cutoff000001"})
        entries.append(makeEntry(QLatin1String(id), UploadEntry::Status::Uploading).toJson());
    const QByteArray whole =
        QJsonDocument(QJsonObject{{"version", 1}, {"entries", entries}}).toJson();
    const QString directory = UploadHistory::defaultDirectory();
    QDir().mkpath(directory);
    QFile file(directory + QStringLiteral("/history.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(whole.left(whole.indexOf("cutoff000001")));
    file.close();

    previousHandler = qInstallMessageHandler(collectNotices);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
    {
        const Application application;
        QVERIFY(started(application));
    }
    const QString keptAs =
        QDir::toNativeSeparators(directory + QStringLiteral("/history.json.damaged"));
    QCOMPARE(notices.filter(QStringLiteral("Upload history damaged - ")),
             QStringList{QStringLiteral("Upload history damaged - Capturo's upload history was "
                                        "damaged. 5 uploads were recovered from it; the damaged "
                                        "file was kept as %1.")
                             .arg(keptAs)});
    QCOMPARE(notices.filter(QStringLiteral("Uploads failed - ")),
             QStringList{QStringLiteral("Uploads failed - 3 interrupted uploads could not be "
                                        "resumed because the images waiting to be uploaded are "
                                        "gone. Their links will not work; see Upload History.")});
    QCOMPARE(notices.filter(QStringLiteral("Upload failed - ")), QStringList());

    notices.clear();
    {
        const Application application;
        QVERIFY(started(application));
        QCOMPARE(application.uploadHistory()->entries().size(), 5);
    }
    QCOMPARE(notices.filter(QStringLiteral("Upload history damaged - ")), QStringList());
    QCOMPARE(notices.filter(QStringLiteral("failed - ")), QStringList());
}

QTEST_MAIN(UploadStartTest)
#include "tst_UploadStart.moc"
