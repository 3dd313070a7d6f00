// harvo started on an interface that the computer does not have: it names the interface and the settings
// file that name it, ends with status 1 and serves no device socket, so no client meets a device that
// cannot open; an interface that is there is served.
#include "HarvoRun.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(HarvoInterface, AnInterfaceThatIsNotThereIsNamedAndNothingIsServed) {
    platform::fs::TempDir dir{"harvo_told"};
    const fs::path socket = dir.path() / "h.sock", config = dir.path() / "harvo.ini";
    struct Case {
        std::string bind;
        bool serves;
    } cases[] = {
        {"nosuch0", false},
        {"eth0x", false},
        {"an-interface-name-longer-than-the-system-takes", false},
        {"lo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bind);
        ASSERT_TRUE(
            platform::fs::atomicReplace(config, "[Linkage]\nBind=" + c.bind + "\nExport=" + socket.string() +
                                                    "\n[Parameters]\nTP4MaxVBs=16\nTP4PacketFilter=10\n"));
        const harvo_test::Outcome r = harvo_test::RunHarvo(config, dir.path() / "out.txt");
        if (c.serves) {
            EXPECT_FALSE(r.exited) << r.text;
            EXPECT_NE(r.text.find("harvo: serving " + socket.string() + " on lo\n"), std::string::npos)
                << r.text;
            continue;
        }
        EXPECT_TRUE(r.exited && r.status == 1) << r.status << " " << r.text;
        EXPECT_EQ(r.text, "harvo: no interface " + c.bind + " (" + config.string() + ", [Linkage] Bind)\n");
        EXPECT_FALSE(fs::exists(socket));
    }
}

} // namespace
