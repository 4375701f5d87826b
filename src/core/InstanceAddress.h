#pragma once

#include <QString>

namespace capturo {

// The per-user name of the instance channel: every process of one user (one home folder)
// computes the same name, other users a different one.
[[nodiscard]] QString instanceServerName();

// Where this user's instance listens: the name inside $XDG_RUNTIME_DIR when that folder is
// this user's own, so no other user can squat on it; otherwise inside a folder of the user's
// own in the temporary folder (runtime-<user>, 0700); only when neither can be had, the bare
// name, which lands in the shared temporary folder.
[[nodiscard]] QString instanceServerAddress();

// The socket file that a server listening under `serverName` creates.
[[nodiscard]] QString instanceSocketPath(const QString &serverName);

} // namespace capturo
