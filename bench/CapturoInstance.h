#pragma once

#include <QProcess>
#include <QString>

#include <optional>
#include <string>

namespace capturo::bench {

// The real program's running instance as a user has it: settings written beforehand, started in
// the background, and ready once it answers on its instance channel, which its event loop does
// only when the start is behind it. Gone with the object.
class CapturoInstance
{
public:
    // Where uploads go when the settings ask for one after every capture.
    struct UploadTarget
    {
        QString endpoint;
        QString region;
        QString bucket;
        QString accessKeyId;
        QString publicBaseUrl;
        QString linkApiBaseUrl;
        QString linkDomain;
    };

    explicit CapturoInstance(QString program);
    ~CapturoInstance();
    CapturoInstance(const CapturoInstance &) = delete;
    CapturoInstance &operator=(const CapturoInstance &) = delete;

    // The folder the instance saves into, emptied by whoever measures a save.
    [[nodiscard]] static QString saveFolder();

    // Saves without a notice or the clipboard, like the other programs measured; uploads too
    // when `upload` is given.
    static void writeSettings(const std::optional<UploadTarget> &upload = std::nullopt);

    [[nodiscard]] bool start();
    // One question on the instance channel, answered by the instance's event loop: whatever
    // reached the instance before has been taken in by then.
    [[nodiscard]] bool answers(int timeoutMs = 10000);
    void quit();

    [[nodiscard]] const QString &program() const { return m_program; }
    [[nodiscard]] qint64 processId() const { return m_process.processId(); }
    // The processor time the instance has used so far, in milliseconds.
    [[nodiscard]] double cpuMs() const;
    // The last lines the instance printed, for a failure message.
    [[nodiscard]] std::string outputTail() const;

private:
    bool waitForChannel(int timeoutMs);

    QString m_program;
    QString m_outputPath;
    QProcess m_process;
};

} // namespace capturo::bench
