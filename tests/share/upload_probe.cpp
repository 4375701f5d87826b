// A stand-alone program around the upload manager, so that tests can kill a real process in the
// middle of an upload and start a fresh one on the same history folder.
//
//   share_upload_probe upload <history folder> <endpoint> [<short-link API base>]
//       Starts one upload of a fixed image, prints "<id> <share URL>" and keeps running.
//   share_upload_probe capture <history folder> <endpoint> [<short-link API base>]
//       The same with a full 4K screenshot (ProbeImage.h), printing "capturing" right before
//       the upload starts, so that a test can time a kill from that moment.
//   share_upload_probe resume <history folder> <endpoint> [<short-link API base>]
//       Resumes what the history shows as uploading; prints "uploaded <id>" or
//       "failed <id> <error>" per upload and exits 0 when all of them were uploaded. Before the
//       resumption it prints "resident <kB>", and at the end "peak <kB>": the process's
//       resident memory then and at its highest.
//
// The credentials and buckets come from the Swift the share_swift fixture started.
#include "settings/AppSettings.h"
#include "share/UploadHistory.h"
#include "share/UploadManager.h"
#include "support/SwiftServer.h"

#include "ProbeImage.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <cstdio>

using namespace capturo;

namespace {

constexpr int giveUpMs = 120000;

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// A "VmRSS" or "VmHWM" figure of this process, in kB.
qint64 memoryFigure(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(name + ':')))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Fixed content, big enough that the pending copy and the PUT are more than a few packets.
QImage probeImage()
{
    QImage image(800, 500, QImage::Format_RGB32);
    image.fill(QColor(40, 44, 52));
    QPainter painter(&image);
    for (int i = 0; i < 60; ++i) {
        const QRect box((i * 97) % 760, (i * 53) % 470, 40 + (i * 13) % 120, 12 + (i * 7) % 40);
        painter.fillRect(box, QColor::fromHsv((i * 37) % 360, 160, 220));
    }
    painter.end();
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = (y * 7) % 5; x < image.width(); x += 5)
            image.setPixel(x, y, qRgb((x * y) % 256, (x + 3 * y) % 256, (7 * x) % 256));
    }
    return image;
}

AppSettings probeSettings(const test::SwiftServer &swift, const QString &endpoint,
                          const QString &shortLinkApi)
{
    AppSettings settings;
    settings.storage.endpoint = endpoint;
    settings.storage.region = swift.region;
    settings.storage.bucket = swift.publicBucket;
    settings.storage.accessKeyId = swift.accessKeyId;
    settings.storage.publicBaseUrl = swift.publicBase(swift.publicBucket);
    settings.tetherly.enabled = !shortLinkApi.isEmpty();
    settings.tetherly.apiBaseUrl = shortLinkApi;
    settings.tetherly.domain = QStringLiteral("ttr.example");
    return settings;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (args.size() < 4 || (mode != QLatin1String("upload") && mode != QLatin1String("capture") &&
                            mode != QLatin1String("resume"))) {
        std::fputs("usage: share_upload_probe upload|capture|resume <history folder> <endpoint> "
                   "[<short-link API base>]\n",
                   stderr);
        return 64;
    }
    const std::optional<test::SwiftServer> swift = test::SwiftServer::load();
    if (!swift) {
        std::fputs("share_upload_probe: Swift is not running\n", stderr);
        return 65;
    }

    QNetworkAccessManager network;
    UploadHistory history(args.at(2));
    UploadManager manager(&history, &network);
    manager.setRetryDelays({100, 100, 100});
    manager.configure(probeSettings(*swift, args.at(3), args.value(4)), swift->secretAccessKey,
                      QStringLiteral("tly_key"));

    QTimer::singleShot(giveUpMs, &app, [] {
        say(QStringLiteral("timeout"));
        QCoreApplication::exit(2);
    });

    if (mode != QLatin1String("resume")) {
        const bool capture = mode == QLatin1String("capture");
        const QImage image = capture ? test::screenshotImage() : probeImage();
        if (capture)
            say(QStringLiteral("capturing"));
        const auto [id, url] =
            manager.upload(image, ImageFormat::Png, 90, QStringLiteral("crash/"), QString());
        say(id + QLatin1Char(' ') + url);
        QObject::connect(&manager, &UploadManager::uploaded, &app,
                         [](const QString &done) { say(QStringLiteral("uploaded ") + done); });
        return app.exec();
    }

    QSet<QString> waiting;
    for (const UploadEntry &entry : history.entries()) {
        if (entry.status == UploadEntry::Status::Uploading)
            waiting.insert(entry.id);
    }
    if (waiting.isEmpty()) {
        say(QStringLiteral("nothing to resume"));
        return 3;
    }
    int failures = 0;
    const auto settle = [&](const QString &id) {
        waiting.remove(id);
        if (waiting.isEmpty()) {
            say(QStringLiteral("peak %1").arg(memoryFigure("VmHWM")));
            QCoreApplication::exit(failures == 0 ? 0 : 1);
        }
    };
    QObject::connect(&manager, &UploadManager::uploaded, &app, [&](const QString &id) {
        say(QStringLiteral("uploaded ") + id);
        settle(id);
    });
    QObject::connect(&manager, &UploadManager::failed, &app,
                     [&](const QString &id, const QString &error, bool willRetry) {
                         if (willRetry)
                             return;
                         say(QStringLiteral("failed %1 %2").arg(id, error));
                         ++failures;
                         settle(id);
                     });
    say(QStringLiteral("resident %1").arg(memoryFigure("VmRSS")));
    // Queued, so that failures found at once still end the event loop.
    QTimer::singleShot(0, &manager, [&] {
        // Uploads whose image is gone fail together, without a signal each.
        for (const QString &id : manager.resumeInterrupted()) {
            const UploadEntry *entry = history.find(id);
            say(QStringLiteral("failed %1 %2").arg(id, entry ? entry->error : QString()));
            ++failures;
            settle(id);
        }
    });
    return app.exec();
}
