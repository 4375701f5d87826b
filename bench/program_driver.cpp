// Whole-program timings of the real program on the X server it is given (3840×2160 wanted),
// each against a reference measured in the same run where one exists:
//   1. `capturo capture region` to the overlay mapped and painted, minus the 200 ms the program
//      waits on purpose; reference: a plain Qt program that grabs the screen and shows it in a
//      full-screen window, measured the same way;
//   2. `capturo capture screen --action save` to the PNG committed in the folder, minus 200 ms;
//      reference: other programs' figures recorded on this kind of machine (not run here);
//   3. Enter on a region to the share link on the clipboard (Swift + short-link server);
//      reference: a plain Qt window that puts a link on the clipboard on Enter;
//   4. resident memory of the idle instance and its peak during a 4K region capture;
//      reference: a plain QApplication with one window.
// "Painted" is what the tests' WindowPaintWatcher sees: the first X DAMAGE report after the map
// that covers at least 90 % of the window. Keys and the pointer go through XTEST, so the clock
// starts when the server has the event.
#include "setup/SecretStore.h"
#include "support/FakeInput.h"
#include "support/ShortLinkServer.h"
#include "support/SwiftServer.h"
#include "support/WindowPaintWatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace capturo;

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void spinFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

const std::string overlayTitle = "Capturo capture";
const std::string referenceTitle = "Capturo bench reference";

constexpr std::uint32_t keysymReturn = 0xff0d;
constexpr std::uint32_t keysymEscape = 0xff1b;

// New PNG files committed in one folder.
class FolderWatch
{
public:
    explicit FolderWatch(const QString &folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Qt links a finished O_TMPFILE into place where the file system allows it (a create),
        // and renames a named temporary file elsewhere.
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FolderWatch() { close(m_fd); }

    std::optional<Clock::time_point> waitPng(int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = read(m_fd, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                if (event->len > 0 && QByteArray(event->name).endsWith(".png"))
                    return Clock::now();
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
            pollfd descriptor{m_fd, POLLIN, 0};
            poll(&descriptor, 1, 50);
        }
        return std::nullopt;
    }

    void drain()
    {
        char buffer[4096];
        while (read(m_fd, buffer, sizeof buffer) > 0) {
        }
    }

private:
    int m_fd = -1;
};

struct Memory
{
    double rssMiB = 0;
    double hwmMiB = 0;
};

Memory memoryOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    Memory memory;
    if (!file.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const auto kib = [&line] {
            return line.simplified().split(' ').value(1).toDouble();
        };
        if (line.startsWith("VmRSS:"))
            memory.rssMiB = kib() / 1024;
        else if (line.startsWith("VmHWM:"))
            memory.hwmMiB = kib() / 1024;
    }
    return memory;
}

class Driver
{
public:
    Driver(QString capturo, QString bare, QString swiftState, int runs)
        : m_capturo(std::move(capturo))
        , m_bare(std::move(bare))
        , m_swiftState(std::move(swiftState))
        , m_runs(runs)
    {
        const QString root = qEnvironmentVariable("CAPTURO_TEST_ROOT", QDir::tempPath());
        m_shots = root + QStringLiteral("/bench-shots");
        QDir().mkpath(m_shots);
        m_logPath = qEnvironmentVariable("XDG_DATA_HOME") +
                    QStringLiteral("/Ostrane/Capturo/logs/capturo.log");
        // A window mapped before it was seen has no first paint to time.
        m_x.setLateWindowReport([](const std::string &title) {
            if (title == overlayTitle || title == referenceTitle)
                std::fprintf(stderr, "program_driver: '%s' was mapped before it was seen\n",
                             title.c_str());
        });
    }

    int run()
    {
        if (!m_x.problem().empty() || !m_input.problem().empty()) {
            std::fprintf(stderr, "program_driver: %s\n",
                         (m_x.problem().empty() ? m_input.problem() : m_x.problem()).c_str());
            return 1;
        }
        startDesktop();
        writeSettings(false);
        if (!startInstance())
            return 1;
        measureMemory();
        measureOverlay();
        measureScreenSave();
        spinFor(2000);
        m_memoryAfter = memoryOf(m_instance.processId());
        stopInstance();
        measureUpload();
        printTables();
        m_desktop.kill();
        m_desktop.waitForFinished();
        return 0;
    }

private:
    int logCount(const QString &text) const
    {
        QFile file(m_logPath);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count(text.toUtf8())) : 0;
    }

    void startDesktop()
    {
        m_x.forget();
        m_desktop.start(m_bare, {QStringLiteral("desktop")});
        m_x.waitPainted("Bench desktop", 20000);
    }

    void writeSettings(bool upload)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                           QStringLiteral("Capturo"));
        settings.clear();
        settings.setValue(QStringLiteral("schemaVersion"), 1);
        settings.setValue(QStringLiteral("capture/saveDirectory"), m_shots);
        settings.setValue(QStringLiteral("capture/saveToDisk"), true);
        settings.setValue(QStringLiteral("capture/copyImageToClipboard"), false);
        settings.setValue(QStringLiteral("capture/uploadAfterCapture"), upload);
        if (upload && m_swift) {
            settings.setValue(QStringLiteral("storage/endpoint"), m_swift->endpoint);
            settings.setValue(QStringLiteral("storage/region"), m_swift->region);
            settings.setValue(QStringLiteral("storage/bucket"), m_swift->publicBucket);
            settings.setValue(QStringLiteral("storage/accessKeyId"), m_swift->accessKeyId);
            settings.setValue(QStringLiteral("storage/publicBaseUrl"),
                              m_swift->publicBase(m_swift->publicBucket));
            settings.setValue(QStringLiteral("tetherly/enabled"), true);
            settings.setValue(QStringLiteral("tetherly/apiBaseUrl"), m_links->apiBaseUrl());
            settings.setValue(QStringLiteral("tetherly/domain"), QStringLiteral("ttr.example"));
        }
        settings.sync();
    }

    bool startInstance()
    {
        const int started = logCount(QStringLiteral("started (pid"));
        m_instance.start(m_capturo, {QStringLiteral("--background")});
        if (!spinUntil([&] { return logCount(QStringLiteral("started (pid")) > started; }, 20000)) {
            std::fprintf(stderr, "program_driver: the instance did not start\n");
            return false;
        }
        spinFor(1500);
        return true;
    }

    void stopInstance()
    {
        QProcess::execute(m_capturo, {QStringLiteral("quit")});
        m_instance.waitForFinished(10000);
    }

    // One `capturo capture region` until its overlay is painted; the time from the start of
    // the request, or nothing when the overlay did not appear.
    std::optional<double> openOverlay(const QStringList &arguments = {})
    {
        m_x.forget();
        QProcess request;
        const auto start = Clock::now();
        request.start(m_capturo,
                      QStringList{QStringLiteral("capture"), QStringLiteral("region")} + arguments);
        const auto painted = m_x.waitPainted(overlayTitle, 15000);
        request.waitForFinished(10000);
        if (!painted)
            return std::nullopt;
        return msBetween(start, *painted);
    }

    void closeOverlay(const std::string &title)
    {
        m_input.key(keysymEscape);
        if (!m_x.waitGone(title, 5000))
            std::fprintf(stderr, "program_driver: '%s' stayed after Escape\n", title.c_str());
    }

    void measureMemory()
    {
        m_memoryIdle = memoryOf(m_instance.processId());
        if (openOverlay()) {
            m_memoryOverlayShown = memoryOf(m_instance.processId());
            closeOverlay(overlayTitle);
        }
        spinFor(500);
        m_memoryAfterOverlay = memoryOf(m_instance.processId());

        // The whole screen selected with a click and confirmed: the 4K image is composed and
        // saved as PNG.
        FolderWatch folder(m_shots);
        if (openOverlay()) {
            m_input.movePointer(1900, 1000);
            spinFor(100);
            m_input.button(true);
            m_input.button(false);
            spinFor(200);
            m_input.key(keysymReturn);
            folder.waitPng(15000);
        }
        spinFor(1000);
        m_memoryAfterSave = memoryOf(m_instance.processId());

        QProcess bare;
        m_x.forget();
        bare.start(m_bare, {QStringLiteral("idle")});
        m_x.waitPainted(referenceTitle, 15000);
        spinFor(1500);
        m_memoryBare = memoryOf(bare.processId());
        bare.kill();
        bare.waitForFinished();
    }

    void measureOverlay()
    {
        // Turn by turn, so that load from other work on the machine falls on both alike.
        for (int i = 0; i < m_runs; ++i) {
            if (const auto ms = openOverlay()) {
                m_overlayTimes.push_back(*ms - 200);
                closeOverlay(overlayTitle);
            }
            spinFor(300);

            m_x.forget();
            QProcess reference;
            const auto start = Clock::now();
            reference.start(m_bare, {QStringLiteral("overlay")});
            if (const auto painted = m_x.waitPainted(referenceTitle, 15000)) {
                m_referenceOverlayTimes.push_back(msBetween(start, *painted));
                closeOverlay(referenceTitle);
            }
            if (!reference.waitForFinished(5000)) {
                reference.kill();
                reference.waitForFinished();
            }
            spinFor(300);
        }
    }

    void measureScreenSave()
    {
        FolderWatch folder(m_shots);
        for (int i = 0; i < m_runs; ++i) {
            folder.drain();
            QProcess request;
            const auto start = Clock::now();
            request.start(m_capturo, {QStringLiteral("capture"), QStringLiteral("screen"),
                                      QStringLiteral("--action"), QStringLiteral("save")});
            const auto saved = folder.waitPng(15000);
            request.waitForFinished(10000);
            if (saved)
                m_saveTimes.push_back(msBetween(start, *saved) - 200);
            spinFor(700);
        }
        const auto files =
            QDir(m_shots).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Time);
        if (!files.isEmpty())
            m_savedBytes = files.first().size();
    }

    void writeSecret(const char *key, const QString &value)
    {
        SecretStore store;
        bool done = false;
        store.write(QLatin1String(key), value, [&](const QString &error) {
            if (!error.isEmpty())
                std::fprintf(stderr, "program_driver: keychain: %s\n", qPrintable(error));
            done = true;
        });
        spinUntil([&done] { return done; }, 15000);
    }

    // Waits for a link on the clipboard other than `previous`; the time it was readable.
    struct LinkSeen
    {
        Clock::time_point owned;    // the other program took the clipboard
        Clock::time_point readable; // its answer to a paste held the link
    };

    // Waits for a link on the clipboard other than `previous`.
    std::optional<LinkSeen> waitForLink(const QString &prefix, const QString &previous,
                                        QString *link)
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        std::optional<Clock::time_point> owned;
        std::optional<Clock::time_point> readable;
        const auto check = [&] {
            if (!owned && !clipboard->ownsClipboard())
                owned = Clock::now();
            const QString text = clipboard->text();
            if (text.startsWith(prefix) && text != previous) {
                readable = Clock::now();
                *link = text;
            }
        };
        const auto connection = QObject::connect(clipboard, &QClipboard::dataChanged, check);
        // In case a change of owner is not announced; slower, so only as a fallback.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, check);
        poll.start(100);
        spinUntil([&] { return readable.has_value(); }, 10000);
        QObject::disconnect(connection);
        if (!readable)
            return std::nullopt;
        return LinkSeen{owned.value_or(*readable), *readable};
    }

    void clearClipboard()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("bench-cleared"));
        spinFor(100);
    }

    void measureUpload()
    {
        // The bench starts its own Swift, apart from the one the tests share, so that both
        // can run.
        m_swift = test::SwiftServer::load(m_swiftState);
        if (!m_swift) {
            std::fprintf(stderr, "program_driver: no Swift state; the upload is not measured\n");
            return;
        }
        m_links = std::make_unique<test::ShortLinkServer>(QStringLiteral("link-key"));
        m_links->setDomains({QStringLiteral("ttr.example")});
        if (!m_links->listen())
            return;
        writeSecret(SecretStore::storageSecretKey, m_swift->secretAccessKey);
        writeSecret(SecretStore::shortLinkApiKey, QStringLiteral("link-key"));
        writeSettings(true);
        if (!startInstance())
            return;

        QString previous;
        for (int i = 0; i < m_runs; ++i) {
            clearClipboard();
            const int uploaded = logCount(QStringLiteral("Screenshot uploaded"));
            if (!openOverlay())
                continue;
            // An 800 × 600 selection in the middle of the screen.
            m_input.movePointer(1520, 780);
            spinFor(50);
            m_input.button(true);
            m_input.movePointer(1700, 900);
            m_input.movePointer(2319, 1379);
            spinFor(50);
            m_input.button(false);
            spinFor(300);
            const auto start = Clock::now();
            m_input.key(keysymReturn);
            QString link;
            if (const auto seen =
                    waitForLink(QStringLiteral("https://ttr.example/"), previous, &link)) {
                m_linkTimes.push_back(msBetween(start, seen->readable));
                m_linkOwnedTimes.push_back(msBetween(start, seen->owned));
                previous = link;
            }
            if (!spinUntil(
                    [&] { return logCount(QStringLiteral("Screenshot uploaded")) > uploaded; },
                    30000))
                std::fprintf(stderr, "program_driver: upload %d did not finish\n", i + 1);
            m_uploadsDone = logCount(QStringLiteral("Screenshot uploaded"));
            spinFor(300);
        }
        stopInstance();

        QProcess bare;
        m_x.forget();
        bare.start(m_bare, {QStringLiteral("clipboard")});
        m_x.waitPainted(referenceTitle, 15000);
        m_input.movePointer(200, 200);
        spinFor(500);
        previous.clear();
        for (int i = 0; i < m_runs; ++i) {
            clearClipboard();
            const auto start = Clock::now();
            m_input.key(keysymReturn);
            QString link;
            if (const auto seen =
                    waitForLink(QStringLiteral("https://ttr.example/"), previous, &link)) {
                m_referenceLinkTimes.push_back(msBetween(start, seen->readable));
                previous = link;
            }
            spinFor(200);
        }
        bare.kill();
        bare.waitForFinished();
    }

    static void row(const char *what, double value, const char *unit, const char *reference,
                    double referenceValue)
    {
        if (referenceValue > 0)
            std::printf("%-52s %10.1f %-4s  %-46s %10.1f  %6.2f\n", what, value, unit, reference,
                        referenceValue, value / referenceValue);
        else
            std::printf("%-52s %10.1f %-4s  %-46s\n", what, value, unit, reference);
    }

    void printTables()
    {
        const QSize screen = QGuiApplication::primaryScreen()->size();
        std::printf("\nWhole program at %d×%d, medians (runs: overlay %zu/%d, save %zu/%d, "
                    "link %zu/%d)\n",
                    screen.width(), screen.height(), m_overlayTimes.size(), m_runs,
                    m_saveTimes.size(), m_runs, m_linkTimes.size(), m_runs);
        std::printf("%-52s %15s  %-46s %10s  %6s\n", "figure", "value", "reference", "ref value",
                    "ratio");
        row("capture region: request -> overlay painted - 200", median(m_overlayTimes), "ms",
            "plain Qt: start, grab, full-screen painted", median(m_referenceOverlayTimes));
        const double save = median(m_saveTimes);
        row("capture screen --action save -> PNG - 200", save, "ms",
            "scrot 0.63 s (recorded, zlib 2, not run)", 630);
        row("", save, "ms", "flameshot full -p 1.24 s (recorded, not run)", 1240);
        row("", save, "ms", "maim 1.48 s (recorded, not run)", 1480);
        row("", save, "ms", "import 3.1 s (recorded, not run)", 3100);
        std::printf("%-52s %10.2f MB\n", "  PNG size of one full-screen save",
                    double(m_savedBytes) / 1e6);
        row("Enter -> share link on the clipboard (800×600)", median(m_linkTimes), "ms",
            "plain Qt window: Enter -> text on clipboard", median(m_referenceLinkTimes));
        std::printf("%-52s %10.1f ms\n", "  of which until it took the clipboard",
                    median(m_linkOwnedTimes));
        std::printf("%-52s %10d\n", "  uploads confirmed in the log", m_uploadsDone);
        row("memory: idle instance VmRSS", m_memoryIdle.rssMiB, "MiB",
            "plain QApplication + one window VmRSS", m_memoryBare.rssMiB);
        row("memory: idle instance VmHWM", m_memoryIdle.hwmMiB, "MiB",
            "plain QApplication + one window VmHWM", m_memoryBare.hwmMiB);
        row("memory: 4K overlay shown VmRSS", m_memoryOverlayShown.rssMiB, "MiB",
            "plain QApplication + one window VmRSS", m_memoryBare.rssMiB);
        row("memory: peak (VmHWM) after overlay + Escape", m_memoryAfterOverlay.hwmMiB, "MiB",
            "plain QApplication + one window VmHWM", m_memoryBare.hwmMiB);
        row("memory: VmRSS after overlay + Escape", m_memoryAfterOverlay.rssMiB, "MiB",
            "idle instance VmRSS", m_memoryIdle.rssMiB);
        row("memory: peak (VmHWM) after 4K region saved", m_memoryAfterSave.hwmMiB, "MiB",
            "plain QApplication + one window VmHWM", m_memoryBare.hwmMiB);
        row("memory: VmRSS after 4K region saved", m_memoryAfterSave.rssMiB, "MiB",
            "idle instance VmRSS", m_memoryIdle.rssMiB);
        row("memory: VmRSS idle after all captures", m_memoryAfter.rssMiB, "MiB",
            "idle instance VmRSS", m_memoryIdle.rssMiB);
        row("memory: VmHWM after all captures", m_memoryAfter.hwmMiB, "MiB",
            "plain QApplication + one window VmHWM", m_memoryBare.hwmMiB);
        std::fflush(stdout);
    }

    QString m_capturo;
    QString m_bare;
    QString m_swiftState;
    int m_runs;
    QString m_shots;
    QString m_logPath;
    test::WindowPaintWatcher m_x{test::WindowPaintWatcher::Purpose::Timing};
    test::FakeInput m_input;
    QProcess m_desktop;
    QProcess m_instance;
    std::optional<test::SwiftServer> m_swift;
    std::unique_ptr<test::ShortLinkServer> m_links;

    std::vector<double> m_overlayTimes;
    std::vector<double> m_referenceOverlayTimes;
    std::vector<double> m_saveTimes;
    std::vector<double> m_linkTimes;
    std::vector<double> m_linkOwnedTimes;
    std::vector<double> m_referenceLinkTimes;
    qint64 m_savedBytes = 0;
    int m_uploadsDone = 0;
    Memory m_memoryIdle;
    Memory m_memoryOverlayShown;
    Memory m_memoryAfterOverlay;
    Memory m_memoryAfterSave;
    Memory m_memoryAfter;
    Memory m_memoryBare;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: program_driver <capturo> <program_bare> <swift state> [runs]\n");
        return 2;
    }
    const int runs = argc > 4 ? std::max(1, QByteArray(argv[4]).toInt()) : 10;
    Driver driver(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                  QString::fromLocal8Bit(argv[3]), runs);
    return driver.run();
}
