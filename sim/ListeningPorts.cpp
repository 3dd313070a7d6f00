#include "sim/ListeningPorts.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sim {

std::set<unsigned> ListeningPorts() {
    std::set<std::string> own;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0) own.insert(target.substr(8, target.size() - 9));
    }
    std::set<unsigned> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && own.count(inode))
                ports.insert(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
        }
    }
    return ports;
}

} // namespace sim
