// s5plc: a simulated S5 PLC for trying the data server by hand.
//   s5plc [port] [--delay ms] [--error n] [--ipc [SOCKET]] [--h1 LOCAL_TSAP REMOTE_TSAP [--lib FOLDER]]
//         [--set AREA:DB:OFFSET:HEXBYTES]... [--no-tcp]
// Serves fetch and write requests on 127.0.0.1 until it is interrupted. With --ipc it is also the CP
// behind the IPC library Kavnet.so, on the device socket SOCKET (default: "Kavnet.sock" in the runtime
// folder, or what KAVNET_DEVICE names). With --h1 it also serves a passive H1 transport connection with
// those TSAPs through Harvonet.so of FOLDER (default: the program's own folder; the H1 driver is what
// HARVONET_DEVICE names). --set puts bytes into the memory first (area 1 data blocks, 2 flags, ...).
#include "sim/S5PlcSim.h"

#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"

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
    return platform::fs::runtimeDir() / "Kavnet.sock";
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
            char hex[1024] = {};
            if (std::sscanf(argv[++i], "%u:%u:%u:%1023s", &p.area, &p.db, &p.offset, hex) != 4) {
                std::fprintf(stderr, "s5plc: --set AREA:DB:OFFSET:HEXBYTES\n");
                return 2;
            }
            for (std::size_t k = 0; hex[k] && hex[k + 1]; k += 2)
                p.bytes.push_back(
                    static_cast<std::uint8_t>(std::stoul(std::string(hex + k, 2), nullptr, 16)));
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
