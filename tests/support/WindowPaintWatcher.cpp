#include "support/WindowPaintWatcher.h"

#include <QCoreApplication>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace capturo::test {

namespace {

template<typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply> ReplyPtr<Reply> owned(Reply *reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

// Menus and tooltips (placed by the program itself) often carry the program's name too.
WindowPaintWatcher::Match titled(const std::string &title)
{
    return [title](const WindowPaintWatcher::Window &window) {
        return !window.overrideRedirect && window.title == title;
    };
}

} // namespace

WindowPaintWatcher::WindowPaintWatcher(Purpose purpose)
    : m_purpose(purpose)
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        m_problem = "no X server to watch (DISPLAY is not usable)";
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const xcb_query_extension_reply_t *damage =
        xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        m_problem = "the X server lacks the DAMAGE extension";
        return;
    }
    m_damageEvent = damage->first_event;
    // The server serves DAMAGE only to a client that has told it its version.
    owned(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1),
                                         nullptr));
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    m_netWmName = atom("_NET_WM_NAME");
    m_utf8 = atom("UTF8_STRING");
    readFocus();
}

WindowPaintWatcher::~WindowPaintWatcher()
{
    xcb_disconnect(m_connection);
}

std::optional<WindowPaintWatcher::Clock::time_point>
WindowPaintWatcher::waitPainted(const std::string &title, int timeoutMs)
{
    const auto id = waitPainted(titled(title), timeoutMs);
    if (!id)
        return std::nullopt;
    return m_windows.at(*id).window.paintedAt;
}

std::optional<WindowPaintWatcher::WindowId> WindowPaintWatcher::waitPainted(const Match &match,
                                                                            int timeoutMs)
{
    std::optional<WindowId> found;
    waitFor(
        [&] {
            for (const auto &[id, tracked] : m_windows) {
                if (tracked.window.paintedAt && match(tracked.window)) {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool WindowPaintWatcher::waitGone(const std::string &title, int timeoutMs)
{
    return waitGone(titled(title), timeoutMs);
}

bool WindowPaintWatcher::waitGone(const Match &match, int timeoutMs)
{
    return waitFor(
        [&] {
            return std::none_of(m_windows.begin(), m_windows.end(), [&](const auto &entry) {
                return entry.second.window.mapped && match(entry.second.window);
            });
        },
        timeoutMs);
}

bool WindowPaintWatcher::waitFocused(const std::string &title, int timeoutMs)
{
    return waitFocused(titled(title), timeoutMs);
}

bool WindowPaintWatcher::waitFocused(const Match &match, int timeoutMs)
{
    return waitFor(
        [&] {
            const auto it = m_windows.find(m_focus);
            return it != m_windows.end() && match(it->second.window);
        },
        timeoutMs);
}

int WindowPaintWatcher::mapsSeen(const std::string &title)
{
    return mapsSeen(titled(title));
}

int WindowPaintWatcher::mapsSeen(const Match &match)
{
    drain();
    int maps = 0;
    for (const auto &[id, tracked] : m_windows) {
        if (match(tracked.window))
            maps += tracked.window.mapsSeen;
    }
    for (const Window &window : m_destroyed) {
        if (match(window))
            maps += window.mapsSeen;
    }
    return maps;
}

std::string WindowPaintWatcher::describe() const
{
    std::string text;
    for (const auto &[id, tracked] : m_windows) {
        const Window &window = tracked.window;
        if (window.title.empty() && !window.mapped)
            continue;
        text += "\n  '" + window.title + "'" +
                (window.overrideRedirect ? " override-redirect" : "") +
                (window.mapped ? " mapped" : " unmapped") + ", maps seen " +
                std::to_string(window.mapsSeen) + (window.paintedAt ? ", painted" : "") +
                (id == m_focus ? ", focused" : "") + " at " + std::to_string(window.x) + "," +
                std::to_string(window.y) + " " + std::to_string(window.width) + "x" +
                std::to_string(window.height);
    }
    return text.empty() ? std::string("no windows") : "windows:" + text;
}

void WindowPaintWatcher::forget()
{
    drain();
    for (auto &[id, tracked] : m_windows) {
        tracked.window.mapsSeen = 0;
        tracked.window.paintedAt.reset();
    }
    m_destroyed.clear();
}

void WindowPaintWatcher::drain()
{
    pump(Clock::now());
}

std::uint32_t WindowPaintWatcher::atom(const char *name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

std::string WindowPaintWatcher::readTitle(WindowId window)
{
    for (const auto &[property, type] :
         {std::pair{m_netWmName, m_utf8},
          std::pair{std::uint32_t(XCB_ATOM_WM_NAME), std::uint32_t(XCB_ATOM_STRING)}}) {
        const auto reply = owned(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 256),
            nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) > 0)
            return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                               std::size_t(xcb_get_property_value_length(reply.get())));
    }
    return {};
}

void WindowPaintWatcher::track(WindowId id, bool overrideRedirect)
{
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE |
                               XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(m_connection, id, XCB_CW_EVENT_MASK, &mask);
    Tracked &tracked = m_windows[id];
    tracked.damage = xcb_generate_id(m_connection);
    xcb_damage_create(m_connection, tracked.damage, id, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
    tracked.window.overrideRedirect = overrideRedirect;
    tracked.window.title = readTitle(id);
    const auto attributes = owned(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, id), nullptr));
    if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        // Mapped before we looked, though after the watcher started: a map seen, but its first
        // paint may have been missed.
        tracked.window.mapped = true;
        tracked.window.mapsSeen = 1;
        readGeometry(id, tracked.window);
        if (m_lateReport)
            m_lateReport(tracked.window.title);
        if (m_purpose == Purpose::Testing) {
            xcb_damage_subtract(m_connection, tracked.damage, XCB_NONE, XCB_NONE);
            xcb_clear_area(m_connection, 1, id, 0, 0, 0, 0);
        } else {
            tracked.firstPaintUnknown = true;
        }
    }
}

void WindowPaintWatcher::readGeometry(WindowId id, Window &window)
{
    const auto geometry =
        owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id), nullptr));
    const auto origin = owned(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, id, m_root, 0, 0), nullptr));
    if (!geometry || !origin)
        return;
    window.x = origin->dst_x;
    window.y = origin->dst_y;
    window.width = geometry->width;
    window.height = geometry->height;
}

void WindowPaintWatcher::handle(xcb_generic_event_t *event)
{
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == m_damageEvent) {
        const auto *damage = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
        auto it = m_windows.find(damage->drawable);
        if (it == m_windows.end())
            return;
        Window &window = it->second.window;
        if (!window.mapped || window.mapsSeen == 0 || window.paintedAt ||
            it->second.firstPaintUnknown)
            return;
        const double area = double(damage->area.width) * damage->area.height;
        const double whole = double(damage->geometry.width) * damage->geometry.height;
        if (whole > 0 && area >= 0.9 * whole)
            window.paintedAt = Clock::now();
        return;
    }
    switch (type) {
    case XCB_CREATE_NOTIFY: {
        const auto *create = reinterpret_cast<const xcb_create_notify_event_t *>(event);
        if (create->parent == m_root)
            track(create->window, create->override_redirect);
        break;
    }
    // A window at the top level is reported twice, to its own and to the root's listeners;
    // only its own report counts.
    case XCB_MAP_NOTIFY: {
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        auto it = m_windows.find(map->window);
        if (it == m_windows.end() || map->event != map->window)
            break;
        Window &window = it->second.window;
        it->second.firstPaintUnknown = false;
        window.mapped = true;
        ++window.mapsSeen;
        window.paintedAt.reset();
        window.title = readTitle(map->window);
        readGeometry(map->window, window);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
        auto it = m_windows.find(configure->window);
        if (it != m_windows.end() && configure->event == configure->window)
            readGeometry(configure->window, it->second.window);
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
        auto it = m_windows.find(unmap->window);
        if (it == m_windows.end() || unmap->event != unmap->window)
            break;
        it->second.window.mapped = false;
        // DAMAGE reports only growth: without this, the paint after the next map would add
        // nothing to what this map's paints left.
        xcb_damage_subtract(m_connection, it->second.damage, XCB_NONE, XCB_NONE);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroy = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        auto it = m_windows.find(destroy->window);
        if (it == m_windows.end())
            break;
        if (it->second.window.mapsSeen > 0)
            m_destroyed.push_back(it->second.window);
        m_windows.erase(it);
        break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
        // The events tell where focus went only in relation to the window they are about.
        readFocus();
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        auto it = m_windows.find(property->window);
        if (it != m_windows.end() &&
            (property->atom == m_netWmName || property->atom == XCB_ATOM_WM_NAME))
            it->second.window.title = readTitle(property->window);
        break;
    }
    default:
        break;
    }
}

bool WindowPaintWatcher::pump(Clock::time_point deadline)
{
    if (!m_problem.empty())
        return false;
    const auto handleQueued = [this] {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            handle(event);
            std::free(event);
        }
    };
    xcb_flush(m_connection);
    handleQueued();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return false;
    pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    const bool testing = m_purpose == Purpose::Testing;
    poll(&descriptor, 1, int(std::min<long>(left.count(), testing ? 10 : 1000)));
    handleQueued();
    if (testing && QCoreApplication::instance())
        QCoreApplication::processEvents();
    return true;
}

void WindowPaintWatcher::readFocus()
{
    const auto reply =
        owned(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_focus = reply ? reply->focus : 0;
}

bool WindowPaintWatcher::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (done())
            return true;
        if (!pump(deadline))
            return done();
    }
}

} // namespace capturo::test
