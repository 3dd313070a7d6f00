// h1probe: the data server's H1 worker, as the scans start it (DefaultScanWorkers over the program
// folder's Harvonet.so), on one connection to a PLC's CP: it reads an item, writes another and reads it
// back, then ends. Exit status 0 when the values came as expected. Used by the network-namespace test.
//
//   h1probe --lib FOLDER --peer MAC --local TSAP --remote TSAP --expect HEXWORD
#include "ConnFixture.h"

#include "dataserver/ConnScan.h"
#include "dataserver/H1Channel.h"

#include <cstdio>
#include <string>

using namespace dataserver;
using namespace dataserver::test;

int main(int argc, char** argv) {
    std::string lib, peer, local, remote;
    unsigned expect = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--lib")
            lib = argv[i + 1];
        else if (a == "--peer")
            peer = argv[i + 1];
        else if (a == "--local")
            local = argv[i + 1];
        else if (a == "--remote")
            remote = argv[i + 1];
        else if (a == "--expect")
            expect = static_cast<unsigned>(std::stoul(argv[i + 1], nullptr, 16));
    }
    unsigned mac[6];
    if (lib.empty() || std::sscanf(peer.c_str(), "%x:%x:%x:%x:%x:%x", &mac[0], &mac[1], &mac[2], &mac[3],
                                   &mac[4], &mac[5]) != 6) {
        std::fprintf(stderr,
                     "usage: h1probe --lib FOLDER --peer MAC --local TSAP --remote TSAP --expect HEX\n");
        return 2;
    }
    OpenChannelLibraries(lib, nullptr);
    int status = 1;
    {
        Loopback lb(KindFetch, 0, false);
        // The head record copy: local TSAP, 12, 0, 0, 0, 1, the MAC, 0, 1, remote TSAP.
        auto& h = lb.rec->head;
        std::size_t p = 1;
        h[p++] = static_cast<std::uint8_t>(local.size());
        for (char c : local)
            h[p++] = static_cast<std::uint8_t>(c);
        for (std::uint8_t b : {12, 0, 0, 0, 1})
            h[p++] = b;
        for (unsigned m : mac)
            h[p++] = static_cast<std::uint8_t>(m);
        for (std::uint8_t b : {0, 1})
            h[p++] = b;
        h[p++] = static_cast<std::uint8_t>(remote.size());
        for (char c : remote)
            h[p++] = static_cast<std::uint8_t>(c);

        lb.addItem("DB10DW4", 1);
        S5Item& dw5 = lb.addItem("DB10DW5", 2);
        if (StartConnectionThread(lb.ctx, *lb.rec, DefaultScanWorkers().h1) != 0) return 1;
        bool read = lb.fw.waitFor(
            1, [&](const Report& r) { return r.value.integer == static_cast<int>(expect); }, 60000);
        std::printf("h1probe: DB10DW4 %s\n", read ? "read" : "NOT read");
        bool written = false;
        if (read) {
            lb.write(dw5, integer(0x5678));
            lb.fw.clear();
            // Read back: a report of the written value after the write's cycle.
            written = lb.fw.waitFor(
                2, [](const Report& r) { return r.value.integer == 0x5678; }, 20000);
            std::printf("h1probe: DB10DW5 %s\n", written ? "written and read back" : "NOT written");
        }
        status = read && written ? 0 : 1;
    }
    CloseChannelLibraries();
    return status;
}
