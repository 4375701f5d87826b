#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QNetworkReply;

namespace capturo {

// What a server sends back is outside input of any size and shape. This keeps the part of it
// the program reads bounded and turns its words into something safe to show.
class ServerAnswer
{
public:
    // Error documents and service answers are a few hundred bytes; anything far beyond is
    // not worth reading.
    static constexpr qsizetype maximumBodyBytes = 65536;

    // Starts collecting the reply's body; once more than `limit` bytes arrive the transfer is
    // aborted, so a server cannot fill memory or keep the program parsing for minutes.
    [[nodiscard]] static std::shared_ptr<ServerAnswer> collect(QNetworkReply *reply,
                                                               qsizetype limit = maximumBodyBytes);

    // The first `limit` bytes of the body; call from the reply's finished signal.
    [[nodiscard]] QByteArray body(QNetworkReply *reply);
    // More than `limit` bytes came, and the rest was never read.
    [[nodiscard]] bool wasCut() const { return m_cut; }

    // One line of plain words, at most a few hundred characters, whatever markup, line breaks
    // or length the server's text had: it goes into notifications, labels and the history.
    [[nodiscard]] static QString shownText(const QString &text);

private:
    explicit ServerAnswer(qsizetype limit)
        : m_limit(limit)
    {}
    void take(QNetworkReply *reply);

    qsizetype m_limit;
    QByteArray m_body;
    bool m_cut = false;
};

} // namespace capturo
