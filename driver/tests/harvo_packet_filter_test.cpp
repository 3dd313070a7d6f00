// TP4PacketFilter values with which harvo receives no frame addressed to its station: each is named when
// the daemon starts, with what it receives instead; it serves all the same, as the file says.
#include "HarvoRun.h"
#include "driver/harvo/Settings.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(HarvoPacketFilter, EveryValueWithoutDirectedFramesIsNamedWithWhatItReceives) {
    const fs::path file = "/etc/harvo.ini";
    const std::string head = "TP4PacketFilter in [Parameters] of /etc/harvo.ini is ";
    const std::string advice = " (10 receives directed, multicast and broadcast frames)";
    const std::string notDirected = ": no frame addressed to this station is received, only ";
    struct Case {
        std::uint32_t filter;
        std::string warning; // "" for none
    } cases[] = {
        {0, head + "0 or missing: no frames are received" + advice},
        {16, head + "16: no frames are received" + advice}, // no bit that the adapter knows
        {4, head + "4" + notDirected + "multicast frames" + advice},
        {8, head + "8" + notDirected + "broadcast frames" + advice},
        {12, head + "12" + notDirected + "multicast and broadcast frames" + advice},
        {1, ""},  // every frame
        {2, ""},  // directed and multicast
        {3, ""},  // bit 0 wins
        {10, ""}, // the README's value
        {9, ""},
        {0xFFFFFFFFu, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(harvo::packetFilterWarning(c.filter, file), c.warning) << c.filter;
}

// The daemon itself, started on broadcast only: it says so on standard error and serves.
TEST(HarvoPacketFilter, TheDaemonNamesABroadcastOnlyFilterAndServes) {
    platform::fs::TempDir dir{"harvo_filter"};
    const fs::path socket = dir.path() / "h.sock", config = dir.path() / "harvo.ini";
    ASSERT_TRUE(platform::fs::atomicReplace(config, "[Linkage]\nBind=lo\nExport=" + socket.string() +
                                                        "\n[Parameters]\nTP4MaxVBs=16\nTP4PacketFilter=8\n"));
    const auto r = harvo_test::RunHarvo(config, dir.path() / "out.txt");
    EXPECT_FALSE(r.exited) << r.text;
    EXPECT_NE(r.text.find("harvo: TP4PacketFilter in [Parameters] of " + config.string() +
                          " is 8: no frame addressed to this station is received, only broadcast frames"),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("harvo: serving " + socket.string() + " on lo\n"), std::string::npos) << r.text;
}

} // namespace
