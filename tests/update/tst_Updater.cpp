// The updater against a loopback server: a download ends in exactly one verdict, never leaves a
// partial file behind, and a file is only installed when it still is what the manifest says.
#include "support/FullDisk.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/UpdateServer.h"
#include "update/Updater.h"

#include <QtTest>

using capturo::UpdateInfo;
using capturo::Updater;
using capturo::test::UpdateServer;

namespace {

QByteArray programBytes(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 131 + i / 251) & 0xff));
    return bytes;
}

// The checksum as another program computes it.
QByteArray sha256sum(const QByteArray &bytes)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(bytes);
    file.flush();
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {file.fileName()});
    process.waitForFinished(10000);
    return process.readAllStandardOutput().left(64);
}

const QString damaged =
    QStringLiteral("The download is damaged (its checksum does not match). Try again later.");

struct Verdicts
{
    explicit Verdicts(Updater *updater)
        : downloaded(updater, &Updater::downloaded)
        , failed(updater, &Updater::failed)
        , progress(updater, &Updater::progress)
    {}
    [[nodiscard]] int count() const { return int(downloaded.count() + failed.count()); }
    QSignalSpy downloaded;
    QSignalSpy failed;
    QSignalSpy progress;
};

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class UpdaterTest : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;
    UpdateServer m_server;
    UpdateServer m_tlsServer;
    QByteArray m_program = programBytes(300 * 1024);
    QByteArray m_sum;

    QString freshFolder() const
    {
        static int count = 0;
        return capturo::test::testRoot() + QStringLiteral("/downloads-%1").arg(++count);
    }

    UpdateInfo infoFor(const QUrl &url, qint64 size) const
    {
        UpdateInfo info;
        info.version = QStringLiteral("2.0");
        info.url = url;
        info.sha256 = m_sum;
        info.size = size;
        return info;
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("sha256sum");
        CAPTURO_REQUIRE_PROGRAM("openssl");
        CAPTURO_REQUIRE(QSslSocket::supportsSsl(), QStringLiteral("a TLS back end for Qt"));
        m_sum = sha256sum(m_program);
        QCOMPARE(m_sum.size(), 64);
        QVERIFY(m_server.listen());

        // A self-signed certificate for 127.0.0.1, trusted by this process only.
        const QString certificate = capturo::test::testRoot() + QStringLiteral("/server.crt");
        const QString key = capturo::test::testRoot() + QStringLiteral("/server.key");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                       key, QStringLiteral("-out"), certificate});
        QVERIFY(openssl.waitForFinished(30000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAllStandardError().constData());
        QFile certificateFile(certificate);
        QFile keyFile(key);
        QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate serverCertificate(&certificateFile, QSsl::Pem);
        QVERIFY(!serverCertificate.isNull());
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificate(serverCertificate);
        QSslConfiguration::setDefaultConfiguration(trusted);
        QVERIFY(m_tlsServer.listenTls(serverCertificate, QSslKey(&keyFile, QSsl::Rsa)));

        using Route = UpdateServer::Route;
        m_server.setRoute(QStringLiteral("/Capturo.AppImage"), Route::file(m_program));
        Route noLength = Route::file(m_program);
        noLength.withoutLength = true;
        m_server.setRoute(QStringLiteral("/no-length/Capturo.AppImage"), noLength);
        m_server.setRoute(QStringLiteral("/releases/2.0/"), Route::file(m_program));
        QByteArray changed = m_program;
        changed[1000] = char(changed[1000] ^ 1);
        m_server.setRoute(QStringLiteral("/changed/Capturo.AppImage"), Route::file(changed));
        m_server.setRoute(QStringLiteral("/short/Capturo.AppImage"),
                          Route::file(m_program.left(m_program.size() - 1)));
        Route trickle = Route::file(m_program);
        trickle.chunkSize = 16 * 1024;
        trickle.chunkIntervalMs = 40;
        m_server.setRoute(QStringLiteral("/slow/Capturo.AppImage"), trickle);
        // The server promises the whole file and hangs up two thirds of the way.
        Route brokenOff = Route::file(m_program.left(m_program.size() * 2 / 3));
        brokenOff.announcedLength = m_program.size();
        m_server.setRoute(QStringLiteral("/broken-off/Capturo.AppImage"), brokenOff);
        // A trickle without a length, and one announcing far more than it will send.
        Route endless = Route::file(m_program);
        endless.withoutLength = true;
        endless.chunkSize = 16 * 1024;
        endless.chunkIntervalMs = 40;
        m_server.setRoute(QStringLiteral("/unsized/Capturo.AppImage"), endless);
        Route boasting = endless;
        boasting.withoutLength = false;
        boasting.announcedLength = qint64(m_program.size()) * 1000;
        m_server.setRoute(QStringLiteral("/announces-more/Capturo.AppImage"), boasting);
        m_server.setRoute(QStringLiteral("/moved/Capturo.AppImage"),
                          Route::redirect(m_server.url(QStringLiteral("/Capturo.AppImage"))));
        m_tlsServer.setRoute(QStringLiteral("/Capturo.AppImage"), Route::file(m_program));
        m_tlsServer.setRoute(QStringLiteral("/to-http/Capturo.AppImage"),
                             Route::redirect(m_server.url(QStringLiteral("/Capturo.AppImage"))));
        m_tlsServer.setRoute(QStringLiteral("/to-https/Capturo.AppImage"),
                             Route::redirect(m_tlsServer.url(QStringLiteral("/Capturo.AppImage"))));
    }

    void downloads_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("error");
        const qint64 size = m_program.size();
        QTest::newRow("right file")
            << m_server.url(QStringLiteral("/Capturo.AppImage")) << size << "Capturo.AppImage"
            << "";
        QTest::newRow("size not announced")
            << m_server.url(QStringLiteral("/Capturo.AppImage")) << qint64(0) << "Capturo.AppImage"
            << "";
        QTest::newRow("server sends no length")
            << m_server.url(QStringLiteral("/no-length/Capturo.AppImage")) << size
            << "Capturo.AppImage"
            << "";
        QTest::newRow("path ending in a slash")
            << m_server.url(QStringLiteral("/releases/2.0/")) << size << "update"
            << "";
        QTest::newRow("over https")
            << m_tlsServer.url(QStringLiteral("/Capturo.AppImage")) << size << "Capturo.AppImage"
            << "";
        QTest::newRow("redirect within http")
            << m_server.url(QStringLiteral("/moved/Capturo.AppImage")) << size << "Capturo.AppImage"
            << "";
        QTest::newRow("redirect within https")
            << m_tlsServer.url(QStringLiteral("/to-https/Capturo.AppImage")) << size
            << "Capturo.AppImage"
            << "";
        QTest::newRow("wrong checksum")
            << m_server.url(QStringLiteral("/changed/Capturo.AppImage")) << size << "" << damaged;
        QTest::newRow("right file, wrong size in the manifest")
            << m_server.url(QStringLiteral("/Capturo.AppImage")) << size + 1 << "" << damaged;
        QTest::newRow("short file") << m_server.url(QStringLiteral("/short/Capturo.AppImage"))
                                    << qint64(0) << "" << damaged;
        QTest::newRow("more bytes than announced")
            << m_server.url(QStringLiteral("/Capturo.AppImage")) << size - 4096 << ""
            << "The download is larger than expected.";
        const QLocale locale;
        QTest::newRow("server hangs up early")
            << m_server.url(QStringLiteral("/broken-off/Capturo.AppImage")) << size << ""
            << QStringLiteral("The download ended after %1 of %2 bytes. Try again later.")
                   .arg(locale.toString(qint64(m_program.size() * 2 / 3)), locale.toString(size));
        QTest::newRow("server hangs up early, no size in the manifest")
            << m_server.url(QStringLiteral("/broken-off/Capturo.AppImage")) << qint64(0) << ""
            << QStringLiteral("The download ended after %1 of %2 bytes. Try again later.")
                   .arg(locale.toString(qint64(m_program.size() * 2 / 3)), locale.toString(size));
        QTest::newRow("404") << m_server.url(QStringLiteral("/missing/Capturo.AppImage")) << size
                             << ""
                             << "The download failed: HTTP 404";
        QTest::newRow("no file in the manifest") << QUrl() << size << ""
                                                 << "There is no download of this version for "
                                                    "your system.";
    }
    void downloads()
    {
        QFETCH(QUrl, url);
        QFETCH(qint64, size);
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        const QString folder = freshFolder() + QStringLiteral("/nested/updates");
        Updater updater(&m_network);
        Verdicts verdicts(&updater);
        updater.download(infoFor(url, size), folder);
        QTRY_COMPARE(verdicts.count(), 1);

        if (error.isEmpty()) {
            QCOMPARE(verdicts.downloaded.count(), 1);
            const QString path = verdicts.downloaded.at(0).at(0).toString();
            QCOMPARE(path, QDir(folder).filePath(fileName));
            QCOMPARE(updater.downloadedPath(), path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(sha256sum(file.readAll()), m_sum);
            QCOMPARE(filesIn(folder), QStringList{fileName});
            QVERIFY(!verdicts.progress.isEmpty());
            // The last report covers the whole file, and a missing total is the manifest's size.
            const QList<QVariant> last = verdicts.progress.last();
            QCOMPARE(last.at(0).toLongLong(), qint64(m_program.size()));
            QCOMPARE(last.at(1).toLongLong(), size > 0 ? size : qint64(m_program.size()));
        } else {
            QCOMPARE(verdicts.failed.count(), 1);
            QCOMPARE(verdicts.failed.at(0).at(0).toString(), error);
            QVERIFY(updater.downloadedPath().isEmpty());
            QCOMPARE(filesIn(folder), QStringList());
        }
        // One verdict only: a later download's answer is the next one.
        const qsizetype failures = verdicts.failed.count();
        updater.download(
            infoFor(m_server.url(QStringLiteral("/Capturo.AppImage")), m_program.size()), folder);
        QTRY_COMPARE(verdicts.count(), 2);
        QCOMPARE(verdicts.failed.count(), failures);
    }

    // The download stops as soon as the file grows past the announced size, long before the
    // server would have sent everything.
    void stopsAtTheAnnouncedSize()
    {
        const QString folder = freshFolder();
        Updater updater(&m_network);
        Verdicts verdicts(&updater);
        updater.download(infoFor(m_server.url(QStringLiteral("/slow/Capturo.AppImage")), 40000),
                         folder);
        QTRY_COMPARE(verdicts.failed.count(), 1);
        QCOMPARE(verdicts.failed.at(0).at(0).toString(),
                 QStringLiteral("The download is larger than expected."));
        QTRY_VERIFY(m_server.clientLeftEarly(QStringLiteral("/slow/Capturo.AppImage")));
        QVERIFY(m_server.bytesSent(QStringLiteral("/slow/Capturo.AppImage")) < m_program.size());
        QCOMPARE(filesIn(folder), QStringList());
    }

    // However the server sends it, a download stops at the size it may have: the manifest's
    // when it names one, else the updater's ceiling; a length announced beyond that stops it
    // before anything is written.
    void capsTheDownload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("manifestSize");
        QTest::addColumn<qint64>("ceiling");
        QTest::addColumn<bool>("beforeAnyByte");
        const qint64 size = m_program.size();
        QTest::newRow("no length, no size")
            << "/unsized/Capturo.AppImage" << qint64(0) << qint64(64 * 1024) << false;
        QTest::newRow("announces past the size")
            << "/announces-more/Capturo.AppImage" << size << qint64(1) << true;
        QTest::newRow("announces past the ceiling")
            << "/announces-more/Capturo.AppImage" << qint64(0) << size * 2 << true;
    }
    void capsTheDownload()
    {
        QFETCH(QString, path);
        QFETCH(qint64, manifestSize);
        QFETCH(qint64, ceiling);
        QFETCH(bool, beforeAnyByte);
        const QString folder = freshFolder();
        const qint64 sentBefore = m_server.bytesSent(path);
        Updater updater(&m_network);
        updater.setMaximumDownloadSize(ceiling);
        Verdicts verdicts(&updater);
        updater.download(infoFor(m_server.url(path), manifestSize), folder);
        QTRY_COMPARE(verdicts.count(), 1);
        QCOMPARE(verdicts.failed.count(), 1);
        QCOMPARE(verdicts.failed.at(0).at(0).toString(),
                 QStringLiteral("The download is larger than expected."));
        QCOMPARE(filesIn(folder), QStringList());
        QTRY_VERIFY(m_server.clientLeftEarly(path));
        const qint64 sent = m_server.bytesSent(path) - sentBefore;
        QVERIFY2(sent < m_program.size(), qPrintable(QString::number(sent)));
        if (beforeAnyByte)
            QVERIFY(verdicts.progress.isEmpty() ||
                    verdicts.progress.last().at(0).toLongLong() == 0);
    }

    // A full disk is named as such, wherever the updater meets it, and leaves nothing behind.
    void reportsAFullDisk()
    {
        const QString root = capturo::test::testRoot() + QStringLiteral("/full-disk");
        capturo::test::FullDisk disk(root);
        CAPTURO_REQUIRE(disk.mounted(), disk.error);
        // The program file was there before the disk filled up.
        const QString image = root + QStringLiteral("/Capturo.AppImage");
        {
            QFile installed(image);
            QVERIFY(installed.open(QIODevice::WriteOnly));
            installed.write("old program");
        }
        QVERIFY(disk.fill());

        Updater onFullDisk(&m_network);
        Verdicts verdicts(&onFullDisk);
        onFullDisk.download(
            infoFor(m_server.url(QStringLiteral("/Capturo.AppImage")), m_program.size()),
            root + QStringLiteral("/updates"));
        QTRY_COMPARE(verdicts.count(), 1);
        QCOMPARE(verdicts.failed.count(), 1);
        QCOMPARE(verdicts.failed.at(0).at(0).toString(),
                 QStringLiteral("Could not write the download: the disk is full."));
        QCOMPARE(filesIn(root + QStringLiteral("/updates")), QStringList());

        // The download fits elsewhere; the copy next to the program does not.
        qputenv("APPIMAGE", image.toLocal8Bit());
        qputenv("APPDIR", QCoreApplication::applicationDirPath().toLocal8Bit());
        const auto unset = qScopeGuard([] {
            qunsetenv("APPIMAGE");
            qunsetenv("APPDIR");
        });
        Updater updater(&m_network);
        Verdicts downloaded(&updater);
        updater.download(
            infoFor(m_server.url(QStringLiteral("/Capturo.AppImage")), m_program.size()),
            freshFolder());
        QTRY_COMPARE(downloaded.downloaded.count(), 1);
        QString message;
        QVERIFY(!updater.install(&message));
        QCOMPARE(message,
                 QStringLiteral("Could not write next to %1: the disk is full.").arg(image));
        QFile installed(image);
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), QByteArray("old program"));
        QCOMPARE(filesIn(root), (QStringList{QStringLiteral("Capturo.AppImage"),
                                             capturo::test::FullDisk::fillerName()}));
    }

    // What a power cut right after the replacement would leave: the disk image, read past the
    // running system's caches, already holds the new program under the program's name.
    void replacesTheProgramDurably()
    {
        for (const char *program : {"mkfs.ext2", "debugfs", "mount", "umount"})
            CAPTURO_REQUIRE(capturo::test::haveProgram(QLatin1String(program)),
                            QStringLiteral("the program \"%1\" (e2fsprogs, mount)").arg(program));
        const QString root = capturo::test::testRoot() + QStringLiteral("/durable");
        const QString diskImage = root + QStringLiteral("/disk.img");
        const QString mountPoint = root + QStringLiteral("/mnt");
        QVERIFY(QDir().mkpath(mountPoint));
        const auto run = [](const QString &program, const QStringList &arguments) {
            QProcess process;
            process.start(program, arguments);
            if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
                return QByteArray("did not finish");
            return process.exitCode() == 0 ? QByteArray() : process.readAllStandardError();
        };
        {
            QFile disk(diskImage);
            QVERIFY(disk.open(QIODevice::WriteOnly) && disk.resize(16 * 1024 * 1024));
        }
        // No journal: the image shows exactly what reached the disk, nothing to replay.
        QCOMPARE(run(QStringLiteral("mkfs.ext2"),
                     {QStringLiteral("-q"), QStringLiteral("-F"), diskImage}),
                 QByteArray());
        const QByteArray mounted =
            run(QStringLiteral("mount"),
                {QStringLiteral("-o"), QStringLiteral("loop"), diskImage, mountPoint});
        CAPTURO_REQUIRE(mounted.isEmpty(),
                        QStringLiteral("a loop-mounted ext2 image (mount -o loop needs root): ") +
                            QString::fromLocal8Bit(mounted));
        const auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), {mountPoint}); });
        const QString image = mountPoint + QStringLiteral("/Capturo.AppImage");
        {
            QFile installed(image);
            QVERIFY(installed.open(QIODevice::WriteOnly));
            installed.write("old program");
        }
        // The old program is on the disk before the update starts.
        QCOMPARE(run(QStringLiteral("sync"), {QStringLiteral("-f"), image}), QByteArray());
        const auto onDisk = [&] {
            QProcess debugfs;
            debugfs.start(
                QStringLiteral("debugfs"),
                {QStringLiteral("-R"), QStringLiteral("cat /Capturo.AppImage"), diskImage});
            debugfs.waitForFinished(60000);
            return debugfs.readAllStandardOutput();
        };
        QCOMPARE(onDisk(), QByteArray("old program"));

        qputenv("APPIMAGE", image.toLocal8Bit());
        qputenv("APPDIR", QCoreApplication::applicationDirPath().toLocal8Bit());
        const auto unset = qScopeGuard([] {
            qunsetenv("APPIMAGE");
            qunsetenv("APPDIR");
        });
        Updater updater(&m_network);
        Verdicts verdicts(&updater);
        updater.download(
            infoFor(m_server.url(QStringLiteral("/Capturo.AppImage")), m_program.size()),
            freshFolder());
        QTRY_COMPARE(verdicts.downloaded.count(), 1);
        QString message;
        QVERIFY2(updater.install(&message), qPrintable(message));
        const QByteArray written = onDisk();
        QCOMPARE(written.size(), m_program.size());
        QVERIFY(written == m_program);
    }

    // An https download must not be led to plain http. The refusal is the network stack's
    // redirect policy: the http server never hears of it.
    void refusesARedirectFromHttpsToHttp()
    {
        const int before = m_server.requestCount(QStringLiteral("/Capturo.AppImage"));
        const QString folder = freshFolder();
        Updater updater(&m_network);
        Verdicts verdicts(&updater);
        updater.download(
            infoFor(m_tlsServer.url(QStringLiteral("/to-http/Capturo.AppImage")), m_program.size()),
            folder);
        QTRY_COMPARE(verdicts.count(), 1);
        QCOMPARE(verdicts.failed.count(), 1);
        QVERIFY(verdicts.failed.at(0).at(0).toString().startsWith(
            QStringLiteral("The download failed: ")));
        QCOMPARE(m_tlsServer.requestCount(QStringLiteral("/to-http/Capturo.AppImage")), 1);
        QCOMPARE(m_server.requestCount(QStringLiteral("/Capturo.AppImage")), before);
        QCOMPARE(filesIn(folder), QStringList());
    }

    // Stopping a download ("Later") deletes the partial file and says nothing.
    void cancelsQuietly()
    {
        const QString folder = freshFolder();
        Updater updater(&m_network);
        Verdicts verdicts(&updater);
        updater.download(
            infoFor(m_server.url(QStringLiteral("/slow/Capturo.AppImage")), m_program.size()),
            folder);
        QTRY_VERIFY(!verdicts.progress.isEmpty() &&
                    verdicts.progress.last().at(0).toLongLong() > 0);
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("Capturo.AppImage")});
        updater.cancel();
        QCOMPARE(filesIn(folder), QStringList());
        QTRY_VERIFY(m_server.clientLeftEarly(QStringLiteral("/slow/Capturo.AppImage")));
        // A later download's answer is the next verdict: the cancelled one gave none.
        updater.download(
            infoFor(m_server.url(QStringLiteral("/Capturo.AppImage")), m_program.size()), folder);
        QTRY_COMPARE(verdicts.count(), 1);
        QCOMPARE(verdicts.downloaded.count(), 1);
    }

    // A second download replaces the first, which ends without a word.
    void startsAgainFromScratch()
    {
        const QString folder = freshFolder();
        Updater updater(&m_network);
        Verdicts verdicts(&updater);
        updater.download(
            infoFor(m_server.url(QStringLiteral("/slow/Capturo.AppImage")), m_program.size()),
            folder);
        updater.download(
            infoFor(m_server.url(QStringLiteral("/Capturo.AppImage")), m_program.size()), folder);
        QTRY_COMPARE(verdicts.count(), 1);
        QCOMPARE(verdicts.downloaded.count(), 1);
        // A verified download survives a later cancel.
        updater.cancel();
        QVERIFY(QFileInfo::exists(updater.downloadedPath()));
    }

    void verifiesFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("sum");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("error");
        const QByteArray good = "the program";
        const QByteArray goodSum = sha256sum(good);
        QTest::newRow("matching") << good << goodSum << qint64(good.size()) << "";
        QTest::newRow("upper-case sum") << good << goodSum.toUpper() << qint64(0) << "";
        QTest::newRow("size not checked") << good << goodSum << qint64(0) << "";
        QTest::newRow("wrong size")
            << good << goodSum << qint64(good.size() + 1) << "The file has the wrong size.";
        QTest::newRow("changed") << QByteArray("the pr0gram") << goodSum << qint64(good.size())
                                 << "The file's checksum does not match.";
    }
    void verifiesFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, sum);
        QFETCH(qint64, size);
        QFETCH(QString, error);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(content);
        file.close();
        QString message;
        QCOMPARE(Updater::verifyFile(file.fileName(), sum, size, &message), error.isEmpty());
        QCOMPARE(message, error);
    }

    void verifiesAMissingFile()
    {
        const QString path = capturo::test::testRoot() + QStringLiteral("/not-there");
        QString message;
        QVERIFY(!Updater::verifyFile(path, m_sum, 0, &message));
        QFile reference(path);
        QVERIFY(!reference.open(QIODevice::ReadOnly));
        QCOMPARE(message, reference.errorString());
    }

    // AppImage when APPIMAGE names a file and this program runs from inside APPDIR.
    void recognisesAnAppImage_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("mount");
        QTest::addColumn<bool>("appImage");
        const QString root = capturo::test::testRoot();
        const QString here = QCoreApplication::applicationDirPath();
        const QString image = root + QStringLiteral("/Capturo.AppImage");
        QTest::newRow("both") << image << here << true;
        QTest::newRow("mount above the program") << image << QFileInfo(here).path() << true;
        QTest::newRow("no APPIMAGE") << "" << here << false;
        QTest::newRow("no APPDIR") << image << "" << false;
        QTest::newRow("image missing") << root + QStringLiteral("/gone.AppImage") << here << false;
        QTest::newRow("image is a folder") << root << here << false;
        QTest::newRow("program elsewhere") << image << root << false;
        // A folder whose name is the start of this program's file name, not its parent.
        const QString program = QCoreApplication::applicationFilePath();
        QTest::newRow("folder name only a prefix")
            << image << program.left(program.size() - 2) << false;
    }
    void recognisesAnAppImage()
    {
        QFETCH(QString, image);
        QFETCH(QString, mount);
        QFETCH(bool, appImage);
        // The folder must exist for its name to count.
        const bool madeFolder =
            !mount.isEmpty() && !QFileInfo::exists(mount) && QDir().mkpath(mount);
        const auto removeFolder = qScopeGuard([&] {
            if (madeFolder)
                QDir().rmdir(mount);
        });
        QFile program(capturo::test::testRoot() + QStringLiteral("/Capturo.AppImage"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        qputenv("APPIMAGE", image.toLocal8Bit());
        qputenv("APPDIR", mount.toLocal8Bit());
        QCOMPARE(Updater::installMethod(),
                 appImage ? Updater::InstallMethod::AppImage : Updater::InstallMethod::Unsupported);
        qunsetenv("APPIMAGE");
        qunsetenv("APPDIR");
    }

    // Installing refuses, and changes nothing, unless the file is still the verified one and
    // this copy can replace itself.
    void refusesToInstall_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing downloaded") << "nothing"
                                            << "Nothing has been downloaded.";
        QTest::newRow("changed on disk") << "changed"
                                         << "The file's checksum does not match.";
        QTest::newRow("shortened on disk") << "shortened"
                                           << "The file has the wrong size.";
        QTest::newRow("not an AppImage")
            << "unsupported"
            << "This copy of Capturo cannot update itself. Download the new version from the "
               "release page.";
    }
    void refusesToInstall()
    {
        QFETCH(QString, situation);
        QFETCH(QString, error);
        const QString root = capturo::test::testRoot();
        const QString image = root + QStringLiteral("/Installed.AppImage");
        QFile installed(image);
        QVERIFY(installed.open(QIODevice::WriteOnly));
        installed.write("old program");
        installed.close();
        if (situation != QLatin1String("unsupported")) {
            qputenv("APPIMAGE", image.toLocal8Bit());
            qputenv("APPDIR", QCoreApplication::applicationDirPath().toLocal8Bit());
        }
        const auto unset = qScopeGuard([] {
            qunsetenv("APPIMAGE");
            qunsetenv("APPDIR");
        });

        Updater updater(&m_network);
        if (situation != QLatin1String("nothing")) {
            Verdicts verdicts(&updater);
            updater.download(
                infoFor(m_server.url(QStringLiteral("/Capturo.AppImage")), m_program.size()),
                freshFolder());
            QTRY_COMPARE(verdicts.downloaded.count(), 1);
        }
        const QString download = updater.downloadedPath();
        if (situation == QLatin1String("changed") || situation == QLatin1String("shortened")) {
            QFile file(download);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (situation == QLatin1String("changed")) {
                file.seek(100);
                file.write("x");
            } else {
                QVERIFY(file.resize(file.size() - 1));
            }
        }
        QString message;
        QVERIFY(!updater.install(&message));
        QCOMPARE(message, error);
        QVERIFY(!updater.install(nullptr));
        // The program file is untouched and nothing was put next to it.
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), QByteArray("old program"));
        QVERIFY(!QFileInfo::exists(image + QStringLiteral(".new")));
    }
};

QTEST_GUILESS_MAIN(UpdaterTest)
#include "tst_Updater.moc"
