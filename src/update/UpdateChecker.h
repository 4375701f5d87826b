#pragma once

#include "update/UpdateInfo.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace capturo {

// Fetches the update manifest on request and, when automatic checks are on, shortly after start
// and then once a day; reports each check's outcome once through one of its signals.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds firstAutomaticCheck{30'000};
    static constexpr std::chrono::milliseconds automaticCheckInterval{86'400'000};
    static constexpr int transferTimeoutMs = 30'000;

    UpdateChecker(QNetworkAccessManager *network, const QString &runningVersion,
                  QObject *parent = nullptr);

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

    void check(bool manual);

Q_SIGNALS:
    void updateAvailable(capturo::UpdateInfo info, bool manual);
    void upToDate(bool manual);
    void checkFailed(QString error, bool manual);

private:
    [[nodiscard]] bool hasUsableUrl() const;
    void scheduleAutomatic();
    [[nodiscard]] bool requiresHttps() const;

    QNetworkAccessManager *m_network;
    QString m_runningVersion;
    QUrl m_manifestUrl;
    QTimer m_timer;
    bool m_automatic = false;
    bool m_busy = false;
    std::chrono::milliseconds m_firstInterval = firstAutomaticCheck;
    std::chrono::milliseconds m_repeatInterval = automaticCheckInterval;
};

} // namespace capturo
