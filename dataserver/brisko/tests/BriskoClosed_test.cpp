// brisko and its switches on the registry.ini forms of every reader of the CP request settings (lines
// without "=", 8-bit and UTF-16 text mixed, marks of the other order, last lines without a line end, allow
// lists): the CP request server listens where the file says as an editor shows it, or the file is named,
// the servers stay closed (the CP request server, and Dazolink's, whose switch is in that file) and -Service,
// -RegServer and -UnregServer change nothing in it.
#include "BriskoProcessFixture.h"
#include "platform/ini/tests/RegistryForms.h"
#include "sim/ListeningPorts.h"

#include <gtest/gtest.h>

namespace {

using namespace brisko_test;

class BriskoClosed : public BriskoProcess {
protected:
    std::string Local(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }
    // brisko serves its DDE socket (StartBrisko waits for it) only once its CP request and Dazolink
    // servers listen or have been refused: one look tells where it listens, and a server found wider
    // fails at once.
    void ListensOn(const std::set<std::string>& expected) {
        StartBrisko();
        EXPECT_EQ(sim::ListeningAddresses(brisko->Pid()), expected) << brisko->Output();
        brisko->Signal(SIGTERM);
        EXPECT_EQ(brisko->Wait(10000), 0) << brisko->Output();
    }
    int Run(const std::string& word, std::string& output) {
        return RunSwitch(program.path(), word, work.path(), Out(), env, output);
    }
};

TEST_F(BriskoClosed, EachRegistryFormIsReadAsAnEditorShowsItOrNamedWithTheServerClosed) {
    const fs::path registry = program.path() / "registry.ini";
    for (const registry_forms::Form& f : registry_forms::Forms(std::to_string(cpPort))) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(platform::fs::atomicReplace(registry, f.bytes));
        if (f.read && !f.serverRefuses) {
            ListensOn({Local(cpPort), Local(dazolinkPort)});
            // Registered and unregistered, the file keeps the server where it was.
            for (const char* word : {"-Service", "-RegServer", "-UnregServer"}) {
                std::string said;
                EXPECT_EQ(Run(word, said), 0) << word << ": " << said;
            }
            ListensOn({Local(cpPort), Local(dazolinkPort)});
            continue;
        }
        // A file that cannot be read says nothing of the Dazolink switch either: that server stays closed
        // too.
        ListensOn(f.read ? std::set<std::string>{Local(dazolinkPort)} : std::set<std::string>{});
        const std::string said = brisko->Output();
        if (f.read) {
            EXPECT_NE(said.find("CP server settings refused: CpServerAllow \"" + f.allow + "\""),
                      std::string::npos)
                << said;
            continue;
        }
        EXPECT_NE(said.find("brisko: " + registry.string() + " cannot be read: "), std::string::npos) << said;
        EXPECT_NE(said.find(f.why), std::string::npos) << said;
        EXPECT_NE(said.find("the CP request server is not started"), std::string::npos) << said;
        EXPECT_NE(said.find("Dazolink server not started: " + registry.string() + " cannot be read: "),
                  std::string::npos)
            << said;
        for (const char* word : {"-Service", "-RegServer", "-UnregServer"}) {
            std::string output;
            EXPECT_EQ(Run(word, output), 1) << word;
            EXPECT_NE(output.find(registry.string() + " cannot be read: "), std::string::npos)
                << word << ": " << output;
            EXPECT_EQ(ReadFile(registry), f.bytes) << word;
        }
        EXPECT_FALSE(fs::exists(units.path() / "Brisko_IOServer.service"));
    }
}

} // namespace
