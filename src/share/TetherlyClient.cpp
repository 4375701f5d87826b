#include "share/TetherlyClient.h"

#include "share/ServerAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace capturo {

TetherlyClient::TetherlyClient(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{}

void TetherlyClient::send(const ShortLinkConfig &config, const QByteArray &method,
                          const QString &path, const QByteArray &body, Handler handler)
{
    QString base = config.apiBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QNetworkRequest request(QUrl(base + path, QUrl::TolerantMode));
    request.setTransferTimeout(m_timeoutMs);
    // Following would send the API key to whatever host the answer names.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + config.apiKey.toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));

    QNetworkReply *reply = m_network->sendCustomRequest(request, method, body);
    const auto answer = ServerAnswer::collect(reply);
    connect(reply, &QNetworkReply::finished, this, [reply, answer, handler = std::move(handler)] {
        reply->deleteLater();
        LinkResult result;
        result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const int status = result.httpStatus;
        if (status == 0) {
            result.retryable = true;
            result.message = tr("Could not reach Ostrane Tetherly: %1").arg(reply->errorString());
            handler(result, ShortLinkAnswer());
            return;
        }
        if (status >= 300 && status <= 399) {
            const QString target =
                ServerAnswer::shownText(QString::fromUtf8(reply->rawHeader("Location")));
            result.message =
                target.isEmpty()
                    ? tr("Ostrane Tetherly answered with a redirect (HTTP %1); Capturo does not "
                         "follow redirects with your API key.")
                          .arg(status)
                    : tr("Ostrane Tetherly answered with a redirect (HTTP %1) to %2; Capturo "
                         "does not follow redirects with your API key.")
                          .arg(status)
                          .arg(target);
            handler(result, ShortLinkAnswer());
            return;
        }
        const QByteArray bytes = answer->body(reply);
        if (answer->wasCut() && status >= 200 && status <= 299) {
            // The answers of this service are a few hundred bytes; a partial one would be read
            // as an answer without a link.
            result.message = tr("Ostrane Tetherly sent an answer longer than %1 KiB.")
                                 .arg(ServerAnswer::maximumBodyBytes / 1024);
            handler(result, ShortLinkAnswer());
            return;
        }
        const ShortLinkAnswer parsed = ShortLinkAnswer::parse(bytes);
        if (status < 200 || status > 299) {
            result.code = ServerAnswer::shownText(parsed.errorCode());
            const QString documentMessage = parsed.errorMessage();
            result.retryable = status == 408 || status == 429 || status >= 500;
            if (status == 401) {
                result.message = tr("Ostrane Tetherly rejected the API key. It may be missing, "
                                    "mistyped or revoked.");
            } else if (status == 429) {
                result.message =
                    tr("Ostrane Tetherly is rate limiting this key (600 requests a minute).");
            } else if (documentMessage.isEmpty()) {
                result.message = tr("Ostrane Tetherly answered HTTP %1.").arg(status);
            } else {
                result.message =
                    tr("Ostrane Tetherly: %1").arg(ServerAnswer::shownText(documentMessage));
            }
            handler(result, parsed);
            return;
        }
        result.ok = true;
        result.id = parsed.linkId();
        result.shortUrl = parsed.shortUrl();
        handler(result, parsed);
    });
}

void TetherlyClient::createLink(const ShortLinkConfig &config, const QString &target,
                                const QString &slug, const QString &title, Callback callback)
{
    QJsonObject body{{QStringLiteral("domain"), config.domain}, {QStringLiteral("target"), target}};
    if (!slug.isEmpty())
        body.insert(QStringLiteral("slug"), slug);
    if (!title.isEmpty())
        body.insert(QStringLiteral("title"), title);
    if (config.folderId > 0)
        body.insert(QStringLiteral("folder_id"), config.folderId);
    send(config, QByteArrayLiteral("POST"), QStringLiteral("/links"),
         QJsonDocument(body).toJson(QJsonDocument::Compact),
         [callback = std::move(callback)](const LinkResult &result, const ShortLinkAnswer &) {
             callback(result);
         });
}

void TetherlyClient::deleteLink(const ShortLinkConfig &config, qint64 linkId, Callback callback)
{
    send(config, QByteArrayLiteral("DELETE"), QStringLiteral("/links/%1").arg(linkId), QByteArray(),
         [callback = std::move(callback)](LinkResult result, const ShortLinkAnswer &) {
             // A link that no longer exists is as good as deleted.
             if (result.httpStatus == 404) {
                 result.ok = true;
                 result.retryable = false;
                 result.message.clear();
             }
             callback(result);
         });
}

void TetherlyClient::listDomains(const ShortLinkConfig &config, DomainsCallback callback)
{
    send(config, QByteArrayLiteral("GET"), QStringLiteral("/domains"), QByteArray(),
         [callback = std::move(callback)](const LinkResult &result, const ShortLinkAnswer &answer) {
             callback(result, result.ok ? answer.domains() : QStringList());
         });
}

void TetherlyClient::listFolders(const ShortLinkConfig &config, FoldersCallback callback)
{
    send(config, QByteArrayLiteral("GET"), QStringLiteral("/folders"), QByteArray(),
         [callback = std::move(callback)](const LinkResult &result, const ShortLinkAnswer &answer) {
             callback(result, result.ok ? answer.folders() : QList<LinkFolder>());
         });
}

} // namespace capturo
