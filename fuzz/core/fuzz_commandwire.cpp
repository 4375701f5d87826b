// libFuzzer entry point for the instance channel's decoder: whatever another process writes to
// the socket gives either no command or one the running instance can carry out as it is.
#include "core/CommandWire.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "command wire invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using capturo::Command;
    // No copy: reads past the end of the input show up under AddressSanitizer.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Command> command = capturo::decodeCommand(bytes);
    if (!command)
        return 0;

    check(!capturo::commandKindName(command->kind).isEmpty(), "a kind without a name");
    check(!capturo::captureModeName(command->mode).isEmpty(), "a capture mode without a name");
    check(!capturo::outputActionName(command->action).isEmpty(), "an action without a name");
    check(command->delayMs >= 0 && command->delayMs <= 60000, "a delay out of range");
    if (command->kind != Command::Capture) {
        check(command->delayMs == 0 && command->action == capturo::OutputAction::Default &&
                  command->mode == capturo::CaptureMode::Region,
              "capture details on another kind");
    }
    if (command->kind != Command::Edit && command->kind != Command::Import)
        check(command->path.isEmpty(), "a path on a kind that opens no file");

    // The sender encodes what it parsed from its own command line; anything the decoder
    // accepts must survive that trip unchanged.
    const std::optional<Command> again = capturo::decodeCommand(capturo::encodeCommand(*command));
    check(again.has_value(), "an accepted command that does not decode once encoded");
    check(*again == *command, "a command that changes when encoded and decoded");
    return 0;
}
