// GSD numbers as makers' files write them: signed, hex, ranges with negative bounds and lists, read by the
// scanner into the parameter description of a slave and of a module; what a row may take within its range
// or list and its data type.
#include "configurator/profibus/tests/GsdFixture.h"

#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/profibus/tests/ValuesGsd.h"

namespace {

TEST(GsdNumbers, ReadAsTheFileWritesThemOrTheCharacterRefusedNamed) {
    struct Case {
        const char* text;
        std::optional<long long> value;
        std::size_t end; // where the number ends, or the character refused
    };
    const Case cases[] = {
        {"0", 0, 1},
        {"-32768", -32768, 6},
        {"+5", 5, 2},
        {"0x4802", 0x4802, 6},
        {"0XfFfF", 0xFFFF, 6},
        {"0xffffffff", 4294967295LL, 10},
        {"4294967295", 4294967295LL, 10},
        {"-2147483648", -2147483648LL, 11},
        {"-0x10", -16, 5},
        {"12-34", 12, 2}, // a range's minimum ends at its dash
        {"4294967296", std::nullopt, 9},
        {"-2147483649", std::nullopt, 10},
        {"0x1g", 1, 3},
        {"0x", std::nullopt, 2},
        {"-", std::nullopt, 1},
        {"x1", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        EXPECT_EQ(TGSDParse::ReadNumber(c.text, pos), c.value) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
    EXPECT_EQ(TGSDParse::ToNumber(" -0x7F "), -127);
    try {
        TGSDParse::ToNumber("0x48g2");
        ADD_FAILURE() << "0x48g2 taken";
    } catch (const TGsdError& e) {
        EXPECT_NE(std::string(e.what()).find("'g' at 5"), std::string::npos) << e.what();
    }
    EXPECT_THROW(TGSDParse::ToNumber("1 2"), TGsdError);
}

// Data-type lines as makers write them: default (kind 5), minimum and maximum (7, 8), list (10).
TEST(GsdDataTypeLines, SignsHexRangesAndListsAsWritten) {
    struct Case {
        const char* line;
        const char* key;
        const char *def, *min, *max, *list;
    };
    const Case cases[] = {
        // Signed ranges with negative bounds.
        {"Signed16 -32768 -32768-32767", "Signed16", "-32768", "-32768", "32767", ""},
        {"Signed16 32767 -32768-32767", "Signed16", "32767", "-32768", "32767", ""},
        {"Signed16 -6912 -32512-32511", "Signed16", "-6912", "-32512", "32511", ""},
        {"Signed16 0 -27648-27648", "Signed16", "0", "-27648", "27648", ""},
        {"Signed16 0 -1000-1000", "Signed16", "0", "-1000", "1000", ""},
        {"Signed8 -50 -100--10", "Signed8", "-50", "-100", "-10", ""},
        {"Signed32 -1 -2147483648-2147483647", "Signed32", "-1", "-2147483648", "2147483647", ""},
        {"Signed16 -5 -10 - 10", "Signed16", "-5", "-10", "10", ""},
        // Hex defaults and bounds.
        {"Unsigned16 0x4802 0-0xffff", "Unsigned16", "18434", "0", "65535", ""},
        {"Unsigned8 0x0A 0x00-0xFF", "Unsigned8", "10", "0", "255", ""},
        {"Unsigned32 0 0-0xFFFFFFFF", "Unsigned32", "0", "0", "4294967295", ""},
        // Lists of values.
        {"Bit(0) 0 0,1", "Bit", "0", "", "", "0,1"},
        {"Unsigned8 1 1,2,4", "Unsigned8", "1", "", "", "1,2,4"},
        {"Unsigned8 0x10 0x00, 0x10 ,0x20", "Unsigned8", "16", "", "", "0,16,32"},
        {"Unsigned8 3 3", "Unsigned8", "3", "", "", "3"},
        {"Signed8 -1 -1,0,1", "Signed8", "-1", "", "", "-1,0,1"},
        // Unsigned decimal ranges, bits and bit areas read as they always were.
        {"Unsigned8 0 0-63", "Unsigned8", "0", "0", "63", ""},
        {"Unsigned16 100 10-1000", "Unsigned16", "100", "10", "1000", ""},
        {"Unsigned8 0 0 - 63", "Unsigned8", "0", "0", "63", ""},
        {"BitArea(2-5) 3 0-15", "BitArea", "3", "0", "15", ""},
        {"Bit(7) 1 0-1", "Bit", "1", "0", "1", ""},
        // A default that is no number stays as written, for the reader to refuse.
        {"Unsigned8 zz 0-1", "Unsigned8", "zz", "0", "1", ""},
    };
    for (const auto& c : cases) {
        const std::pair<int, const char*> kinds[] = {{5, c.def}, {7, c.min}, {8, c.max}, {10, c.list}};
        for (const auto& [kind, want] : kinds) {
            std::string line = c.line, value = "stale";
            GSDParse.MatchGsdKey(nullptr, c.key, static_cast<std::uint8_t>(kind), line, value);
            EXPECT_EQ(value, want) << c.line << " kind " << kind;
        }
    }
}

class GsdValues : public GsdFolder {
protected:
    ui::StringGrid grid{nullptr, "ParaGrid"};
    // Offset, name, type, default, minimum, maximum and list of each row.
    std::vector<std::string> rows(int count) {
        std::vector<std::string> out;
        for (int r = 0; r < count; ++r) {
            std::string row;
            for (int c : {ParaOffset, ParaName, ParaType, ParaDefault, ParaMin, ParaMax, ParaList})
                row += grid.Cell(c, r) + (c == ParaList ? "" : "|");
            out.push_back(row);
        }
        return out;
    }
};

TEST_F(GsdValues, ASlavesAndAModulesParameterLinesReachTheirRows) {
    const auto path = gsd("values.gsd", ValuesGsd);
    ASSERT_EQ(GSD.ReadSlaveKeys(path), 0);
    grid.SetColCount(14);
    int count = -1;
    ASSERT_EQ(GSD.ReadExtUserPrmData(path, "", count, grid), 0);
    ASSERT_EQ(count, 15); // eight constant bytes, seven parameters
    EXPECT_EQ(grid.Cell(ParaLength, 0), "8");
    using V = std::vector<std::string>;
    const V all = rows(count);
    EXPECT_EQ(V(all.begin() + 8, all.end()), (V{
                                                 "0|Wire break|Bit|0|||0,1",
                                                 "0|Smoothing|BitArea|2|0|7|",
                                                 "1|Mode|Unsigned8|1|||0,1,3",
                                                 "2|Temperature offset|Signed16|-50|-100|100|",
                                                 "4|Channel setup|Unsigned16|18434|0|65535|",
                                                 "6|Filter|Unsigned8|16|||0,16,32",
                                                 "7|Trim|Signed8|-1|-128|127|",
                                             }));
    EXPECT_EQ(grid.Cell(ParaDefaultText, 10), "Voltage");

    // The module: its block 21 at four offsets, each row described whole.
    ui::StringGrid bytes(nullptr, "ModulGrid");
    ParamBuffer.fill(0);
    ASSERT_EQ(GSD.ReadExtUserPrmData(path, "4AI U/I", count, grid, &bytes), 0);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(rows(count), (V{
                               "0||Unsigned8|104|||",
                               "1||Unsigned8|142|||",
                               "2|Gain|Signed16|0|-32768|32768|",
                               "4|Limit value|Signed16|-6912|-32512|32511|",
                               "6|Limit value|Signed16|-6912|-32512|32511|",
                               "8|Limit value|Signed16|-6912|-32512|32511|",
                               "10|Limit value|Signed16|-6912|-32512|32511|",
                           }));
}

// What a row takes: its range or list, cut to what its data type holds.
TEST_F(GsdValues, ARowTakesItsRangeOrListWithinItsType) {
    const auto path = gsd("values.gsd", ValuesGsd);
    ASSERT_EQ(GSD.ReadSlaveKeys(path), 0);
    int count = 0;
    ASSERT_EQ(GSD.ReadExtUserPrmData(path, "", count, grid), 0);
    struct Case {
        int row;
        const char* typed;
        bool taken;
    };
    const Case cases[] = {
        {8, "1", true},      {8, "2", false},      {9, "7", true},      {9, "8", false},
        {11, "-100", true},  {11, "-101", false},  {11, " 100 ", true}, {11, "abc", false},
        {12, "65535", true}, {12, "65536", false}, {12, "0x10", false}, {13, "32", true},
        {13, "17", false},   {14, "-128", true},   {14, "128", false},  {14, "", false},
    };
    for (const auto& c : cases) {
        const auto values = ParameterValuesOf(grid, c.row);
        ASSERT_TRUE(values) << c.row;
        EXPECT_EQ(values->Takes(c.typed), c.taken) << grid.Cell(ParaName, c.row) << " '" << c.typed << "'";
    }
    ASSERT_EQ(GSD.ReadExtUserPrmData(path, "4AI U/I", count, grid), 0);
    const auto gain = ParameterValuesOf(grid, 2);
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->min, -32768);
    EXPECT_EQ(gain->max, 32767); // the file says 32768; a Signed16 holds no more than 32767
    EXPECT_FALSE(gain->Takes("32768"));
}

// A hex default finds its text where the text table writes its number in hex too; a decimal entry is
// still compared as written ("01" does not name 1).
TEST_F(GsdValues, AHexDefaultFindsItsHexText) {
    const auto path =
        gsd("texts.gsd", "Ext_User_Prm_Data_Ref(0) = 1\nExt_User_Prm_Data_Ref(1) = 2\n"
                         "PrmText = 1\nText(0x00) = \"Off\"\nText(0x10) = \"On\"\nEndPrmText\n"
                         "PrmText = 2\nText(01) = \"Leading\"\nText(0x1) = \"One\"\nEndPrmText\n"
                         "ExtUserPrmData = 1 \"Filter\"\nUnsigned8 0x10 0x00,0x10\n"
                         "Prm_Text_Ref = 1\nEndExtUserPrmData\n"
                         "ExtUserPrmData = 2 \"Count\"\nUnsigned8 1 0-1\n"
                         "Prm_Text_Ref = 2\nEndExtUserPrmData\n");
    int count = 0;
    ASSERT_EQ(GSD.ReadExtUserPrmData(path, "", count, grid), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(grid.Cell(ParaDefault, 0), "16");
    EXPECT_EQ(grid.Cell(ParaDefaultText, 0), "On");
    EXPECT_EQ(grid.Cell(ParaDefaultText, 1), "One");
}

// A default or a list value that is no number fails the read (5851), as a bound that is none does.
TEST_F(GsdValues, ADefaultOrListValueThatIsNoNumberFailsTheRead) {
    for (const char* line : {"Unsigned8 zz 0-1", "Unsigned8 0 1,x", "Unsigned16 0x4g02 0-0xffff"}) {
        const auto path =
            gsd("bad.gsd", std::string("Ext_User_Prm_Data_Ref(0) = 1\nExtUserPrmData = 1 \"P\"\n") + line +
                               "\nEndExtUserPrmData\n");
        int count = 42;
        EXPECT_EQ(GSD.ReadExtUserPrmData(path, "", count, grid), 5851) << line;
        EXPECT_EQ(count, 42) << line;
    }
}

} // namespace
