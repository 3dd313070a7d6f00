// cpstation: a CP on 127.0.0.1 for the transfer and test windows.
//   cpstation [--port N | --serial DEVICE [--fault nak|silent|long]] [--image FILE | --jobs N] [--record
//   FILE]
// Serves the CP online requests on TCP port N (7777 by default) until SIGTERM or SIGINT: the stored image of
// FILE (64 KiB, created empty when absent) with the connections it holds, or a scripted table of N TCP
// connections. --serial serves the CP half of the serial link on DEVICE (9600 baud, 8 bits, even parity)
// instead, with a fault injected on request. --record appends each request as "group sub function length"
// to FILE.
#include "sim/cpstation/CpStation.h"
#include "platform/process/cmdline.h"
#include "sim/StopSignals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    sim::CpStationOptions options;
    std::string fault;
    platform::cmdline::Parser args(
        "cpstation",
        "[--port N | --serial DEVICE [--fault nak|silent|long]] [--image FILE | --jobs N] [--record FILE]",
        "A CP for Topaxa's transfer and test windows: serves the CP online requests on 127.0.0.1, TCP port "
        "N\n"
        "(default 7777; 0 takes a free port), until SIGTERM or SIGINT.\n"
        "  --serial DEVICE  the CP half of the serial link on DEVICE instead (9600 baud, 8 bits, even\n"
        "                   parity); --fault nak, silent or long injects a fault there\n"
        "  --image FILE     the stored image of FILE (64 KiB, created empty when absent) with its\n"
        "                   connections; --jobs N a scripted table of N TCP connections instead\n"
        "  --record FILE    appends each request to FILE as \"group sub function length\"\n");
    bool portGiven = false;
    args.Values("--port", 1,
                [&](const std::vector<std::string>& v) {
                    auto n = platform::cmdline::ReadNumber(v[0], 0, 65535);
                    if (!n) return "--port " + v[0] + ": not a port from 0 to 65535";
                    options.port = static_cast<std::uint16_t>(*n);
                    portGiven = true;
                    return std::string();
                })
        .Text("--image", options.image)
        .Number("--jobs", 0, 255, options.jobs)
        .Text("--serial", options.serial)
        .Text("--fault", fault)
        .Text("--record", options.record)
        .Check([&]() -> std::string {
            if (portGiven && !options.serial.empty()) return "--port and --serial exclude each other";
            if (!options.image.empty() && options.jobs >= 0) return "--image and --jobs exclude each other";
            if (!fault.empty() && options.serial.empty()) return "--fault without --serial";
            if (!fault.empty() && fault != "nak" && fault != "silent" && fault != "long")
                return "--fault " + fault + ": not nak, silent or long";
            options.fault = fault;
            if (!options.image.empty()) {
                if (auto f = platform::cmdline::FolderOfNewFile(options.image); !f.empty()) return f;
            }
            if (!options.record.empty()) return platform::cmdline::FolderOfNewFile(options.record);
            return "";
        });
    if (auto end = args.Parse(argc, argv)) return *end;
    sim::StopSignals stopSignals; // before the serving threads start
    sim::CpStation station(options);
    if (station.Start() != 0) {
        std::fprintf(stderr, "cpstation: %s\n", station.Problem().c_str());
        return 1;
    }
    if (options.serial.empty())
        std::printf("cpstation: listening on 127.0.0.1:%u\n", station.Port());
    else
        std::printf("cpstation: serving %s\n", options.serial.c_str());
    std::fflush(stdout);
    stopSignals.Wait();
    station.Stop();
    return 0;
}
