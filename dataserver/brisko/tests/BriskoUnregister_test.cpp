// brisko -UnregServer as the user runs it: the registration goes, the settings written into the program's
// key stay, and the next start listens where the file said before, never wider.
#include "BriskoProcessFixture.h"
#include "platform/registry/registry.h"
#include "sim/ListeningPorts.h"

#include <gtest/gtest.h>

namespace {

using namespace brisko_test;
using platform::registry::Registry;
using platform::registry::Root;

TEST_F(BriskoProcess, UnregisteringKeepsTheSettingsAndTheCpServerWhereTheyPutIt) {
    const std::string key = "Software\\Dravo\\Brisko";
    {
        Registry r(program.path());
        ASSERT_TRUE(r.SetString(Root::LocalMachine, key, "CpServerAddress", "127.0.0.1"));
        ASSERT_TRUE(r.SetString(Root::LocalMachine, key, "CpServerAllow", "127.0.0.1"));
        ASSERT_TRUE(r.SetString(Root::LocalMachine, key, "Database", "eigene.db"));
        ASSERT_TRUE(r.SetDword(Root::LocalMachine, key + "\\Unter", "X", 1));
    }
    const std::string brisko_ = (program.path() / "brisko").string();
    ASSERT_EQ(Process({brisko_, "-Service"}, work.path(), Out(), env).Wait(10000), 0);
    const Registry registry(program.path());
    ASSERT_TRUE(registry.QueryString(Root::LocalMachine, key, "Version"));
    const auto out = Out();
    ASSERT_EQ(Process({brisko_, "-UnregServer"}, work.path(), out, env).Wait(10000), 0) << ReadFile(out);

    // The registration is gone: its value, the key below, the application id and the unit.
    EXPECT_FALSE(registry.QueryString(Root::LocalMachine, key, "Version"));
    EXPECT_FALSE(registry.KeyExists(Root::LocalMachine, key + "\\Unter"));
    EXPECT_FALSE(registry.KeyExists(Root::ClassesRoot, "AppID\\Brisko.EXE"));
    EXPECT_FALSE(fs::exists(units.path() / "Brisko_IOServer.service"));
    // The settings stay as they were written.
    const auto text = [&](const char* value) {
        return registry.QueryString(Root::LocalMachine, key, value).value_or("<none>");
    };
    EXPECT_EQ(registry.QueryDword(Root::LocalMachine, key, "CpServerPort"), cpPort);
    EXPECT_EQ(text("CpServerAddress"), "127.0.0.1");
    EXPECT_EQ(text("CpServerAllow"), "127.0.0.1");
    EXPECT_EQ(text("Database"), "eigene.db");

    StartBrisko();
    const std::set<std::string> expected{"127.0.0.1:" + std::to_string(cpPort),
                                         "127.0.0.1:" + std::to_string(dazolinkPort)};
    EXPECT_TRUE(Eventually([&] { return sim::ListeningAddresses(brisko->Pid()) == expected; }))
        << ::testing::PrintToString(sim::ListeningAddresses(brisko->Pid())) << brisko->Output();
    brisko->Signal(SIGTERM);
    EXPECT_EQ(brisko->Wait(10000), 0) << brisko->Output();
}

// A key that holds none of the settings goes whole, as before.
TEST_F(BriskoProcess, UnregisteringWithoutSettingsRemovesTheWholeKey) {
    ASSERT_TRUE(
        Registry(program.path()).DeleteValue(Root::LocalMachine, "Software\\Dravo\\Brisko", "CpServerPort"));
    const std::string brisko_ = (program.path() / "brisko").string();
    ASSERT_EQ(Process({brisko_, "-Service"}, work.path(), Out(), env).Wait(10000), 0);
    ASSERT_EQ(Process({brisko_, "-UnregServer"}, work.path(), Out(), env).Wait(10000), 0);
    EXPECT_FALSE(Registry(program.path()).KeyExists(Root::LocalMachine, "Software\\Dravo\\Brisko"));
}

} // namespace
