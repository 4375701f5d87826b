#include "share/ShortLinkAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace capturo {

ShortLinkAnswer ShortLinkAnswer::parse(const QByteArray &body)
{
    ShortLinkAnswer answer;
    answer.m_object = QJsonDocument::fromJson(body).object();
    return answer;
}

QString ShortLinkAnswer::errorCode() const
{
    return m_object.value(QLatin1String("error"))
        .toObject()
        .value(QLatin1String("code"))
        .toString();
}

QString ShortLinkAnswer::errorMessage() const
{
    return m_object.value(QLatin1String("error"))
        .toObject()
        .value(QLatin1String("message"))
        .toString();
}

qint64 ShortLinkAnswer::linkId() const
{
    return m_object.value(QLatin1String("id")).toInteger();
}

QString ShortLinkAnswer::shortUrl() const
{
    const QString domain = m_object.value(QLatin1String("domain")).toString();
    const QString slug = m_object.value(QLatin1String("slug")).toString();
    if (domain.isEmpty() || slug.isEmpty())
        return {};
    return QStringLiteral("https://%1/%2").arg(domain, slug);
}

QStringList ShortLinkAnswer::domains() const
{
    QStringList domains;
    const QJsonArray items = m_object.value(QLatin1String("items")).toArray();
    for (const QJsonValue &item : items) {
        const QString domain = item.toObject().value(QLatin1String("domain")).toString();
        if (!domain.isEmpty())
            domains.append(domain);
    }
    return domains;
}

QList<LinkFolder> ShortLinkAnswer::folders() const
{
    QList<LinkFolder> folders;
    const QJsonArray items = m_object.value(QLatin1String("items")).toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject folder = item.toObject();
        const qint64 id = folder.value(QLatin1String("id")).toInteger();
        if (id > 0)
            folders.append({id, folder.value(QLatin1String("name")).toString()});
    }
    std::stable_sort(folders.begin(), folders.end(), [](const LinkFolder &a, const LinkFolder &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return folders;
}

} // namespace capturo
