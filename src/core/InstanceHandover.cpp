#include "core/InstanceHandover.h"

#include "core/LocalLineClient.h"

#include <QFile>

namespace capturo {

bool InstanceHandover::sendIfListening(const QString &socketPath, const QByteArray &message,
                                       int timeoutMs)
{
    LocalLineClient client;
    return client.connectTo(QFile::encodeName(socketPath).toStdString()) &&
           client.writeAll(std::string_view(message.constData(), size_t(message.size())),
                           timeoutMs) &&
           client.writeAll("\n", timeoutMs);
}

} // namespace capturo
