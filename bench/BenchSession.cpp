#include "BenchSession.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

namespace capturo::bench {

BenchSession::BenchSession(const BenchArguments &arguments, Flameshot flameshot)
    : m_arguments(arguments)
    , m_flameshotWanted(flameshot)
    , m_desktop(arguments.bare, m_screen)
    , m_instance(arguments.capturo)
{}

bool BenchSession::start(const std::optional<CapturoInstance::UploadTarget> &upload)
{
    if (const std::string problem = m_screen.problem(); !problem.empty()) {
        std::fprintf(stderr, "bench: %s\n", problem.c_str());
        return false;
    }
    CapturoInstance::writeSettings(upload);
    return m_desktop.start() && (m_flameshotWanted == Flameshot::No || m_flameshot.start()) &&
           m_instance.start();
}

QSize BenchSession::screenSize()
{
    return QGuiApplication::primaryScreen()->size();
}

void BenchSession::beginReport(BenchReport &report, const QString &what) const
{
    report.begin(what, screenSize(), BenchDesktop::description(), m_arguments.rounds);
}

} // namespace capturo::bench
