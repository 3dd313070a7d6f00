// h1probe: the data server's H1 worker, as the scans start it (DefaultScanWorkers over the program
// folder's Harvonet.so), on one connection to a PLC's CP: it reads an item, writes another and reads it
// back, then ends. Exit status 0 when the values came as expected. With --image it only writes a server
// image ("Brisko.tpx", 65,536 bytes) that holds one polling H1 connection PLC1 to that peer, for the data
// server program itself. Used by the network-namespace test.
//
//   h1probe --lib FOLDER --peer MAC --local TSAP --remote TSAP --expect HEXWORD
//   h1probe --image FILE --peer MAC --local TSAP --remote TSAP
#include "ConnFixture.h"
#include "ImageFixture.h"

#include "dataserver/ConnScan.h"
#include "dataserver/H1Channel.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace dataserver;
using namespace dataserver::test;

namespace {

// One H1 connection block, PLC1, fetching (job 1 of tile 0) from the peer.
int WriteImage(const std::string& file, const unsigned (&mac)[6], const std::string& local,
               const std::string& remote) {
    cpimage::H1HeadRecord h;
    h.localTsap.assign(local.begin(), local.end());
    h.remoteTsap.assign(remote.begin(), remote.end());
    for (int i = 0; i < 6; ++i)
        h.remoteMac[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mac[i]);
    h.name = "PLC1";
    ImageBuilder b;
    b.block(cpimage::kBlockH1, 1,
            {{cpimage::kTagConnectionHead, h.encode()}, {cpimage::kTagJobS, jobRecord(0, 1, 131, 3, 0, 0, 0, false)}});
    auto bytes = b.bytes();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good() && !::testing::Test::HasFailure() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string lib, peer, local, remote, image;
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
        else if (a == "--image")
            image = argv[i + 1];
        else if (a == "--expect")
            expect = static_cast<unsigned>(std::stoul(argv[i + 1], nullptr, 16));
    }
    unsigned mac[6];
    if ((lib.empty() && image.empty()) || std::sscanf(peer.c_str(), "%x:%x:%x:%x:%x:%x", &mac[0], &mac[1], &mac[2], &mac[3],
                                   &mac[4], &mac[5]) != 6) {
        std::fprintf(stderr,
                     "usage: h1probe --lib FOLDER --peer MAC --local TSAP --remote TSAP --expect HEX\n"
                     "       h1probe --image FILE --peer MAC --local TSAP --remote TSAP\n");
        return 2;
    }
    if (!image.empty()) return WriteImage(image, mac, local, remote);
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
