// The upload history at its limits: a start that finds many interrupted uploads whose images
// are gone (they are marked failed and announced), against just loading the same file; and
// opening the history window on a full history with thumbnails until its first paint and until
// every row is listed, against opening it on an empty history.
#include "share/HistoryWindow.h"
#include "share/UploadHistory.h"
#include "share/UploadHistoryFile.h"
#include "share/UploadManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTemporaryDir>

#include "BenchRunner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace capturo;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::map<std::string, double> &figures()
{
    static std::map<std::string, double> values;
    return values;
}

UploadEntry makeEntry(int i, UploadEntry::Status status)
{
    UploadEntry entry;
    entry.id = QStringLiteral("e%1").arg(i, 11, 10, QLatin1Char('0'));
    entry.created = QDateTime::currentDateTime();
    entry.status = status;
    entry.endpoint = QStringLiteral("https://stowbox.example");
    entry.region = QStringLiteral("us-east-1");
    entry.bucket = QStringLiteral("shots");
    entry.objectKey = QStringLiteral("2025/03/") + entry.id + QStringLiteral(".png");
    entry.contentType = QStringLiteral("image/png");
    entry.publicUrl = QStringLiteral("https://cdn.example/") + entry.objectKey;
    entry.bytes = 2'750'000;
    entry.size = QSize(3840, 2160);
    return entry;
}

// A history.json as an earlier run left it, written without the program's saving.
void writeHistory(const QString &directory, int count, UploadEntry::Status status)
{
    QList<UploadEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(makeEntry(i, status));
    QDir(directory).removeRecursively();
    QDir().mkpath(directory);
    QFile file(directory + QStringLiteral("/history.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(UploadHistoryFile::serialize(entries));
}

// Load, then resume when asked; the history file is written anew before every round.
void start(benchmark::State &state, bool resume)
{
    const int count = int(state.range(0));
    QTemporaryDir folder;
    QNetworkAccessManager network;
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        writeHistory(folder.path(), count, UploadEntry::Status::Uploading);
        state.ResumeTiming();
        const Clock::time_point begun = Clock::now();
        UploadHistory history(folder.path());
        if (resume) {
            UploadManager manager(&history, &network);
            const QStringList lost = manager.resumeInterrupted();
            if (lost.size() != history.entries().size())
                state.SkipWithError("not every interrupted upload was found lost");
        }
        samples.push_back(millisecondsSince(begun));
    }
    std::sort(samples.begin(), samples.end());
    figures()[(resume ? "start " : "load ") + std::to_string(count)] = samples[samples.size() / 2];
}

void BM_LoadHistory(benchmark::State &state)
{
    start(state, false);
}

void BM_StartWithLostUploads(benchmark::State &state)
{
    start(state, true);
}

// Thumbnails as the history keeps them: 256 pixels wide, a screenshot's shape.
void writeThumbnails(UploadHistory &history)
{
    QImage thumbnail(256, 144, QImage::Format_RGB32);
    for (const UploadEntry &entry : history.entries()) {
        const uint seed = qHash(entry.id);
        thumbnail.fill(QColor::fromRgb(seed | 0xff000000));
        QPainter painter(&thumbnail);
        for (int line = 8; line < 140; line += 6)
            painter.fillRect(10 + int(seed % 30), line, 120 + int((seed >> line % 16) % 110), 3,
                             Qt::black);
        painter.end();
        thumbnail.save(history.thumbnailPath(entry.id), "PNG");
    }
}

void openWindow(benchmark::State &state, int count)
{
    QTemporaryDir folder;
    writeHistory(folder.path(), count, UploadEntry::Status::Uploaded);
    UploadHistory history(folder.path());
    QDir().mkpath(folder.path() + QStringLiteral("/thumbnails"));
    writeThumbnails(history);
    QNetworkAccessManager network;
    UploadManager manager(&history, &network);
    std::vector<double> shown;
    std::vector<double> listed;
    for (auto _ : state) {
        const Clock::time_point begun = Clock::now();
        auto *window = new HistoryWindow(&history, &manager);
        window->show();
        QCoreApplication::processEvents();
        QPixmap frame = window->grab();
        benchmark::DoNotOptimize(frame);
        shown.push_back(millisecondsSince(begun));
        auto *list = window->findChild<QListWidget *>(QStringLiteral("list"));
        while (list->count() < history.entries().size())
            QCoreApplication::processEvents();
        listed.push_back(millisecondsSince(begun));
        state.PauseTiming();
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::sort(shown.begin(), shown.end());
    std::sort(listed.begin(), listed.end());
    figures()["window shown " + std::to_string(count)] = shown[shown.size() / 2];
    figures()["window listed " + std::to_string(count)] = listed[listed.size() / 2];
}

void BM_OpenEmptyHistoryWindow(benchmark::State &state)
{
    openWindow(state, 0);
}

void BM_OpenFullHistoryWindow(benchmark::State &state)
{
    openWindow(state, UploadHistory::maximumEntries);
}

void printSummary()
{
    auto &f = figures();
    std::printf("\nUpload history (medians, milliseconds)\n");
    for (const int count : {1000, 2000}) {
        const std::string start = "start " + std::to_string(count);
        const std::string load = "load " + std::to_string(count);
        if (f.count(start) && f.count(load))
            std::printf("  start with %d lost uploads: %8.1f  loading the file alone: %8.1f  "
                        "ratio %.2f\n",
                        count, f[start], f[load], f[start] / f[load]);
    }
    const std::string full = std::to_string(UploadHistory::maximumEntries);
    if (f.count("window shown " + full) && f.count("window shown 0"))
        std::printf("  window on %s entries: shown %8.1f, every row listed %8.1f; on an empty "
                    "history: shown %8.1f  ratio (shown) %.2f\n",
                    full.c_str(), f["window shown " + full], f["window listed " + full],
                    f["window shown 0"], f["window shown " + full] / f["window shown 0"]);
}

} // namespace

BENCHMARK(BM_LoadHistory)->Arg(1000)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWithLostUploads)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEmptyHistoryWindow)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFullHistoryWindow)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The offscreen platform reports every window resize it cannot pass on; that is noise here.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.contains(QLatin1String("propagateSizeHints")))
                qt_message_output(type, context, message);
        });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Thousands of "resuming" and "lost" lines are the program working, not the figure.
    QLoggingCategory::setFilterRules(QStringLiteral("capturo.*=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int result = capturo::bench::runBenchmarks();
    printSummary();
    return result;
}
