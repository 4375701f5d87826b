#include "update/UpdateChecker.h"

#include "core/LogCategories.h"
#include "core/ProductConstants.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace capturo {

UpdateChecker::UpdateChecker(QNetworkAccessManager *network, const QString &runningVersion,
                             QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_runningVersion(runningVersion)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        check(false);
        m_timer.start(m_repeatInterval);
    });
}

QString UpdateChecker::builtInManifestUrl()
{
#ifdef CAPTURO_UPDATE_MANIFEST_URL
    return QStringLiteral(CAPTURO_UPDATE_MANIFEST_URL);
#else
    return QLatin1String(product::releaseManifestUrl);
#endif
}

bool UpdateChecker::hasUsableUrl() const
{
    return m_manifestUrl.isValid() && !m_manifestUrl.isEmpty();
}

void UpdateChecker::setManifestUrl(const QUrl &url)
{
    m_manifestUrl = url;
    scheduleAutomatic();
}

void UpdateChecker::setAutomatic(bool automatic)
{
    m_automatic = automatic;
    scheduleAutomatic();
}

void UpdateChecker::setAutomaticIntervals(std::chrono::milliseconds first,
                                          std::chrono::milliseconds repeat)
{
    m_firstInterval = first;
    m_repeatInterval = repeat;
}

void UpdateChecker::scheduleAutomatic()
{
    if (!m_automatic || !hasUsableUrl()) {
        m_timer.stop();
        return;
    }
    if (!m_timer.isActive())
        m_timer.start(m_firstInterval);
}

// A test server on this machine may serve plain http, and so may the addresses it hands out;
// anywhere else the manifest's addresses must be https.
bool UpdateChecker::requiresHttps() const
{
    if (m_manifestUrl.scheme() == QLatin1String("https"))
        return true;
    const QString host = m_manifestUrl.host();
    return !(host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}

void UpdateChecker::check(bool manual)
{
    if (!hasUsableUrl()) {
        Q_EMIT checkFailed(tr("This copy of Capturo was built without an update address."), manual);
        return;
    }
    if (m_busy)
        return;
    m_busy = true;

    QNetworkRequest request(m_manifestUrl);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Capturo/%1").arg(m_runningVersion));
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, manual] {
        reply->deleteLater();
        m_busy = false;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.toInt();
        if (reply->error() != QNetworkReply::NoError || code < 200 || code > 299) {
            const QString reason = status.isValid()
                                       ? tr("The update server answered HTTP %1.").arg(code)
                                       : reply->errorString();
            qCInfo(lcUpdate).noquote() << "Update check failed:" << reason;
            Q_EMIT checkFailed(tr("Could not check for updates: %1").arg(reason), manual);
            return;
        }
        QString error;
        const std::optional<UpdateInfo> info =
            parseUpdateInfo(reply->readAll(), platformKey(), requiresHttps(), &error);
        if (!info) {
            Q_EMIT checkFailed(error, manual);
            return;
        }
        if (isNewer(info->version, m_runningVersion)) {
            qCInfo(lcUpdate).noquote() << "Capturo" << info->version << "is available";
            Q_EMIT updateAvailable(*info, manual);
        } else {
            Q_EMIT upToDate(manual);
        }
    });
}

} // namespace capturo
