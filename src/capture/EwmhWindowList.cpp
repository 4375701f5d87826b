#include "capture/EwmhWindowList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>
#include <unistd.h>

namespace capturo {

namespace {

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

class Atoms
{
public:
    explicit Atoms(xcb_connection_t *connection)
        : m_connection(connection)
    {}

    xcb_atom_t operator()(const char *name)
    {
        const auto cookie = xcb_intern_atom(m_connection, 1, uint16_t(strlen(name)), name);
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

private:
    xcb_connection_t *m_connection;
};

xcb_get_property_cookie_t requestProperty(xcb_connection_t *connection, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type,
                                          uint32_t length = 1024)
{
    return xcb_get_property(connection, 0, window, property, type, 0, length);
}

template<typename T>
QList<T> propertyValues(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    QList<T> values;
    if (!reply || reply->format != sizeof(T) * 8)
        return values;
    const auto *data = static_cast<const T *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(T));
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

QByteArray propertyBytes(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QString executableBaseName(uint32_t pid)
{
    const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).completeBaseName();
}

// Everything asked of one window; the requests of all windows go out before any reply is
// read, so listing costs one round trip instead of one per property.
struct WindowRequests
{
    xcb_window_t window = 0;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t extents;
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
    xcb_get_property_cookie_t windowClass;
};

} // namespace

bool EwmhWindowList::isAvailable()
{
    return x11Connection() != nullptr;
}

QString EwmhWindowList::backendName() const
{
    return QStringLiteral("X11 (EWMH)");
}

QList<WindowInfo> EwmhWindowList::windows() const
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return {};
    const xcb_window_t root = screen->root;

    Atoms atom(connection);
    const xcb_atom_t stackingAtom = atom("_NET_CLIENT_LIST_STACKING");
    const xcb_atom_t stateAtom = atom("_NET_WM_STATE");
    const xcb_atom_t hiddenAtom = atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t typeAtom = atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t extentsAtom = atom("_NET_FRAME_EXTENTS");
    const xcb_atom_t netNameAtom = atom("_NET_WM_NAME");
    const xcb_atom_t utf8Atom = atom("UTF8_STRING");
    // Desktop backgrounds and tool-style windows are never something a user means to capture.
    const QList<xcb_atom_t> skippedTypes{
        atom("_NET_WM_WINDOW_TYPE_DESKTOP"),      atom("_NET_WM_WINDOW_TYPE_DOCK"),
        atom("_NET_WM_WINDOW_TYPE_TOOLBAR"),      atom("_NET_WM_WINDOW_TYPE_MENU"),
        atom("_NET_WM_WINDOW_TYPE_UTILITY"),      atom("_NET_WM_WINDOW_TYPE_SPLASH"),
        atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"), atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"),
        atom("_NET_WM_WINDOW_TYPE_POPUP_MENU"),   atom("_NET_WM_WINDOW_TYPE_TOOLTIP"),
        atom("_NET_WM_WINDOW_TYPE_COMBO"),        atom("_NET_WM_WINDOW_TYPE_DND")};
    if (stackingAtom == XCB_ATOM_NONE)
        return {};

    const QList<uint32_t> stacking = propertyValues<uint32_t>(
        connection, requestProperty(connection, root, stackingAtom, XCB_ATOM_WINDOW, 65536));
    // Without a window manager that keeps the EWMH stacking list there is nothing reliable
    // to offer; the overlay then falls back to screens.
    if (stacking.isEmpty())
        return {};

    QList<WindowRequests> requests;
    requests.reserve(stacking.size());
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        const xcb_window_t window = *it;
        WindowRequests r;
        r.window = window;
        r.attributes = xcb_get_window_attributes(connection, window);
        r.geometry = xcb_get_geometry(connection, window);
        r.position = xcb_translate_coordinates(connection, window, root, 0, 0);
        r.state = requestProperty(connection, window, stateAtom, XCB_ATOM_ATOM);
        r.type = requestProperty(connection, window, typeAtom, XCB_ATOM_ATOM);
        r.pid = requestProperty(connection, window, pidAtom, XCB_ATOM_CARDINAL);
        r.extents = requestProperty(connection, window, extentsAtom, XCB_ATOM_CARDINAL);
        r.netName = requestProperty(connection, window, netNameAtom, utf8Atom);
        r.name = requestProperty(connection, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
        r.windowClass =
            requestProperty(connection, window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY);
        requests.append(r);
    }

    const uint32_t ownPid = uint32_t(::getpid());
    QList<WindowInfo> windows;
    for (const WindowRequests &r : requests) {
        // Every reply is read even for skipped windows, so none is left queued in xcb.
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, r.attributes, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, r.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> position(
            xcb_translate_coordinates_reply(connection, r.position, nullptr));
        const QList<uint32_t> states = propertyValues<uint32_t>(connection, r.state);
        const QList<uint32_t> types = propertyValues<uint32_t>(connection, r.type);
        const QList<uint32_t> pids = propertyValues<uint32_t>(connection, r.pid);
        const QList<uint32_t> extents = propertyValues<uint32_t>(connection, r.extents);
        const QByteArray netName = propertyBytes(connection, r.netName);
        const QByteArray name = propertyBytes(connection, r.name);
        const QByteArray windowClass = propertyBytes(connection, r.windowClass);

        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (states.contains(hiddenAtom))
            continue;
        if (!types.isEmpty() && skippedTypes.contains(types.first()))
            continue;
        if (!pids.isEmpty() && pids.first() == ownPid)
            continue;
        if (!geometry || !position)
            continue;

        QRect frame(position->dst_x, position->dst_y, geometry->width, geometry->height);
        if (extents.size() == 4)
            frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        if (frame.width() <= 0 || frame.height() <= 0)
            continue;

        WindowInfo info;
        info.rect = nativeToLogical(frame);
        info.title = !netName.isEmpty() ? QString::fromUtf8(netName) : QString::fromLatin1(name);
        if (!pids.isEmpty())
            info.appName = executableBaseName(pids.first());
        if (info.appName.isEmpty() && !windowClass.isEmpty())
            info.appName = QString::fromLatin1(windowClass.left(windowClass.indexOf('\0')));
        windows.append(info);
    }
    return windows;
}

} // namespace capturo
