// Gives the headless compositor's seat a pointer for as long as it runs.
//
// A headless sway has no input devices, so its seat offers clients no pointer and the seat's
// cursor commands (swaymsg seat seat0 cursor ...) reach no window. A virtual pointer device,
// made through the compositor's virtual-pointer protocol and kept open, gives the seat its
// pointer; the tests then move and press it with swaymsg as a hand would.
//
// Usage: seat_pointer READY_FILE — writes READY_FILE once the device exists, then waits until
// killed or the compositor goes away.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

// The two interfaces of the protocol this program uses, as the protocol defines them on the
// wire: the manager's first request makes a pointer for a seat (none: the default seat).
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface *createTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_message managerRequests[] = {{"create_virtual_pointer", "?on", createTypes}};
const wl_interface managerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, managerRequests, 0, nullptr};

wl_proxy *manager = nullptr;

void onGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, managerInterface.name) == 0)
        manager = static_cast<wl_proxy *>(wl_registry_bind(registry, name, &managerInterface, 1));
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s READY_FILE\n", argv[0]);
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
    if (!manager) {
        std::fprintf(stderr, "seat_pointer: the compositor offers no virtual pointers\n");
        return 1;
    }
    wl_proxy *pointer =
        wl_proxy_marshal_constructor(manager, 0, &virtualPointerInterface, nullptr, nullptr);
    if (!pointer || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "seat_pointer: the compositor refused the virtual pointer\n");
        return 1;
    }
    if (FILE *ready = std::fopen(argv[1], "w"))
        std::fclose(ready);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
