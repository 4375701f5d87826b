// Whole-program timings of the real program against other screenshot programs and plain Qt
// programs, all run in this same process on the X server it is given (3840×2160 wanted), whose
// desktop program_bare draws (CAPTURO_BENCH_DESKTOP: bench, a photographic wallpaper under three
// windows of text; flat, a plain wallpaper under them; photo, the photograph alone):
//   1. a full-screen save until the PNG is complete: `capturo capture screen --action save`
//      handed to the running instance, `scrot FILE`, `maim FILE` and
//      `flameshot full -p DIR` with flameshot's daemon running, in interleaved rounds;
//   2. a region request until its overlay is painted: `capturo capture region`, `flameshot gui`
//      and a plain Qt program that grabs the screen and shows it full-screen, interleaved;
//   3. Enter on a region to the share link pasteable from the clipboard (Swift + short-link
//      server); reference: a plain Qt window that puts a link on the clipboard on Enter;
//   4. the longest stall of the instance's GUI thread during a 4K save+upload, seen from outside
//      as the longest wait for an answer to _NET_WM_PING; reference: an idle plain Qt window
//      pinged at the same moments;
//   5. resident memory of the instance fresh, after 10 saves and after 10 overlays.
// "Complete" is a file that starts with the PNG signature and ends with the IEND chunk, found
// through inotify and stat in this process: a process per look would load the machine and skew
// the figures of the programs that are measured. "Painted" is what the tests'
// WindowPaintWatcher sees: the first X DAMAGE report after the map that covers at least 90 % of
// the window. Keys and the pointer go through XTEST, so the clock starts when the server has the
// event. The driver waits in its event loop or in poll(), never spinning: it shares the cores
// with what it measures.
#include "setup/SecretStore.h"
#include "support/FakeInput.h"
#include "support/ShortLinkServer.h"
#include "support/SwiftServer.h"
#include "support/WindowPaintWatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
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

// Sleeps in the event loop, so that clipboard and process signals are handled meanwhile.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs, int stepMs = 10)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        waitMs(stepMs);
    }
    return true;
}

const std::string overlayTitle = "Capturo capture";
// The run measured, but a reference's rounds spread too far for its figures to stand.
constexpr int spreadExitCode = 3;
const std::string referenceTitle = "Capturo bench reference";
const std::array<std::string, 4> desktopTitles = {"Bench wallpaper", "Bench editor",
                                                  "Bench terminal", "Bench notes"};

constexpr std::uint32_t keysymReturn = 0xff0d;
constexpr std::uint32_t keysymEscape = 0xff1b;

// A PNG written to its end: the signature first and the IEND chunk last.
std::optional<qint64> completePngSize(const QString &path)
{
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr unsigned char end[12] = {0,   0,   0,    0,    'I',  'E',
                                              'N', 'D', 0xae, 0x42, 0x60, 0x82};
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status = {};
    unsigned char head[8] = {};
    unsigned char tail[12] = {};
    const bool complete = fstat(fd, &status) == 0 && status.st_size >= 8 + 12 &&
                          pread(fd, head, sizeof head, 0) == sizeof head &&
                          pread(fd, tail, sizeof tail, status.st_size - 12) == sizeof tail &&
                          std::memcmp(head, signature, sizeof head) == 0 &&
                          std::memcmp(tail, end, sizeof tail) == 0;
    close(fd);
    return complete ? std::optional<qint64>(status.st_size) : std::nullopt;
}

// The first PNG that becomes complete in a folder, as seen through inotify (a program writing
// in place closes it, QSaveFile links or renames it into place) and a look every 5 ms at the
// files that have appeared, for a writer that keeps its file open.
class PngWatch
{
public:
    struct Finished
    {
        Clock::time_point at;
        QString path;
        qint64 bytes = 0;
    };

    explicit PngWatch(QString folder)
        : m_folder(std::move(folder))
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(m_fd, QFile::encodeName(m_folder).constData(),
                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~PngWatch() { close(m_fd); }
    PngWatch(const PngWatch &) = delete;
    PngWatch &operator=(const PngWatch &) = delete;

    std::optional<Finished> waitComplete(int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            alignas(inotify_event) char buffer[4096];
            ssize_t length = 0;
            while ((length = read(m_fd, buffer, sizeof buffer)) > 0) {
                for (ssize_t offset = 0; offset < length;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                    if (event->len > 0 && QByteArray(event->name).endsWith(".png"))
                        m_candidates.insert(m_folder + u'/' + QFile::decodeName(event->name));
                    offset += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            for (const QString &path : m_candidates) {
                if (const auto bytes = completePngSize(path))
                    return Finished{Clock::now(), path, *bytes};
            }
            pollfd descriptor{m_fd, POLLIN, 0};
            poll(&descriptor, 1, m_candidates.empty() ? 50 : 5);
        }
        return std::nullopt;
    }

private:
    QString m_folder;
    int m_fd = -1;
    std::set<QString> m_candidates;
};

void emptyFolder(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

// Event-loop latency of X clients, measured from outside: every 5 ms each target window gets a
// _NET_WM_PING, which Qt answers from its GUI thread by sending it back to the root window.
// The longest wait for an answer is the longest time that thread did not get to its events.
class PingProbe
{
public:
    struct Result
    {
        double longestMs = 0;
        int sent = 0;
        int answered = 0;
    };

    PingProbe()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            m_problem = "no X server for the ping probe";
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        m_pid = atom("_NET_WM_PID");
        // Qt sends its answers to the root window for the clients that listen to the root's own
        // structure (or redirect its substructure, which only the window manager may).
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~PingProbe()
    {
        stop();
        xcb_disconnect(m_connection);
    }
    PingProbe(const PingProbe &) = delete;
    PingProbe &operator=(const PingProbe &) = delete;

    [[nodiscard]] const std::string &problem() const { return m_problem; }

    // A window of this process that takes part in the ping protocol (a hidden one will do: Qt
    // answers for every window it has created), or 0.
    xcb_window_t windowOf(qint64 pid)
    {
        if (!m_problem.empty())
            return 0;
        std::vector<xcb_window_t> pending{m_root};
        while (!pending.empty()) {
            const xcb_window_t window = pending.back();
            pending.pop_back();
            if (window != m_root && ownedBy(window, pid) && answersPing(window))
                return window;
            xcb_query_tree_reply_t *tree =
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
            if (!tree)
                continue;
            const xcb_window_t *children = xcb_query_tree_children(tree);
            pending.insert(pending.end(), children,
                           children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return 0;
    }

    void start(std::vector<xcb_window_t> targets)
    {
        stop();
        m_targets = std::move(targets);
        m_results.assign(m_targets.size(), Result{});
        m_stop = false;
        m_thread = std::thread([this] { run(); });
    }

    // One result per target, in the order given to start(). A ping still unanswered counts
    // with its wait so far.
    std::vector<Result> stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        return m_results;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    std::vector<std::uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 64), nullptr);
        std::vector<std::uint32_t> values;
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    bool ownedBy(xcb_window_t window, qint64 pid)
    {
        const auto values = property(window, m_pid, XCB_ATOM_CARDINAL);
        return !values.empty() && qint64(values.front()) == pid;
    }

    bool answersPing(xcb_window_t window)
    {
        const auto values = property(window, m_protocols, XCB_ATOM_ATOM);
        return std::find(values.begin(), values.end(), m_ping) != values.end();
    }

    void run()
    {
        struct Outstanding
        {
            size_t target;
            Clock::time_point sent;
        };
        std::map<std::uint32_t, Outstanding> outstanding;
        std::uint32_t serial = 0x40000000; // far from the server times the window manager uses
        const auto period = std::chrono::milliseconds(5);
        auto next = Clock::now();
        while (!m_stop) {
            const auto now = Clock::now();
            if (now >= next) {
                for (size_t i = 0; i < m_targets.size(); ++i) {
                    xcb_client_message_event_t ping = {};
                    ping.response_type = XCB_CLIENT_MESSAGE;
                    ping.format = 32;
                    ping.window = m_targets[i];
                    ping.type = m_protocols;
                    ping.data.data32[0] = m_ping;
                    ping.data.data32[1] = ++serial;
                    ping.data.data32[2] = m_targets[i];
                    xcb_send_event(m_connection, 0, m_targets[i], XCB_EVENT_MASK_NO_EVENT,
                                   reinterpret_cast<const char *>(&ping));
                    outstanding[serial] = {i, now};
                    ++m_results[i].sent;
                }
                xcb_flush(m_connection);
                next += period;
                if (next < now)
                    next = now + period;
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&descriptor, 1, int(std::max<long>(1, wait.count())));
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *answer =
                        reinterpret_cast<const xcb_client_message_event_t *>(event);
                    if (answer->type == m_protocols && answer->data.data32[0] == m_ping) {
                        const auto it = outstanding.find(answer->data.data32[1]);
                        if (it != outstanding.end()) {
                            Result &result = m_results[it->second.target];
                            result.longestMs = std::max(result.longestMs,
                                                        msBetween(it->second.sent, Clock::now()));
                            ++result.answered;
                            outstanding.erase(it);
                        }
                    }
                }
                std::free(event);
            }
            if (xcb_connection_has_error(m_connection))
                break;
        }
        const auto end = Clock::now();
        for (const auto &[serialSent, ping] : outstanding) {
            Result &result = m_results[ping.target];
            result.longestMs = std::max(result.longestMs, msBetween(ping.sent, end));
        }
    }

    xcb_connection_t *m_connection = nullptr;
    std::string m_problem;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    xcb_atom_t m_pid = 0;
    std::vector<xcb_window_t> m_targets;
    std::vector<Result> m_results;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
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

// One program that saves the whole screen as a PNG into a folder of its own.
struct Saver
{
    Saver() = default;
    Saver(QString label, QString program, QStringList arguments, QString folder)
        : label(std::move(label))
        , program(std::move(program))
        , arguments(std::move(arguments))
        , folder(std::move(folder))
    {}

    QString label;
    QString program;
    QStringList arguments; // "%1" stands for the folder, "%2" for the round
    QString folder;
    std::vector<double> times;
    std::vector<double> megabytes;
    std::map<int, double> timeOfRound;
    std::map<int, double> bytesOfRound;
};

enum SaverIndex : size_t
{
    Ours,
    Scrot,
    Maim,
    Flameshot,
    SaverCount
};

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
        const QString shots = root + QStringLiteral("/bench-shots");
        m_savers[Ours] = Saver{QStringLiteral("capturo capture screen --action save"),
                               m_capturo,
                               {QStringLiteral("capture"), QStringLiteral("screen"),
                                QStringLiteral("--action"), QStringLiteral("save")},
                               shots + QStringLiteral("/capturo")};
        m_savers[Scrot] = Saver{QStringLiteral("scrot FILE"),
                                QStringLiteral("scrot"),
                                {QStringLiteral("%1/scrot-%2.png")},
                                shots + QStringLiteral("/scrot")};
        m_savers[Maim] = Saver{QStringLiteral("maim FILE"),
                               QStringLiteral("maim"),
                               {QStringLiteral("%1/maim-%2.png")},
                               shots + QStringLiteral("/maim")};
        m_savers[Flameshot] =
            Saver{QStringLiteral("flameshot full -p DIR (daemon running)"),
                  QStringLiteral("flameshot"),
                  {QStringLiteral("full"), QStringLiteral("-p"), QStringLiteral("%1")},
                  shots + QStringLiteral("/flameshot")};
        for (const Saver &saver : m_savers)
            QDir().mkpath(saver.folder);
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
        for (const std::string &problem : {m_x.problem(), m_input.problem(), m_probe.problem()}) {
            if (!problem.empty()) {
                std::fprintf(stderr, "program_driver: %s\n", problem.c_str());
                return 1;
            }
        }
        for (const char *peer : {"scrot", "maim", "flameshot", "trayer", "dbus-send"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(peer)).isEmpty()) {
                std::fprintf(stderr,
                             "program_driver: %s is missing (scripts/install-deps.sh --bench)\n",
                             peer);
                return 1;
            }
        }
        m_screen = QGuiApplication::primaryScreen()->size();
        if (!startDesktop() || !startFlameshotDaemon())
            return 1;
        writeSettings(false);
        if (!startInstance())
            return 1;
        if (wanted("memory"))
            measureMemory();
        if (wanted("saves"))
            measureSaves();
        if (wanted("overlays"))
            measureOverlays();
        stopInstance();
        if (wanted("upload"))
            measureUpload();
        printTables();
        stop(m_flameshot);
        stop(m_tray);
        stop(m_desktop);
        if (const int missing = reportMissing())
            return missing;
        if (!m_spreadReferences.empty()) {
            std::fprintf(stderr,
                         "program_driver: %zu reference(s) spread more than 2x between rounds; "
                         "the machine was busy: the figures are to be taken again\n",
                         m_spreadReferences.size());
            return spreadExitCode;
        }
        return 0;
    }

private:
    // CAPTURO_BENCH_PARTS (a list of saves, overlays, upload and memory) narrows a run to the
    // figures being worked on; every part runs by default.
    // CAPTURO_BENCH_DESKTOP: bench (a photograph under three text windows), flat (a plain
    // wallpaper under the same windows) or photo (the photograph alone).
    static QString desktopKind()
    {
        const QString kind = qEnvironmentVariable("CAPTURO_BENCH_DESKTOP");
        return kind.isEmpty() ? QStringLiteral("bench") : kind;
    }

    static bool wanted(const char *part)
    {
        const QString parts = qEnvironmentVariable("CAPTURO_BENCH_PARTS");
        return parts.isEmpty() ||
               parts.split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts)
                   .contains(QLatin1String(part));
    }

    int logCount(const QString &text) const
    {
        QFile file(m_logPath);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count(text.toUtf8())) : 0;
    }

    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    bool startDesktop()
    {
        m_x.forget();
        m_desktop.start(m_bare, {QStringLiteral("desktop"), desktopKind()});
        for (const std::string &title : desktopTitles) {
            // The photograph alone has no text windows.
            if (desktopKind() == QLatin1String("photo") && title != desktopTitles.front())
                continue;
            if (!m_x.waitPainted(title, 60000)) {
                std::fprintf(stderr, "program_driver: the desktop's '%s' was not painted\n%s\n",
                             title.c_str(), m_x.describe().c_str());
                return false;
            }
        }
        // A panel with a tray, as on a desktop: the instance's and flameshot's icons live there.
        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"),
                      QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                      QStringLiteral("--SetDockType"), QStringLiteral("true")});
        waitMs(1000);
        return true;
    }

    bool startFlameshotDaemon()
    {
        // Settings that keep its windows off the desktop that every program captures: no
        // welcome, no update check, no notification after a save.
        const QString config =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/flameshot/flameshot.ini");
        QDir().mkpath(QFileInfo(config).path());
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write("[General]\nshowStartupLaunchMessage=false\ncheckForUpdates=false\n"
                   "showDesktopNotification=false\n");
        file.close();
        m_flameshot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_flameshot.setStandardOutputFile(QProcess::nullDevice());
        const auto registered = [] {
            QProcess ask;
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"),
                       QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:org.flameshot.Flameshot")});
            ask.waitForFinished(5000);
            return ask.readAllStandardOutput().contains("boolean true");
        };
        // Now and then its first start never takes its name on the bus; a second one does.
        bool started = false;
        for (int attempt = 0; attempt < 2 && !started; ++attempt) {
            if (attempt > 0) {
                std::fprintf(stderr, "program_driver: starting flameshot's daemon again\n");
                stop(m_flameshot);
            }
            m_flameshot.start(QStringLiteral("flameshot"), {});
            started = waitUntil(registered, 15000, 200);
        }
        if (!started) {
            std::fprintf(stderr, "program_driver: flameshot's daemon did not register on the "
                                 "session bus (run through run-test.sh --keyring)\n");
            return false;
        }
        waitMs(1000);
        return true;
    }

    void writeSettings(bool upload)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                           QStringLiteral("Capturo"));
        settings.clear();
        settings.setValue(QStringLiteral("schemaVersion"), 1);
        settings.setValue(QStringLiteral("onboarding/done"), true);
        settings.setValue(QStringLiteral("capture/saveDirectory"), m_savers[Ours].folder);
        settings.setValue(QStringLiteral("capture/saveToDisk"), true);
        settings.setValue(QStringLiteral("capture/copyImageToClipboard"), false);
        // Like flameshot's, so that no balloon lands on the desktop the next program captures.
        settings.setValue(QStringLiteral("capture/showNotifications"), false);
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
        m_instance.setProcessChannelMode(QProcess::ForwardedChannels);
        m_instance.start(m_capturo, {QStringLiteral("--background")});
        if (!waitUntil([&] { return logCount(QStringLiteral("started (pid")) > started; }, 20000)) {
            std::fprintf(stderr, "program_driver: the instance did not start\n");
            return false;
        }
        waitMs(1500);
        return true;
    }

    void stopInstance()
    {
        QProcess::execute(m_capturo, {QStringLiteral("quit")});
        if (!m_instance.waitForFinished(10000))
            stop(m_instance);
    }

    // One run of a saver until its PNG is complete: the time from the start of the command and
    // the size, or nothing when no complete PNG came.
    std::optional<std::pair<double, qint64>> saveOnce(Saver &saver, int round)
    {
        emptyFolder(saver.folder);
        PngWatch watch(saver.folder);
        QStringList arguments;
        for (const QString &argument : saver.arguments)
            arguments << QString(argument)
                             .replace(QStringLiteral("%1"), saver.folder)
                             .replace(QStringLiteral("%2"), QString::number(round));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        const auto start = Clock::now();
        process.start(saver.program, arguments);
        const auto finished = watch.waitComplete(30000);
        if (!process.waitForFinished(30000))
            stop(process);
        const QByteArray output = process.readAll().trimmed();
        if (!finished) {
            std::fprintf(stderr, "program_driver: %s wrote no complete PNG in round %d: %s\n",
                         qPrintable(saver.label), round, output.constData());
            return std::nullopt;
        }
        // What the program may still do to the file shows after a pause.
        waitMs(300);
        const QSize size = QImageReader(finished->path).size();
        if (QFileInfo(finished->path).size() != finished->bytes || size != m_screen) {
            std::fprintf(stderr,
                         "program_driver: %s: the PNG changed after it was complete, or is "
                         "%d×%d instead of the screen's size\n",
                         qPrintable(saver.label), size.width(), size.height());
            return std::nullopt;
        }
        return std::pair{msBetween(start, finished->at), finished->bytes};
    }

    static constexpr int settleAfterCapturesMs = 12000;

    void measureMemory()
    {
        m_memoryFresh = memoryOf(m_instance.processId());
        for (int i = 0; i < 10; ++i) {
            if (saveOnce(m_savers[Ours], -1 - i))
                ++m_memorySaves;
            waitMs(300);
        }
        // The grabber keeps the last capture's shared memory for 10 s for the next capture in
        // a run; what counts is the size the instance returns to after that.
        waitMs(settleAfterCapturesMs);
        m_memoryAfterSaves = memoryOf(m_instance.processId());
        for (int i = 0; i < 10; ++i) {
            if (openOverlay()) {
                if (m_memoryOverlays == 0)
                    m_memoryOverlayShown = memoryOf(m_instance.processId());
                ++m_memoryOverlays;
                closeOverlay(overlayTitle);
            }
            waitMs(300);
        }
        waitMs(settleAfterCapturesMs);
        m_memoryAfterOverlays = memoryOf(m_instance.processId());

        QProcess bare;
        m_x.forget();
        bare.start(m_bare, {QStringLiteral("idle")});
        m_x.waitPainted(referenceTitle, 15000);
        waitMs(1500);
        m_memoryBare = memoryOf(bare.processId());
        stop(bare);
    }

    void measureSaves()
    {
        // Round 0 warms caches and is not counted. The order turns from round to round, and the
        // ratios pair programs of the same round, so that load from elsewhere on the machine falls
        // on all of them alike.
        for (int round = 0; round <= m_runs; ++round) {
            for (size_t k = 0; k < SaverCount; ++k) {
                Saver &saver = m_savers[(k + size_t(round)) % SaverCount];
                const auto shot = saveOnce(saver, round);
                if (shot && round > 0) {
                    saver.times.push_back(shot->first);
                    saver.megabytes.push_back(double(shot->second) / 1e6);
                    saver.timeOfRound[round] = shot->first;
                    saver.bytesOfRound[round] = double(shot->second);
                }
                emptyFolder(saver.folder);
                waitMs(500);
            }
        }
    }

    // Median over the rounds of one saver's figure divided by another's in the same round.
    static double ratioPerRound(const std::map<int, double> &ours,
                                const std::map<int, double> &theirs)
    {
        std::vector<double> ratios;
        for (const auto &[round, value] : ours) {
            const auto it = theirs.find(round);
            if (it != theirs.end() && it->second > 0)
                ratios.push_back(value / it->second);
        }
        return median(ratios);
    }

    // One `capturo capture region` until its overlay is painted; the time from the start of
    // the request, or nothing when the overlay did not appear.
    std::optional<double> openOverlay()
    {
        m_x.forget();
        QProcess request;
        const auto start = Clock::now();
        request.start(m_capturo, {QStringLiteral("capture"), QStringLiteral("region")});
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

    // flameshot's capture window bypasses the window manager and covers the screen.
    [[nodiscard]] test::WindowPaintWatcher::Match flameshotOverlay() const
    {
        return [screen = m_screen](const test::WindowPaintWatcher::Window &window) {
            return window.title == "flameshot" && window.width >= screen.width() &&
                   window.height >= screen.height();
        };
    }

    void measureOverlays()
    {
        for (int round = 0; round <= m_runs; ++round) {
            if (const auto ms = openOverlay()) {
                if (round > 0)
                    m_overlayOfRound[round] = *ms;
                closeOverlay(overlayTitle);
            }
            waitMs(500);

            m_x.forget();
            QProcess reference;
            auto start = Clock::now();
            reference.start(m_bare, {QStringLiteral("overlay")});
            if (const auto painted = m_x.waitPainted(referenceTitle, 15000)) {
                if (round > 0)
                    m_referenceOverlayOfRound[round] = msBetween(start, *painted);
                closeOverlay(referenceTitle);
            }
            if (!reference.waitForFinished(5000))
                stop(reference);
            waitMs(500);

            m_x.forget();
            QProcess flameshot;
            flameshot.setProcessChannelMode(QProcess::MergedChannels);
            start = Clock::now();
            flameshot.start(QStringLiteral("flameshot"), {QStringLiteral("gui")});
            // The watcher handles each X event as it comes and then asks, so the clock read
            // on return is the time of the paint.
            if (m_x.waitPainted(flameshotOverlay(), 15000)) {
                const auto painted = Clock::now();
                if (round > 0)
                    m_flameshotOverlayOfRound[round] = msBetween(start, painted);
                m_input.key(keysymEscape);
                if (!m_x.waitGone(flameshotOverlay(), 5000))
                    std::fprintf(stderr, "program_driver: flameshot gui stayed after Escape\n");
            } else {
                std::fprintf(stderr, "program_driver: flameshot gui showed no overlay\n%s\n",
                             m_x.describe().c_str());
            }
            if (!flameshot.waitForFinished(10000))
                stop(flameshot);
            waitMs(500);
        }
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
        waitUntil([&done] { return done; }, 15000);
    }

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
            if (readable)
                return;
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
        waitUntil([&] { return readable.has_value(); }, 10000);
        QObject::disconnect(connection);
        if (!readable)
            return std::nullopt;
        return LinkSeen{owned.value_or(*readable), *readable};
    }

    void clearClipboard()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("bench-cleared"));
        waitMs(100);
    }

    void measureUpload()
    {
        // The bench starts its own Swift, apart from the one the tests share, so that both
        // can run.
        m_swift = test::SwiftServer::load(m_swiftState);
        if (!m_swift) {
            std::fprintf(stderr, "program_driver: no Swift state in %s\n",
                         qPrintable(m_swiftState));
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
        measureStalls();
        measureLinks();
        stopInstance();
        measureReferenceLinks();
    }

    // The whole screen captured with the after-capture settings (save and upload) while both
    // the instance and an idle plain Qt window are pinged.
    void measureStalls()
    {
        QProcess bare;
        m_x.forget();
        bare.start(m_bare, {QStringLiteral("idle")});
        m_x.waitPainted(referenceTitle, 15000);
        waitMs(500);
        const xcb_window_t ours = m_probe.windowOf(m_instance.processId());
        const xcb_window_t reference = m_probe.windowOf(bare.processId());
        if (!ours || !reference) {
            std::fprintf(stderr, "program_driver: no window to ping in the %s\n",
                         ours ? "plain Qt program" : "instance");
            stop(bare);
            return;
        }
        const QString uploadedText = QStringLiteral(": Uploaded ");
        for (int round = 0; round <= m_runs; ++round) {
            emptyFolder(m_savers[Ours].folder);
            PngWatch watch(m_savers[Ours].folder);
            const int uploaded = logCount(uploadedText);
            m_probe.start({ours, reference});
            waitMs(300);
            QProcess request;
            request.start(m_capturo, {QStringLiteral("capture"), QStringLiteral("screen")});
            const bool saved = watch.waitComplete(30000).has_value();
            const bool done =
                waitUntil([&] { return logCount(uploadedText) > uploaded; }, 60000, 20);
            waitMs(300);
            const std::vector<PingProbe::Result> results = m_probe.stop();
            request.waitForFinished(10000);
            if (!saved || !done) {
                std::fprintf(stderr, "program_driver: save+upload %d did not finish (%s)\n", round,
                             saved ? "no upload in the log" : "no PNG");
                continue;
            }
            if (results[0].answered == 0 || results[1].answered == 0) {
                std::fprintf(stderr, "program_driver: pings were not answered in round %d\n",
                             round);
                continue;
            }
            if (round > 0) {
                m_stalls.push_back(results[0].longestMs);
                m_referenceStalls.push_back(results[1].longestMs);
            }
            waitMs(500);
        }
        stop(bare);
    }

    void measureLinks()
    {
        QString previous;
        for (int i = 0; i < m_runs; ++i) {
            clearClipboard();
            if (!openOverlay())
                continue;
            // An 800 × 600 selection in the middle of the screen.
            m_input.movePointer(1520, 780);
            waitMs(50);
            m_input.button(true);
            m_input.movePointer(1700, 900);
            m_input.movePointer(2319, 1379);
            waitMs(50);
            m_input.button(false);
            waitMs(300);
            const int uploaded = logCount(QStringLiteral(": Uploaded "));
            const auto start = Clock::now();
            m_input.key(keysymReturn);
            QString link;
            if (const auto seen =
                    waitForLink(QStringLiteral("https://ttr.example/"), previous, &link)) {
                m_linkTimes.push_back(msBetween(start, seen->readable));
                m_linkOwnedTimes.push_back(msBetween(start, seen->owned));
                previous = link;
            }
            if (!waitUntil([&] { return logCount(QStringLiteral(": Uploaded ")) > uploaded; },
                           30000, 20))
                std::fprintf(stderr, "program_driver: upload %d did not finish\n", i + 1);
            else
                ++m_uploadsDone;
            waitMs(300);
        }
    }

    void measureReferenceLinks()
    {
        QProcess bare;
        m_x.forget();
        bare.start(m_bare, {QStringLiteral("clipboard")});
        m_x.waitPainted(referenceTitle, 15000);
        m_input.movePointer(200, 200);
        waitMs(500);
        QString previous;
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
            waitMs(200);
        }
        stop(bare);
    }

    static std::vector<double> values(const std::map<int, double> &byRound)
    {
        std::vector<double> list;
        for (const auto &[round, value] : byRound)
            list.push_back(value);
        return list;
    }

    static void heading(const char *text) { std::printf("\n%s\n", text); }

    static void figure(const char *what, double value, const char *unit,
                       const std::string &detail = {})
    {
        std::printf("  %-56s %9.1f %-4s %s\n", what, value, unit, detail.c_str());
    }

    // Median and min–max of a series of rounds. A reference whose rounds spread more than 2×
    // was measured on a busy machine, which flatters every ratio taken against it.
    void series(const char *what, const std::vector<double> &list, bool reference,
                const std::string &detail = {})
    {
        if (list.empty()) {
            figure(what, 0, "ms", "not measured");
            return;
        }
        const auto [low, high] = std::minmax_element(list.begin(), list.end());
        char range[64];
        std::snprintf(range, sizeof range, "[%.0f–%.0f]", *low, *high);
        std::string text = range;
        if (!detail.empty())
            text += "  " + detail;
        if (reference && *low > 0 && *high > 2 * *low) {
            text += "  SPREAD > 2x";
            m_spreadReferences.push_back(what);
        }
        figure(what, median(list), "ms", text);
    }

    static std::string loadAverage()
    {
        QFile file(QStringLiteral("/proc/loadavg"));
        if (!file.open(QIODevice::ReadOnly))
            return "unknown";
        return file.readAll().split(' ').mid(0, 3).join(' ').toStdString();
    }

    static void ratio(const char *what, double value, const char *target)
    {
        std::printf("  %-56s %9.2f      %s\n", what, value, target);
    }

    void printTables()
    {
        static const std::map<QString, const char *> desktops = {
            {QStringLiteral("bench"), "photographic wallpaper, three text windows, a tray"},
            {QStringLiteral("flat"), "flat wallpaper, three text windows, a tray"},
            {QStringLiteral("photo"), "photographic wallpaper alone, a tray"}};
        const auto desktop = desktops.find(desktopKind());
        std::printf("\nWhole program at %d×%d (%s), %d interleaved rounds after one warm-up; "
                    "medians with [min–max], and ratios as the median of the per-round ratios\n"
                    "Load average before: %s, after: %s\n",
                    m_screen.width(), m_screen.height(),
                    desktop == desktops.end() ? "unknown desktop" : desktop->second, m_runs,
                    m_loadBefore.c_str(), loadAverage().c_str());

        if (wanted("saves")) {
            heading(
                "Full-screen save until the PNG is complete (whole command; capturo hands it to "
                "its running instance)");
            for (const Saver &saver : m_savers)
                series(qPrintable(saver.label), saver.times, &saver != &m_savers[Ours]);
            const Saver &ours = m_savers[Ours];
            ratio("capturo / flameshot full -p",
                  ratioPerRound(ours.timeOfRound, m_savers[Flameshot].timeOfRound),
                  "target <= 0.5");
            const bool photo = desktopKind() == QLatin1String("photo");
            ratio("capturo / scrot", ratioPerRound(ours.timeOfRound, m_savers[Scrot].timeOfRound),
                  photo ? "target <= 1.0" : "target <= 0.8");
            ratio("capturo / maim", ratioPerRound(ours.timeOfRound, m_savers[Maim].timeOfRound),
                  "");
            for (const Saver &saver : m_savers) {
                const std::string what =
                    "  PNG size: " + saver.label.section(u' ', 0, 0).toStdString();
                figure(what.c_str(), median(saver.megabytes), "MB");
            }
            ratio("PNG size capturo / flameshot (same desktop, same round)",
                  ratioPerRound(ours.bytesOfRound, m_savers[Flameshot].bytesOfRound),
                  "target <= 1.0");
            ratio("PNG size capturo / scrot (same desktop, same round)",
                  ratioPerRound(ours.bytesOfRound, m_savers[Scrot].bytesOfRound),
                  photo ? "target <= 0.9" : "");
        }

        if (wanted("overlays")) {
            heading("Region request until its overlay is painted");
            const std::vector<double> overlay = values(m_overlayOfRound);
            const std::vector<double> flameshot = values(m_flameshotOverlayOfRound);
            const std::vector<double> plain = values(m_referenceOverlayOfRound);
            series("capturo capture region", overlay, false);
            series("flameshot gui", flameshot, true);
            ratio("capturo / flameshot gui",
                  ratioPerRound(m_overlayOfRound, m_flameshotOverlayOfRound), "target <= 0.6");
            series("plain Qt: start, grab, full-screen window painted", plain, true);
            ratio("capturo / plain Qt", ratioPerRound(m_overlayOfRound, m_referenceOverlayOfRound),
                  "");
        }

        if (wanted("upload")) {
            heading("Enter on an 800×600 region until the share link is pasteable (Swift + short "
                    "links)");
            series("capturo", m_linkTimes, false, "target <= 50 ms");
            figure("  of which until it took the clipboard", median(m_linkOwnedTimes), "ms");
            series("plain Qt window: Enter -> text on the clipboard", m_referenceLinkTimes, true);
            figure("uploads confirmed in the log", m_uploadsDone, "");

            heading("Longest GUI-thread stall during a 4K save+upload (_NET_WM_PING every 5 ms, "
                    "longest wait for the answer)");
            series("capturo instance, median of the rounds' longest", m_stalls, false,
                   "target <= 50 ms");
            figure("capturo instance, longest of all rounds",
                   m_stalls.empty() ? 0 : *std::max_element(m_stalls.begin(), m_stalls.end()),
                   "ms");
            series("idle plain Qt window, same moments, median", m_referenceStalls, false);
        }

        if (wanted("memory")) {
            heading("Resident memory of the instance (VmRSS)");
            figure("fresh, idle", m_memoryFresh.rssMiB, "MiB");
            figure("12 s after 10 full-screen saves", m_memoryAfterSaves.rssMiB, "MiB",
                   "saves done: " + std::to_string(m_memorySaves));
            ratio("  / fresh", m_memoryAfterSaves.rssMiB / m_memoryFresh.rssMiB, "target <= 1.1");
            figure("12 s after 10 overlays (open, Escape)", m_memoryAfterOverlays.rssMiB, "MiB",
                   "overlays shown: " + std::to_string(m_memoryOverlays));
            ratio("  / fresh", m_memoryAfterOverlays.rssMiB / m_memoryFresh.rssMiB,
                  "target <= 1.1");
            figure("while a 4K overlay is shown", m_memoryOverlayShown.rssMiB, "MiB");
            figure("peak (VmHWM) until then", m_memoryAfterOverlays.hwmMiB, "MiB");
            figure("plain QApplication + one window", m_memoryBare.rssMiB, "MiB");
        }

        std::fflush(stdout);
    }

    // A figure that was never taken must not pass for one.
    int reportMissing() const
    {
        std::vector<std::string> missing;
        for (const Saver &saver : m_savers) {
            if (wanted("saves") && saver.times.empty())
                missing.push_back(saver.label.toStdString());
        }
        if (wanted("overlays")) {
            if (m_overlayOfRound.empty())
                missing.emplace_back("capturo's overlay");
            if (m_flameshotOverlayOfRound.empty())
                missing.emplace_back("flameshot gui's overlay");
            if (m_referenceOverlayOfRound.empty())
                missing.emplace_back("the plain Qt overlay");
        }
        if (wanted("upload")) {
            if (m_linkTimes.empty() || m_referenceLinkTimes.empty())
                missing.emplace_back("Enter to link");
            if (m_stalls.empty())
                missing.emplace_back("the GUI-thread stall");
        }
        if (wanted("memory") &&
            (m_memoryFresh.rssMiB <= 0 || m_memorySaves < 10 || m_memoryOverlays < 10))
            missing.emplace_back("memory after 10 saves and 10 overlays");
        for (const std::string &what : missing)
            std::fprintf(stderr, "program_driver: not measured: %s\n", what.c_str());
        return missing.empty() ? 0 : 1;
    }

    QString m_capturo;
    QString m_bare;
    QString m_swiftState;
    int m_runs;
    QString m_logPath;
    QSize m_screen;
    test::WindowPaintWatcher m_x{test::WindowPaintWatcher::Purpose::Timing};
    test::FakeInput m_input;
    PingProbe m_probe;
    QProcess m_desktop;
    QProcess m_tray;
    QProcess m_flameshot;
    QProcess m_instance;
    std::optional<test::SwiftServer> m_swift;
    std::unique_ptr<test::ShortLinkServer> m_links;

    std::array<Saver, SaverCount> m_savers;
    std::string m_loadBefore = loadAverage();
    std::vector<std::string> m_spreadReferences;
    std::map<int, double> m_overlayOfRound;
    std::map<int, double> m_referenceOverlayOfRound;
    std::map<int, double> m_flameshotOverlayOfRound;
    std::vector<double> m_linkTimes;
    std::vector<double> m_linkOwnedTimes;
    std::vector<double> m_referenceLinkTimes;
    std::vector<double> m_stalls;
    std::vector<double> m_referenceStalls;
    int m_uploadsDone = 0;
    int m_memorySaves = 0;
    int m_memoryOverlays = 0;
    Memory m_memoryFresh;
    Memory m_memoryAfterSaves;
    Memory m_memoryOverlayShown;
    Memory m_memoryAfterOverlays;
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
    const int runs = argc > 4 ? std::max(1, QByteArray(argv[4]).toInt()) : 7;
    Driver driver(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                  QString::fromLocal8Bit(argv[3]), runs);
    return driver.run();
}
