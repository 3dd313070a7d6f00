// s5plc: a simulated S5 PLC for trying the data server by hand.
//   s5plc [PORT] [--delay MS] [--error N] [--ipc [SOCKET]] [--h1 LOCAL_TSAP REMOTE_TSAP [--lib FOLDER]]
//         [--set AREA:DB:OFFSET:HEXBYTES | --set ITEM=HEXBYTES]... [--no-tcp]
// Serves fetch and write requests on 127.0.0.1 until it is interrupted. With --ipc it is also the CP
// behind the IPC library Kavnet.so, on the device socket SOCKET (default: "Kavnet.sock" in the runtime
// folder, or what KAVNET_DEVICE names). With --h1 it also serves a passive H1 transport connection with
// those TSAPs through Harvonet.so of FOLDER (default: the program's own folder; the H1 driver is what
// HARVONET_DEVICE names). --set puts bytes into the memory first (area 1 data blocks, 2 flags, ...), or
// at an item address (DB10DW4=00FF, MB0=12: the bytes in PLC order from the item's first byte). Every
// write served over TCP or H1 is printed as one line "s5plc: write AREA:DB:OFFSET HEXBYTES".
#include "sim/S5PlcSim.h"
#include "sim/StopSignals.h"

#include "protocol/s5/ItemAddress.h"

#include "platform/dynlib/dynlib.h"
#include "platform/ipc/ipc.h"
#include "platform/process/cmdline.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path defaultIpcDevice() {
    if (const char* p = std::getenv("KAVNET_DEVICE"); p && *p) return p;
    return platform::ipc::devicePath("Kavnet.sock");
}
} // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 2000;
    int delay = 0;
    int error = 0;
    bool noTcp = false;
    std::string ipc;
    bool withIpc = false;
    std::string h1Local, h1Remote, h1LibGiven;
    struct Preset {
        unsigned area, db, offset;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Preset> presets;
    // AREA:DB:OFFSET:HEXBYTES, or ITEM=HEXBYTES with the bytes in PLC order from the item's first byte.
    auto readPreset = [&](const std::vector<std::string>& v) -> std::string {
        Preset p{};
        const std::string& arg = v[0];
        std::string hex;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            dataserver::ItemAddress item;
            if (dataserver::ParseItemAddress(arg.substr(0, eq), item) != dataserver::AddrValid)
                return "--set ITEM=HEXBYTES: " + arg.substr(0, eq) + " is no item address";
            p.area = item.area;
            p.db = item.db;
            p.offset = dataserver::AreaBytes(item.area, item.start);
            hex = arg.substr(eq + 1);
        } else {
            char text[1024] = {};
            char rest = 0;
            if (std::sscanf(arg.c_str(), "%u:%u:%u:%1023s%c", &p.area, &p.db, &p.offset, text, &rest) != 4 ||
                p.area > 255 || p.db > 255)
                return "--set " + arg + ": not AREA:DB:OFFSET:HEXBYTES";
            hex = text;
        }
        if (hex.empty() || hex.size() % 2 != 0 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return "--set: " + hex + " are no hex bytes";
        for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
            p.bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
        presets.push_back(p);
        return {};
    };
    std::vector<std::string> words;
    platform::cmdline::Parser args(
        "s5plc",
        "[PORT] [--delay MS] [--error N] [--ipc [SOCKET]] [--h1 LOCAL_TSAP REMOTE_TSAP [--lib FOLDER]]\n"
        "             [--set AREA:DB:OFFSET:HEXBYTES | --set ITEM=HEXBYTES]... [--no-tcp]",
        "A simulated S5 PLC: serves fetch and write requests on 127.0.0.1:PORT (default 2000; 0 takes a\n"
        "free port and prints it) until SIGTERM or SIGINT.\n"
        "  --delay MS    answers each request after MS milliseconds\n"
        "  --error N     answers every request with error number N (0 to 255)\n"
        "  --ipc [SOCKET]  also the CP behind Kavnet.so, on SOCKET (default: KAVNET_DEVICE, else\n"
        "                \"Kavnet.sock\" in the runtime folder)\n"
        "  --h1 LOCAL_TSAP REMOTE_TSAP  also a passive H1 transport connection through Harvonet.so of\n"
        "                FOLDER (--lib; default the program's own folder)\n"
        "  --set ...     puts bytes into the memory first: area 1 data blocks, 2 flags, ...; or at an\n"
        "                item address (DB10DW4=00FF, MB0=12)\n"
        "  --no-tcp      no TCP face (with --ipc or --h1)\n"
        "Every write served over TCP or H1 is printed as \"s5plc: write AREA:DB:OFFSET HEXBYTES\".\n");
    args.Words(words, 0, 1)
        .Number("--delay", 0, 2147483647, delay)
        .Number("--error", 0, 255, error)
        .OptionalText("--ipc", withIpc, ipc)
        .Values("--h1", 2,
                [&](const std::vector<std::string>& v) {
                    h1Local = v[0];
                    h1Remote = v[1];
                    return std::string();
                })
        .Text("--lib", h1LibGiven)
        .Values("--set", 1, readPreset)
        .Flag("--no-tcp", noTcp)
        .Check([&]() -> std::string {
            if (!words.empty()) {
                auto n = platform::cmdline::ReadNumber(words[0], 0, 65535);
                if (!n) return "PORT " + words[0] + ": not a port from 0 to 65535";
                port = static_cast<std::uint16_t>(*n);
            }
            if (noTcp && !words.empty()) return "PORT with --no-tcp";
            if (noTcp && !withIpc && h1Local.empty())
                return "--no-tcp leaves nothing to serve: give --ipc or --h1";
            if (!h1LibGiven.empty() && h1Local.empty()) return "--lib without --h1";
            if (withIpc && !ipc.empty()) return platform::cmdline::FolderOfNewFile(ipc);
            return "";
        });
    if (auto end = args.Parse(argc, argv)) return *end;
    const bool tcp = !noTcp;
    const std::filesystem::path h1Lib =
        h1LibGiven.empty() ? platform::dynlib::folderOf(reinterpret_cast<const void*>(&defaultIpcDevice))
                           : std::filesystem::path(h1LibGiven);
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
    sim::StopSignals stopSignals; // before the PLC starts its threads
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
    std::fflush(stdout);
    stopSignals.Wait();
    plc.stop();
    return 0;
}
