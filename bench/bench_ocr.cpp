// Copy Text on a full-HD screen of text against the `tesseract` command line reading the same
// picture from a PNG file, taking turns in the same rounds. Reports the median wall time of each,
// its ratio to the command line, and the character error rate against the text that was drawn.
//
// The command line runs twice: as installed (OpenMP takes as many threads as Tesseract asks for)
// and with OMP_THREAD_LIMIT=1, its fastest way on a machine with few cores. The program's reading
// also runs without its preparation of the picture, to show what that gains.

#include "ocr/TextRecognizer.h"

#include "BenchRunner.h"
#include "TextFixtures.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QStringList sentences = {
    QStringLiteral("The meeting moved to Thursday at 14:30 in room 2.17."),
    QStringLiteral("Shipping costs rose by 4.5% after the new tariffs took effect."),
    QStringLiteral("Restart the server only once the backup has finished."),
    QStringLiteral("Our reply to ticket #88213 went out yesterday evening."),
    QStringLiteral("Every screenshot keeps its original size and colours."),
    QStringLiteral("The library reads 1,250 pages a minute on one core."),
    QStringLiteral("Quarterly figures are due by the end of next month."),
    QStringLiteral("Write to support@example.com with your order number."),
    QStringLiteral("Heavy rain is expected over the weekend, up to 30 mm."),
    QStringLiteral("Version 2.4.1 removes the old export dialog entirely."),
    QStringLiteral("Please bring the signed forms and two photographs."),
    QStringLiteral("A green light means the upload finished without errors."),
};

const QStringList terminal = {
    QStringLiteral("$ git log --oneline -3"),
    QStringLiteral("796fd2e Read the text of a picture off the event loop"),
    QStringLiteral("a06844c List the packages of the headless session"),
    QStringLiteral("f8f8a7b Say in the README that the suite runs clean"),
    QStringLiteral("$ df -h /home"),
    QStringLiteral("Filesystem      Size  Used Avail Use% Mounted on"),
    QStringLiteral("/dev/nvme0n1p3  468G  201G  244G  46% /home"),
    QStringLiteral("$ ping -c 2 192.168.1.20"),
    QStringLiteral("64 bytes from 192.168.1.20: icmp_seq=1 ttl=64 time=0.412 ms"),
    QStringLiteral("64 bytes from 192.168.1.20: icmp_seq=2 ttl=64 time=0.389 ms"),
    QStringLiteral("$ grep -c TODO src/*.cpp | sort -t: -k2 -n | tail -2"),
    QStringLiteral("src/editor.cpp:7"),
    QStringLiteral("src/export.cpp:12"),
    QStringLiteral("$ python3 -c 'print(sum(range(101)))'"),
    QStringLiteral("5050"),
    QStringLiteral("$ date -u +%Y-%m-%dT%H:%M"),
    QStringLiteral("2024-03-12T09:45"),
    QStringLiteral("$ uptime"),
    QStringLiteral("09:45:03 up 6 days, 3:12, 2 users, load average: 0.42, 0.37, 0.30"),
};

struct Screen
{
    QImage image;
    QString text;
};

// An editor full of prose above a terminal, at scale 1: the text a person copies off a screen.
Screen screenOfText()
{
    Screen screen;
    screen.image = QImage(1920, 1080, QImage::Format_RGB32);
    screen.image.fill(QColor(250, 250, 250));
    QStringList truth;
    QPainter painter(&screen.image);

    painter.fillRect(0, 0, 1920, 34, QColor(45, 45, 48));
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPointSize(10);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(235, 235, 235));
    const QString heading = QStringLiteral("Weekly notes - Editor");
    painter.drawText(QRect(0, 0, 1920, 34), Qt::AlignCenter, heading);
    truth.append(heading);

    QFont prose(QStringLiteral("DejaVu Sans"));
    prose.setPointSize(11);
    painter.setFont(prose);
    painter.setPen(QColor(33, 33, 33));
    const QFontMetrics proseMetrics(prose);
    int baseline = 60 + proseMetrics.ascent();
    for (int line = 0; baseline < 690; ++line) {
        QString text = sentences.at(line % sentences.size());
        for (int k = 1; proseMetrics.horizontalAdvance(text) < 1500; ++k)
            text += u' ' + sentences.at((line * 5 + k * 7) % sentences.size());
        painter.drawText(40, baseline, text);
        truth.append(text);
        baseline += proseMetrics.lineSpacing();
    }

    painter.fillRect(0, 710, 1920, 370, QColor(12, 12, 12));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPointSize(10);
    painter.setFont(mono);
    painter.setPen(QColor(204, 204, 204));
    const QFontMetrics monoMetrics(mono);
    baseline = 724 + monoMetrics.ascent();
    for (const QString &line : terminal) {
        painter.drawText(24, baseline, line);
        truth.append(line);
        baseline += monoMetrics.lineSpacing();
    }
    painter.end();
    screen.text = truth.join(QLatin1Char('\n'));
    return screen;
}

double errorRate(const QString &read, const QString &truth)
{
    const QString expected = capturo::test::comparableText(truth);
    return 100.0 * capturo::test::editDistance(capturo::test::comparableText(read), expected) /
           double(expected.size());
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n == 0 ? 0 : n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

struct Way
{
    const char *name;
    std::function<QString(QString *error)> read;
    std::vector<double> ms;
    double errorRate = 0;
};

QString commandLine(const QString &png, bool oneThread, QString *error)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (oneThread)
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    else
        environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("tesseract"), {png, QStringLiteral("stdout")});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("tesseract failed: ") +
                 QString::fromLocal8Bit(process.readAllStandardError());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Summary
{
    double loadMs = 0;
    std::vector<Way> ways;
};

Summary &summary()
{
    static Summary s;
    return s;
}

void BM_CopyTextAgainstCommandLine(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()) {
        state.SkipWithError("the tesseract command line (package tesseract-ocr) is not installed");
        return;
    }
    const Screen screen = screenOfText();
    QTemporaryDir folder;
    const QString png = QDir(folder.path()).filePath(QStringLiteral("screen.png"));
    if (!screen.image.save(png)) {
        state.SkipWithError("could not write the picture");
        return;
    }

    capturo::TextRecognizer recognizer;
    const QString language = QStringLiteral("eng");
    // The program loads the language data at its first reading and keeps it; that first reading
    // is reported on its own.
    const Clock::time_point loadStart = Clock::now();
    const capturo::TextResult first = recognizer.recognizeNow(screen.image, language);
    summary().loadMs = std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count();
    if (!first.ok()) {
        state.SkipWithError(first.error.toUtf8().constData());
        return;
    }

    std::vector<Way> &ways = summary().ways;
    ways = {
        {"Copy Text (prepared)",
         [&](QString *error) {
             const capturo::TextResult result = recognizer.recognizeNow(screen.image, language);
             *error = result.error;
             return result.text;
         },
         {},
         0},
        {"library, unprepared",
         [&](QString *error) {
             const capturo::TextResult result =
                 recognizer.recognizeNow(screen.image, language, {.prepare = false});
             *error = result.error;
             return result.text;
         },
         {},
         0},
        {"tesseract CLI",
         [&](QString *error) {
             return commandLine(png, false, error);
         }},
        {"tesseract CLI, OMP_THREAD_LIMIT=1",
         [&](QString *error) {
             return commandLine(png, true, error);
         }},
    };
    int round = 0;
    for (auto _ : state) {
        // Taking turns, starting each round with another way, so that a busy moment of the
        // machine does not fall on one of them only.
        for (size_t i = 0; i < ways.size(); ++i) {
            Way &way = ways[(i + size_t(round)) % ways.size()];
            QString error;
            const Clock::time_point start = Clock::now();
            const QString text = way.read(&error);
            way.ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!error.isEmpty()) {
                state.SkipWithError(error.toUtf8().constData());
                return;
            }
            way.errorRate = errorRate(text, screen.text);
        }
        state.SetIterationTime(ways[0].ms.back() / 1000);
        ++round;
    }
    const double ours = median(ways[0].ms);
    const double cli = median(ways[2].ms);
    state.counters["ms"] = ours;
    state.counters["cli_ms"] = cli;
    state.counters["ratio"] = ours / cli;
    state.counters["cer_pct"] = ways[0].errorRate;
    state.counters["cli_cer_pct"] = ways[2].errorRate;
}

void printSummary()
{
    const std::vector<Way> &ways = summary().ways;
    if (ways.size() < 3 || ways[2].ms.empty())
        return;
    const double cli = median(ways[2].ms);
    const double cliOneThread = median(ways[3].ms);
    std::printf("\nReading a 1920x1080 screen of text (medians of %zu rounds; reference: the "
                "tesseract command line on the same PNG, same rounds)\n",
                ways[0].ms.size());
    std::printf("%-36s %10s %12s %14s %8s\n", "way", "ms", "/ CLI", "/ CLI 1 thread", "CER");
    for (const Way &way : ways) {
        const double ms = median(way.ms);
        std::printf("%-36s %10.0f %12.3f %14.3f %7.2f%%\n", way.name, ms, ms / cli,
                    ms / cliOneThread, way.errorRate);
    }
    std::printf("First Copy Text of the process, loading the language data: %.0f ms\n",
                summary().loadMs);
}

} // namespace

BENCHMARK(BM_CopyTextAgainstCommandLine)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Painting the screen needs a GUI application; no display is needed for it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int result = capturo::bench::runBenchmarks();
    printSummary();
    return result;
}
