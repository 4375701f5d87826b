// Uploading a 4K screenshot to a local Swift: the upload manager from upload() to `uploaded`,
// against Debian's awscli copying the same PNG bytes to the same bucket, and the time upload()
// takes to hand out the link (with an empty and with a full history, which upload() saves).
//
//   bench_share_upload <start-swift.sh> <stop-swift.sh> <state file> [runs]
//
// Starts its own Swift with the fixture's scripts and stops it again at the end.
#include "export/ImageExport.h"
#include "settings/AppSettings.h"
#include "share/UploadHistory.h"
#include "share/UploadManager.h"
#include "support/SwiftServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace capturo;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Desktop-like content: flat panels and windows, rows of small glyph-sized marks, a photo-like
// wallpaper strip. It compresses like a real screenshot (a few MB as PNG), unlike noise or flat
// colour.
QImage screenshotLikeImage()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient wallpaper(0, 0, 3840, 2160);
    wallpaper.setColorAt(0, QColor(32, 60, 110));
    wallpaper.setColorAt(1, QColor(150, 90, 60));
    painter.fillRect(image.rect(), wallpaper);
    QRandomGenerator random(4242);
    for (int w = 0; w < 7; ++w) {
        const QRect window(random.bounded(0, 2600), random.bounded(40, 1200),
                           random.bounded(900, 1600), random.bounded(600, 1000));
        painter.fillRect(window, QColor(250, 250, 250));
        painter.fillRect(window.x(), window.y(), window.width(), 36, QColor(60, 63, 70));
        for (int line = window.y() + 60; line < window.bottom() - 20; line += 22) {
            int x = window.x() + 20;
            while (x < window.right() - 40) {
                const int word = random.bounded(3, 10);
                for (int c = 0; c < word; ++c) {
                    painter.fillRect(x, line + random.bounded(0, 4), 6, 10 + random.bounded(0, 5),
                                     QColor(30 + random.bounded(0, 40), 30, 40));
                    x += 9;
                }
                x += 9;
            }
        }
    }
    painter.fillRect(0, 0, 3840, 40, QColor(20, 20, 24));
    painter.end();
    // A noisy photo strip at the bottom, as wallpapers and image thumbnails are.
    for (int y = 1900; y < 2160; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 3840; ++x)
            row[x] = qRgb((x / 7 + y) % 256, random.bounded(80, 120), (x * y / 1000) % 256);
    }
    return image;
}

class Bench
{
public:
    Bench(const test::SwiftServer &swift, const QString &directory)
        : m_swift(swift)
        , m_directory(directory)
    {
        m_settings.storage.endpoint = swift.endpoint;
        m_settings.storage.region = swift.region;
        m_settings.storage.bucket = swift.publicBucket;
        m_settings.storage.accessKeyId = swift.accessKeyId;
        m_settings.storage.publicBaseUrl = swift.publicBase(swift.publicBucket);
        m_settings.tetherly.enabled = false;
    }

    // Milliseconds from upload() to the returned link, and to `uploaded`; negative on failure.
    QPair<double, double> managerRun(const QImage &image, const QString &historyDirectory,
                                     QString *key)
    {
        UploadHistory history(historyDirectory);
        UploadManager manager(&history, &m_network);
        manager.configure(m_settings, m_swift.secretAccessKey, QString());
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&manager, &UploadManager::uploaded, &loop, [&] {
            ok = true;
            loop.quit();
        });
        QObject::connect(&manager, &UploadManager::failed, &loop,
                         [&](const QString &, const QString &error, bool willRetry) {
                             std::fprintf(stderr, "upload failed: %s\n", qPrintable(error));
                             if (!willRetry)
                                 loop.quit();
                         });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);

        QElapsedTimer timer;
        timer.start();
        const auto [id, url] =
            manager.upload(image, ImageFormat::Png, 90, QStringLiteral("bench/"), QString());
        const double announced = double(timer.nsecsElapsed()) / 1e6;
        loop.exec();
        const double done = double(timer.nsecsElapsed()) / 1e6;
        *key = history.find(id) ? history.find(id)->objectKey : QString();
        Q_UNUSED(url);
        return {announced, ok ? done : -1};
    }

    // The object as visitors get it, through the public base.
    QByteArray fetch(const QString &key)
    {
        StorageClient client(&m_network);
        QByteArray body;
        QEventLoop loop;
        StorageConfig config;
        config.publicBaseUrl = m_settings.storage.publicBaseUrl;
        client.fetch(QUrl(StorageClient::publicUrl(config, key)),
                     [&](const StorageResult &result, const QByteArray &answer) {
                         if (result.ok)
                             body = answer;
                         loop.quit();
                     });
        loop.exec();
        return body;
    }

    // Without arguments after "s3 cp" this only measures starting awscli and reading its set-up.
    double awsRun(const QString &file, const QString &key) { return aws(file, key, false); }
    double awsStartOnly() { return aws(QString(), QString(), true); }

private:
    double aws(const QString &file, const QString &key, bool versionOnly)
    {
        QProcess aws;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AWS_ACCESS_KEY_ID"), m_swift.accessKeyId);
        env.insert(QStringLiteral("AWS_SECRET_ACCESS_KEY"), m_swift.secretAccessKey);
        env.insert(QStringLiteral("AWS_DEFAULT_REGION"), m_swift.region);
        // Nothing from the user's own awscli set-up may change what is measured.
        env.insert(QStringLiteral("AWS_CONFIG_FILE"), m_directory + QStringLiteral("/no-config"));
        env.insert(QStringLiteral("AWS_SHARED_CREDENTIALS_FILE"),
                   m_directory + QStringLiteral("/no-credentials"));
        aws.setProcessEnvironment(env);
        aws.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        const QStringList arguments =
            versionOnly ? QStringList{QStringLiteral("--version")}
                        : QStringList{QStringLiteral("s3"),
                                      QStringLiteral("cp"),
                                      QStringLiteral("--only-show-errors"),
                                      QStringLiteral("--content-type"),
                                      QStringLiteral("image/png"),
                                      QStringLiteral("--endpoint-url"),
                                      m_swift.endpoint,
                                      file,
                                      QStringLiteral("s3://%1/%2").arg(m_swift.publicBucket, key)};
        aws.setStandardOutputFile(QProcess::nullDevice());
        aws.start(QStringLiteral("/usr/bin/aws"), arguments);
        if (!aws.waitForFinished(120000) || aws.exitStatus() != QProcess::NormalExit ||
            aws.exitCode() != 0)
            return -1;
        return double(timer.nsecsElapsed()) / 1e6;
    }

    test::SwiftServer m_swift;
    QString m_directory;
    AppSettings m_settings;
    QNetworkAccessManager m_network;
};

// A history at its size limit, as a long-time user has it; upload() rewrites all of it.
void fillHistory(const QString &directory)
{
    UploadHistory history(directory);
    for (int i = 0; i < UploadHistory::maximumEntries; ++i) {
        UploadEntry entry;
        entry.id = QStringLiteral("fill%1").arg(i, 8, 10, QLatin1Char('0'));
        entry.created = QDateTime::currentDateTime();
        entry.status = UploadEntry::Status::Uploaded;
        entry.endpoint = QStringLiteral("https://stowbox.example");
        entry.region = QStringLiteral("us-east-1");
        entry.bucket = QStringLiteral("shots");
        entry.objectKey = QStringLiteral("2025/03/") + entry.id + QStringLiteral(".png");
        entry.contentType = QStringLiteral("image/png");
        entry.publicUrl = QStringLiteral("https://cdn.example/") + entry.objectKey;
        entry.bytes = 2750000;
        entry.size = QSize(3840, 2160);
        entry.shortUrl = QStringLiteral("https://ttr.example/abcdefgh");
        entry.linkId = 1000 + i;
        history.add(entry);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("capturo.*.info=false"));
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fputs("usage: bench_share_upload <start-swift.sh> <stop-swift.sh> <state file> "
                   "[runs]\n",
                   stderr);
        return 64;
    }
    const QString stateFile = args.at(3);
    if (!QFile::exists(QStringLiteral("/usr/bin/aws"))) {
        std::puts("Debian's awscli (/usr/bin/aws) is not installed: nothing measured.");
        return 0;
    }
    const int runs = std::max(1, args.value(4, QStringLiteral("7")).toInt());
    QDir().mkpath(QFileInfo(stateFile).absolutePath());

    std::puts("Starting Swift…");
    std::fflush(stdout);
    if (QProcess::execute(args.at(1), {stateFile}) != 0) {
        std::fputs("Swift did not start.\n", stderr);
        return 1;
    }
    const auto stopSwift = qScopeGuard([&] { QProcess::execute(args.at(2), {stateFile}); });
    const std::optional<test::SwiftServer> swift = test::SwiftServer::load(stateFile);
    if (!swift) {
        std::puts("Swift is not installed: nothing measured.");
        return 0;
    }

    QTemporaryDir work;
    const QImage image = screenshotLikeImage();
    QElapsedTimer timer;
    QList<double> encodeMs;
    QByteArray png;
    for (int i = 0; i < 3; ++i) {
        timer.start();
        png = encodeImage(image, ImageFormat::Png, 90);
        encodeMs.append(double(timer.nsecsElapsed()) / 1e6);
    }
    const QString pngFile = work.filePath(QStringLiteral("shot.png"));
    {
        QFile file(pngFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
            return 1;
    }
    std::printf("Image: 3840x2160, PNG %.2f MB, encoding %.0f ms (median of 3)\n", png.size() / 1e6,
                median(encodeMs));

    Bench bench(*swift, work.path());
    const QString fullHistory = work.filePath(QStringLiteral("full-history"));
    fillHistory(fullHistory);

    QList<double> managerMs, awsMs, awsStartMs, announceEmptyMs, announceFullMs;
    // One unmeasured round of each warms up connections, caches and Swift.
    QString key;
    bench.managerRun(image, work.filePath(QStringLiteral("warm")), &key);
    bench.awsRun(pngFile, QStringLiteral("bench/warm.png"));
    for (int run = 0; run < runs; ++run) {
        // Alternating, so that drift on a shared machine hits both sides alike.
        const auto [announced, done] =
            bench.managerRun(image, work.filePath(QStringLiteral("h%1").arg(run)), &key);
        const double aws = bench.awsRun(pngFile, QStringLiteral("bench/aws-%1.png").arg(run));
        const auto [announcedFull, doneFull] = bench.managerRun(image, fullHistory, &key);
        if (done < 0 || aws < 0 || doneFull < 0) {
            std::fputs("A run failed; no figures.\n", stderr);
            return 1;
        }
        awsStartMs.append(bench.awsStartOnly());
        managerMs.append(done);
        awsMs.append(aws);
        announceEmptyMs.append(announced);
        announceFullMs.append(announcedFull);
        std::printf("  run %d: manager %.0f ms, aws s3 cp %.0f ms\n", run + 1, done, aws);
        std::fflush(stdout);
    }

    if (bench.fetch(key) != png || bench.fetch(QStringLiteral("bench/aws-0.png")) != png) {
        std::fputs("The stored objects differ from the encoded image; no figures.\n", stderr);
        return 1;
    }

    const double manager = median(managerMs);
    const double aws = median(awsMs);
    const double encode = median(encodeMs);
    std::printf("Upload of a 4K PNG to Swift, median of %d runs:\n", runs);
    std::printf("  UploadManager upload() -> uploaded: %.0f ms (includes PNG encoding, %.0f ms)\n",
                manager, encode);
    std::printf("  aws s3 cp of the same bytes:        %.0f ms (whole process)\n", aws);
    std::printf("  aws --version (start-up only):      %.0f ms\n", median(awsStartMs));
    std::printf("  ratio manager / aws:                %.2f\n", manager / aws);
    std::printf("  ratio (manager - encoding) / aws:   %.2f\n", (manager - encode) / aws);
    std::printf("Time from upload() to the returned link (encoding and the kept copy inside):\n");
    std::printf("  empty history:        %.2f ms\n", median(announceEmptyMs));
    std::printf("  1000-entry history:   %.2f ms\n", median(announceFullMs));
    std::printf("  ratio to the encoding time: %.4f\n", median(announceFullMs) / encode);
    return 0;
}
