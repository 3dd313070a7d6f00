// The readiness protocol of the service manager: a daemon started as a notify service sends "READY=1"
// once it serves and "STOPPING=1" when it begins to stop, as one datagram each to the socket that the
// manager names in NOTIFY_SOCKET (a path, or an abstract name after "@").
#pragma once

#include <string_view>

namespace platform::service {

// Sends `state` to the socket of NOTIFY_SOCKET. True when it was sent; false without the variable (the
// program was not started as a notify service) or when the socket refuses it.
bool notifyServiceManager(std::string_view state);

// Whether the service manager started the program (it sets NOTIFY_SOCKET or INVOCATION_ID).
bool startedByServiceManager();

} // namespace platform::service

#include <filesystem>
#include <optional>
#include <string>

namespace platform::service {

// A stand-in of the service manager's notify socket (for tests): a datagram socket at a path that
// collects the states a daemon sends.
class NotifyListener {
public:
    NotifyListener() = default;
    ~NotifyListener();
    NotifyListener(const NotifyListener&) = delete;
    NotifyListener& operator=(const NotifyListener&) = delete;

    bool open(const std::filesystem::path& path);
    // The next datagram, or nullopt when none came within timeoutMs.
    std::optional<std::string> receive(int timeoutMs);

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace platform::service
