// brisko on settings files holding what a settings reader does not expect (NUL bytes, UTF-16 without its
// mark that begins outside Latin-1): each file is read as meant, or named with the server it configures
// closed and the file left as it was. Nothing listens wider than the files say.
#include "BriskoProcessFixture.h"
#include "platform/ini/ini.h"
#include "sim/ListeningPorts.h"

#include <gtest/gtest.h>

namespace {

using namespace brisko_test;
using platform::ini::TextForm;

const std::string kSection = "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\r\n";

std::string WithNul(const std::string& before, const std::string& after) {
    return before + std::string(1, '\0') + after;
}

class BriskoBytes : public BriskoProcess {
protected:
    std::string Local(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }
    std::string Port() { return "CpServerPort=" + std::to_string(cpPort) + "\r\n"; }
    bool Says(const std::string& text) {
        return Eventually([&] { return brisko->Output().find(text) != std::string::npos; });
    }
    // brisko serves on exactly these addresses, then ends cleanly.
    void ListensOn(const std::set<std::string>& expected) {
        EXPECT_TRUE(Eventually([&] { return sim::ListeningAddresses(brisko->Pid()) == expected; }))
            << ::testing::PrintToString(sim::ListeningAddresses(brisko->Pid())) << brisko->Output();
        brisko->Signal(SIGTERM);
        EXPECT_EQ(brisko->Wait(10000), 0) << brisko->Output();
    }
    int Run(const std::vector<std::string>& args, const fs::path& cwd, std::string& output) {
        const auto out = Out();
        const int status = Process(args, cwd, out, env).Wait(20000);
        output = ReadFile(out);
        return status;
    }
};

// A NUL where registry.ini's text should be: the file is named and the CP request server stays closed
// (it listened on 0.0.0.0 for every host when the line was dropped), and so does the Dazolink server, whose
// switch the file holds; -RegServer changes nothing in it.
TEST_F(BriskoBytes, NulBytesInRegistryIniKeepTheCpServerClosed) {
    const fs::path registry = program.path() / "registry.ini";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"in a value", kSection + Port() + WithNul("CpServerAddress=127.0.0.1", "junk\r\n")},
        {"in a key", kSection + Port() + WithNul("CpServer", "Address=127.0.0.1\r\n")},
        {"at a line's start", kSection + Port() + WithNul("", "CpServerAddress=127.0.0.1\r\n")},
        {"on the section line", WithNul("[HKEY_LOCAL_MACHINE\\Software\\Dravo", "\\Brisko]\r\n") + Port() +
                                    "CpServerAddress=127.0.0.1\r\n"},
        {"in the allow list", kSection + Port() + WithNul("CpServerAllow=127.0.0.1", "\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::fs::atomicReplace(registry, c.bytes));
        StartBrisko();
        EXPECT_TRUE(Says("brisko: " + registry.string() +
                         " cannot be read: NUL bytes in its text; the CP request server is not started"))
            << brisko->Output();
        // Nor is Dazolink's, whose switch is in that file.
        EXPECT_TRUE(Says("brisko: Dazolink server not started: " + registry.string() + " cannot be read"))
            << brisko->Output();
        ListensOn({});

        std::string said;
        EXPECT_EQ(Run({(program.path() / "brisko").string(), "-RegServer"}, work.path(), said), 1);
        EXPECT_NE(said.find(registry.string() + " cannot be read: NUL bytes in its text"), std::string::npos)
            << said;
        EXPECT_EQ(ReadFile(registry), c.bytes);
    }
}

// Settings saved as UTF-16 without a mark whose first line is outside Latin-1 are read whole: both servers
// listen where the files put them. A NUL in DZSL.ini keeps the Dazolink server closed and named.
TEST_F(BriskoBytes, UnmarkedUtf16BeginningOutsideLatin1IsReadAsMeant) {
    const TextForm unmarked{TextForm::Utf16LE, false, "\r\n"};
    ASSERT_TRUE(platform::fs::atomicReplace(
        program.path() / "registry.ini",
        platform::ini::EncodeText(
            ";€ Einstellungen\r\n" + kSection + Port() + "CpServerAddress=127.0.0.1\r\n", unmarked)));
    const std::string dazolink =
        ";€ Einstellungen\r\n[Brisko]\r\nPort=" + std::to_string(dazolinkPort) + "\r\n";
    ASSERT_TRUE(platform::fs::atomicReplace(program.path() / "DZSL.ini",
                                            platform::ini::EncodeText(dazolink, unmarked)));
    StartBrisko();
    ListensOn({Local(cpPort), Local(dazolinkPort)});

    const std::string nul =
        "[Brisko]\r\n" + WithNul("Address=0.0.0.0", "\r\nPort=" + std::to_string(dazolinkPort));
    ASSERT_TRUE(platform::fs::atomicReplace(program.path() / "DZSL.ini", nul));
    StartBrisko();
    EXPECT_TRUE(Says("brisko: Dazolink server not started: " + (program.path() / "DZSL.ini").string() +
                     " cannot be read: NUL bytes in its text"))
        << brisko->Output();
    ListensOn({Local(cpPort)});
    EXPECT_EQ(ReadFile(program.path() / "DZSL.ini"), nul);
}

} // namespace
