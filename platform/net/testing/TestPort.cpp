#include "platform/net/testing/TestPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform::net::testing {

namespace {

// Below it: the suite's fixed ports (7777, 7778) and the well-known services.
constexpr int kLowest = 10000;

std::filesystem::path LockFile(std::uint16_t port) {
    // Machine-wide on purpose: the folder of temporary files can differ between two test runs.
    return "/tmp/suite-port-" + std::to_string(port) + ".lock";
}

// A reservation held until the program ends; its file goes with it (a program that opened the file
// meanwhile finds its lock on a file that no longer has the name, and FileLock takes the new one). A
// child made by fork() that ends leaves the file to its parent, which still holds the port.
struct Reservation {
    std::filesystem::path file;
    platform::fs::FileLock lock;
    pid_t owner = ::getpid();
    Reservation(std::filesystem::path f, platform::fs::FileLock l) : file(std::move(f)), lock(std::move(l)) {}
    Reservation(Reservation&&) = default;
    Reservation& operator=(Reservation&&) = default;
    ~Reservation() {
        if (lock.held() && owner == ::getpid()) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    }
};

std::mutex reservedMutex;
std::vector<Reservation> reserved; // guarded by reservedMutex: the ports this program holds

// True when a socket without SO_REUSEADDR can be bound to the port on every IPv4 address: then no socket
// of any kind (listening, connected, waiting after a close) uses it.
bool FreeEverywhere(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

} // namespace

std::uint16_t ReservedPort() {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    // Below the local ports where there is room, else above them.
    int first = kLowest, last = low - 1;
    if (last - first < 1000) first = high + 1, last = 65535;
    if (last - first < 100)
        throw std::runtime_error("no test ports outside the local port range " + std::to_string(low) + "-" +
                                 std::to_string(high));
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(first, last);
    int lockError = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = static_cast<std::uint16_t>(pick(random));
        const auto file = LockFile(port);
        platform::fs::FileLock lock(file, true, platform::fs::FileLock::Wait::No);
        if (!lock.held()) {
            if (lock.error() != EWOULDBLOCK) lockError = lock.error();
            continue;
        }
        Reservation r(file, std::move(lock));
        if (!FreeEverywhere(port)) continue;
        std::lock_guard guard(reservedMutex);
        reserved.push_back(std::move(r));
        return port;
    }
    throw std::runtime_error(
        "no free test port in " + std::to_string(first) + "-" + std::to_string(last) +
        (lockError ? ": " + LockFile(0).parent_path().string() + ": " + std::strerror(lockError)
                   : std::string()));
}

platform::fs::FileLock HoldFixedPort(std::uint16_t port) {
    return platform::fs::FileLock(LockFile(port), true);
}

} // namespace platform::net::testing
