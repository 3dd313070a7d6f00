// What brisko tells the user, run as the README has it: a database whose rows place two connections at one
// Index (the README's block run twice) is named on standard error, with the row that is served.
#include "BriskoProcessFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace brisko_test;

using BriskoTold = BriskoProcess;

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

} // namespace
