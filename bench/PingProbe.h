#pragma once

#include <xcb/xcb.h>

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace capturo::bench {

// Event-loop latency of X clients, measured from outside: every 5 ms each target window gets a
// _NET_WM_PING, which Qt answers from its GUI thread by sending it back to the root window.
// The longest wait for an answer is the longest time that thread did not get to its events.
// The pings are the measurement's own clock, sent from a thread of their own.
class PingProbe
{
public:
    struct Result
    {
        double longestMs = 0;
        int sent = 0;
        int answered = 0;
    };

    PingProbe();
    ~PingProbe();
    PingProbe(const PingProbe &) = delete;
    PingProbe &operator=(const PingProbe &) = delete;

    [[nodiscard]] const std::string &problem() const { return m_problem; }

    // A window of this process that takes part in the ping protocol (a hidden one will do: Qt
    // answers for every window it has created), or 0.
    xcb_window_t windowOf(qint64 pid);

    void start(std::vector<xcb_window_t> targets);
    // One result per target, in the order given to start(). A ping still unanswered counts
    // with its wait so far.
    std::vector<Result> stop();

private:
    xcb_atom_t atom(const char *name);
    std::vector<std::uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);
    bool ownedBy(xcb_window_t window, qint64 pid);
    bool answersPing(xcb_window_t window);
    void run();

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

} // namespace capturo::bench
