#pragma once

#include "update/UpdateInfo.h"

#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace capturo {

// Downloads the new version's file while hashing it, refuses anything that does not match the
// manifest, and hands a verified file over: it replaces the running program file and arranges
// a restart. A download ends in exactly one `downloaded` or `failed`, unless it is cancelled.
class Updater : public QObject
{
    Q_OBJECT

public:
    enum class InstallMethod
    {
        Installer = 0,
        MacBundle = 1,
        AppImage = 2,
        Unsupported = 3
    };
    static constexpr int transferTimeoutMs = 60'000;
    // Without a size in the manifest a download still ends somewhere: far above any program
    // file, far below what would fill a disk or take hours.
    static constexpr qint64 maximumDownloadBytes = qint64(1) << 30;

    explicit Updater(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~Updater() override;

    // Tests lower the ceiling for downloads whose manifest names no size.
    void setMaximumDownloadSize(qint64 bytes) { m_maximumSize = bytes; }
    void download(const UpdateInfo &info, const QString &folder);
    // Stops a running download and deletes its partial file; a verified download stays.
    void cancel();
    [[nodiscard]] bool install(QString *error);

    [[nodiscard]] QString downloadedPath() const { return m_downloadedPath; }
    [[nodiscard]] static bool verifyFile(const QString &path, const QByteArray &sha256, qint64 size,
                                         QString *error);
    [[nodiscard]] static InstallMethod installMethod();

Q_SIGNALS:
    void progress(qint64 received, qint64 total);
    void downloaded(QString path);
    void failed(QString error);

private:
    void fail(const QString &text);
    [[nodiscard]] bool takeAvailable();
    void onFinished(QNetworkReply *reply);
    [[nodiscard]] static QString networkProblem(const QNetworkReply *reply);
    // The most the download may grow to: the manifest's size, or else the ceiling.
    [[nodiscard]] qint64 sizeLimit() const;
    [[nodiscard]] bool installAppImage(const QString &processId, QString *error);

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    UpdateInfo m_info;
    qint64 m_expectedSize = 0;
    qint64 m_maximumSize = maximumDownloadBytes;
    QString m_downloadedPath;
};

} // namespace capturo
