#pragma once

#include "update/UpdateInfo.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace capturo {

// Fetches the update manifest on request and, when automatic checks are on, shortly after start
// and then once a day; reports each check's outcome once through one of its signals. The
// manifest is outside input: it is read as it arrives, up to a size and a time, and a check the
// user asks for replaces one still waiting, so that the user always gets an answer.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds firstAutomaticCheck{30'000};
    static constexpr std::chrono::milliseconds automaticCheckInterval{86'400'000};
    static constexpr int transferTimeoutMs = 30'000;
    // A manifest is a few kilobytes; release notes are the only part of any length.
    static constexpr qsizetype maximumManifestBytes = 1024 * 1024;
    // However slowly a server keeps sending, a check ends after this.
    static constexpr std::chrono::milliseconds checkDeadline{60'000};

    UpdateChecker(QNetworkAccessManager *network, const QString &runningVersion,
                  QObject *parent = nullptr);
    ~UpdateChecker() override;

    // The manifest this build was made for: the maker's release manifest unless the build
    // named another.
    [[nodiscard]] static QString builtInManifestUrl();

    void setManifestUrl(const QUrl &url);
    [[nodiscard]] QUrl manifestUrl() const { return m_manifestUrl; }
    void setAutomatic(bool automatic);
    // The waits of the automatic checks; tests shorten them.
    void setAutomaticIntervals(std::chrono::milliseconds first, std::chrono::milliseconds repeat);
    [[nodiscard]] bool automaticCheckPending() const { return m_timer.isActive(); }
    // How long until the next automatic check; negative when none is due.
    [[nodiscard]] std::chrono::milliseconds nextAutomaticCheck() const
    {
        return m_timer.remainingTimeAsDuration();
    }
    [[nodiscard]] bool isChecking() const { return m_busy; }
    // Tests shorten the time a check may take.
    void setCheckDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

    void check(bool manual);

Q_SIGNALS:
    void updateAvailable(capturo::UpdateInfo info, bool manual);
    void upToDate(bool manual);
    void checkFailed(QString error, bool manual);

private:
    [[nodiscard]] bool hasUsableUrl() const;
    void scheduleAutomatic();
    [[nodiscard]] bool requiresHttps() const;
    void onFinished(QNetworkReply *reply, bool manual);
    // Moves what has arrived into the body; false once it has grown past the limit.
    [[nodiscard]] bool takeAvailable(QNetworkReply *reply);
    // Ends the running check without a word: its reply is aborted and forgotten.
    void abandon();
    void fail(const QString &reason, bool manual);

    QNetworkAccessManager *m_network;
    QString m_runningVersion;
    QUrl m_manifestUrl;
    QTimer m_timer;
    QTimer m_deadlineTimer;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_tooLarge = false;
    bool m_automatic = false;
    bool m_busy = false;
    std::chrono::milliseconds m_firstInterval = firstAutomaticCheck;
    std::chrono::milliseconds m_repeatInterval = automaticCheckInterval;
    std::chrono::milliseconds m_deadline = checkDeadline;
};

} // namespace capturo
