// What the controller tells the user about the upload history: when it starts on a damaged
// history holding uploads that were interrupted and whose images are gone (one notice for each,
// and nothing the next time), and when a finished upload cannot be recorded.
#include "app/Application.h"
#include "setup/SecretStore.h"
#include "share/UploadEntry.h"
#include "share/UploadHistory.h"
#include "share/UploadManager.h"
#include "support/FaultServer.h"
#include "support/FullDisk.h"
#include "support/Requirements.h"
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
    void anUploadTheHistoryCannotRecordIsTold();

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

// The store takes the image, but by then the disk under the history is full: the upload is
// online and the user hears so, and that the history could not record it, in words that say
// the disk is full. The copy stays, so that the next start finds the upload again.
void UploadStartTest::anUploadTheHistoryCannotRecordIsTold()
{
    const QString directory = UploadHistory::defaultDirectory();
    QDir(directory).removeRecursively();
    test::FullDisk disk(directory);
    CAPTURO_REQUIRE(disk.mounted(), disk.error);
    test::FaultServer store;
    QVERIFY(store.listen());
    bool filled = false;
    store.setHandler([&](const test::FaultServer::Request &request) {
        if (request.method == "PUT")
            filled = disk.fill();
        return test::FaultServer::Reply::status_(200);
    });
    QSettings settings;
    settings.setValue(QStringLiteral("storage/endpoint"), store.url().toString());
    settings.setValue(QStringLiteral("storage/region"), QStringLiteral("us-east-1"));
    settings.setValue(QStringLiteral("storage/bucket"), QStringLiteral("shots"));
    settings.setValue(QStringLiteral("storage/accessKeyId"), QStringLiteral("key"));
    settings.setValue(QStringLiteral("tetherly/enabled"), false);
    settings.sync();
    const auto forget = qScopeGuard([] {
        QSettings settings;
        for (const char *key : {"storage/endpoint", "storage/region", "storage/bucket",
                                "storage/accessKeyId", "tetherly/enabled"})
            settings.remove(QLatin1String(key));
    });

    notices.clear();
    previousHandler = qInstallMessageHandler(collectNotices);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
    Application application;
    QVERIFY(started(application));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    application.deliver(image, OutputAction::Upload);
    QVERIFY(QTest::qWaitFor(
        [&] { return !notices.filter(QStringLiteral("Screenshot uploaded - ")).isEmpty(); },
        20000));
    QVERIFY(filled);
    const QString notice = notices.filter(QStringLiteral("Screenshot uploaded - ")).first();
    const QString history = QDir::toNativeSeparators(directory + QStringLiteral("/history.json"));
    QVERIFY2(notice.endsWith(QStringLiteral(" It could not be recorded in the upload history. "
                                            "Could not write %1: the disk is full.")
                                 .arg(history)),
             qPrintable(notice));
    const QStringList kept =
        QDir(directory + QStringLiteral("/pending")).entryList(QDir::Files | QDir::NoDotAndDotDot);
    QCOMPARE(kept.size(), 1);
}

QTEST_MAIN(UploadStartTest)
#include "tst_UploadStart.moc"
