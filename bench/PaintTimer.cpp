#include "PaintTimer.h"

#include "BenchClock.h"

#include <QProcess>

#include <cstdio>

namespace capturo::bench {

namespace {
constexpr std::uint32_t keysymEscape = 0xff1b;
}

PaintTimer::PaintTimer()
{
    // A window mapped before it was seen has no first paint to time. (Tray icons and window
    // manager frames are never timed.)
    m_watcher.setLateWindowReport([](const std::string &title) {
        if (title == "Capturo capture" || title == "Capturo bench reference")
            std::fprintf(stderr, "bench: '%s' was mapped before it was seen\n", title.c_str());
    });
}

std::string PaintTimer::problem() const
{
    return !m_watcher.problem().empty() ? m_watcher.problem() : m_input.problem();
}

PaintTimer::Match PaintTimer::managed(std::string title)
{
    return [title = std::move(title)](const Watcher::Window &window) {
        return !window.overrideRedirect && window.title == title;
    };
}

std::optional<double> PaintTimer::untilPainted(QProcess &process, const QString &program,
                                               const QStringList &arguments, const Match &match,
                                               int timeoutMs)
{
    m_watcher.forget();
    const auto start = Clock::now();
    process.start(program, arguments);
    // The watcher handles each X event as it comes and then asks `match`, so the clock read on
    // its return is the time of the paint, for every program alike.
    if (!m_watcher.waitPainted(match, timeoutMs))
        return std::nullopt;
    return msBetween(start, Clock::now());
}

bool PaintTimer::closeWithEscape(const Match &match, int timeoutMs)
{
    // Painted comes before focused: a key sent in between goes to the window below.
    if (!m_watcher.waitFocused(match, timeoutMs))
        return false;
    m_input.key(keysymEscape);
    return m_watcher.waitGone(match, timeoutMs);
}

} // namespace capturo::bench
