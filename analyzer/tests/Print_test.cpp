// The print table's line builders as golden tables (station pairs, a range of the frame list, a frame
// in detail with its dump) and the print table itself: made anew, written in one batch, `Line` cut at
// its 255 characters, unset flags kept null.
#include "GoldenFrames.h"

#include "analyzer/QevAnalyse.h"
#include "analyzer/QevDoku.h"
#include "analyzer/QevText.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <string>

using namespace qevano;
using platform::bytes::Bytes;
namespace tbl = platform::table;

namespace {

using Row = std::array<std::string, 7>;

TEST(PrintLines, StationPairsGiveOneFixedWidthRowEach) {
    const auto lines = PairPrintLines({{"080006010000", "080006020000", "ISO TP", "3", "2", "180", "120"}});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, "080006010000           080006020000           ISO TP         3              "
                             "2              180            120           ");
    EXPECT_FALSE(lines[0].newPage);
    EXPECT_FALSE(lines[0].frameNr);
    EXPECT_TRUE(PairPrintLines({}).empty());
}

TEST(PrintLines, ListRangeTakesTheLinesWhoseNumberLiesInIt) {
    std::vector<Row> list;
    for (int n = 1; n <= 9; ++n)
        list.push_back({std::to_string(n), "A", "B", "10:00:00.000", "60", "UDP", "SP= 1 DP= 2"});
    list.push_back({"", "", "", "", "", "", ""}); // an empty line has no number
    struct Case {
        long from, to;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {5, 5, {"5"}}, {8, 20, {"8", "9"}}, {20, 30, {}}, {6, 4, {}}, {-3, 2, {"1", "2"}},
    };
    for (const auto& c : cases) {
        const auto lines = ListPrintLines(list, c.from, c.to);
        std::vector<std::string> numbers;
        for (const auto& l : lines) {
            numbers.push_back(l.line.substr(0, l.line.find(' ')));
            EXPECT_EQ(l.newPage, std::optional<bool>(false));
            EXPECT_FALSE(l.frameNr);
        }
        EXPECT_EQ(numbers, c.numbers) << c.from << ".." << c.to;
    }
    EXPECT_EQ(ListPrintLines(list, 5, 5)[0].line,
              "5     A                      B                      10:00:00.000  60    UDP          "
              "SP= 1 DP= 2                         ");
}

// A frame of 20 bytes: its detail rows, two dump rows with bytes and the dump's empty last row.
TEST(PrintLines, DetailGivesRowsThenDumpWithNewPageOnItsLastRowThenTildes) {
    Bytes frame(20);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(0x41 + i);
    const Bytes slot = MakeSlot(frame, 1518, {10, 0, 0, 0});
    const SlotView view{ByteSpan(slot)};
    DetailRows rows;
    ShowMacHeader(view, rows, 0);
    const auto dump = ShowHexDump(view);
    ASSERT_EQ(dump.size(), 3u);
    const auto lines = DetailPrintLines(rows.rows(), dump, 42);
    ASSERT_EQ(lines.size(), rows.size() + 2 + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(lines[i].line,
                  Fmt("%-6s %-64s", rows.rows()[i].label.c_str(), rows.rows()[i].text.c_str()));
        EXPECT_EQ(lines[i].newPage, std::optional<bool>(false));
        EXPECT_EQ(lines[i].frameNr, std::optional<std::int32_t>(42));
    }
    const auto& d0 = lines[rows.size()];
    const auto& d1 = lines[rows.size() + 1];
    EXPECT_EQ(d0.line, "000    41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP");
    EXPECT_EQ(d1.line, "010    51 52 53 54                                      QRST            ");
    EXPECT_EQ(d0.newPage, std::optional<bool>(false));
    EXPECT_EQ(d1.newPage, std::optional<bool>(true));
    EXPECT_EQ(d1.frameNr, std::optional<std::int32_t>(42));
    EXPECT_EQ(lines.back(), (PrintLine{std::string(72, '~'), std::nullopt, std::nullopt}));
}

std::vector<PrintLine> readBack(tbl::Table& t) {
    std::vector<PrintLine> out;
    for (t.first(); !t.eof(); t.next()) {
        PrintLine l;
        l.line = t.fieldByName("Line").asString();
        if (!t.fieldByName("NewPage").isNull()) l.newPage = t.fieldByName("NewPage").asBoolean();
        if (!t.fieldByName("FrameNr").isNull()) l.frameNr = t.fieldByName("FrameNr").asInteger();
        out.push_back(l);
    }
    return out;
}

// The table is replaced by every print, `Line` is cut at 255, unset fields stay null, and a fresh table
// object reads what was written.
TEST(PrintTable, MadeAnewEachPrintAndLinesCutAt255) {
    platform::fs::TempDir dir("qevprint");
    tbl::Table table;
    NewPrintTable(table, dir.path());
    AppendPrintLines(table, {{std::string(300, 'x'), std::nullopt, std::nullopt}, {"zwei", true, 7}});
    NewPrintTable(table, dir.path());
    const std::vector<PrintLine> lines = {{std::string(254, 'a') + "bc", false, 1},
                                          {"Größe ~", std::nullopt, 3},
                                          {"", std::nullopt, std::nullopt}};
    AppendPrintLines(table, lines);
    table.close();
    tbl::Table fresh;
    fresh.setDatabaseName(dir.path());
    fresh.setTableName(PrintTableName);
    fresh.open();
    const auto back = readBack(fresh);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], (PrintLine{std::string(254, 'a') + "b", false, 1}));
    EXPECT_EQ(back[1], lines[1]);
    EXPECT_EQ(back[2].line, "");
    EXPECT_FALSE(back[2].newPage);
}

// A folder that cannot take the table says so instead of printing from an old one.
TEST(PrintTable, UnwritableFolderThrows) {
    tbl::Table table;
    EXPECT_THROW(NewPrintTable(table, "/proc/qevprint-none"), PrintTableError);
}

} // namespace
