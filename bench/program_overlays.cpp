// A region request until its overlay is painted, at the screen it is given (3840×2160 wanted) on
// the desktop program_bare draws: `capturo capture region` handed to the running instance,
// `flameshot gui` with flameshot's daemon running, and a plain Qt program that grabs the screen
// and shows it in a full-screen window (program_bare overlay), in interleaved rounds. "Painted"
// is the same for all three, seen from outside: the first X DAMAGE report after the window's
// map that covers nearly all of it. Each overlay is closed with Escape, and the next program
// starts once the window is unmapped and the request's process has exited.
#include "BenchReport.h"
#include "BenchSession.h"
#include "InterleavedRounds.h"
#include "ProcessStop.h"

#include <array>

using namespace capturo::bench;

namespace {

constexpr auto driverName = "program_overlays";

struct Overlay
{
    QString program;
    QStringList arguments;
    PaintTimer::Match window;
};

class OverlaysDriver
{
public:
    explicit OverlaysDriver(const BenchArguments &arguments)
        : m_session(arguments, BenchSession::Flameshot::Yes)
        , m_rounds({"capturo capture region", "flameshot gui",
                    "plain Qt: start, grab, full-screen window painted"},
                   m_session.instance())
    {
        const QSize screen = BenchSession::screenSize();
        m_overlays[0] = {arguments.capturo,
                         {QStringLiteral("capture"), QStringLiteral("region")},
                         PaintTimer::managed("Capturo capture")};
        // flameshot's capture window bypasses the window manager and covers the screen.
        m_overlays[1] = {QStringLiteral("flameshot"),
                         {QStringLiteral("gui")},
                         [screen](const PaintTimer::Watcher::Window &window) {
                             return window.title == "flameshot" && window.width >= screen.width() &&
                                    window.height >= screen.height();
                         }};
        m_overlays[2] = {arguments.bare,
                         {QStringLiteral("overlay")},
                         PaintTimer::managed("Capturo bench reference")};
    }

    int run()
    {
        if (!m_session.start())
            return 1;
        m_rounds.run(m_session.arguments().rounds,
                     [this](size_t program, int round) { return openOnce(program, round); });
        m_session.beginReport(m_report, QStringLiteral("Region request until its overlay is "
                                                       "painted"));
        m_report.heading("Time");
        m_rounds.print(m_report);
        m_report.ratio("capturo / flameshot gui", m_rounds.times(0), m_rounds.times(1),
                       "target <= 0.6");
        m_report.ratio("capturo / plain Qt", m_rounds.times(0), m_rounds.times(2), "");
        return m_report.finish();
    }

private:
    std::optional<double> openOnce(size_t program, int round)
    {
        const Overlay &overlay = m_overlays[program];
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        const auto painted = m_session.screen().untilPainted(process, overlay.program,
                                                             overlay.arguments, overlay.window);
        if (!painted) {
            m_report.note(m_rounds.label(program) + " showed no overlay in round " +
                          std::to_string(round) + "\n" + m_session.screen().watcher().describe());
        } else if (!m_session.screen().closeWithEscape(overlay.window)) {
            m_report.note(m_rounds.label(program) + ": the overlay stayed after Escape");
        }
        if (!process.waitForFinished(10000))
            stopProcess(process);
        return painted;
    }

    BenchSession m_session;
    BenchReport m_report{driverName};
    InterleavedRounds m_rounds;
    std::array<Overlay, 3> m_overlays;
};

} // namespace

int main(int argc, char *argv[])
{
    return BenchSession::main<OverlaysDriver>(argc, argv, driverName, {"flameshot", "trayer"});
}
