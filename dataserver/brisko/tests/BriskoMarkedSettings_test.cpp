// brisko's settings files as editors save them (a UTF-8 mark, UTF-16), read by the program itself: its CP
// request server and its Dazolink server listen where the files say, a file of either that cannot be read
// keeps its server closed and is named, and a refused registration leaves every file as it was.
#include "BriskoProcessFixture.h"
#include "platform/ini/ini.h"
#include "sim/ListeningPorts.h"

#include <gtest/gtest.h>

namespace {

using namespace brisko_test;
using platform::ini::TextForm;

class BriskoMarkedSettings : public BriskoProcess {
protected:
    // A file of the program folder written with CR LF line ends in a form.
    void WriteFile(const char* name, const std::string& lines, const TextForm& form) {
        std::string text;
        for (char c : lines)
            text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        ASSERT_TRUE(
            platform::fs::atomicReplace(program.path() / name, platform::ini::EncodeText(text, form)));
    }
    std::string Registry(const std::string& values) {
        return "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\n" + values;
    }
    std::string Dazolink() {
        return "[Brisko]\nAddress=127.0.0.1\nPort=" + std::to_string(dazolinkPort) + "\n";
    }
    std::string Local(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }
    bool Says(const std::string& text) {
        return Eventually([&] { return brisko->Output().find(text) != std::string::npos; });
    }
};

// Both the CP request server (kept to this computer in registry.ini) and the Dazolink server (its port in
// DZSL.ini) listen where the marked files say, and nowhere else.
TEST_F(BriskoMarkedSettings, MarkedFilesKeepTheServersWhereTheyPutThem) {
    const TextForm forms[] = {{TextForm::Bytes, true, "\r\n"}, {TextForm::Utf16LE, true, "\r\n"}};
    for (const TextForm& form : forms) {
        SCOPED_TRACE(form.encoding == TextForm::Bytes ? "UTF-8 mark" : "UTF-16 mark");
        WriteFile("registry.ini",
                  Registry("CpServerPort=" + std::to_string(cpPort) +
                           "\nCpServerAddress=127.0.0.1\nCpServerAllow=127.0.0.1\n"),
                  form);
        WriteFile("DZSL.ini", Dazolink(), form);
        StartBrisko();
        const std::set<std::string> expected{Local(cpPort), Local(dazolinkPort)};
        EXPECT_TRUE(Eventually([&] { return sim::ListeningAddresses(brisko->Pid()) == expected; }))
            << ::testing::PrintToString(sim::ListeningAddresses(brisko->Pid())) << brisko->Output();
        brisko->Signal(SIGTERM);
        EXPECT_EQ(brisko->Wait(10000), 0) << brisko->Output();
    }
}

// A marked port that cannot be read, and a registry.ini that cannot be read at all: named, and the CP
// request server stays closed rather than opening 7777 for every host; a file that cannot be read at all
// says nothing of the Dazolink switch, and that server stays closed too.
TEST_F(BriskoMarkedSettings, SettingsThatCannotBeReadKeepTheCpServerClosed) {
    const std::string registry = (program.path() / "registry.ini").string();
    struct Case {
        const char* name;
        std::string bytes;
        std::string says;
        std::set<std::string> listening; // the Dazolink server where the file's switch can be read
    } cases[] = {
        {"marked port 99999",
         "\xEF\xBB\xBF[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\r\nCpServerPort=99999\r\n",
         "CpServerPort \"99999\" at line 2 in [HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko] of " + registry +
             " cannot be read",
         {Local(dazolinkPort)}},
        {"UTF-16 of an odd number of bytes",
         std::string("\xFF\xFE[\0H\0", 6) + "\r",
         registry + " cannot be read: UTF-16 text of an odd number of bytes; the CP request server is not "
                    "started and no connections are read from a database",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::fs::atomicReplace(program.path() / "registry.ini", c.bytes));
        StartBrisko();
        EXPECT_TRUE(Says("brisko: " + c.says)) << brisko->Output();
        EXPECT_EQ(sim::ListeningAddresses(brisko->Pid()), c.listening);
        brisko->Signal(SIGTERM);
        EXPECT_EQ(brisko->Wait(10000), 0) << brisko->Output();
        EXPECT_EQ(ReadFile(program.path() / "registry.ini"), c.bytes);
    }
}

// A DZSL.ini that cannot be read says nothing of where to serve: the Dazolink server stays closed and says
// why, rather than opening the default port.
TEST_F(BriskoMarkedSettings, ADazolinkFileThatCannotBeReadKeepsItsServerClosed) {
    const std::string odd("\xFF\xFE[\0B\0\r", 7);
    ASSERT_TRUE(platform::fs::atomicReplace(program.path() / "DZSL.ini", odd));
    StartBrisko();
    EXPECT_TRUE(Says("brisko: Dazolink server not started: " + (program.path() / "DZSL.ini").string() +
                     " cannot be read: UTF-16 text of an odd number of bytes"))
        << brisko->Output();
    // The fixture's registry leaves the CP request server on every address.
    const std::set<std::string> cpOnly{"0.0.0.0:" + std::to_string(cpPort)};
    EXPECT_TRUE(Eventually([&] { return sim::ListeningAddresses(brisko->Pid()) == cpOnly; }))
        << ::testing::PrintToString(sim::ListeningAddresses(brisko->Pid()));
    EXPECT_EQ(ReadFile(program.path() / "DZSL.ini"), odd);
}

// -Service from a folder that systemd cannot name is refused before anything changes: the registry is
// byte for byte what it was, and the service installed before is still there.
TEST_F(BriskoMarkedSettings, ARefusedServiceChangesNothing) {
    const fs::path folder = work.path() / "it's";
    fs::create_directories(folder);
    fs::copy_file(program.path() / "brisko", folder / "brisko");
    const std::string registry =
        "\xEF\xBB\xBF[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\r\nCpServerPort=dword:00001e61\r\n";
    ASSERT_TRUE(platform::fs::atomicReplace(folder / "registry.ini", registry));
    const std::string unit = "[Service]\nExecStart=/opt/old/brisko\n";
    ASSERT_TRUE(platform::fs::atomicReplace(units.path() / "Brisko_IOServer.service", unit));

    const auto out = Out();
    EXPECT_EQ(Process({(folder / "brisko").string(), "-Service"}, folder, out, env).Wait(10000), 1);
    EXPECT_NE(ReadFile(out).find("Erstellen des Dienstes nicht möglich"), std::string::npos) << ReadFile(out);
    EXPECT_EQ(ReadFile(folder / "registry.ini"), registry);
    EXPECT_EQ(ReadFile(units.path() / "Brisko_IOServer.service"), unit);
}

} // namespace
