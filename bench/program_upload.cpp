// Sharing, against Swift with the S3 API and a loopback short-link service:
//   1. Enter on an 800×600 region until the share link is pasteable from the clipboard; the
//      reference is a plain Qt window that puts a link on the clipboard on Enter;
//   2. the longest stall of the instance's GUI thread during a full-screen save+upload, seen from
//      outside as the longest wait for an answer to _NET_WM_PING, against an idle plain Qt
//      window pinged at the same moments.
// Every step waits on what proves it: the overlay painted (X DAMAGE), the pointer's events taken
// in (the instance's answer on its channel, which its GUI thread gives after what came before),
// the clipboard's new owner (XFixes), the PNG complete and the upload history saying "uploaded"
// (inotify).
#include "BenchReport.h"
#include "BenchSession.h"
#include "ClipboardWatch.h"
#include "PingProbe.h"
#include "PngWatch.h"
#include "ProcessStop.h"
#include "UploadHistoryWatch.h"
#include "setup/SecretStore.h"
#include "support/ShortLinkServer.h"
#include "support/SwiftServer.h"

#include <QDir>
#include <QEventLoop>

#include <algorithm>
#include <memory>

using namespace capturo;
using namespace capturo::bench;

namespace {

constexpr auto driverName = "program_upload";
constexpr std::uint32_t keysymReturn = 0xff0d;
const QString linkDomain = QStringLiteral("ttr.example");
const QString linkPrefix = QStringLiteral("https://ttr.example/");
const std::string overlayTitle = "Capturo capture";
const std::string referenceTitle = "Capturo bench reference";

class UploadDriver
{
public:
    explicit UploadDriver(const BenchArguments &arguments)
        : m_session(arguments, BenchSession::Flameshot::No)
    {}

    int run()
    {
        // The bench starts its own Swift, apart from the one the tests share, so that both can
        // run.
        m_swift = test::SwiftServer::load(m_session.arguments().swiftState);
        if (!m_swift) {
            m_report.note("no Swift state in " + m_session.arguments().swiftState.toStdString());
            return 1;
        }
        m_links.setDomains({linkDomain});
        for (const std::string &problem : {m_probe.problem(), m_history.problem()}) {
            if (!problem.empty()) {
                m_report.note(problem);
                return 1;
            }
        }
        if (!m_links.listen() ||
            !writeSecret(SecretStore::storageSecretKey, m_swift->secretAccessKey) ||
            !writeSecret(SecretStore::shortLinkApiKey, QStringLiteral("link-key")))
            return 1;
        const CapturoInstance::UploadTarget target{m_swift->endpoint,
                                                   m_swift->region,
                                                   m_swift->publicBucket,
                                                   m_swift->accessKeyId,
                                                   m_swift->publicBase(m_swift->publicBucket),
                                                   m_links.apiBaseUrl(),
                                                   linkDomain};
        if (!m_session.start(target))
            return 1;
        measureStalls();
        measureLinks();
        m_session.instance().quit();
        measureReferenceLinks();
        return report();
    }

private:
    bool writeSecret(const char *key, const QString &value)
    {
        SecretStore store;
        QEventLoop loop;
        QString problem = QStringLiteral("no answer");
        store.write(QLatin1String(key), value, [&](const QString &error) {
            problem = error;
            loop.quit();
        });
        if (problem == QLatin1String("no answer"))
            loop.exec();
        if (!problem.isEmpty())
            m_report.note("keychain: " + problem.toStdString());
        return problem.isEmpty();
    }

    // A full-screen capture with the after-capture settings (save and upload) while both the
    // instance and an idle plain Qt window are pinged.
    void measureStalls()
    {
        QProcess bare;
        m_session.screen().untilPainted(bare, m_session.arguments().bare, {QStringLiteral("idle")},
                                        PaintTimer::managed(referenceTitle));
        CapturoInstance &instance = m_session.instance();
        const xcb_window_t ours = m_probe.windowOf(instance.processId());
        const xcb_window_t reference = m_probe.windowOf(bare.processId());
        if (!ours || !reference) {
            m_report.note(std::string("no window to ping in the ") +
                          (ours ? "plain Qt program" : "instance"));
            stopProcess(bare);
            return;
        }
        PngWatch saved(CapturoInstance::saveFolder());
        for (int round = 0; round <= m_session.arguments().rounds; ++round) {
            QDir folder(CapturoInstance::saveFolder());
            for (const QString &name : folder.entryList(QDir::Files))
                folder.remove(name);
            saved.forget();
            const int uploaded = m_history.uploaded();
            m_probe.start({ours, reference});
            QProcess request;
            request.start(instance.program(),
                          {QStringLiteral("capture"), QStringLiteral("screen")});
            const bool complete = saved.waitComplete(30000).has_value();
            const bool done = complete && m_history.waitUploaded(uploaded + 1, 60000);
            // Answered once the GUI thread is through what the upload's end gave it to do.
            const bool answered = instance.answers();
            const std::vector<PingProbe::Result> results = m_probe.stop();
            if (!request.waitForFinished(10000))
                stopProcess(request);
            if (!done || !answered) {
                m_report.note("save+upload " + std::to_string(round) + " did not finish (" +
                              (!complete ? "no PNG"
                               : !done   ? "the history never said uploaded"
                                         : "no answer on the channel") +
                              ")\n" + instance.outputTail());
                continue;
            }
            if (results[0].answered == 0 || results[1].answered == 0) {
                m_report.note("pings were not answered in round " + std::to_string(round));
                continue;
            }
            if (round > 0) {
                m_stalls[round] = results[0].longestMs;
                m_referenceStalls[round] = results[1].longestMs;
            }
        }
        stopProcess(bare);
    }

    void measureLinks()
    {
        CapturoInstance &instance = m_session.instance();
        const QSize screen = BenchSession::screenSize();
        const QPoint from(screen.width() / 2 - 400, screen.height() / 2 - 300);
        QString previous;
        for (int round = 0; round <= m_session.arguments().rounds; ++round) {
            ClipboardWatch::clear();
            QProcess request;
            if (!m_session.screen().untilPainted(
                    request, instance.program(),
                    {QStringLiteral("capture"), QStringLiteral("region")},
                    PaintTimer::managed(overlayTitle))) {
                m_report.note("no overlay in round " + std::to_string(round));
                continue;
            }
            // An 800×600 selection in the middle of the screen.
            test::FakeInput &input = m_session.screen().input();
            input.movePointer(from.x(), from.y());
            input.button(true);
            input.movePointer(from.x() + 180, from.y() + 120);
            input.movePointer(from.x() + 799, from.y() + 599);
            input.button(false);
            // The instance has taken in the selection once it answers on its channel.
            if (!instance.answers())
                m_report.note("the instance did not answer after the selection");
            const int uploaded = m_history.uploaded();
            const auto start = Clock::now();
            input.key(keysymReturn);
            if (const auto seen = ClipboardWatch::waitForText(linkPrefix, previous, 10000)) {
                if (round > 0) {
                    m_linkTimes[round] = msBetween(start, seen->readable);
                    m_linkOwned[round] = msBetween(start, seen->owned);
                }
                previous = seen->text;
            } else {
                m_report.note("no link on the clipboard in round " + std::to_string(round));
            }
            if (m_history.waitUploaded(uploaded + 1, 30000))
                ++m_uploadsDone;
            else
                m_report.note("upload " + std::to_string(round) + " did not finish");
            if (!request.waitForFinished(10000))
                stopProcess(request);
        }
    }

    void measureReferenceLinks()
    {
        QProcess bare;
        const PaintTimer::Match window = PaintTimer::managed(referenceTitle);
        if (!m_session.screen().untilPainted(bare, m_session.arguments().bare,
                                             {QStringLiteral("clipboard")}, window) ||
            !m_session.screen().watcher().waitFocused(window, 5000)) {
            m_report.note("the plain Qt clipboard window did not come up or get the focus");
            stopProcess(bare);
            return;
        }
        QString previous;
        for (int round = 0; round <= m_session.arguments().rounds; ++round) {
            ClipboardWatch::clear();
            const auto start = Clock::now();
            m_session.screen().input().key(keysymReturn);
            if (const auto seen = ClipboardWatch::waitForText(linkPrefix, previous, 10000)) {
                if (round > 0)
                    m_referenceLinks[round] = msBetween(start, seen->readable);
                previous = seen->text;
            }
        }
        stopProcess(bare);
    }

    int report()
    {
        m_session.beginReport(m_report, QStringLiteral("Sharing through Swift and short links"));
        m_report.heading("Enter on an 800×600 region until the share link is pasteable");
        m_report.series("capturo", m_linkTimes, BenchReport::Role::Measured, "target <= 50 ms");
        m_report.series("  of which until it took the clipboard", m_linkOwned,
                        BenchReport::Role::Measured);
        m_report.series("plain Qt window: Enter -> text on the clipboard", m_referenceLinks,
                        BenchReport::Role::Reference);
        m_report.figure("uploads confirmed by the history", m_uploadsDone, "");

        m_report.heading("Longest GUI-thread stall during a 4K save+upload (_NET_WM_PING every "
                         "5 ms, longest wait for the answer)");
        m_report.series("capturo instance, median of the rounds' longest", m_stalls,
                        BenchReport::Role::Measured, "target <= 50 ms");
        const std::vector<double> stalls = BenchReport::values(m_stalls);
        m_report.figure("capturo instance, longest of all rounds",
                        stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end()), "ms");
        // The idle window's wait is the probe's own floor, not a program measured against.
        m_report.series("idle plain Qt window, same moments", m_referenceStalls,
                        BenchReport::Role::Measured);
        return m_report.finish();
    }

    BenchSession m_session;
    BenchReport m_report{driverName};
    PingProbe m_probe;
    UploadHistoryWatch m_history;
    std::optional<test::SwiftServer> m_swift;
    test::ShortLinkServer m_links{QStringLiteral("link-key")};
    BenchReport::Rounds m_linkTimes;
    BenchReport::Rounds m_linkOwned;
    BenchReport::Rounds m_referenceLinks;
    BenchReport::Rounds m_stalls;
    BenchReport::Rounds m_referenceStalls;
    int m_uploadsDone = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    return BenchSession::main<UploadDriver>(argc, argv, driverName, {"trayer"});
}
