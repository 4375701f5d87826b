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
// "Painted" is the first X DAMAGE report after the window is mapped that covers at least 90 %
// of it: Qt's windows have no background, so that report is the program's own first flush.
// Keys and the pointer go through XTEST, so the clock starts when the server has the event.
#include "setup/SecretStore.h"
#include "support/ShortLinkServer.h"
#include "support/SwiftServer.h"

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

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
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

// The DAMAGE and XTEST requests and the DAMAGE event, as the protocol defines them; this
// machine has the libxcb core library but not its damage and xtest bindings.
xcb_extension_t damageExtension = {"DAMAGE", 0};
xcb_extension_t xtestExtension = {"XTEST", 0};

struct DamageQueryVersionRequest
{
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t majorVersion;
    uint32_t minorVersion;
};
static_assert(sizeof(DamageQueryVersionRequest) == 12);

struct DamageCreateRequest
{
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};
static_assert(sizeof(DamageCreateRequest) == 16);

struct DamageNotifyEvent
{
    uint8_t responseType;
    uint8_t level;
    uint16_t sequence;
    uint32_t drawable;
    uint32_t damage;
    uint32_t timestamp;
    int16_t areaX, areaY;
    uint16_t areaWidth, areaHeight;
    int16_t geometryX, geometryY;
    uint16_t geometryWidth, geometryHeight;
};
static_assert(sizeof(DamageNotifyEvent) == 32);

struct FakeInputRequest
{
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint8_t type;
    uint8_t detail;
    uint16_t pad0;
    uint32_t time;
    uint32_t root;
    uint32_t pad1[2];
    int16_t rootX;
    int16_t rootY;
    uint32_t pad2;
    uint16_t pad3;
    uint8_t pad4;
    uint8_t deviceId;
};
static_assert(sizeof(FakeInputRequest) == 36);

constexpr uint8_t damageQueryVersion = 0;
constexpr uint8_t damageCreate = 1;
constexpr uint8_t damageReportBoundingBox = 2;
constexpr uint8_t xtestFakeInput = 2;
constexpr uint32_t keysymReturn = 0xff0d;
constexpr uint32_t keysymEscape = 0xff1b;

template<typename Request>
unsigned sendExtensionRequest(xcb_connection_t *connection, xcb_extension_t *extension,
                              uint8_t opcode, Request &request, bool hasReply)
{
    const xcb_protocol_request_t description = {1, extension, opcode, uint8_t(hasReply ? 0 : 1)};
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(Request);
    return xcb_send_request(connection, hasReply ? XCB_REQUEST_CHECKED : 0, parts + 2,
                            &description);
}

// Watches the X server from a connection of its own: which top-level windows appear, their
// names, when they are mapped and when their first full paint reaches the server.
class XWatch
{
public:
    XWatch()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_query_extension_reply_t *damage =
            xcb_get_extension_data(m_connection, &damageExtension);
        const xcb_query_extension_reply_t *xtest =
            xcb_get_extension_data(m_connection, &xtestExtension);
        if (!damage || !damage->present || !xtest || !xtest->present) {
            std::fprintf(stderr, "program_driver: the X server lacks DAMAGE or XTEST\n");
            std::exit(1);
        }
        m_damageEvent = damage->first_event;
        DamageQueryVersionRequest version{0, 0, 0, 1, 1};
        const unsigned sequence =
            sendExtensionRequest(m_connection, &damageExtension, damageQueryVersion, version, true);
        free(xcb_wait_for_reply(m_connection, sequence, nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        m_keySymbols = xcb_key_symbols_alloc(m_connection);
        xcb_flush(m_connection);
    }

    ~XWatch()
    {
        xcb_key_symbols_free(m_keySymbols);
        xcb_disconnect(m_connection);
    }

    // The time the first new window with this title was painted.
    std::optional<Clock::time_point> waitPainted(const std::string &title, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            for (const auto &[id, window] : m_windows) {
                if (window.title == title && window.paintedAt)
                    return window.paintedAt;
            }
            if (!pump(deadline))
                return std::nullopt;
        }
    }

    bool waitGone(const std::string &title, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const bool shown = std::any_of(m_windows.begin(), m_windows.end(), [&](auto &entry) {
                return entry.second.title == title && entry.second.mapped;
            });
            if (!shown)
                return true;
            if (!pump(deadline))
                return false;
        }
    }

    // Forgets the windows seen so far, so that the next wait looks only at new ones.
    void forget()
    {
        drain();
        for (auto it = m_windows.begin(); it != m_windows.end();)
            it = it->second.mapped ? std::next(it) : m_windows.erase(it);
        for (auto &[id, window] : m_windows)
            window.title += " (seen)";
    }

    void key(uint32_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_keySymbols, keysym);
        if (!codes)
            return;
        fakeInput(XCB_KEY_PRESS, codes[0], 0, 0);
        fakeInput(XCB_KEY_RELEASE, codes[0], 0, 0);
        free(codes);
        // The server has taken the events once it answers a request sent after them.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    void movePointer(int x, int y)
    {
        fakeInput(XCB_MOTION_NOTIFY, 0, x, y);
        xcb_flush(m_connection);
    }

    void button(bool press)
    {
        fakeInput(press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, 0, 0);
        xcb_flush(m_connection);
    }

    void drain() { pump(Clock::now()); }

private:
    struct Window
    {
        std::string title;
        bool mapped = false;
        std::optional<Clock::time_point> paintedAt;
    };

    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    std::string readTitle(xcb_window_t window)
    {
        for (const auto &[property, type] :
             {std::pair{m_netWmName, m_utf8},
              std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
            auto *reply = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 256),
                nullptr);
            std::string text;
            if (reply && xcb_get_property_value_length(reply) > 0)
                text.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                            size_t(xcb_get_property_value_length(reply)));
            free(reply);
            if (!text.empty())
                return text;
        }
        return {};
    }

    void track(xcb_window_t id)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, id, XCB_CW_EVENT_MASK, &mask);
        DamageCreateRequest create{
            0, 0, 0, xcb_generate_id(m_connection), id, damageReportBoundingBox, {}};
        sendExtensionRequest(m_connection, &damageExtension, damageCreate, create, false);
        Window &window = m_windows[id];
        window.title = readTitle(id);
        auto *attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, id), nullptr);
        // Mapped before we looked: a first paint may have been missed, so it never counts.
        if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
            window.mapped = true;
            if (window.title == overlayTitle || window.title == referenceTitle)
                std::fprintf(stderr, "program_driver: '%s' was mapped before it was seen\n",
                             window.title.c_str());
            window.title += " (late)";
        }
        free(attributes);
    }

    void handle(xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == m_damageEvent) {
            const auto *damage = reinterpret_cast<const DamageNotifyEvent *>(event);
            auto it = m_windows.find(damage->drawable);
            if (it == m_windows.end() || !it->second.mapped || it->second.paintedAt)
                return;
            const double area = double(damage->areaWidth) * damage->areaHeight;
            const double whole = double(damage->geometryWidth) * damage->geometryHeight;
            if (whole > 0 && area >= 0.9 * whole)
                it->second.paintedAt = Clock::now();
            return;
        }
        switch (type) {
        case XCB_CREATE_NOTIFY: {
            const auto *create = reinterpret_cast<const xcb_create_notify_event_t *>(event);
            if (create->parent == m_root && !create->override_redirect)
                track(create->window);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            auto it = m_windows.find(map->window);
            if (it != m_windows.end())
                it->second.mapped = true;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
            auto it = m_windows.find(unmap->window);
            if (it != m_windows.end())
                it->second.mapped = false;
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto *destroy = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
            m_windows.erase(destroy->window);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            auto it = m_windows.find(property->window);
            if (it != m_windows.end() && !it->second.mapped &&
                (property->atom == m_netWmName || property->atom == XCB_ATOM_WM_NAME))
                it->second.title = readTitle(property->window);
            break;
        }
        default:
            break;
        }
    }

    // Handles what has arrived; waits for more until the deadline. False once it has passed.
    bool pump(Clock::time_point deadline)
    {
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            handle(event);
            free(event);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        poll(&descriptor, 1, int(std::min<long>(left.count(), 1000)));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            handle(event);
            free(event);
        }
        return true;
    }

    void fakeInput(uint8_t type, uint8_t detail, int x, int y)
    {
        FakeInputRequest request{};
        request.type = type;
        request.detail = detail;
        request.root = m_root;
        request.rootX = int16_t(x);
        request.rootY = int16_t(y);
        sendExtensionRequest(m_connection, &xtestExtension, xtestFakeInput, request, false);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageEvent = 0;
    xcb_atom_t m_netWmName = 0;
    xcb_atom_t m_utf8 = 0;
    xcb_key_symbols_t *m_keySymbols = nullptr;
    std::map<xcb_window_t, Window> m_windows;
};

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

// The bench starts its own Swift, apart from the one the tests share, so that both can run.
std::optional<test::SwiftServer> loadSwift(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    if (state.isEmpty())
        return std::nullopt;
    const auto text = [&state](const char *key) {
        return state.value(QLatin1String(key)).toString();
    };
    test::SwiftServer swift;
    swift.endpoint = text("endpoint");
    swift.port = quint16(state.value(QLatin1String("port")).toInt());
    swift.region = text("region");
    swift.accessKeyId = text("accessKeyId");
    swift.secretAccessKey = text("secretAccessKey");
    swift.account = text("account");
    swift.publicBucket = text("publicBucket");
    swift.privateBucket = text("privateBucket");
    return swift;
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
    }

    int run()
    {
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
        m_x.key(keysymEscape);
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
            m_x.movePointer(1900, 1000);
            spinFor(100);
            m_x.button(true);
            m_x.button(false);
            spinFor(200);
            m_x.key(keysymReturn);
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
        m_swift = loadSwift(m_swiftState);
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
            m_x.movePointer(1520, 780);
            spinFor(50);
            m_x.button(true);
            m_x.movePointer(1700, 900);
            m_x.movePointer(2319, 1379);
            spinFor(50);
            m_x.button(false);
            spinFor(300);
            const auto start = Clock::now();
            m_x.key(keysymReturn);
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
        m_x.movePointer(200, 200);
        spinFor(500);
        previous.clear();
        for (int i = 0; i < m_runs; ++i) {
            clearClipboard();
            const auto start = Clock::now();
            m_x.key(keysymReturn);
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
    XWatch m_x;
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
