// A scripted item library: every IPQX call is appended as one line to the file VELMO_SCRIPT_LOG, and its
// answers come from the file VELMO_SCRIPT (lines KEY=VALUE, read again at every call, so a test changes
// them between ticks). Keys: NewVC, InfoVC, InfoState, ReadItem, WriteItem (statuses, default 0 and
// state 1); NewLogDev (the handle, default 7); NewItemFail (the n-th IPQXNewItem of the library answers
// 0); Read<item>, Update<item>, Data<item> (status, update counter and data bytes in hex of one item;
// without them the item reads status 0, counter 1 and zero bytes); WriteState<item> (the state of the
// item's last write, default 2 (done), at 12:34:56; not logged). Item handles count from 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::uint32_t nextItem = 1;
int newItemCalls = 0;

std::map<std::string, std::string> script() {
    std::map<std::string, std::string> keys;
    if (const char* file = std::getenv("VELMO_SCRIPT")) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line))
            if (auto eq = line.find('='); eq != std::string::npos)
                keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

long number(const std::string& key, long def) {
    auto keys = script();
    auto it = keys.find(key);
    return it == keys.end() ? def : std::strtol(it->second.c_str(), nullptr, 10);
}

void log(const std::string& line) {
    if (const char* file = std::getenv("VELMO_SCRIPT_LOG"))
        std::ofstream(file, std::ios::app) << line << "\n";
}

std::string hex(const std::uint8_t* p, int n) {
    std::string out;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        out += b;
    }
    return out;
}

std::int32_t le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}
} // namespace

SCRIPT_EXPORT int32_t IPQXInit(void) {
    log("Init");
    return 0;
}
SCRIPT_EXPORT int32_t IPQXExit(void) {
    log("Exit");
    return 0;
}
SCRIPT_EXPORT int32_t IPQXNewVC(const uint8_t* d) {
    std::ostringstream s;
    s << "NewVC " << le32(d) << " " << reinterpret_cast<const char*>(d + 4) << " " << int(d[105]) << "."
      << int(d[106]) << "." << int(d[107]) << "." << int(d[108]) << ":" << le32(d + 101);
    log(s.str());
    return static_cast<int32_t>(number("NewVC", 0));
}
SCRIPT_EXPORT int32_t IPQXDelVC(int32_t id) {
    log("DelVC " + std::to_string(id));
    return 0;
}
SCRIPT_EXPORT int32_t IPQXInfoVC(int32_t id, int32_t* state) {
    log("InfoVC " + std::to_string(id));
    *state = static_cast<int32_t>(number("InfoState", 1));
    return static_cast<int32_t>(number("InfoVC", 0));
}
SCRIPT_EXPORT uint32_t IPQXNewLogDev(const char* name, int32_t size) {
    const auto handle = static_cast<uint32_t>(number("NewLogDev", 7));
    log("NewLogDev " + std::string(name) + " " + std::to_string(size) + " -> " + std::to_string(handle));
    return handle;
}
SCRIPT_EXPORT int32_t IPQXDelLogDev(uint32_t device) {
    log("DelLogDev " + std::to_string(device));
    return 0;
}
SCRIPT_EXPORT uint32_t IPQXNewItem(uint32_t device, const uint8_t* d) {
    ++newItemCalls;
    const uint32_t handle = newItemCalls == number("NewItemFail", 0) ? 0 : nextItem++;
    log("NewItem " + std::to_string(device) + " " + reinterpret_cast<const char*>(d + 251) + " -> " +
        std::to_string(handle));
    return handle;
}
SCRIPT_EXPORT int32_t IPQXDelItem(uint32_t device, uint32_t item) {
    log("DelItem " + std::to_string(device) + " " + std::to_string(item));
    return 0;
}
SCRIPT_EXPORT int32_t IPQXReadItem(uint32_t device, uint32_t item, uint8_t* buffer, int32_t* count,
                                   int32_t* update) {
    log("ReadItem " + std::to_string(device) + " " + std::to_string(item) + " " + std::to_string(*count));
    const std::string n = std::to_string(item);
    const auto status = static_cast<int32_t>(number("Read" + n, number("ReadItem", 0)));
    if (status != 0) return status;
    // The item's time stamp: 12:34:56.789.
    const std::uint16_t stamp[8] = {2026, 12, 2, 15, 12, 34, 56, 789};
    for (int i = 0; i < 8; ++i) {
        buffer[2 * i] = static_cast<uint8_t>(stamp[i]);
        buffer[2 * i + 1] = static_cast<uint8_t>(stamp[i] >> 8);
    }
    auto keys = script();
    const std::string data = keys.count("Data" + n) ? keys["Data" + n] : std::string();
    std::memset(buffer + 16, 0, static_cast<std::size_t>(*count));
    for (std::size_t i = 0; i + 1 < data.size() && static_cast<int32_t>(i / 2) < *count; i += 2)
        buffer[16 + i / 2] = static_cast<uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16));
    *update = static_cast<int32_t>(number("Update" + n, 1));
    return 0;
}
SCRIPT_EXPORT int32_t IPQXWriteItem(uint32_t device, uint32_t item, const uint8_t* data, int32_t count) {
    log("WriteItem " + std::to_string(device) + " " + std::to_string(item) + " " + hex(data, count));
    return static_cast<int32_t>(number("WriteItem", 0));
}
SCRIPT_EXPORT int32_t IPQXWriteState(uint32_t, uint32_t item, int32_t* state, uint8_t* stamp) {
    *state = static_cast<int32_t>(number("WriteState" + std::to_string(item), 2));
    const std::uint16_t at[8] = {2026, 12, 2, 15, 12, 34, 56, 0};
    for (int i = 0; stamp && i < 8; ++i) {
        stamp[2 * i] = static_cast<uint8_t>(at[i]);
        stamp[2 * i + 1] = static_cast<uint8_t>(at[i] >> 8);
    }
    return 0;
}
