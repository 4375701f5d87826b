#pragma once

#include "BenchArguments.h"
#include "BenchDesktop.h"
#include "BenchReport.h"
#include "CapturoInstance.h"
#include "FlameshotDaemon.h"
#include "PaintTimer.h"

#include <QApplication>
#include <QSize>

#include <cstdio>
#include <initializer_list>
#include <optional>

namespace capturo::bench {

// What every driver measures in: the desktop with its tray, flameshot's daemon where flameshot
// is compared with, and Capturo's running instance, each found ready by an event (windows
// painted, the daemon's name on the bus, the instance's answer on its channel).
class BenchSession
{
public:
    enum class Flameshot
    {
        No,
        Yes,
    };

    BenchSession(const BenchArguments &arguments, Flameshot flameshot);

    // False, after a line on what went wrong, when a part did not come up.
    [[nodiscard]] bool start(const std::optional<CapturoInstance::UploadTarget> &upload = {});

    [[nodiscard]] const BenchArguments &arguments() const { return m_arguments; }
    [[nodiscard]] PaintTimer &screen() { return m_screen; }
    [[nodiscard]] CapturoInstance &instance() { return m_instance; }
    [[nodiscard]] static QSize screenSize();
    // The report's first lines: what, on which screen and desktop, in how many rounds.
    void beginReport(BenchReport &report, const QString &what) const;

    // The whole of a driver's main(): the arguments, the other programs it needs, its run.
    template<typename Driver>
    static int main(int argc, char *argv[], const char *driver,
                    std::initializer_list<const char *> programs)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr,
                         "%s: needs an X server (run it through run-test.sh "
                         "--display=x11)\n",
                         driver);
            return 2;
        }
        QApplication app(argc, argv);
        const std::optional<BenchArguments> arguments = BenchArguments::parse(argc, argv, driver);
        if (!arguments)
            return 2;
        if (!BenchArguments::programsPresent(driver, programs))
            return 1;
        return Driver(*arguments).run();
    }

private:
    BenchArguments m_arguments;
    Flameshot m_flameshotWanted;
    PaintTimer m_screen;
    BenchDesktop m_desktop;
    FlameshotDaemon m_flameshot;
    CapturoInstance m_instance;
};

} // namespace capturo::bench
