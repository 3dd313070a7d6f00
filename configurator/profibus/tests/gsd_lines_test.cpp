// GSD lines that read otherwise than they show: the slot number's block named with blanks or tabs inside
// its quotes, text tables wherever they stand (read once for all parameter rows), a bit beyond its byte
// and a number with characters glued on.
#include "configurator/profibus/tests/GsdFixture.h"

#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/profibus/tests/ManyRowsGsd.h"

namespace {

class GsdLines : public GsdFolder {
protected:
    // The parameter rows of module "A" (of the slave for an empty name); the reader's status.
    int rows(const std::filesystem::path& path, ui::StringGrid& grid, const std::string& module = "A") {
        grid.SetColCount(14);
        int count = 0;
        const int status = GSD.ReadExtUserPrmData(path, module, count, grid);
        if (status == 0) grid.SetRowCount(count);
        return status;
    }
};

// Module "A" with one parameter byte, the block 4 of that name and the range 3-63 at offset 0.
std::string SlotModule(const std::string& quotedName) {
    return "Module = \"A\" 0x10\nExt_Module_Prm_Data_Len = 1\nExt_User_Prm_Data_Ref(0) = 4\nEndModule\n"
           "ExtUserPrmData = 4 " +
           quotedName + "\nUnsigned8 0 3-63\nEndExtUserPrmData\n";
}

// Blanks and tabs at every place inside the quotes of the slot number's name: at either end the block is
// the slot number (its offset and minimum kept, its default the module's place), inside the name it is
// another parameter; the case of its letters does not count.
TEST_F(GsdLines, TheSlotNumberIsFoundWhereverBlanksPadItInsideItsQuotes) {
    GSDModul.SlotPosition = [] { return 2; };
    int cases = 0;
    const auto check = [&](const std::string& name, bool slot) {
        SCOPED_TRACE("\"" + name + "\"");
        GSDModul.ClearParameterBuffer();
        ui::StringGrid grid(nullptr, "ParaGrid");
        ASSERT_EQ(rows(gsd("s.gsd", SlotModule("\"" + name + "\"")), grid), 0);
        ASSERT_EQ(grid.RowCount(), 1);
        EXPECT_EQ(GSDModul.SlotOffset, slot ? "0" : "");
        EXPECT_EQ(GSDModul.SlotMinimum, slot ? "3" : "");
        EXPECT_EQ(grid.Cell(ParaDefault, 0), slot ? "5" : "0");
        // The page decides by the row's name which box takes no typing: the name as the file means it.
        if (slot) {
            EXPECT_EQ(platform::fs::toLowerAscii(grid.Cell(ParaName, 0)), "[slotnumber]");
        }
        ++cases;
    };
    for (const std::string name : {"[SlotNumber]", "[slotnumber]", "[SLOTNUMBER]"})
        for (const std::string pad : {" ", "\t", "  ", " \t ", "\t\t"})
            for (std::size_t at = 0; at <= name.size(); ++at)
                check(name.substr(0, at) + pad + name.substr(at), at == 0 || at == name.size());
    for (const std::string pad : {" ", "\t"})
        check(pad + "[SlotNumber]" + pad, true);
    for (const char* other : {"SlotNumber", "[SlotNumber", "[Slot_Number]", "[SlotNumber]x", "x[SlotNumber]"})
        check(other, false);
    EXPECT_GT(cases, 200);
}

// Text tables before the rows, after them, inside another table's body and twice under one number (the
// first counts); entries numbered in hex; every row finds its default's text and the texts its range takes.
TEST_F(GsdLines, EveryRowFindsItsTextsWhereverItsTableStands) {
    const auto path = gsd("t.gsd", "PrmText = 1\nText(0) = \"off\"\nText(1) = \"on\"\nEndPrmText\n"
                                   "Ext_User_Prm_Data_Ref(0) = 1\nExt_User_Prm_Data_Ref(1) = 2\n"
                                   "Ext_User_Prm_Data_Ref(2) = 3\nExt_User_Prm_Data_Ref(3) = 4\n"
                                   "Ext_User_Prm_Data_Ref(4) = 5\n"
                                   "ExtUserPrmData = 1 \"Diagnosis\"\nBit(0) 1 0-1\nPrm_Text_Ref = 1\n"
                                   "EndExtUserPrmData\n"
                                   "ExtUserPrmData = 2 \"Range\"\nUnsigned8 16 0-16\nPrm_Text_Ref = 2\n"
                                   "EndExtUserPrmData\n"
                                   "ExtUserPrmData = 3 \"Mode\"\nUnsigned8 2 1-2\nPrm_Text_Ref = 3\n"
                                   "EndExtUserPrmData\n"
                                   "ExtUserPrmData = 4 \"Filter\"\nUnsigned8 7 7-7\nPrm_Text_Ref = 4\n"
                                   "EndExtUserPrmData\n"
                                   "ExtUserPrmData = 5 \"Unit\"\nUnsigned8 0 0-1\nPrm_Text_Ref = 9\n"
                                   "EndExtUserPrmData\n"
                                   "PrmText = 2\nText(0x00) = \"0 to 10 V\"\nText(0x10) = \"4 to 20 mA\"\n"
                                   "EndPrmText\n"
                                   "PrmText = 3\nText(1) = \"fast\"\nPrmText = 4\nText(2) = \"slow\"\n"
                                   "Text(7) = \"7 ms\"\nEndPrmText\n"
                                   "PrmText = 1\nText(1) = \"second on\"\nEndPrmText\n");
    ui::StringGrid grid(nullptr, "ParaGrid");
    ASSERT_EQ(rows(path, grid, ""), 0);
    ASSERT_EQ(grid.RowCount(), 5);
    const char* const defaults[] = {"on", "4 to 20 mA", "slow", "7 ms", ""};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(grid.Cell(ParaDefaultText, r), defaults[r]) << "row " << r;
    const std::vector<std::vector<std::string>> taken = {
        {"off", "on"}, {"0 to 10 V", "4 to 20 mA"}, {"fast", "slow"}, {"7 ms"}, {}};
    for (int r = 0; r < 5; ++r) {
        std::vector<std::string> texts;
        EXPECT_EQ(GSD.ReadPrmTexts(path, texts, grid, r), 0);
        EXPECT_EQ(texts, taken[static_cast<std::size_t>(r)]) << "row " << r;
    }
    std::string value;
    EXPECT_EQ(GSD.FindPrmTextValue(path, "2", "4 to 20 mA", value), 0);
    EXPECT_EQ(value, "0x10");
    EXPECT_EQ(GSD.FindPrmTextValue(path, "4", "fast", value), 0);
    EXPECT_EQ(value, "") << "a text of the table around it";
    EXPECT_EQ(GSD.FindPrmTextValue(path, "3", "7 ms", value), 0);
    EXPECT_EQ(value, "7") << "a table takes the entries up to its end";
}

// A maker's file of many rows, each with its table at the file's end: every row its default's text, inside
// one read scope as gsddump and the page read it, and without one.
TEST_F(GsdLines, ManyRowsEachFindTheirDefaultsText) {
    const auto path = gsdDir / "many.gsd"; // its lines end with CR LF already
    ASSERT_TRUE(platform::fs::atomicReplace(path, ManyRowsGsd(3)));
    for (bool scope : {false, true}) {
        std::optional<TGsdReadScope> reading;
        if (scope) reading.emplace();
        ui::StringGrid grid(nullptr, "ParaGrid");
        ASSERT_EQ(rows(path, grid, ""), 0);
        ASSERT_EQ(grid.RowCount(), 3 * ManyRowsBlocks);
        for (int r = 0; r < grid.RowCount(); ++r) {
            const int block = r % ManyRowsBlocks + 1;
            ASSERT_EQ(grid.Cell(ParaDefaultText, r),
                      "text " + std::to_string(block) + "." + std::to_string(block % 4))
                << "row " << r;
        }
        std::vector<std::string> texts;
        EXPECT_EQ(GSD.ReadPrmTexts(path, texts, grid, 5), 0);
        EXPECT_EQ(texts, (std::vector<std::string>{"text 6.0", "text 6.1", "text 6.2", "text 6.3"}));
    }
}

// A bit parameter lies in its byte: Bit(0) to Bit(7) as the file writes the number, Bit(8) (mask 256) and
// beyond refused with 5851.
TEST_F(GsdLines, ABitBeyondItsByteIsRefused) {
    for (const std::string bit : {"0", "3", "7", "0x7", "8", "0x08", "9", "31", "-1", "8a"}) {
        SCOPED_TRACE("Bit(" + bit + ")");
        std::size_t end = 0;
        const auto n = TGSDParse::ReadNumber(bit, end);
        const bool inByte = n && end == bit.size() && *n >= 0 && *n <= 7;
        ui::StringGrid grid(nullptr, "ParaGrid");
        const auto path = gsd("b.gsd", "Module = \"A\" 0x10\nExt_Module_Prm_Data_Len = 1\n"
                                       "Ext_User_Prm_Data_Ref(0) = 1\nEndModule\n"
                                       "ExtUserPrmData = 1 \"Flag\"\nBit(" +
                                           bit + ") 0 0-1\nEndExtUserPrmData\n");
        ASSERT_EQ(rows(path, grid), inByte ? 0 : 5851);
        if (inByte) {
            EXPECT_EQ(grid.Cell(ParaMask, 0), std::to_string(1 << *n));
        }
    }
}

// A number with characters glued on after "=" is refused (5851); what ends a number (a blank, a comment)
// leaves it whole, and a continuation line that glues characters on is refused too.
TEST_F(GsdLines, ANumberWithCharactersGluedOnIsRefused) {
    struct Form {
        const char* value;
        std::optional<long long> taken;
    };
    const Form forms[] = {{"12", 12},   {"12 ab", 12}, {"12;ab", 12},    {"0x0C", 12},
                          {"12ab", {}}, {"12a", {}},   {"12.5", {}},     {"12,3", {}},
                          {"12-3", {}}, {"0x0CG", {}}, {"12_", {}},      {"12\xC2\xA0", {}},
                          {"1 2", 1},   {"ab12", {}},  {"12\\\nab", {}}, {"+12x", {}}};
    for (const Form& f : forms) {
        SCOPED_TRACE(std::string("Max_Module = ") + f.value);
        GSDSlave = TGSDSlave{};
        const auto path =
            gsd("n.gsd", std::string("Max_Module = ") + f.value + "\nMin_Slave_Intervall = 6\n");
        EXPECT_EQ(GSD.ReadSlaveKeys(path), f.taken ? 0 : 5851);
        if (f.taken) {
            EXPECT_EQ(GSDSlave.MaxModule, static_cast<std::uint32_t>(*f.taken));
        }
        // The same value as the slave's ident number, read by every reader that asks for it.
        const auto ident =
            gsd("i.gsd",
                std::string("Vendor_Name = \"M\"\nModel_Name = \"X\"\nIdent_Number = ") + f.value + "\n");
        EXPECT_EQ(GSD.HasIdentNumber(ident, 12), f.taken == 12);
    }
}

} // namespace
