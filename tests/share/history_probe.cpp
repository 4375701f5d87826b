// Saves the upload history as fast as it can, so that a test can kill it at any moment and look
// at what is left on disk.
//
//   share_history_probe <history folder>
//       Loads the history, prints "loaded <entries>", then adds and updates entries forever,
//       printing "ready" after the first change.
#include "share/UploadHistory.h"
#include "share/UploadIds.h"

#include <QCoreApplication>
#include <cstdio>

using namespace capturo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("usage: share_history_probe <history folder>\n", stderr);
        return 64;
    }
    UploadHistory history(app.arguments().at(1));
    std::printf("loaded %lld\n", static_cast<long long>(history.entries().size()));
    std::fflush(stdout);

    for (qint64 round = 0;; ++round) {
        UploadEntry entry;
        entry.id = newUploadId();
        entry.created = QDateTime::currentDateTime();
        entry.endpoint = QStringLiteral("http://127.0.0.1:9");
        entry.region = QStringLiteral("us-east-1");
        entry.bucket = QStringLiteral("burst");
        // The test checks that key and id still belong together, which a torn file would break.
        entry.objectKey = QStringLiteral("burst/") + entry.id + QStringLiteral(".png");
        entry.contentType = QStringLiteral("image/png");
        entry.publicUrl = QStringLiteral("https://cdn.example/") + entry.objectKey;
        entry.size = QSize(3840, 2160);
        entry.pendingPath =
            history.pendingDirectory() + QLatin1Char('/') + entry.id + QStringLiteral(".png");
        history.add(entry);

        entry.status = UploadEntry::Status::Uploaded;
        entry.bytes = round;
        entry.pendingPath.clear();
        entry.shortUrl = QStringLiteral("https://ttr.example/") + entry.id.left(8);
        history.update(entry);
        if (round == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
