#pragma once

#include <string>
#include <string_view>

namespace capturo {

// A connection to a local socket of this user's, for one line out and perhaps one line back.
// Plain C and C++ only, so that the launcher, which loads no Qt, shares it with the program.
class LocalLineClient
{
public:
    LocalLineClient() = default;
    ~LocalLineClient();
    LocalLineClient(const LocalLineClient &) = delete;
    LocalLineClient &operator=(const LocalLineClient &) = delete;

    // False when nothing listens at `path`, or the peer runs as another user: the socket may lie
    // in a folder where anyone can create a file of that name.
    [[nodiscard]] bool connectTo(const std::string &path);
    // False unless every byte was written; a peer that stops reading holds it up for at most
    // `timeoutMs` at a time.
    [[nodiscard]] bool writeAll(std::string_view bytes, int timeoutMs);
    // The next line without its line feed; empty when the peer closed first, sent more than
    // `maximum` bytes or stayed silent for `timeoutMs`.
    [[nodiscard]] std::string readLine(int timeoutMs, size_t maximum);

private:
    int m_fd = -1;
};

} // namespace capturo
