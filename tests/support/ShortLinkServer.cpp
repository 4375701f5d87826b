#include "support/ShortLinkServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace capturo::test {

namespace {

FaultServer::Reply errorReply(int status, const char *code, const char *message)
{
    const QJsonObject body{{QStringLiteral("error"),
                            QJsonObject{{QStringLiteral("code"), QString::fromUtf8(code)},
                                        {QStringLiteral("message"), QString::fromUtf8(message)}}}};
    return FaultServer::Reply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

FaultServer::Reply jsonReply(int status, const QJsonObject &object)
{
    return FaultServer::Reply::json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

ShortLinkServer::ShortLinkServer(const QString &apiKey, QObject *parent)
    : QObject(parent)
    , m_apiKey(apiKey)
{
    m_server.setHandler([this](const FaultServer::Request &request) { return handle(request); });
}

QString ShortLinkServer::apiBaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(m_server.port());
}

FaultServer::Reply ShortLinkServer::handle(const FaultServer::Request &request)
{
    if (request.header("authorization") != "Bearer " + m_apiKey.toUtf8())
        return errorReply(401, "unauthorized", "Invalid API key");

    const QString path = request.path();
    if (request.method == "POST" && path == QLatin1String("/api/links")) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        m_createBodies.append(body);
        const QString domain = body.value(QLatin1String("domain")).toString();
        if (domain.isEmpty() || !m_domains.contains(domain))
            return errorReply(400, "domain_not_allowed", "This domain is not available");
        const qint64 folderId = body.value(QLatin1String("folder_id")).toInteger();
        if (body.contains(QLatin1String("folder_id")) && !m_folders.contains(folderId))
            return errorReply(404, "folder_not_found", "Folder not found");
        QString slug = body.value(QLatin1String("slug")).toString();
        if (slug.isEmpty()) {
            do {
                slug = QStringLiteral("s%1").arg(QRandomGenerator::global()->bounded(100000));
            } while (m_takenSlugs.contains(slug));
        } else if (m_takenSlugs.contains(slug)) {
            return errorReply(422, "slug_taken", "This slug is already in use");
        }
        m_takenSlugs.insert(slug);
        Link link{m_nextId++,
                  domain,
                  slug,
                  body.value(QLatin1String("target")).toString(),
                  body.value(QLatin1String("title")).toString(),
                  folderId};
        m_links.insert(link.id, link);
        QJsonObject answer{{QStringLiteral("id"), link.id},
                           {QStringLiteral("domain"), link.domain},
                           {QStringLiteral("target"), link.target}};
        if (!m_omitSlug)
            answer.insert(QStringLiteral("slug"), link.slug);
        return jsonReply(201, answer);
    }
    if (request.method == "DELETE" && path.startsWith(QLatin1String("/api/links/"))) {
        bool ok = false;
        const qint64 id = path.mid(int(qstrlen("/api/links/"))).toLongLong(&ok);
        if (!ok || !m_links.contains(id))
            return errorReply(404, "not_found", "Link not found");
        m_links.remove(id);
        return FaultServer::Reply::status_(204);
    }
    if (request.method == "GET" && path == QLatin1String("/api/domains")) {
        QJsonArray items;
        for (const QString &domain : std::as_const(m_domains))
            items.append(QJsonObject{{QStringLiteral("domain"), domain}});
        return jsonReply(200, {{QStringLiteral("items"), items}});
    }
    if (request.method == "GET" && path == QLatin1String("/api/folders")) {
        QJsonArray items;
        for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it)
            items.append(QJsonObject{{QStringLiteral("id"), it.key()},
                                     {QStringLiteral("name"), it.value()}});
        return jsonReply(200, {{QStringLiteral("items"), items}});
    }
    return errorReply(404, "not_found", "No such endpoint");
}

} // namespace capturo::test
