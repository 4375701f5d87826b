#include "PingProbe.h"

#include "BenchClock.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace capturo::bench {

PingProbe::PingProbe()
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

PingProbe::~PingProbe()
{
    stop();
    xcb_disconnect(m_connection);
}

xcb_window_t PingProbe::windowOf(qint64 pid)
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
        pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return 0;
}

void PingProbe::start(std::vector<xcb_window_t> targets)
{
    stop();
    m_targets = std::move(targets);
    m_results.assign(m_targets.size(), Result{});
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

std::vector<PingProbe::Result> PingProbe::stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    return m_results;
}

xcb_atom_t PingProbe::atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

std::vector<std::uint32_t> PingProbe::property(xcb_window_t window, xcb_atom_t name,
                                               xcb_atom_t type)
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

bool PingProbe::ownedBy(xcb_window_t window, qint64 pid)
{
    const auto values = property(window, m_pid, XCB_ATOM_CARDINAL);
    return !values.empty() && qint64(values.front()) == pid;
}

bool PingProbe::answersPing(xcb_window_t window)
{
    const auto values = property(window, m_protocols, XCB_ATOM_ATOM);
    return std::find(values.begin(), values.end(), m_ping) != values.end();
}

void PingProbe::run()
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
                const auto *answer = reinterpret_cast<const xcb_client_message_event_t *>(event);
                if (answer->type == m_protocols && answer->data.data32[0] == m_ping) {
                    const auto it = outstanding.find(answer->data.data32[1]);
                    if (it != outstanding.end()) {
                        Result &result = m_results[it->second.target];
                        result.longestMs =
                            std::max(result.longestMs, msBetween(it->second.sent, Clock::now()));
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

} // namespace capturo::bench
