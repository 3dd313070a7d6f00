/*
 * Sends state texts to the service manager as single datagrams over a Unix socket, and provides
 * the receiving end for tests. The sender looks up NOTIFY_SOCKET on each call and keeps no socket
 * between calls. The listener binds a path of its own and does not set the variable, so its user
 * has to put that path there before a sender can reach it.
 */
#include "platform/service/notify.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::service {

bool notifyServiceManager(std::string_view state) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || !*path) return false;
    std::string name(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The strict limit leaves room for the terminating zero that a path address counts: "/a" adds
    // 3 bytes to the length, the abstract "@a" only 2.
    if (name.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, name.data(), name.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (name[0] == '@')
        addr.sun_path[0] = '\0'; // an abstract socket: no terminating zero counts
    else
        ++len;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ssize_t n =
        ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), len);
    ::close(fd);
    return n == static_cast<ssize_t>(state.size());
}

bool startedByServiceManager() {
    const char* notify = std::getenv("NOTIFY_SOCKET");
    const char* invocation = std::getenv("INVOCATION_ID");
    return (notify && *notify) || (invocation && *invocation);
}

} // namespace platform::service

#include <poll.h>

namespace platform::service {

NotifyListener::~NotifyListener() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

bool NotifyListener::open(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = path.string();
    if (p.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    ::unlink(p.c_str());
    // Any old entry at the path is unlinked first, since bind fails on an existing name. After a
    // failure fd_ returns to -1, so the destructor unlinks nothing.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = path;
    return true;
}

std::optional<std::string> NotifyListener::receive(int timeoutMs) {
    if (fd_ < 0) return std::nullopt;
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, timeoutMs) <= 0) return std::nullopt;
    char buf[512];
    // A datagram longer than 512 bytes is cut off; an empty one gives an empty string, not
    // nullopt.
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

} // namespace platform::service
