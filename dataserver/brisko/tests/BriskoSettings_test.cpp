// brisko's settings as a user writes them into registry.ini by hand, read by the program itself: the
// forms the README gives are taken, a value that cannot be read is named on standard error and in the ring
// log, and a server left without connections says which image and database it looked at.
#include "BriskoProcessFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace brisko_test;

class BriskoSettings : public BriskoProcess {
protected:
    // registry.ini beside the program with exactly these lines in brisko's key.
    void WriteSettings(const std::string& lines) {
        std::ofstream(program.path() / "registry.ini") << "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\n"
                                                       << lines;
    }
    bool Says(const std::string& text) {
        return Eventually([&] { return brisko->Output().find(text) != std::string::npos; });
    }
};

TEST_F(BriskoSettings, APortAndADatabaseWrittenWithoutATypeAreTaken) {
    StartPlc();
    PlcWrite(10, 4, 4660);
    fs::create_directory(work.path() / "conf");
    MakeDatabase(0, 0, work.path() / "conf" / "plant.db");
    WriteSettings("CpServerPort=" + std::to_string(cpPort) +
                  "\nDatabase=" + (work.path() / "conf/plant.db").string() + "\n");
    StartBrisko();
    CpClient cp(cpPort);
    EXPECT_EQ(cp.Request(cponline::GroupModule, 0, 1).result, cponline::ResultNoImage);
    EXPECT_EQ(DdeProbe({"--topic", "PLC1", "request", "DB10DW4"}).output, "4660\n") << brisko->Output();
    EXPECT_EQ(brisko->Output().find("cannot be read"), std::string::npos) << brisko->Output();
}

TEST_F(BriskoSettings, ValuesThatCannotBeReadAreNamedAndNoneFallsBack) {
    WriteSettings("CpServerPort=99999\nDatabase=dword:00000001\n");
    StartBrisko();
    const std::string key =
        "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko] of " + (program.path() / "registry.ini").string();
    for (const std::string& line :
         {"CpServerPort \"99999\" at line 2 in " + key + " cannot be read",
          "Database \"dword:00000001\" at line 3 in " + key + " cannot be read",
          std::string("no connection is configured: the image ") + (work.path() / "Brisko.tpx").string() +
              " holds none, and the setting Database cannot be read"}) {
        EXPECT_TRUE(Says("brisko: " + line)) << brisko->Output();
        EXPECT_NE(ReadFile(work.path() / "dravolog.log").find(line), std::string::npos) << line;
    }
}

TEST_F(BriskoSettings, WithoutADatabaseAndAnImageItSaysWhereItLooked) {
    StartBrisko();
    EXPECT_TRUE(Says("brisko: no connection is configured: the image " +
                     (work.path() / "Brisko.tpx").string() + " holds none, and there is no database \"" +
                     (work.path() / "Brisko.db").string() + "\"\n"))
        << brisko->Output();
}

} // namespace
