#pragma once

#include "core/Command.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace capturo {

// The form in which a later start hands its command to the running instance: one compact
// JSON object carrying only the members the kind needs.
[[nodiscard]] QByteArray encodeCommand(const Command &command);

// Anything that is not a well-formed command gives no value; the bytes come from another
// process and are never trusted further than that.
[[nodiscard]] std::optional<Command> decodeCommand(const QByteArray &bytes);

// What the `capturo` launcher hands over instead of a command: its arguments as they were given,
// its working directory and its activation token, so that the instance parses them. The
// launcher loads no parser of its own; it waits for one of the two answers below.
struct HandedOverArguments
{
    QStringList arguments; // starting with the program path
    QString workingDirectory;
    QString activationToken;
};
[[nodiscard]] std::optional<HandedOverArguments> decodeHandedOverArguments(const QByteArray &bytes);

// The instance's answers to handed-over arguments: it carries the command out, or the launcher
// is to run the program itself (help, an error to print, anything but a command to run).
inline constexpr char handoverTaken[] = "taken";
inline constexpr char handoverRunYourself[] = "run-yourself";
// The answer to any command the instance will not carry out (a file that is not there, a
// capture while one is open): this, then why, in the user's language, for the sender to print
// before it exits with a failure.
inline constexpr char handoverRefused[] = "refused ";

} // namespace capturo
