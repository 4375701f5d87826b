#include "update/UpdateChecker.h"

#include "core/LogCategories.h"
#include "core/ProductConstants.h"
#include "core/Sentence.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace capturo {

UpdateChecker::UpdateChecker(QNetworkAccessManager *network, const QString &runningVersion,
                             QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_runningVersion(runningVersion)
{
    m_timer.setSingleShot(true);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        check(false);
        m_timer.start(m_repeatInterval);
    });
}

UpdateChecker::~UpdateChecker()
{
    abandon();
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
    if (m_busy) {
        // The automatic check needs no second voice; the user does want an answer, and a check
        // stuck on a slow server would give none for a long time.
        if (!manual)
            return;
        abandon();
    }
    m_busy = true;
    m_body.clear();
    m_tooLarge = false;

    QNetworkRequest request(m_manifestUrl);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Capturo/%1").arg(m_runningVersion));
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // The transfer timeout only notices a silent server; this also ends a trickling one.
    m_deadlineTimer.disconnect(this);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this, manual] {
        abandon();
        fail(tr("The update server did not send the update information in time."), manual);
    });
    m_deadlineTimer.start(m_deadline);
    // Read as it arrives: what stays unread is buffered inside the reply without bound.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, manual] {
        if (!takeAvailable(reply))
            onFinished(reply, manual);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, manual] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumManifestBytes) {
            m_tooLarge = true;
            onFinished(reply, manual);
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, manual] { onFinished(reply, manual); });
}

bool UpdateChecker::takeAvailable(QNetworkReply *reply)
{
    if (m_tooLarge)
        return false;
    m_body += reply->read(maximumManifestBytes + 1 - m_body.size());
    if (m_body.size() > maximumManifestBytes) {
        m_tooLarge = true;
        m_body.clear();
        return false;
    }
    return true;
}

void UpdateChecker::abandon()
{
    m_deadlineTimer.stop();
    m_busy = false;
    m_body.clear();
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UpdateChecker::fail(const QString &reason, bool manual)
{
    qCInfo(lcUpdate).noquote() << "Update check failed:" << reason;
    Q_EMIT checkFailed(tr("Could not check for updates: %1").arg(reason), manual);
}

void UpdateChecker::onFinished(QNetworkReply *reply, bool manual)
{
    if (reply != m_reply)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // The transfer timeout is the one way a current reply is cancelled without us; the reply
    // calls it "Operation canceled".
    const bool silent =
        error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
    const QString errorText =
        silent ? tr("it sent nothing for %n second(s)", nullptr, transferTimeoutMs / 1000)
               : withoutFinalStop(reply->errorString());
    const bool tooLarge = m_tooLarge || !takeAvailable(reply);
    const QByteArray body = std::exchange(m_body, {});
    abandon();

    if (tooLarge) {
        fail(tr("The update information is larger than %1.")
                 .arg(QLocale().formattedDataSize(maximumManifestBytes, 0,
                                                  QLocale::DataSizeIecFormat)),
             manual);
        return;
    }
    if (!status.isValid() && error != QNetworkReply::NoError) {
        // Said so that it cannot be taken for a fault of the storage or the upload.
        fail(tr("The update server %1 could not be reached (%2).")
                 .arg(m_manifestUrl.host(), errorText),
             manual);
        return;
    }
    if (code < 200 || code > 299) {
        fail(tr("The update server answered HTTP %1.").arg(code), manual);
        return;
    }
    if (error != QNetworkReply::NoError) {
        fail(tr("The update server broke off its answer (%1).").arg(errorText), manual);
        return;
    }
    QString parseError;
    const std::optional<UpdateInfo> info =
        parseUpdateInfo(body, platformKey(), requiresHttps(), &parseError);
    if (!info) {
        Q_EMIT checkFailed(parseError, manual);
        return;
    }
    if (isNewer(info->version, m_runningVersion)) {
        qCInfo(lcUpdate).noquote() << "Capturo" << info->version << "is available";
        Q_EMIT updateAvailable(*info, manual);
    } else {
        Q_EMIT upToDate(manual);
    }
}

} // namespace capturo
