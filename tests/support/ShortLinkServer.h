#pragma once

#include "support/FaultServer.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

namespace capturo::test {

// A loopback short-link service: links, domains and folders behind a Bearer key, with the
// answers the short-link client relies on (created links carry id, domain and slug; lists are
// objects with "items"; errors are {"error": {"code", "message"}}; a taken slug is HTTP 422; an
// unknown folder is "folder_not_found"). Scripted faults go through server().
class ShortLinkServer : public QObject
{
    Q_OBJECT

public:
    struct Link
    {
        qint64 id = 0;
        QString domain;
        QString slug;
        QString target;
        QString title;
        qint64 folderId = 0;
    };

    explicit ShortLinkServer(const QString &apiKey, QObject *parent = nullptr);

    [[nodiscard]] bool listen() { return m_server.listen(); }
    [[nodiscard]] QString apiBaseUrl() const;
    [[nodiscard]] FaultServer &server() { return m_server; }

    void setDomains(const QStringList &domains) { m_domains = domains; }
    void addFolder(qint64 id, const QString &name) { m_folders.insert(id, name); }
    void takeSlug(const QString &slug) { m_takenSlugs.insert(slug); }
    // Answer new links without a slug in the body (an older service version did).
    void setOmitSlugInAnswer(bool omit) { m_omitSlug = omit; }

    [[nodiscard]] const QMap<qint64, Link> &links() const { return m_links; }
    [[nodiscard]] QList<QJsonObject> createBodies() const { return m_createBodies; }

private:
    FaultServer::Reply handle(const FaultServer::Request &request);

    FaultServer m_server;
    QString m_apiKey;
    QStringList m_domains;
    QMap<qint64, QString> m_folders;
    QSet<QString> m_takenSlugs;
    QMap<qint64, Link> m_links;
    QList<QJsonObject> m_createBodies;
    qint64 m_nextId = 1001;
    bool m_omitSlug = false;
};

} // namespace capturo::test
