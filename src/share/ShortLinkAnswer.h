#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace capturo {

struct LinkFolder
{
    qint64 id = 0;
    QString name;
};

// The body of an answer from the short-link service: an "error" object on failure, the link on
// creation, an "items" array for the lists. A body that is not a JSON object reads as an empty
// one, so every question has an answer (an empty one when the body does not hold it).
class ShortLinkAnswer
{
public:
    [[nodiscard]] static ShortLinkAnswer parse(const QByteArray &body);

    // The error object's texts as the server wrote them; they go through
    // ServerAnswer::shownText before anyone sees them.
    [[nodiscard]] QString errorCode() const;
    [[nodiscard]] QString errorMessage() const;

    // A created link.
    [[nodiscard]] qint64 linkId() const;
    // "https://<domain>/<slug>", or empty unless the answer names both.
    [[nodiscard]] QString shortUrl() const;

    // The non-empty domains in the answer's order.
    [[nodiscard]] QStringList domains() const;
    // The folders with an id above 0, sorted by name for a chooser.
    [[nodiscard]] QList<LinkFolder> folders() const;

private:
    QJsonObject m_object;
};

} // namespace capturo
