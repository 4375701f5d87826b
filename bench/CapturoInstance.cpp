#include "CapturoInstance.h"

#include "BenchClock.h"
#include "FolderWatch.h"
#include "ProcessStop.h"
#include "core/InstanceAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSettings>

#include <cstdio>

#include <unistd.h>

namespace capturo::bench {

namespace {

// Arguments the instance turns down for the program to print (help): asking with them changes
// nothing in it.
constexpr char question[] =
    R"({"arguments":["capturo","--help"],"workingDirectory":"/","activationToken":""})"
    "\n";
constexpr char expectedAnswer[] = "run-yourself";

QString benchRoot()
{
    return qEnvironmentVariable("CAPTURO_TEST_ROOT", QDir::tempPath());
}

} // namespace

CapturoInstance::CapturoInstance(QString program)
    : m_program(std::move(program))
    , m_outputPath(benchRoot() + QStringLiteral("/bench-capturo-output.txt"))
{}

CapturoInstance::~CapturoInstance()
{
    quit();
}

QString CapturoInstance::saveFolder()
{
    return benchRoot() + QStringLiteral("/bench-shots/capturo");
}

void CapturoInstance::writeSettings(const std::optional<UploadTarget> &upload)
{
    QDir().mkpath(saveFolder());
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                       QStringLiteral("Capturo"));
    settings.clear();
    settings.setValue(QStringLiteral("schemaVersion"), 1);
    settings.setValue(QStringLiteral("onboarding/done"), true);
    settings.setValue(QStringLiteral("capture/saveDirectory"), saveFolder());
    settings.setValue(QStringLiteral("capture/saveToDisk"), true);
    settings.setValue(QStringLiteral("capture/copyImageToClipboard"), false);
    // Like flameshot's, so that no balloon lands on the desktop the next program captures.
    settings.setValue(QStringLiteral("capture/showNotifications"), false);
    settings.setValue(QStringLiteral("capture/uploadAfterCapture"), upload.has_value());
    if (upload) {
        settings.setValue(QStringLiteral("storage/endpoint"), upload->endpoint);
        settings.setValue(QStringLiteral("storage/region"), upload->region);
        settings.setValue(QStringLiteral("storage/bucket"), upload->bucket);
        settings.setValue(QStringLiteral("storage/accessKeyId"), upload->accessKeyId);
        settings.setValue(QStringLiteral("storage/publicBaseUrl"), upload->publicBaseUrl);
        settings.setValue(QStringLiteral("tetherly/enabled"), true);
        settings.setValue(QStringLiteral("tetherly/apiBaseUrl"), upload->linkApiBaseUrl);
        settings.setValue(QStringLiteral("tetherly/domain"), upload->linkDomain);
    }
    settings.sync();
}

bool CapturoInstance::start()
{
    m_process.setStandardOutputFile(m_outputPath);
    m_process.setStandardErrorFile(m_outputPath, QIODevice::Append);
    if (!waitForChannel(20000)) {
        std::fprintf(stderr, "bench: the instance did not answer on its channel\n%s",
                     outputTail().c_str());
        return false;
    }
    return true;
}

bool CapturoInstance::waitForChannel(int timeoutMs)
{
    const QFileInfo socket(instanceSocketPath(instanceServerAddress()));
    FolderWatch created(socket.absolutePath(), FolderWatch::defaultMask);
    if (!created.problem().empty()) {
        std::fprintf(stderr, "bench: %s\n", created.problem().c_str());
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [&deadline] {
        return int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                   .count()));
    };
    m_process.start(m_program, {QStringLiteral("--background")});
    if (!m_process.waitForStarted(left()))
        return false;
    if (!QFileInfo::exists(socket.absoluteFilePath()) &&
        !created.waitFor(
            [&](const FolderWatch::Event &event) { return event.name == socket.fileName(); },
            left()))
        return false;
    // The socket file is there a moment before the instance listens on it.
    while (m_process.state() == QProcess::Running && left() > 0) {
        if (answers(left()))
            return true;
        m_process.waitForFinished(10);
    }
    return false;
}

bool CapturoInstance::answers(int timeoutMs)
{
    QLocalSocket channel;
    channel.connectToServer(instanceServerAddress());
    if (!channel.waitForConnected(timeoutMs))
        return false;
    channel.write(question);
    if (!channel.waitForBytesWritten(timeoutMs))
        return false;
    while (!channel.canReadLine()) {
        if (!channel.waitForReadyRead(timeoutMs))
            return false;
    }
    return channel.readLine().trimmed() == expectedAnswer;
}

void CapturoInstance::quit()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    QProcess::execute(m_program, {QStringLiteral("quit")});
    if (!m_process.waitForFinished(10000))
        stopProcess(m_process);
}

double CapturoInstance::cpuMs() const
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The name in parentheses may hold spaces; user and system time are the 12th and 13th
    // fields after it.
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

std::string CapturoInstance::outputTail() const
{
    QFile file(m_outputPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    return lines.mid(std::max<qsizetype>(0, lines.size() - 20)).join('\n').toStdString() + '\n';
}

} // namespace capturo::bench
