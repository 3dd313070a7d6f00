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

#include "platform/process/cmdline.h"

#include <cstdio>
#include <cstdlib>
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
    unsigned mac[6];
    platform::cmdline::Parser args(
        "h1probe",
        "--lib FOLDER --peer MAC --local TSAP --remote TSAP --expect HEXWORD\n"
        "       h1probe --image FILE --peer MAC --local TSAP --remote TSAP",
        "The data server's H1 worker on one connection to the PLC's CP at MAC, through Harvonet.so of\n"
        "FOLDER: reads DB10DW4 (expecting HEXWORD), writes DB10DW5 and reads it back; status 0 when the\n"
        "values came as expected. With --image it only writes a server image FILE that holds one polling\n"
        "H1 connection PLC1 to that peer.\n");
    args.Text("--lib", lib)
        .Values("--peer", 1,
                [&](const std::vector<std::string>& v) {
                    peer = v[0];
                    char rest = 0;
                    return std::sscanf(peer.c_str(), "%x:%x:%x:%x:%x:%x%c", &mac[0], &mac[1], &mac[2],
                                       &mac[3], &mac[4], &mac[5], &rest) == 6
                               ? std::string()
                               : "--peer " + peer + ": no MAC address";
                })
        .Text("--local", local)
        .Text("--remote", remote)
        .Text("--image", image)
        .Values("--expect", 1,
                [&](const std::vector<std::string>& v) {
                    char* end = nullptr;
                    const unsigned long value = std::strtoul(v[0].c_str(), &end, 16);
                    if (v[0].empty() || *end != '\0' || value > 0xFFFF)
                        return "--expect " + v[0] + ": no hex word";
                    expect = static_cast<unsigned>(value);
                    return std::string();
                })
        .Check([&]() -> std::string {
            if (lib.empty() == image.empty()) return "one of --lib and --image";
            if (peer.empty() || local.empty() || remote.empty())
                return "--peer, --local and --remote are needed";
            if (!image.empty()) return platform::cmdline::FolderOfNewFile(image);
            return "";
        });
    if (auto end = args.Parse(argc, argv)) return *end;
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
