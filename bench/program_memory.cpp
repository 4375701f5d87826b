// Resident memory of the running instance: fresh and idle (once it answers on its channel), 12 s
// after 10 full-screen saves and 12 s after 10 overlays opened and closed with Escape, against a
// plain QApplication with one window. The 12 s are part of the figure: what counts is the size
// the instance returns to once its captures are over, not what it holds while a capture is
// still being let go.
#include "BenchReport.h"
#include "BenchSession.h"
#include "PngWatch.h"
#include "ProcessStop.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

using namespace capturo::bench;

namespace {

constexpr auto driverName = "program_memory";
constexpr int captures = 10;
constexpr int settleAfterCapturesMs = 12000;

struct Memory
{
    double rssMiB = 0;
    double hwmMiB = 0;
};

Memory memoryOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    Memory memory;
    if (!file.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const auto mebibytes = [&line] {
            return line.simplified().split(' ').value(1).toDouble() / 1024;
        };
        if (line.startsWith("VmRSS:"))
            memory.rssMiB = mebibytes();
        else if (line.startsWith("VmHWM:"))
            memory.hwmMiB = mebibytes();
    }
    return memory;
}

class MemoryDriver
{
public:
    explicit MemoryDriver(const BenchArguments &arguments)
        : m_session(arguments, BenchSession::Flameshot::No)
    {}

    int run()
    {
        if (!m_session.start())
            return 1;
        CapturoInstance &instance = m_session.instance();
        m_fresh = memoryOf(instance.processId());
        PngWatch saved(CapturoInstance::saveFolder());
        for (int i = 0; i < captures; ++i) {
            QProcess request;
            request.setProcessChannelMode(QProcess::MergedChannels);
            saved.forget();
            request.start(instance.program(), {QStringLiteral("capture"), QStringLiteral("screen"),
                                               QStringLiteral("--action"), QStringLiteral("save")});
            if (saved.waitComplete(30000))
                ++m_saves;
            if (!request.waitForFinished(30000))
                stopProcess(request);
        }
        settle();
        m_afterSaves = memoryOf(instance.processId());

        const PaintTimer::Match overlay = PaintTimer::managed("Capturo capture");
        for (int i = 0; i < captures; ++i) {
            QProcess request;
            if (m_session.screen().untilPainted(
                    request, instance.program(),
                    {QStringLiteral("capture"), QStringLiteral("region")}, overlay)) {
                if (m_overlays++ == 0)
                    m_overlayShown = memoryOf(instance.processId());
                if (!m_session.screen().closeWithEscape(overlay))
                    m_report.note("the overlay stayed after Escape");
            }
            if (!request.waitForFinished(10000))
                stopProcess(request);
        }
        settle();
        m_afterOverlays = memoryOf(instance.processId());

        QProcess bare;
        if (m_session.screen().untilPainted(bare, m_session.arguments().bare,
                                            {QStringLiteral("idle")},
                                            PaintTimer::managed("Capturo bench reference")))
            m_bare = memoryOf(bare.processId());
        stopProcess(bare);
        return report();
    }

private:
    static void settle()
    {
        QEventLoop loop;
        QTimer::singleShot(settleAfterCapturesMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    int report()
    {
        // Not in rounds: one instance, fresh and after its captures.
        m_report.begin(QStringLiteral("Resident memory of the instance (VmRSS)"),
                       BenchSession::screenSize(), BenchDesktop::description(), 0);
        m_report.heading("Memory");
        m_report.figure("fresh, idle", m_fresh.rssMiB, "MiB");
        m_report.figure("12 s after 10 full-screen saves", m_afterSaves.rssMiB, "MiB",
                        "saves done: " + std::to_string(m_saves));
        m_report.ratio("  / fresh", m_afterSaves.rssMiB / m_fresh.rssMiB, "target <= 1.1");
        m_report.figure("12 s after 10 overlays (open, Escape)", m_afterOverlays.rssMiB, "MiB",
                        "overlays shown: " + std::to_string(m_overlays));
        m_report.ratio("  / fresh", m_afterOverlays.rssMiB / m_fresh.rssMiB, "target <= 1.1");
        m_report.figure("while a 4K overlay is shown", m_overlayShown.rssMiB, "MiB");
        m_report.figure("peak (VmHWM) until then", m_afterOverlays.hwmMiB, "MiB");
        m_report.figure("plain QApplication + one window", m_bare.rssMiB, "MiB");
        if (m_fresh.rssMiB <= 0 || m_saves < captures)
            m_report.missing("memory after 10 saves");
        if (m_overlays < captures)
            m_report.missing("memory after 10 overlays");
        if (m_bare.rssMiB <= 0)
            m_report.missing("memory of the plain Qt program");
        return m_report.finish();
    }

    BenchSession m_session;
    BenchReport m_report{driverName};
    Memory m_fresh;
    Memory m_afterSaves;
    Memory m_overlayShown;
    Memory m_afterOverlays;
    Memory m_bare;
    int m_saves = 0;
    int m_overlays = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    return BenchSession::main<MemoryDriver>(argc, argv, driverName, {"trayer"});
}
