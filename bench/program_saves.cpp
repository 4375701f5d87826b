// Full-screen save until the PNG is complete, at the screen it is given (3840×2160 wanted) on
// the desktop program_bare draws: `capturo capture screen --action save` handed to the running
// instance, `scrot FILE`, `maim FILE` and `flameshot full -p DIR` with flameshot's daemon
// running, in interleaved rounds. The clock runs from the start of the command until inotify
// tells of the complete PNG; the next program starts once the last one has exited and its file
// is complete. That nothing wrote to a file after it looked complete is checked when the same
// program comes round again (or after the instance has quit), when every other program has run
// meanwhile.
#include "BenchReport.h"
#include "BenchSession.h"
#include "InterleavedRounds.h"
#include "PngWatch.h"
#include "ProcessStop.h"

#include <QDir>
#include <QImageReader>

#include <array>
#include <memory>

using namespace capturo::bench;

namespace {

constexpr auto driverName = "program_saves";

// One program that saves the whole screen as a PNG into a folder of its own.
struct Saver
{
    Saver() = default;
    Saver(QString program, QStringList arguments, QString folder)
        : program(std::move(program))
        , arguments(std::move(arguments))
        , folder(std::move(folder))
    {}

    QString program;
    QStringList arguments; // "%1" stands for the folder, "%2" for the round
    QString folder;
    std::unique_ptr<PngWatch> watch;
    std::optional<int> roundToCheck;
    BenchReport::Rounds bytes;
};

class SavesDriver
{
public:
    explicit SavesDriver(const BenchArguments &arguments)
        : m_session(arguments, BenchSession::Flameshot::Yes)
        , m_rounds({"capturo capture screen --action save", "scrot FILE", "maim FILE",
                    "flameshot full -p DIR (daemon running)"},
                   m_session.instance())
    {
        const QString shots = qEnvironmentVariable("CAPTURO_TEST_ROOT", QDir::tempPath()) +
                              QStringLiteral("/bench-shots/");
        m_savers[0] = Saver{arguments.capturo,
                            {QStringLiteral("capture"), QStringLiteral("screen"),
                             QStringLiteral("--action"), QStringLiteral("save")},
                            CapturoInstance::saveFolder()};
        m_savers[1] = Saver{QStringLiteral("scrot"),
                            {QStringLiteral("%1/scrot-%2.png")},
                            shots + QStringLiteral("scrot")};
        m_savers[2] = Saver{QStringLiteral("maim"),
                            {QStringLiteral("%1/maim-%2.png")},
                            shots + QStringLiteral("maim")};
        m_savers[3] = Saver{QStringLiteral("flameshot"),
                            {QStringLiteral("full"), QStringLiteral("-p"), QStringLiteral("%1")},
                            shots + QStringLiteral("flameshot")};
    }

    int run()
    {
        for (Saver &saver : m_savers) {
            QDir().mkpath(saver.folder);
            saver.watch = std::make_unique<PngWatch>(saver.folder);
            if (!saver.watch->problem().empty()) {
                m_report.note(saver.watch->problem());
                return 1;
            }
        }
        if (!m_session.start())
            return 1;
        m_rounds.run(m_session.arguments().rounds,
                     [this](size_t program, int round) { return saveOnce(program, round); });
        m_session.instance().quit();
        for (size_t program = 0; program < m_savers.size(); ++program)
            checkLast(program);
        return report();
    }

private:
    std::optional<double> saveOnce(size_t program, int round)
    {
        checkLast(program);
        Saver &saver = m_savers[program];
        QDir folder(saver.folder);
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(name);
        saver.watch->forget();
        QStringList arguments;
        for (const QString &argument : saver.arguments)
            arguments << QString(argument)
                             .replace(QStringLiteral("%1"), saver.folder)
                             .replace(QStringLiteral("%2"), QString::number(round));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        const auto start = Clock::now();
        process.start(saver.program, arguments);
        const auto finished = saver.watch->waitComplete(30000);
        if (!process.waitForFinished(30000))
            stopProcess(process);
        if (!finished) {
            m_report.note(m_rounds.label(program) + " wrote no complete PNG in round " +
                          std::to_string(round) + ": " + process.readAll().trimmed().toStdString());
            return std::nullopt;
        }
        saver.roundToCheck = round;
        saver.bytes[round] = double(finished->bytes);
        return msBetween(start, finished->at);
    }

    // A file written to after it looked complete, or not of the screen's size, voids its round.
    void checkLast(size_t program)
    {
        Saver &saver = m_savers[program];
        if (!saver.roundToCheck)
            return;
        const int round = *std::exchange(saver.roundToCheck, std::nullopt);
        const bool changed = saver.watch->changedSinceComplete();
        const QDir folder(saver.folder);
        const QStringList files = folder.entryList({QStringLiteral("*.png")}, QDir::Files);
        const QSize size =
            files.isEmpty() ? QSize() : QImageReader(folder.filePath(files.first())).size();
        if (!changed && size == BenchSession::screenSize())
            return;
        m_report.note(m_rounds.label(program) + " in round " + std::to_string(round) + ": " +
                      (changed
                           ? "the PNG changed after it was complete"
                           : "the PNG is " + std::to_string(size.width()) + "×" +
                                 std::to_string(size.height()) + " instead of the screen's size"));
        m_rounds.drop(program, round);
        saver.bytes.erase(round);
    }

    int report()
    {
        m_session.beginReport(m_report, QStringLiteral("Full-screen save until the PNG is "
                                                       "complete (whole command; capturo hands "
                                                       "it to its running instance)"));
        m_report.heading("Time");
        m_rounds.print(m_report);
        const bool photo = BenchDesktop::kind() == QLatin1String("photo");
        m_report.ratio("capturo / flameshot full -p", m_rounds.times(0), m_rounds.times(3),
                       "target <= 0.5");
        m_report.ratio("capturo / scrot", m_rounds.times(0), m_rounds.times(1),
                       photo ? "target <= 1.0" : "target <= 0.8");
        m_report.ratio("capturo / maim", m_rounds.times(0), m_rounds.times(2), "");
        m_report.heading("PNG size");
        for (size_t program = 0; program < m_savers.size(); ++program) {
            std::vector<double> megabytes;
            for (const auto &[round, bytes] : m_savers[program].bytes) {
                // The warm-up round and rounds found void count for nothing.
                if (m_rounds.times(program).count(round))
                    megabytes.push_back(bytes / 1e6);
            }
            const std::string &label = m_rounds.label(program);
            m_report.figure(label.substr(0, label.find(' ')), BenchReport::median(megabytes), "MB");
        }
        m_report.ratio("capturo / flameshot (same round)", m_savers[0].bytes, m_savers[3].bytes,
                       "target <= 1.0");
        m_report.ratio("capturo / scrot (same round)", m_savers[0].bytes, m_savers[1].bytes,
                       photo ? "target <= 0.9" : "");
        return m_report.finish();
    }

    BenchSession m_session;
    BenchReport m_report{driverName};
    InterleavedRounds m_rounds;
    std::array<Saver, 4> m_savers;
};

} // namespace

int main(int argc, char *argv[])
{
    return BenchSession::main<SavesDriver>(argc, argv, driverName,
                                           {"scrot", "maim", "flameshot", "trayer"});
}
