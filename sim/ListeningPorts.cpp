/*
 * Finds the TCP sockets a process listens on by joining two views under /proc: the links in its fd
 * directory give the inodes of its own sockets, and the net/tcp and net/tcp6 tables give state,
 * address and port by inode. Both public functions walk the matches through one template and
 * differ only in what they collect.
 */
#include "sim/ListeningPorts.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace sim {

namespace {

// The process's listening sockets as the kernel's tables give them: local address and port in hex.
template <class F> void forEachListening(const std::string& proc, F&& f) {
    std::set<std::string> own;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(proc + "/fd", ec)) {
        // A link reads "socket:[12345]"; dropping 8 characters in front and 1 behind leaves the
        // inode "12345". A descriptor closed since the listing sets ec and is passed over.
        auto target = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0) own.insert(target.substr(8, target.size() - 9));
    }
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        std::ifstream in(proc + table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                inode;
            const auto colon = local.find(':');
            // The tables list the sockets of the whole network namespace, hence the inode test.
            // State 0A is LISTEN, and the port is hex: "1E61" gives 7777.
            if (state == "0A" && own.count(inode) && colon != std::string::npos)
                f(local.substr(0, colon),
                  static_cast<unsigned>(std::stoul(local.substr(colon + 1), nullptr, 16)));
        }
    }
}

} // namespace

std::set<unsigned> ListeningPorts() {
    std::set<unsigned> ports;
    forEachListening("/proc/self", [&](const std::string&, unsigned port) { ports.insert(port); });
    return ports;
}

std::set<std::string> ListeningAddresses(pid_t pid) {
    std::set<std::string> out;
    forEachListening("/proc/" + std::to_string(pid), [&](const std::string& address, unsigned port) {
        if (address.size() == 8) {
            // IPv4 in the table's byte order: the first octet lowest.
            const auto ip = static_cast<unsigned>(std::stoul(address, nullptr, 16));
            // For "0100007F" the lowest byte 0x7F comes first, which gives 127.0.0.1.
            out.insert(std::to_string(ip & 0xFF) + "." + std::to_string(ip >> 8 & 0xFF) + "." +
                       std::to_string(ip >> 16 & 0xFF) + "." + std::to_string(ip >> 24) + ":" +
                       std::to_string(port));
        } else {
            out.insert("[" + address + "]:" + std::to_string(port));
        }
    });
    return out;
}

} // namespace sim
