// Region capture to public link through the real program: the link is on the clipboard at
// once, the object lands in the store with the saved copy's bytes, and the history follows.
#include "setup/SecretStore.h"
#include "support/DesktopDriver.h"
#include "support/FaultServer.h"
#include "support/Requirements.h"
#include "support/ShortLinkServer.h"
#include "support/SwiftServer.h"
#include "support/TestEnvironment.h"
#include "support/WindowPaintWatcher.h"

using namespace capturo;

class UploadEndToEndTest : public QObject
{
    Q_OBJECT

private:
    std::optional<test::SwiftServer> m_swift;
    std::unique_ptr<test::ShortLinkServer> m_links;
    QProcess m_instance;
    QString m_shots;
    test::WindowPaintWatcher m_windows;

    static QByteArray clipboard(const QString &target) { return test::clipboardContent(target); }
    static QString logText() { return test::capturoLog(); }

    static QJsonArray historyEntries()
    {
        QFile file(qEnvironmentVariable("XDG_DATA_HOME") +
                   QStringLiteral("/Ostrane/Capturo/history/history.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QLatin1String("entries"))
            .toArray();
    }

    static void writeSecret(const char *key, const QString &value)
    {
        SecretStore store;
        bool done = false;
        QString error;
        store.write(QLatin1String(key), value, [&](const QString &e) {
            error = e;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void writeSettings(bool storageConfigured, const QString &endpoint = QString())
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                           QStringLiteral("Capturo"));
        settings.clear();
        settings.setValue(QStringLiteral("schemaVersion"), 1);
        settings.setValue(QStringLiteral("capture/saveDirectory"), m_shots);
        settings.setValue(QStringLiteral("capture/uploadAfterCapture"), true);
        settings.setValue(QStringLiteral("storage/endpoint"),
                          endpoint.isEmpty() ? m_swift->endpoint : endpoint);
        settings.setValue(QStringLiteral("storage/region"), m_swift->region);
        settings.setValue(QStringLiteral("storage/bucket"),
                          storageConfigured ? m_swift->publicBucket : QString());
        settings.setValue(QStringLiteral("storage/accessKeyId"), m_swift->accessKeyId);
        settings.setValue(QStringLiteral("storage/publicBaseUrl"),
                          m_swift->publicBase(m_swift->publicBucket));
        settings.setValue(QStringLiteral("tetherly/enabled"), true);
        settings.setValue(QStringLiteral("tetherly/apiBaseUrl"), m_links->apiBaseUrl());
        settings.setValue(QStringLiteral("tetherly/domain"), QStringLiteral("ttr.example"));
        settings.sync();
    }

    // Without a tray the instance shows its main window: once that is painted, the instance
    // is up and running its event loop.
    [[nodiscard]] bool
    startInstance(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_windows.forget();
        m_instance.setProcessEnvironment(environment);
        m_instance.start(test::capturoBinary(), {QStringLiteral("--background")});
        return m_windows.waitPainted("Capturo", 15000).has_value();
    }

    void stopInstance()
    {
        QCOMPARE(test::runCapturo({QStringLiteral("quit")}), 0);
        QVERIFY(m_instance.waitForFinished(10000));
    }

    // A 160 × 120 region dragged on the overlay and confirmed with Enter.
    [[nodiscard]] bool captureRegion(QElapsedTimer *confirmed)
    {
        m_windows.forget();
        if (test::runCapturo({QStringLiteral("capture"), QStringLiteral("region")}) != 0 ||
            !m_windows.waitPainted("Capturo capture", 10000) ||
            !m_windows.waitFocused("Capturo capture", 5000) ||
            !test::dragWithMouse({100, 100}, {259, 219}) ||
            !test::xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
            return false;
        confirmed->start();
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        CAPTURO_REQUIRE_PROGRAM("xclip");
        QVERIFY2(m_windows.problem().empty(), m_windows.problem().c_str());
        m_swift = test::SwiftServer::load();
        CAPTURO_REQUIRE(m_swift, test::SwiftServer::missing());
        m_links = std::make_unique<test::ShortLinkServer>(QStringLiteral("link-key"));
        m_links->setDomains({QStringLiteral("ttr.example")});
        QVERIFY(m_links->listen());
        m_shots = test::testRoot() + QStringLiteral("/shots");
        writeSecret(SecretStore::storageSecretKey, m_swift->secretAccessKey);
        writeSecret(SecretStore::shortLinkApiKey, QStringLiteral("link-key"));
    }

    void cleanup()
    {
        // A test that failed half-way must not leave its instance to the next one.
        if (m_instance.state() != QProcess::NotRunning) {
            m_instance.kill();
            m_instance.waitForFinished(10000);
        }
    }

    void regionUploadPutsTheLinkOnTheClipboardAtOnce()
    {
        writeSettings(true);
        QVERIFY(startInstance());
        // Read again each time the clipboard changes hands (XFixes tells this process).
        QString link;
        qint64 latency = -1;
        QElapsedTimer confirmed;
        QObject readers;
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &readers, [&] {
            link = QGuiApplication::clipboard()->text();
            if (link.startsWith(QStringLiteral("https://")) && latency < 0)
                latency = confirmed.elapsed();
        });
        QVERIFY(captureRegion(&confirmed));
        (void)QTest::qWaitFor([&] { return latency >= 0; }, 3000);
        qInfo() << "link on the clipboard" << latency << "ms after Enter:" << link;
        QVERIFY2(link.startsWith(QStringLiteral("https://ttr.example/")), qPrintable(link));

        // The store receives exactly the bytes of the copy saved in the folder.
        QTRY_VERIFY_WITH_TIMEOUT(!historyEntries().isEmpty() &&
                                     historyEntries().first().toObject().value(
                                         QLatin1String("status")) == QLatin1String("uploaded"),
                                 20000);
        const QJsonObject entry = historyEntries().first().toObject();
        QCOMPARE(entry.value(QLatin1String("shortUrl")).toString(), link);
        const QString localPath = entry.value(QLatin1String("localPath")).toString();
        QVERIFY2(QFileInfo(localPath).absolutePath() == m_shots, qPrintable(localPath));
        QFile saved(localPath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const auto object = m_swift->read(m_swift->publicBucket,
                                          entry.value(QLatin1String("objectKey")).toString());
        QVERIFY2(object.ok && object.exists, qPrintable(object.error));
        QCOMPARE(object.body, saved.readAll());
        QCOMPARE(object.contentType, QStringLiteral("image/png"));
        QCOMPARE(QImage::fromData(object.body).size(), QSize(160, 120));
        QCOMPARE(m_links->links().size(), 1);
        QCOMPARE(m_links->links().first().target,
                 entry.value(QLatin1String("publicUrl")).toString());

        QTRY_VERIFY_WITH_TIMEOUT(
            logText().contains(
                QStringLiteral("Screenshot uploaded - %1 is on the clipboard. Saved as %2.")
                    .arg(link, QFileInfo(localPath).fileName())),
            10000);

        // The history command opens the list of uploads.
        QCOMPARE(test::runCapturo({QStringLiteral("history")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(test::windowVisible(QStringLiteral("^Upload History")), 10000);
        stopInstance();
    }

    void aLaterLinkReplacesOnlyTheLinkHandedOut_data()
    {
        QTest::addColumn<bool>("userCopiesMeanwhile");
        QTest::newRow("clipboard still holds the link") << false;
        QTest::newRow("user copied something else") << true;
    }

    void aLaterLinkReplacesOnlyTheLinkHandedOut()
    {
        QFETCH(bool, userCopiesMeanwhile);
        writeSettings(true);
        QVERIFY(startInstance());
        // The short link fails for good only after the user had time to copy something else;
        // the direct link then takes its place.
        m_links->server().enqueue(
            test::FaultServer::Reply::json(400, R"({"error":{"code":"bad","message":"No."}})")
                .heldBack());
        QString seen;
        QObject readers;
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &readers,
                [&] { seen = QGuiApplication::clipboard()->text(); });
        QElapsedTimer confirmed;
        QVERIFY(captureRegion(&confirmed));
        QTRY_VERIFY_WITH_TIMEOUT(seen.startsWith(QStringLiteral("https://ttr.example/")), 10000);
        const QString handedOut = seen;

        const QString ownWords = QStringLiteral("words the user copied");
        if (userCopiesMeanwhile) {
            // This process takes the clipboard over, as any other program would.
            QGuiApplication::clipboard()->setText(ownWords);
            QTRY_COMPARE_WITH_TIMEOUT(seen, ownWords, 5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_links->server().heldCount(), 1, 20000);
        const int changes = logText().count(QStringLiteral(" changed to "));
        m_links->server().releaseHeld();
        QVERIFY2(test::waitForLog(QStringLiteral(" changed to "), changes, 20000),
                 qPrintable(logText()));
        const QJsonObject entry = historyEntries().first().toObject();
        const QString direct = entry.value(QLatin1String("publicUrl")).toString();
        QVERIFY(direct.startsWith(QStringLiteral("http")) && direct != handedOut);

        // The notification that follows comes after any clipboard change.
        QTRY_VERIFY_WITH_TIMEOUT(
            logText().contains(QStringLiteral("Screenshot uploaded - ") + direct), 10000);
        const QString expected = userCopiesMeanwhile ? ownWords : direct;
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), expected, 5000);
        QVERIFY(logText().contains(QStringLiteral("Screenshot uploaded - %1 is %2")
                                       .arg(direct, userCopiesMeanwhile
                                                        ? QStringLiteral("ready.")
                                                        : QStringLiteral("on the clipboard."))));
        stopInstance();
    }

    void aDeadLinkGivesWayToTheImage_data()
    {
        QTest::addColumn<bool>("userCopiesMeanwhile");
        QTest::newRow("clipboard still holds the link") << false;
        QTest::newRow("user copied something else") << true;
    }

    // Nothing listens where the store should be. The user hears at the first failure that the
    // upload is being retried and why; after the last one the image takes its dead link's
    // place on the clipboard, unless the user has copied something else since.
    void aDeadLinkGivesWayToTheImage()
    {
        QFETCH(bool, userCopiesMeanwhile);
        quint16 refusedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            refusedPort = probe.serverPort();
        }
        writeSettings(true, QStringLiteral("http://127.0.0.1:%1").arg(refusedPort));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The retries come after 2, 8 and 30 seconds; here after 1.5 s each, long enough for
        // the user's copy to come first.
        environment.insert(QStringLiteral("CAPTURO_UPLOAD_RETRY_DELAYS_MS"),
                           QStringLiteral("1500,1500,1500"));
        QVERIFY(startInstance(environment));
        const int retryNotices = logText().count(QStringLiteral("Upload will be retried - "));
        const int failures = logText().count(QStringLiteral("Upload failed - "));

        QString seen;
        QObject readers;
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &readers,
                [&] { seen = QGuiApplication::clipboard()->text(); });
        QElapsedTimer confirmed;
        QVERIFY(captureRegion(&confirmed));
        QTRY_VERIFY_WITH_TIMEOUT(seen.startsWith(QStringLiteral("https://ttr.example/")), 10000);
        const QString ownWords = QStringLiteral("words the user copied");
        if (userCopiesMeanwhile) {
            QGuiApplication::clipboard()->setText(ownWords);
            QTRY_COMPARE_WITH_TIMEOUT(seen, ownWords, 5000);
        }

        // At the first failure, with the store's reason.
        QVERIFY2(test::waitForLog(QStringLiteral("Upload will be retried - "), retryNotices, 10000),
                 qPrintable(logText()));
        const QString log = logText();
        const qsizetype at = log.lastIndexOf(QStringLiteral("Upload will be retried - "));
        const QString notice = log.mid(at, log.indexOf(u'\n', at) - at);
        QVERIFY2(notice.contains(
                     QStringLiteral("Could not reach Stowbox: nothing accepts connections at "
                                    "127.0.0.1:%1. Capturo is trying again")
                         .arg(refusedPort)),
                 qPrintable(notice));
        QVERIFY2(test::waitForLog(QStringLiteral("Upload failed - "), failures, 20000),
                 qPrintable(logText()));
        // Told once, not at every retry.
        QCOMPARE(logText().count(QStringLiteral("Upload will be retried - ")), retryNotices + 1);

        const QJsonObject entry = historyEntries().first().toObject();
        QCOMPARE(entry.value(QLatin1String("status")).toString(), QStringLiteral("failed"));
        if (userCopiesMeanwhile) {
            // The notice came after anything the instance would have done to the clipboard.
            QCOMPARE(QGuiApplication::clipboard()->text(), ownWords);
            QVERIFY(QGuiApplication::clipboard()->ownsClipboard());
        } else {
            QByteArray png;
            QTRY_VERIFY_WITH_TIMEOUT(!(png = clipboard(QStringLiteral("image/png"))).isEmpty(),
                                     10000);
            QFile saved(entry.value(QLatin1String("localPath")).toString());
            QVERIFY(saved.open(QIODevice::ReadOnly));
            const QImage expected = QImage::fromData(saved.readAll(), "PNG");
            QCOMPARE(expected.size(), QSize(160, 120));
            QCOMPARE(QImage::fromData(png, "PNG").convertToFormat(expected.format()), expected);
            QVERIFY(!QGuiApplication::clipboard()->text().startsWith(QStringLiteral("https://")));
            QVERIFY2(logText().contains(QStringLiteral("The image is back on the clipboard in "
                                                       "place of its link")),
                     qPrintable(logText()));
        }
        stopInstance();
    }

    void unconfiguredUploadCopiesTheImageInstead()
    {
        writeSettings(false);
        QVERIFY(startInstance());
        QElapsedTimer confirmed;
        QVERIFY(captureRegion(&confirmed));
        QByteArray png;
        QTRY_VERIFY_WITH_TIMEOUT(!(png = clipboard(QStringLiteral("image/png"))).isEmpty(), 5000);
        QCOMPARE(QImage::fromData(png, "PNG").size(), QSize(160, 120));
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral(
                                     "Not uploaded - Set up Ostrane Stowbox in Settings to "
                                     "upload. The image was copied to the clipboard instead.")),
                                 10000);
        stopInstance();
    }
};

QTEST_MAIN(UploadEndToEndTest)
#include "tst_UploadEndToEnd.moc"
