#include "core/InstanceHandover.h"

#include "core/LocalLineClient.h"

#include <QFile>

namespace capturo {

namespace {

// An answer is a word, or a sentence saying why a command was refused.
constexpr size_t maximumAnswerBytes = 4096;

} // namespace

bool InstanceHandover::sendIfListening(const QString &socketPath, const QByteArray &message,
                                       int timeoutMs, QByteArray *answer)
{
    LocalLineClient client;
    const bool sent =
        client.connectTo(QFile::encodeName(socketPath).toStdString()) &&
        client.writeAll(std::string_view(message.constData(), size_t(message.size())), timeoutMs) &&
        client.writeAll("\n", timeoutMs);
    if (sent && answer)
        *answer = QByteArray::fromStdString(client.readLine(timeoutMs, maximumAnswerBytes));
    return sent;
}

} // namespace capturo
