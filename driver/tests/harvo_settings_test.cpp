// harvo.ini's parameters: 32-bit numbers, decimal or hex, taken whole; one that is written and cannot be
// read is named and keeps the daemon from starting, instead of sizing its handles or filtering frames by
// another number.
#include "HarvoRun.h"
#include "driver/harvo/Settings.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

} // namespace

TEST(HarvoSettings, ParametersAreReadWholeAndOneThatCannotBeReadIsNamed) {
    platform::fs::TempDir dir{"harvo_settings"};
    const fs::path file = dir.path() / "harvo.ini";
    struct Case {
        const char* parameters;
        std::uint32_t maxVBs, packetFilter;
        const char* named; // the start of the problem, or "" for none
    } cases[] = {
        {"", 0, 0, ""},
        {"TP4MaxVBs=16\nTP4PacketFilter=10\n", 16, 10, ""},
        {"TP4MaxVBs=500\nTP4PacketFilter=0x0A\n", 500, 10, ""},
        // A 32-bit value written in hex is that value, not -1 (which became 0: one endpoint, no frames).
        {"TP4MaxVBs=$FFFFFFFF\nTP4PacketFilter=$FFFFFFFF\n", 0xFFFFFFFFu, 0xFFFFFFFFu, ""},
        {"TP4MaxVBs=4294967295\n", 0xFFFFFFFFu, 0, ""},
        {"TP4MaxVBs=abc\n", 0, 0, "TP4MaxVBs \"abc\" at line 5 in [Parameters] of "},
        {"TP4MaxVBs=-1\n", 0, 0, "TP4MaxVBs \"-1\" at line 5 in [Parameters] of "},
        {"TP4MaxVBs=\n", 0, 0, "TP4MaxVBs \"\" at line 5 in [Parameters] of "},
        {"TP4PacketFilter=4294967296\n", 0, 0,
         "TP4PacketFilter \"4294967296\" at line 5 in [Parameters] of "},
        {"TP4PacketFilter=10 # directed\n", 0, 0,
         "TP4PacketFilter \"10 # directed\" at line 5 in [Parameters] of "},
    };
    for (const auto& c : cases) {
        std::ofstream(file) << "[Linkage]\nBind=lo\nExport=/tmp/h.sock\n[Parameters]\n" << c.parameters;
        const harvo::Settings s = harvo::readSettings(file);
        EXPECT_EQ(s.bind, "lo");
        if (*c.named) {
            ASSERT_EQ(s.problems.size(), 1u) << c.parameters;
            EXPECT_EQ(s.problems[0],
                      c.named + file.string() +
                          " cannot be read (a number from 0 to 4294967295, or $0 to $FFFFFFFF)");
        } else {
            EXPECT_TRUE(s.problems.empty()) << c.parameters << s.problems[0];
            EXPECT_EQ(s.maxVBs, c.maxVBs) << c.parameters;
            EXPECT_EQ(s.packetFilter, c.packetFilter) << c.parameters;
        }
    }
}

// The daemon itself: both parameters named on standard error, status 1, and no device socket served.
TEST(HarvoSettings, TheDaemonDoesNotStartWithAParameterThatCannotBeRead) {
    platform::fs::TempDir dir{"harvo_settings"};
    const fs::path socket = dir.path() / "harvo.sock";
    std::ofstream(dir.path() / "harvo.ini")
        << "[Linkage]\nBind=lo\nExport=" << socket.string()
        << "\n[Parameters]\nTP4MaxVBs=16 endpoints\nTP4PacketFilter=99999999999\n";
    const std::string config = (dir.path() / "harvo.ini").string();
    const auto r = harvo_test::RunHarvo(config, dir.path() / "out.txt");
    EXPECT_TRUE(r.exited && r.status == 1) << r.status << " " << r.text;
    EXPECT_NE(r.text.find("harvo: TP4MaxVBs \"16 endpoints\" at line 5 in [Parameters] of " + config +
                          " cannot be read"),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("harvo: TP4PacketFilter \"99999999999\" at line 6 in [Parameters] of " + config +
                          " cannot be read"),
              std::string::npos)
        << r.text;
    EXPECT_FALSE(fs::exists(socket));
}
