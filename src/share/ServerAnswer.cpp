#include "share/ServerAnswer.h"

#include <QNetworkReply>
#include <QRegularExpression>

namespace capturo {

namespace {

// The first `size` code units, one fewer where that would split a character in two.
QString leftWhole(const QString &text, qsizetype size)
{
    if (size > 0 && size < text.size() && text.at(size - 1).isHighSurrogate() &&
        text.at(size).isLowSurrogate())
        --size;
    return text.left(size);
}

// A JSON escape can give half a character. The markup pattern matches nothing at all in text
// that is not valid UTF-16, so halves become replacement characters first.
QString withoutBrokenCharacters(QString text)
{
    if (text.isValidUtf16())
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

std::shared_ptr<ServerAnswer> ServerAnswer::collect(QNetworkReply *reply, qsizetype limit)
{
    std::shared_ptr<ServerAnswer> answer(new ServerAnswer(limit));
    // Read as it arrives: what is left unread stays buffered inside the reply without bound.
    QObject::connect(reply, &QIODevice::readyRead, reply,
                     [reply, weak = std::weak_ptr<ServerAnswer>(answer)] {
                         if (const auto answer = weak.lock())
                             answer->take(reply);
                     });
    return answer;
}

void ServerAnswer::take(QNetworkReply *reply)
{
    // An aborted reply is closed; what it had delivered was taken as it came.
    if (!reply->isOpen())
        return;
    if (m_cut) {
        reply->skip(reply->bytesAvailable());
        return;
    }
    m_body += reply->read(m_limit + 1 - m_body.size());
    if (m_body.size() > m_limit) {
        m_body.truncate(m_limit);
        m_cut = true;
        // abort() finishes the reply at once; its status line and headers stay readable.
        if (reply->isRunning())
            reply->abort();
    }
}

QByteArray ServerAnswer::body(QNetworkReply *reply)
{
    take(reply);
    return m_body;
}

QString ServerAnswer::shownText(const QString &text)
{
    constexpr qsizetype longest = 300;
    // Only the start can be shown, so only the start is cleaned.
    QString line = withoutBrokenCharacters(leftWhole(text, longest * 8)).simplified();
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    line.remove(tags);
    line = line.simplified();
    if (line.size() > longest)
        line = leftWhole(line, longest - 1) + QChar(0x2026);
    return line;
}

} // namespace capturo
