// The label table "E@@@" made from a configuration file in a temporary folder and read back from the
// file: the 22 fields in order, one record per eight channels, symbol or comment, and the runs that end
// with a message.
#include "tools/corla/LabelTable.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace tbl = platform::table;

namespace {

// A wanted slave with a DE16 at IN 4 and an AE4 at 256, and a foreign slave at DPADDRESS 30.
const char* const Cfg = R"cfg(DPSUBSYSTEM 1, DPADDRESS 3, "TELKAR07.GSD", "Telkar"
DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, "6ES7 321-1BH02-0AA0", "DE16"
BEGIN
  LOCAL_IN_ADDRESSES
    ADDRESS  4, 0, 2, 0, 0, 0
  SYMBOL  I , 0, "Motor1_Ein", "Motor 1 ein"
  SYMBOL  I , 9, "Tuer_Zu", "Tür zu"
END
DPSUBSYSTEM 1, DPADDRESS 30, "OTHER.GSD", "Foreign"
DPSUBSYSTEM 1, DPADDRESS 30, SLOT 4, "6ES7 322", "DA8"
BEGIN
  LOCAL_OUT_ADDRESSES
    ADDRESS  9, 0, 1, 0, 0, 0
END
DPSUBSYSTEM 1, DPADDRESS 3, SLOT 5, "6ES7 331-7KF02-0AB0", "AE4"
BEGIN
  LOCAL_IN_ADDRESSES
    ADDRESS  256, 0, 8, 0, 0, 0
  SYMBOL  I , 1, "Druck", "Druck Kessel"
END
)cfg";

// GoogleTest makes a new object for each test, so a table, reader or language changed in one test
// doesn't reach the next.
class LabelTableRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in folders of
        // their own.
        dir_ = fs::temp_directory_path() / ("corla_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        cfg_ = (dir_ / "anlage.cfg").string();
        // The stream is a temporary and closes with this statement. Tests that need another
        // configuration write over the same file in the same way before their run.
        std::ofstream(cfg_) << Cfg;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The rows of the table as written to the file, each as its 22 texts.
    std::vector<std::vector<std::string>> rowsOnDisk() {
        // A second table object reads the rows, so they come from the file and not from what
        // table_ holds in memory. The tests close table_ before they call this.
        tbl::Table t;
        t.setDatabaseName(dir_);
        t.setTableName(LabelTableName);
        t.open();
        std::vector<std::vector<std::string>> rows;
        for (t.first(); !t.eof(); t.next()) {
            std::vector<std::string> row;
            for (int i = 0; i < t.fieldCount(); ++i)
                row.push_back(t.field(i).asString());
            rows.push_back(row);
        }
        return rows;
    }
    // Builds an expected record in field order: 3 fields, 9 operands, the title, 8 lines and the
    // footer make 22.
    static std::vector<std::string> row(const char* logo, const char* title, std::vector<std::string> opers,
                                        std::vector<std::string> lines, const char* footer) {
        // Slot and DPAdr are expected empty. Both texts stand together in the footer instead, as
        // "SLOT 4 / DPADDRESS 3".
        std::vector<std::string> r = {"", "", logo};
        // Missing entries become empty texts. Even a full record of eight channels leaves the
        // ninth, Oper8, empty.
        opers.resize(9);
        // Eight lines only, because the ninth field, EtikettLine8, takes the footer.
        lines.resize(8);
        r.insert(r.end(), opers.begin(), opers.end());
        r.push_back(title);
        r.insert(r.end(), lines.begin(), lines.end());
        r.push_back(footer);
        return r;
    }

    fs::path dir_;
    std::string cfg_;
    tbl::Table table_;
    TSCnf cnf_;
};

TEST_F(LabelTableRun, FieldsInTheirOrder) {
    ASSERT_EQ(BuildLabelTable(table_, dir_, cfg_, {}, cnf_), 1);
    table_.close();
    tbl::Table t;
    t.setDatabaseName(dir_);
    // The name is written out here instead of using LabelTableName, so a change of that constant
    // shows up as a failure.
    t.setTableName("E@@@");
    t.open();
    std::vector<std::string> names;
    for (int i = 0; i < t.fieldCount(); ++i) {
        names.push_back(t.field(i).name());
        EXPECT_EQ(t.field(i).type(), tbl::FieldType::Alpha);
    }
    // The order matters because the other tests find fields by index: 3 is Oper0 and 10 is Oper7.
    std::vector<std::string> expected = {"Slot", "DPAdr", "Logo"};
    for (int i = 0; i <= 8; ++i)
        expected.push_back("Oper" + std::to_string(i));
    expected.push_back("EtikettTitle");
    for (int i = 0; i <= 8; ++i)
        expected.push_back("EtikettLine" + std::to_string(i));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(t.fieldByName("EtikettLine3").size(), 40);
    EXPECT_EQ(t.fieldByName("Oper3").size(), 10);
}

// Beschriftung 0 puts the channel comments on the labels and 1 the symbols. The 16 channels of the
// DE16 give two records and the 4 of the AE4 one, so three in all.
TEST_F(LabelTableRun, OneRecordPerEightChannelsWithCommentOrSymbol) {
    struct Case {
        int beschriftung;
        const char* ch0;
        const char* ch9;
        const char* druck;
    } cases[] = {{0, "Motor 1 ein", "Tür zu", "Druck Kessel"}, {1, "Motor1_Ein", "Tuer_Zu", "Druck"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.beschriftung);
        LabelOptions options;
        options.Beschriftung = c.beschriftung;
        // The second case runs over the table of the first. Three rows again, and not six, show
        // that a run replaces the old records.
        ASSERT_EQ(BuildLabelTable(table_, dir_, cfg_, options, cnf_), 1);
        table_.close();
        const auto rows = rowsOnDisk();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], row("DE16", "6ES7 321-1BH02-0AA0",
                               {"E4.0", "E4.1", "E4.2", "E4.3", "E4.4", "E4.5", "E4.6", "E4.7"}, {c.ch0},
                               "SLOT 4 / DPADDRESS 3"));
        EXPECT_EQ(rows[1], row("DE16", "6ES7 321-1BH02-0AA0",
                               {"E5.0", "E5.1", "E5.2", "E5.3", "E5.4", "E5.5", "E5.6", "E5.7"}, {"", c.ch9},
                               "SLOT 4 / DPADDRESS 3"));
        EXPECT_EQ(rows[2], row("AE4", "6ES7 331-7KF02-0AB0", {"EW256", "EW258", "EW260", "EW262"},
                               {"", c.druck, "", ""}, "SLOT 5 / DPADDRESS 3"));
    }
}

TEST_F(LabelTableRun, EnglishOperands) {
    std::ofstream(cfg_) << "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\"\n"
                           "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, \"6ES7\", \"DI16\"\n"
                           "  LOCAL_IN_ADDRESSES\n    ADDRESS  4, 0, 2\nEND\n";
    // Set before the run, because the operand letters are made while the modules are read.
    cnf_.German = false;
    BuildLabelTable(table_, dir_, cfg_, {}, cnf_);
    table_.close();
    const auto rows = rowsOnDisk();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][3], "I4.0");
    // Index 10 of the second record is Oper7, which is channel 15 of the DI16: byte 4 + 1, bit 7.
    EXPECT_EQ(rows[1][10], "I5.7");
}

TEST_F(LabelTableRun, UnreadableFileGivesAnEmptyTable) {
    // Fills the table first, so that the empty table at the end proves that the second run removed
    // the old records.
    BuildLabelTable(table_, dir_, cfg_, {}, cnf_);
    // An unreadable file still returns 1 and throws nothing.
    ASSERT_EQ(BuildLabelTable(table_, dir_, (dir_ / "none.cfg").string(), {}, cnf_), 1);
    table_.close();
    EXPECT_TRUE(rowsOnDisk().empty());
}

TEST_F(LabelTableRun, NonNumericChannelEndsTheRunWithAnEmptyTable) {
    std::ofstream(cfg_)
        << "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\"\n"
           "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, \"6ES7\", \"DE8\"\n"
           "  LOCAL_IN_ADDRESSES\n    ADDRESS  4, 0, 2\nEND\n"
           "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 5, \"6ES7\", \"DE8\"\n"
           "  LOCAL_IN_ADDRESSES\n    ADDRESS  5, 0, 2\n  SYMBOL  I , x1, \"S\", \"C\"\nEND\n";
    try {
        BuildLabelTable(table_, dir_, cfg_, {}, cnf_);
        ADD_FAILURE() << "no error";
    } catch (const CnfError& e) {
        EXPECT_EQ(e.number, CnfNotANumber);
        EXPECT_EQ(e.line, 9);
    }
    table_.close();
    EXPECT_TRUE(rowsOnDisk().empty());
}

TEST_F(LabelTableRun, TableThatCannotBeReplacedEndsTheRunWithItsMessage) {
    // A folder in the table's place can be neither deleted as a file nor overwritten.
    fs::create_directories(dir_ / "E@@@.db" / "inside");
    // The subfolder keeps the blocking folder from being empty, so a delete that accepts empty
    // folders fails on it too.
    try {
        BuildLabelTable(table_, dir_, cfg_, {}, cnf_);
        ADD_FAILURE() << "no error";
    } catch (const LabelRunError& e) {
        EXPECT_EQ(e.number, LabelTableNotReplaced);
    }
    // A folder that is not there: the table cannot be created.
    try {
        BuildLabelTable(table_, dir_ / "missing", cfg_, {}, cnf_);
        ADD_FAILURE() << "no error";
    } catch (const LabelRunError& e) {
        // Both causes, a table that can't be replaced and one that can't be created, end with the
        // same number.
        EXPECT_EQ(e.number, LabelTableNotReplaced);
    }
}

} // namespace
