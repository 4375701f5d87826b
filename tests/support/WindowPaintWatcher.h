#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace capturo::test {

// Watches the X server from a connection of its own: which windows appear at the top level,
// their names, when they are mapped and when their first full paint after that reaches the
// server. "Painted" is the first DAMAGE report after a map that covers at least 90 % of the
// window: Qt's windows have no background, so that report is the program's own first flush.
// Only maps seen after the watcher started (or after forget()) count: a window mapped before
// may have been painted already, so its paint could not be told apart from a later one.
class WindowPaintWatcher
{
public:
    using Clock = std::chrono::steady_clock;
    using WindowId = std::uint32_t;

    struct Window
    {
        std::string title;
        bool overrideRedirect = false; // menus and tooltips: placed by the program, not the WM
        bool mapped = false;
        int mapsSeen = 0;                           // maps since the watcher started or forget()
        std::optional<Clock::time_point> paintedAt; // after the last map seen
        // Where it is on the screen, as of its last map or move.
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    using Match = std::function<bool(const Window &)>;

    enum class Purpose
    {
        // Waiting for windows to be on the screen: the calling Qt program's own events keep
        // running meanwhile, and a window the window manager mapped before the watcher had
        // taken it on is asked to paint itself again (an Expose without a change), which then
        // counts as its first paint.
        Testing,
        // Timing first paints: nothing runs between two X events, and a window mapped before
        // it was taken on is never counted as painted.
        Timing,
    };

    explicit WindowPaintWatcher(Purpose purpose = Purpose::Testing);
    ~WindowPaintWatcher();
    WindowPaintWatcher(const WindowPaintWatcher &) = delete;
    WindowPaintWatcher &operator=(const WindowPaintWatcher &) = delete;

    // Empty when the watcher works; otherwise what it lacks (an X server, its DAMAGE extension).
    [[nodiscard]] const std::string &problem() const { return m_problem; }

    // Told the title of each window that was already mapped when the watcher first saw it.
    void setLateWindowReport(std::function<void(const std::string &title)> report)
    {
        m_lateReport = std::move(report);
    }

    // Where a title is given, only windows the window manager manages can match: menus and
    // tooltips are often named after the program as well.

    // The time a window with this title was painted after a map seen.
    std::optional<Clock::time_point> waitPainted(const std::string &title, int timeoutMs);
    // A window for which `match` holds, once it is painted after a map seen.
    std::optional<WindowId> waitPainted(const Match &match, int timeoutMs);
    // True once no window with this title is mapped.
    bool waitGone(const std::string &title, int timeoutMs);
    bool waitGone(const Match &match, int timeoutMs);
    // True once the keyboard focus is on a window with this title, so that keys typed from
    // then on reach it.
    bool waitFocused(const std::string &title, int timeoutMs);
    bool waitFocused(const Match &match, int timeoutMs);
    // How often windows with this title were mapped since the watcher started or forget().
    [[nodiscard]] int mapsSeen(const std::string &title);
    [[nodiscard]] int mapsSeen(const Match &match);

    // One line per window followed, for a failure message.
    [[nodiscard]] std::string describe() const;

    // Forgets the maps and paints seen so far, so that the next wait looks only at new ones.
    void forget();
    // Handles every event that has arrived, without waiting for more.
    void drain();

private:
    struct Tracked
    {
        Window window;
        std::uint32_t damage = 0;
        bool firstPaintUnknown = false; // mapped before it was seen, and not asked to repaint
    };

    std::uint32_t atom(const char *name);
    std::string readTitle(WindowId window);
    void track(WindowId id, bool overrideRedirect);
    void readGeometry(WindowId id, Window &window);
    void handle(xcb_generic_event_t *event);
    bool pump(Clock::time_point deadline);
    void readFocus();
    bool waitFor(const std::function<bool()> &done, int timeoutMs);

    xcb_connection_t *m_connection = nullptr;
    std::string m_problem;
    WindowId m_root = 0;
    WindowId m_focus = 0;
    std::uint8_t m_damageEvent = 0;
    std::uint32_t m_netWmName = 0;
    std::uint32_t m_utf8 = 0;
    Purpose m_purpose;
    std::function<void(const std::string &)> m_lateReport;
    std::map<WindowId, Tracked> m_windows;
    std::vector<Window> m_destroyed; // since forget(), for the maps they had
};

} // namespace capturo::test
