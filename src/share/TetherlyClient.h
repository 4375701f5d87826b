#pragma once

#include "share/ShortLinkAnswer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace capturo {

struct ShortLinkConfig
{
    QString apiBaseUrl;
    QString apiKey;
    QString domain;
    qint64 folderId = 0; // 0 or less: no folder
};

struct LinkResult
{
    bool ok = false;
    int httpStatus = 0;
    qint64 id = 0;
    QString shortUrl;
    QString code;
    QString message;
    bool retryable = false;
};

class TetherlyClient : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const LinkResult &)>;
    using DomainsCallback = std::function<void(const LinkResult &, const QStringList &)>;
    using FoldersCallback = std::function<void(const LinkResult &, const QList<LinkFolder> &)>;

    static constexpr int requestTimeoutMs = 30000;

    TetherlyClient(QNetworkAccessManager *network, QObject *parent = nullptr);

    void createLink(const ShortLinkConfig &config, const QString &target, const QString &slug,
                    const QString &title, Callback callback);
    void deleteLink(const ShortLinkConfig &config, qint64 linkId, Callback callback);
    void listDomains(const ShortLinkConfig &config, DomainsCallback callback);
    void listFolders(const ShortLinkConfig &config, FoldersCallback callback);

    // Tests shorten the transfer time-out.
    void setTimeout(int ms) { m_timeoutMs = ms; }

private:
    using Handler = std::function<void(const LinkResult &, const ShortLinkAnswer &)>;
    void send(const ShortLinkConfig &config, const QByteArray &method, const QString &path,
              const QByteArray &body, Handler handler);

    QNetworkAccessManager *m_network;
    int m_timeoutMs = requestTimeoutMs;
};

} // namespace capturo
