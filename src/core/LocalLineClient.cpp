#include "core/LocalLineClient.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace capturo {

namespace {

bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd ready{fd, events, 0};
    int result = 0;
    do {
        result = ::poll(&ready, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

} // namespace

LocalLineClient::~LocalLineClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LocalLineClient::connectTo(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_fd >= 0 || path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    int connected = -1;
    do {
        connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    } while (connected != 0 && errno == EINTR);
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return connected == 0 && getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

bool LocalLineClient::writeAll(std::string_view bytes, int timeoutMs)
{
    while (!bytes.empty()) {
        const ssize_t written =
            ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            bytes.remove_prefix(size_t(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (!(written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ||
                   !waitFor(m_fd, POLLOUT, timeoutMs)) {
            return false;
        }
    }
    return true;
}

std::string LocalLineClient::readLine(int timeoutMs, size_t maximum)
{
    std::string line;
    char buffer[256];
    while (line.find('\n') == std::string::npos) {
        if (line.size() > maximum || !waitFor(m_fd, POLLIN, timeoutMs))
            return {};
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        line.append(buffer, size_t(got));
    }
    line.erase(line.find('\n'));
    return line.size() > maximum ? std::string() : line;
}

} // namespace capturo
