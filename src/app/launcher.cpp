// What `capturo` runs first. A later start that only hands its command to the running instance
// does it here, with nothing loaded but Qt's core library: no display connection, no widgets,
// keychain, network or text recognition. Everything else replaces this process with the program
// itself, which sits beside it (CAPTURO_PROGRAM_FROM_LAUNCHER) and takes the same arguments.
#include "core/CommandLine.h"
#include "core/CommandWire.h"
#include "core/InstanceAddress.h"
#include "core/InstanceHandover.h"
#include "core/SingleInstance.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

using namespace capturo;

namespace {

constexpr int handoverTimeoutMs = 3000;

// Nothing listening yet, an error to explain in the user's language, or a launcher's startup
// feedback to end (which needs the display): those take the full start.
bool handedOver(int argc, char *argv[])
{
    if (std::getenv("DESKTOP_STARTUP_ID"))
        return false;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const ParseResult parsed = parseCommandLine(arguments);
    if (parsed.outcome != ParseResult::Run)
        return false;
    Command command = parsed.command;
    command.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QByteArray message = encodeCommand(command);
    if (!SingleInstance::fitsTheChannel(message))
        return false;
    return InstanceHandover::sendIfListening(instanceSocketPath(instanceServerAddress()), message,
                                             handoverTimeoutMs);
}

std::string selfPath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path));
    return length > 0 && size_t(length) < sizeof(path) ? std::string(path, size_t(length))
                                                       : std::string();
}

} // namespace

int main(int argc, char *argv[])
{
    if (handedOver(argc, argv))
        return 0;
    const std::string self = selfPath();
    if (self.empty()) {
        std::fprintf(stderr, "capturo: cannot tell where this program lies: %s\n",
                     std::strerror(errno));
        return 127;
    }
    // Start at login and restarts name the command users know, not the program behind it.
    ::setenv("CAPTURO_LAUNCHER", self.c_str(), 1);
    const std::string program = self.substr(0, self.rfind('/') + 1) + CAPTURO_PROGRAM_FROM_LAUNCHER;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "capturo: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
