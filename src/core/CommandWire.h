#pragma once

#include "core/Command.h"

#include <QByteArray>

#include <optional>

namespace capturo {

// The form in which a later start hands its command to the running instance: one compact
// JSON object carrying only the members the kind needs.
[[nodiscard]] QByteArray encodeCommand(const Command &command);

// Anything that is not a well-formed command gives no value; the bytes come from another
// process and are never trusted further than that.
[[nodiscard]] std::optional<Command> decodeCommand(const QByteArray &bytes);

} // namespace capturo
