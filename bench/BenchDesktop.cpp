#include "BenchDesktop.h"

#include "PaintTimer.h"
#include "ProcessStop.h"

#include <array>
#include <cstdio>

namespace capturo::bench {

namespace {
const std::array<std::string, 4> desktopTitles = {"Bench wallpaper", "Bench editor",
                                                  "Bench terminal", "Bench notes"};
}

BenchDesktop::BenchDesktop(QString bare, PaintTimer &screen)
    : m_bare(std::move(bare))
    , m_screen(screen)
{}

BenchDesktop::~BenchDesktop()
{
    stopProcess(m_panel);
    stopProcess(m_desktop);
}

QString BenchDesktop::kind()
{
    const QString kind = qEnvironmentVariable("CAPTURO_BENCH_DESKTOP");
    return kind.isEmpty() ? QStringLiteral("bench") : kind;
}

QString BenchDesktop::description()
{
    const QString kind = BenchDesktop::kind();
    if (kind == QLatin1String("bench"))
        return QStringLiteral("photographic wallpaper, three text windows, a tray");
    if (kind == QLatin1String("flat"))
        return QStringLiteral("flat wallpaper, three text windows, a tray");
    if (kind == QLatin1String("photo"))
        return QStringLiteral("photographic wallpaper alone, a tray");
    return QStringLiteral("unknown desktop");
}

bool BenchDesktop::start()
{
    m_screen.watcher().forget();
    m_desktop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_desktop.start(m_bare, {QStringLiteral("desktop"), kind()});
    for (const std::string &title : desktopTitles) {
        // The photograph alone has no text windows.
        if (kind() == QLatin1String("photo") && title != desktopTitles.front())
            continue;
        if (!m_screen.watcher().waitPainted(PaintTimer::managed(title), 60000)) {
            std::fprintf(stderr, "bench: the desktop's '%s' was not painted\n%s\n", title.c_str(),
                         m_screen.watcher().describe().c_str());
            return false;
        }
    }
    // The panel (trayer's window is named so) owns the tray's selection before it shows, so a
    // program started after its paint finds a tray.
    m_panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_panel.start(QStringLiteral("trayer"),
                  {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                   QStringLiteral("right"), QStringLiteral("--widthtype"),
                   QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                   QStringLiteral("--SetDockType"), QStringLiteral("true")});
    if (!m_screen.watcher().waitPainted(PaintTimer::managed("panel"), 15000)) {
        std::fprintf(stderr, "bench: the tray panel (trayer) was not painted\n%s\n",
                     m_screen.watcher().describe().c_str());
        return false;
    }
    return true;
}

} // namespace capturo::bench
