// What `capturo` runs first. A later start hands its arguments to the running instance here,
// with nothing loaded but the C library and a hash function: no Qt, display connection,
// widgets, keychain, network or text recognition. The instance parses them as the program
// would and answers whether it carries the command out. Everything else (nothing listening, an
// instance that leaves the arguments to the program, help, errors to print, a launcher's
// startup feedback) replaces this process with the program itself, which lies beside it
// (CAPTURO_PROGRAM_FROM_LAUNCHER) and takes the same arguments.
//
// The instance's address is computed as the program computes it: the name from the home
// folder's hash, inside $XDG_RUNTIME_DIR when that folder is this user's own. Where that
// computation needs more than this file does (an unusual path, no private runtime folder), the
// program does the hand-over itself.
#include "core/LocalLineClient.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int answerTimeoutMs = 3000;
// The instance's answers (core/CommandWire.h).
constexpr std::string_view taken = "taken";
constexpr std::string_view refused = "refused ";

// An absolute path that Qt's path cleaning would leave as it is, so that this process and the
// program name the same folder.
bool isCleanAbsolutePath(const std::string &path)
{
    if (path.empty() || path.front() != '/')
        return false;
    if (path == "/")
        return true;
    if (path.back() == '/')
        return false;
    const std::string wrapped = path + '/';
    return wrapped.find("//") == std::string::npos && wrapped.find("/./") == std::string::npos &&
           wrapped.find("/../") == std::string::npos;
}

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::optional<std::string> instanceSocketPath()
{
    std::string home = environment("HOME");
    if (home.empty())
        home = "/";
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!isCleanAbsolutePath(home) || !isCleanAbsolutePath(runtime))
        return std::nullopt;
    struct stat status
    {};
    if (::stat(runtime.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;

    sha256_ctx hash;
    sha256_init(&hash);
    sha256_update(&hash, home.size(), reinterpret_cast<const uint8_t *>(home.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&hash, sizeof(digest), digest);
    std::string name = "capturo-";
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 0xf];
    }
    std::string path = runtime == "/" ? "/" + name : runtime + "/" + name;
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    return path;
}

void appendJsonString(std::string &out, const std::string &text)
{
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// One line of compact JSON: the arguments, the working directory and the activation token.
std::optional<std::string> handoverMessage(int argc, char *argv[])
{
    char directory[PATH_MAX];
    if (!::getcwd(directory, sizeof(directory)))
        return std::nullopt;
    std::string message = "{\"arguments\":[";
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            message += ',';
        appendJsonString(message, argv[i]);
    }
    message += "],\"workingDirectory\":";
    appendJsonString(message, directory);
    message += ",\"activationToken\":";
    appendJsonString(message, environment("XDG_ACTIVATION_TOKEN"));
    message += "}\n";
    // The instance reads no more than this from one connection.
    if (message.size() > 65536)
        return std::nullopt;
    return message;
}

// What became of the arguments handed to the running instance.
enum class Handover
{
    Taken,
    Refused,     // the instance said why; it is printed and the start fails
    RunYourself, // or nothing listens, or no answer came
};

Handover handOver(int argc, char *argv[])
{
    // A launcher's startup feedback is ended through the display, which only the program opens.
    if (std::getenv("DESKTOP_STARTUP_ID"))
        return Handover::RunYourself;
    const std::optional<std::string> path = instanceSocketPath();
    const std::optional<std::string> message = handoverMessage(argc, argv);
    if (!path || !message)
        return Handover::RunYourself;

    capturo::LocalLineClient instance;
    if (!instance.connectTo(*path) || !instance.writeAll(*message, answerTimeoutMs))
        return Handover::RunYourself;
    const std::string answer = instance.readLine(answerTimeoutMs, 4096);
    if (answer == taken)
        return Handover::Taken;
    if (answer.starts_with(refused)) {
        std::fprintf(stderr, "%s\n", answer.c_str() + refused.size());
        return Handover::Refused;
    }
    return Handover::RunYourself;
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
    switch (handOver(argc, argv)) {
    case Handover::Taken:
        return 0;
    case Handover::Refused:
        return 1;
    case Handover::RunYourself:
        break;
    }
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
