// What brisko tells the user, run as the README has it: a database whose rows place two connections at one
// Index (the README's block run twice) is named on standard error, with the row that is served; the
// switches say what they registered and removed, and -UnregServer leaves nothing of a registration behind
// but the settings it keeps.
#include "BriskoProcessFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace brisko_test;

class BriskoTold : public BriskoProcess {
protected:
    int Switch(const std::string& word, std::string& said) {
        return RunSwitch(program.path(), word, work.path(), Out(), env, said);
    }
};

TEST_F(BriskoTold, TheReadmeBlockRunTwiceNamesTheRowsOfOneIndex) {
    StartPlc({"--set", "DB10DW4=04D2"});
    // sqlite3 Brisko.db < BriskoDb.sql and the INSERT of the README, twice.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((work.path() / "Brisko.db").c_str(), &db), SQLITE_OK);
    const std::string block = ReadFile(std::string(SUITE_SOURCE_DIR) + "/dataserver/brisko/BriskoDb.sql") +
                              "INSERT INTO \"Verbindungskonfiguration TCP\" VALUES (1, '', 0, '127.0.0.1', " +
                              std::to_string(plcPort) + ", 'PLC1', 0, 0);";
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(sqlite3_exec(db, block.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    StartBrisko();
    const std::string row = "Verbindungskonfiguration TCP of " + (work.path() / "Brisko.db").string() +
                            ": rows 1 (PLC1) and 2 (PLC1) have Index 1; row 1 is served, row 2 is skipped";
    EXPECT_TRUE(Eventually([&] { return brisko->Output().find(row) != std::string::npos; }))
        << brisko->Output();
    // The row served serves.
    const auto r = DdeProbe({"--topic", "PLC1", "request", "DB10DW4"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1234"), std::string::npos) << r.output;
}

TEST_F(BriskoTold, TheSwitchesSayWhatTheyDidAndUnregServerLeavesOnlyTheSettings) {
    const fs::path registry = program.path() / "registry.ini",
                   wants = units.path() / "multi-user.target.wants";
    std::string said;
    ASSERT_EQ(Switch("-Service", said), 0) << said;
    EXPECT_NE(said.find("registered as the service Brisko_IOServer; wrote the unit " +
                        (units.path() / "Brisko_IOServer.service").string() + " (started in " +
                        work.path().string() + "), enabled by the link " +
                        (wants / "Brisko_IOServer.service").string()),
              std::string::npos)
        << said;
    EXPECT_NE(
        said.find("[HKEY_CLASSES_ROOT\\AppID\\{5A0C3E1B-7D24-4F6A-9B81-2C6E0D4B7A19}] ServiceParameters"),
        std::string::npos)
        << said;
    ASSERT_EQ(Switch("-RegServer", said), 0) << said;
    EXPECT_NE(said.find("registered as a program; removed the service: " +
                        (wants / "Brisko_IOServer.service").string() + ", " + wants.string() + "/ and " +
                        (units.path() / "Brisko_IOServer.service").string()),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("[HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Brisko_IOServer] NTService=0"),
              std::string::npos)
        << said;
    ASSERT_EQ(Switch("-Service", said), 0) << said;
    ASSERT_EQ(Switch("-UnregServer", said), 0) << said;
    EXPECT_NE(said.find("unregistered: removed [HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko] Version, "
                        "[HKEY_CLASSES_ROOT\\AppID\\Brisko.EXE], "
                        "[HKEY_CLASSES_ROOT\\AppID\\{5A0C3E1B-7D24-4F6A-9B81-2C6E0D4B7A19}], "
                        "[HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Brisko_IOServer], "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("; kept the settings CpServerPort in " + registry.string()), std::string::npos)
        << said;
    // Nothing of the registrations is left: the unit, its link and their folder, the values they wrote.
    EXPECT_TRUE(fs::is_empty(units.path()));
    std::string left = ReadFile(registry);
    // A blank line stood before the sections that went.
    while (left.size() > 1 && left.compare(left.size() - 2, 2, "\n\n") == 0)
        left.pop_back();
    EXPECT_EQ(
        left, "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\nCpServerPort=dword:" +
                  [&] {
                      char hex[16];
                      std::snprintf(hex, sizeof hex, "%08x", cpPort);
                      return std::string(hex);
                  }() +
                  "\n")
        << left;
    ASSERT_EQ(Switch("-UnregServer", said), 0) << said;
    EXPECT_NE(said.find("unregistered: nothing was registered"), std::string::npos) << said;
}

// A registration that cannot be written says which file and why, and ends with status 1 (it ended so
// without a word): brisko run by a user who may read registry.ini but not write its folder.
TEST_F(BriskoTold, ARegistrationThatCannotBeWrittenSaysWhy) {
    const fs::path registry = program.path() / "registry.ini", out = Out();
    const std::string before = ReadFile(registry);
    ASSERT_EQ(::chmod(program.path().c_str(), 0555), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(91);
        // Root may write into any folder: the switch runs as user nobody.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        const std::string exe = (program.path() / "brisko").string();
        ::setenv("BRISKO_UNIT_DIR", units.path().c_str(), 1);
        ::execl(exe.c_str(), exe.c_str(), "-RegServer", static_cast<char*>(nullptr));
        ::_exit(92);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(program.path().c_str(), 0755);
    const std::string said = ReadFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << ": " << said;
    EXPECT_NE(said.find(registry.string() +
                        " cannot be written: Permission denied; the registration is not complete"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadFile(registry), before);
}

} // namespace
