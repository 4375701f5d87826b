// Gives the headless compositor's seat a pointer for as long as it runs, and moves and presses it
// on request.
//
// A headless sway has no input devices, so its seat offers clients no pointer at all. A virtual
// pointer device, made through the compositor's virtual-pointer protocol and kept open, gives
// the seat its pointer. The seat's own cursor commands (swaymsg seat seat0 cursor ...) are no
// way to drag: while a button is held, sway sends the window none of the moves they make. So
// the tests move and press this device instead, through a socket, as a hand moves a mouse.
//
// KWin offers no virtual pointers; there its fake-input protocol (for which the session lifts
// KWin's permission check) gives the seat a pointer and a keyboard instead.
//
// Usage: seat_pointer READY_FILE [SOCKET] — writes READY_FILE once the device exists (and SOCKET
// listens), then serves until killed or the compositor goes away. On SOCKET, one command a line,
// each answered with "ok" once the compositor has handled it (or "error: why"):
//   motion X Y WIDTH HEIGHT   move to X, Y of a WIDTH x HEIGHT layout (logical pixels, the
//                             layout's top left corner at 0, 0)
//   button CODE 1|0           press or release a button (Linux input codes: 272 left, 273 right)
//   key CODE 1|0              press or release a key (Linux input codes; KWin only)
#include <wayland-client.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The two interfaces of the protocol this program uses, as the protocol defines them on the
// wire: the manager's first request makes a pointer for a seat (none: the default seat); the
// pointer's requests are listed in the protocol's order, which gives their opcodes.
const wl_message pointerRequests[] = {
    {"motion", "uff", nullptr},   {"motion_absolute", "uuuuu", nullptr},
    {"button", "uuu", nullptr},   {"axis", "uuf", nullptr},
    {"frame", "", nullptr},       {"axis_source", "u", nullptr},
    {"axis_stop", "uu", nullptr}, {"axis_discrete", "uufi", nullptr},
    {"destroy", "", nullptr},
};
enum PointerRequest : uint32_t
{
    MotionAbsolute = 1,
    Button = 2,
    Frame = 4
};
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                              pointerRequests,           0, nullptr};
const wl_interface *createTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_message managerRequests[] = {{"create_virtual_pointer", "?on", createTypes}};
const wl_interface managerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, managerRequests, 0, nullptr};

// KWin's org_kde_kwin_fake_input, a global of its own; its requests in the protocol's order.
const wl_message fakeInputRequests[] = {
    {"authenticate", "ss", nullptr},  {"pointer_motion", "ff", nullptr},
    {"button", "uu", nullptr},        {"axis", "uf", nullptr},
    {"touch_down", "2uff", nullptr},  {"touch_motion", "2uff", nullptr},
    {"touch_up", "2u", nullptr},      {"touch_cancel", "2", nullptr},
    {"touch_frame", "2", nullptr},    {"pointer_motion_absolute", "3ff", nullptr},
    {"keyboard_key", "4uu", nullptr},
};
enum FakeInputRequest : uint32_t
{
    Authenticate = 0,
    FakeButton = 2,
    FakeMotionAbsolute = 9,
    FakeKey = 10
};
const wl_interface fakeInputInterface = {"org_kde_kwin_fake_input", 4, 11,
                                         fakeInputRequests,         0, nullptr};

wl_proxy *manager = nullptr;
wl_proxy *fakeInput = nullptr;

void onGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, managerInterface.name) == 0)
        manager = static_cast<wl_proxy *>(wl_registry_bind(registry, name, &managerInterface, 1));
    else if (std::strcmp(interface, fakeInputInterface.name) == 0 && version >= 4)
        fakeInput =
            static_cast<wl_proxy *>(wl_registry_bind(registry, name, &fakeInputInterface, 4));
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

uint32_t nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Carries out one command line; the answer to send back.
std::string perform(wl_display *display, wl_proxy *pointer, const std::string &line)
{
    unsigned x = 0, y = 0, width = 0, height = 0, code = 0, pressed = 0;
    const bool fake = pointer == fakeInput;
    if (std::sscanf(line.c_str(), "motion %u %u %u %u", &x, &y, &width, &height) == 4 &&
        width > 0 && height > 0) {
        // KWin takes the position in its own logical coordinates.
        if (fake)
            wl_proxy_marshal(pointer, FakeMotionAbsolute, wl_fixed_from_int(int(x)),
                             wl_fixed_from_int(int(y)));
        else
            wl_proxy_marshal(pointer, MotionAbsolute, nowMs(), x, y, width, height);
    } else if (std::sscanf(line.c_str(), "button %u %u", &code, &pressed) == 2 && pressed <= 1) {
        if (fake)
            wl_proxy_marshal(pointer, FakeButton, code, pressed);
        else
            wl_proxy_marshal(pointer, Button, nowMs(), code, pressed);
    } else if (fake && std::sscanf(line.c_str(), "key %u %u", &code, &pressed) == 2 &&
               pressed <= 1) {
        wl_proxy_marshal(pointer, FakeKey, code, pressed);
    } else {
        return "error: unknown command: " + line + "\n";
    }
    if (!fake)
        wl_proxy_marshal(pointer, Frame);
    // The compositor has handled the event, and sent the window what it makes of it, once it
    // answers a round trip made after it.
    if (wl_display_roundtrip(display) < 0)
        return "error: the compositor went away\n";
    return "ok\n";
}

int listenOn(const char *path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path)
        return -1;
    std::strcpy(address.sun_path, path);
    unlink(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0)
        return -1;
    return fd;
}

// Serves one client's commands until it hangs up; false when the compositor went away.
bool serve(wl_display *display, wl_proxy *pointer, int client)
{
    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        pending.append(buffer, std::size_t(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string answer = perform(display, pointer, pending.substr(0, end));
            pending.erase(0, end + 1);
            if (write(client, answer.data(), answer.size()) < 0)
                return true;
            if (answer.rfind("error: the compositor", 0) == 0)
                return false;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s READY_FILE [SOCKET]\n", argv[0]);
        return 2;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "seat_pointer: no Wayland display\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    wl_proxy *pointer = nullptr;
    if (manager) {
        pointer =
            wl_proxy_marshal_constructor(manager, 0, &virtualPointerInterface, nullptr, nullptr);
    } else if (fakeInput) {
        pointer = fakeInput;
        wl_proxy_marshal(pointer, Authenticate, "capturo tests", "drives the desktop in tests");
    } else {
        std::fprintf(stderr, "seat_pointer: the compositor offers no virtual pointers\n");
        return 1;
    }
    if (!pointer || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "seat_pointer: the compositor refused the virtual pointer\n");
        return 1;
    }
    const int listener = argc == 3 ? listenOn(argv[2]) : -1;
    if (argc == 3 && listener < 0) {
        std::fprintf(stderr, "seat_pointer: cannot listen on %s: %s\n", argv[2],
                     std::strerror(errno));
        return 1;
    }
    if (FILE *ready = std::fopen(argv[1], "w"))
        std::fclose(ready);

    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {listener, POLLIN, 0}};
    for (;;) {
        wl_display_flush(display);
        if (poll(fds, listener < 0 ? 1 : 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[0].revents & (POLLERR | POLLHUP))
            return 0;
        if ((fds[0].revents & POLLIN) && wl_display_dispatch(display) < 0)
            return 0;
        if (listener >= 0 && (fds[1].revents & POLLIN)) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const bool compositorThere = serve(display, pointer, client);
            close(client);
            if (!compositorThere)
                return 0;
        }
    }
}
