#pragma once

#include <QByteArray>
#include <QString>

namespace capturo {

// The sending side of the instance channel for a later start that only hands its command
// over. It needs no application object, event loop or network module, so that such a start
// loads little more than the C library before the command is on its way.
class InstanceHandover
{
public:
    // Sends `message` and its line feed to the instance listening at `socketPath`, when one
    // listens there now and runs as this user. Gives up at once when nothing listens; a peer
    // that stops reading holds it up for at most `timeoutMs`. True when every byte was written.
    // With `answer`, also waits as long for the instance's answer line (empty when none came).
    [[nodiscard]] static bool sendIfListening(const QString &socketPath, const QByteArray &message,
                                              int timeoutMs, QByteArray *answer = nullptr);
};

} // namespace capturo
