// s5plc: a simulated S5 PLC for trying the data server by hand.
//   s5plc [port] [--delay ms] [--error n] [--ipc [SOCKET]] [--h1 LOCAL_TSAP REMOTE_TSAP [--lib FOLDER]]
//         [--set AREA:DB:OFFSET:HEXBYTES | --set ITEM=HEXBYTES]... [--no-tcp]
// Serves fetch and write requests on 127.0.0.1 until it is interrupted. With --ipc it is also the CP
// behind the IPC library Kavnet.so, on the device socket SOCKET (default: "Kavnet.sock" in the runtime
// folder, or what KAVNET_DEVICE names). With --h1 it also serves a passive H1 transport connection with
// those TSAPs through Harvonet.so of FOLDER (default: the program's own folder; the H1 driver is what
// HARVONET_DEVICE names). --set puts bytes into the memory first (area 1 data blocks, 2 flags, ...), or
// at an item address (DB10DW4=00FF, MB0=12: the bytes in PLC order from the item's first byte). Every
// write served over TCP or H1 is printed as one line "s5plc: write AREA:DB:OFFSET HEXBYTES".
#include "sim/S5PlcSim.h"

#include "protocol/s5/ItemAddress.h"

#include "platform/dynlib/dynlib.h"
#include "platform/ipc/ipc.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

std::filesystem::path defaultIpcDevice() {
    if (const char* p = std::getenv("KAVNET_DEVICE"); p && *p) return p;
    return platform::ipc::devicePath("Kavnet.sock");
}
} // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 2000;
    int delay = 0;
    int error = 0;
    bool tcp = true;
    std::string ipc;
    bool withIpc = false;
    std::string h1Local, h1Remote;
    std::filesystem::path h1Lib = platform::dynlib::folderOf(reinterpret_cast<const void*>(&onSignal));
    struct Preset {
        unsigned area, db, offset;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Preset> presets;
    for (int i = 1; i < argc; ++i) {
        auto value = [&] {
            return i + 1 < argc && argv[i + 1][0] != '-' ? std::string(argv[++i]) : std::string();
        };
        if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc)
            delay = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--error") == 0 && i + 1 < argc)
            error = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--ipc") == 0) {
            withIpc = true;
            ipc = value();
        } else if (std::strcmp(argv[i], "--h1") == 0 && i + 2 < argc) {
            h1Local = argv[++i];
            h1Remote = argv[++i];
        } else if (std::strcmp(argv[i], "--lib") == 0 && i + 1 < argc)
            h1Lib = argv[++i];
        else if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
            Preset p{};
            const std::string arg = argv[++i];
            std::string hex;
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                dataserver::ItemAddress item;
                if (dataserver::ParseItemAddress(arg.substr(0, eq), item) != dataserver::AddrValid) {
                    std::fprintf(stderr, "s5plc: --set ITEM=HEXBYTES: %s is no item address\n",
                                 arg.substr(0, eq).c_str());
                    return 2;
                }
                p.area = item.area;
                p.db = item.db;
                p.offset = dataserver::AreaBytes(item.area, item.start);
                hex = arg.substr(eq + 1);
            } else {
                char text[1024] = {};
                if (std::sscanf(arg.c_str(), "%u:%u:%u:%1023s", &p.area, &p.db, &p.offset, text) != 4) {
                    std::fprintf(stderr, "s5plc: --set AREA:DB:OFFSET:HEXBYTES\n");
                    return 2;
                }
                hex = text;
            }
            if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                std::fprintf(stderr, "s5plc: --set: %s are no hex bytes\n", hex.c_str());
                return 2;
            }
            for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
                p.bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
            presets.push_back(p);
        } else if (std::strcmp(argv[i], "--no-tcp") == 0)
            tcp = false;
        else
            port = static_cast<std::uint16_t>(std::atoi(argv[i]));
    }
    sim::S5PlcSim plc;
    plc.setReplyDelayMs(delay);
    plc.setErrorNumber(static_cast<std::uint8_t>(error));
    for (const auto& p : presets)
        plc.setBytes(static_cast<std::uint8_t>(p.area), static_cast<std::uint8_t>(p.db), p.offset, p.bytes);
    plc.setWriteObserver(
        [](std::uint8_t area, std::uint8_t db, std::uint32_t offset, std::span<const std::uint8_t> data) {
            std::string hex;
            char b[4];
            for (std::uint8_t v : data) {
                std::snprintf(b, sizeof b, "%02X", v);
                hex += b;
            }
            std::printf("s5plc: write %u:%u:%u %s\n", area, db, offset, hex.c_str());
            std::fflush(stdout);
        });
    if (tcp) {
        if (int r = plc.start(port); r != 0) {
            std::fprintf(stderr, "s5plc: cannot listen on port %u (error %d)\n", port, r);
            return 1;
        }
        std::printf("s5plc: listening on 127.0.0.1:%u\n", plc.port());
    }
    if (withIpc) {
        const std::filesystem::path device = ipc.empty() ? defaultIpcDevice() : std::filesystem::path(ipc);
        if (!plc.startIpc(device)) {
            std::fprintf(stderr, "s5plc: cannot serve the IPC device %s\n", device.c_str());
            return 1;
        }
        std::printf("s5plc: IPC CP on %s\n", device.c_str());
    }
    if (!h1Local.empty()) {
        if (!plc.startH1(h1Lib, h1Local, h1Remote)) {
            std::fprintf(stderr, "s5plc: cannot open the H1 driver through %s/Harvonet.so\n", h1Lib.c_str());
            return 1;
        }
        std::printf("s5plc: H1 passive connection %s -> %s\n", h1Local.c_str(), h1Remote.c_str());
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::fflush(stdout);
    while (!stopRequested)
        ::pause();
    plc.stop();
    return 0;
}
