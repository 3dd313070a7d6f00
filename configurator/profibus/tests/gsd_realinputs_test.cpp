// GSD files as makers write them: keywords inside quoted names and texts, text lists, continuation lines
// with comments, CR LF and LF line ends; special identifiers with maker bytes; files that are no GSD file.
#include "configurator/profibus/tests/GsdFixture.h"

#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDpGSD2.h"

#include <sys/wait.h>

#include <cstdio>

namespace {

// --- a keyword starts its line ---------------------------------------------------------------------------

TEST(GsdKeywordsStartALine, WordsInQuotedNamesAndTextsAreNoKeywords) {
    struct Case {
        const char* line;
        const char* key;
        int kind;
        const char* value;
    };
    const Case cases[] = {
        // Names and texts that hold a keyword: no module, no ident, no constant list.
        {"ExtUserPrmData=393 \"Module Mode\"", "Module", 3, ""},
        {"ExtUserPrmData=393 \"Module Mode\"", "ExtUserPrmData", 0, "393"},
        {"ExtUserPrmData=393 \"Module Mode\"", "ExtUserPrmData", 3, "Module Mode"},
        {"1=\"Slot 36: No module\"", "Module", 3, ""},
        {"Text(1)=\"Module present\"", "Module", 3, ""},
        {"Text(1)=\"Module present\"", "Text", 3, "Module present"},
        {"Model_Name = \"IO Module Carrier\"", "Module", 3, ""},
        {"Info_Text = \"Ident_Number = 0x0A12\"", "Ident_Number", 0, ""},
        {"Vendor_Name = \"Ext_User_Prm_Data_Const\"", "Ext_User_Prm_Data_Const", 2, ""},
        {"\"Module\" = \"x\"", "Module", 3, ""}, // a quote before the word
        {"PrmText = 2 ; EndPrmText follows", "EndPrmText", 9, ""},
        // Keywords after blanks and tabs, in any case, at a word boundary.
        {"  Module = \"8DI\" 0x10", "Module", 3, "8DI"},
        {"\tEndModule", "EndModule", 9, "EndModule"},
        {"module=\"8DO\" 0x20", "Module", 3, "8DO"},
        {"Modules = 3", "Module", 3, ""},
        {"EndModule", "Module", 9, ""},
        {"Bit(0) 1 0-1", "Bit", 5, "1"},
        {"   BitArea(4-7) 0 0-15", "BitArea", 8, "15"},
        {"Text(0)=\"off\"", "Text", 4, "0"},
    };
    for (const auto& c : cases) {
        std::string line = c.line, value = "stale";
        GSDParse.MatchGsdKey(nullptr, c.key, static_cast<std::uint8_t>(c.kind), line, value);
        EXPECT_EQ(value, c.value) << c.line << " / " << c.key << " kind " << c.kind;
    }
}

// --- a maker's file ---------------------------------------------------------------------------------------

// A modular slave as makers write them. Names and texts hold keywords (Module, Ident_Number); the slave's
// own parameters come after a block named "Module Mode" (bytes 0-2 constant through a continuation line
// with a comment, byte 3 the block's value, byte 4 constant); a diagnosis text list names slots; the
// modules: a special identifier with four maker bytes and no data, one with lengths and maker bytes, a
// continued list, a list whose continuation dangles before EndModule, one without EndModule and the last.
const char* const MakerFile = "#Profibus_DP\n"
                              "GSD_Revision = 2\n"
                              "Vendor_Name = \"Maker Automation\"\n"
                              "Model_Name = \"IO Module Carrier\"   ; the carrier of the modules\n"
                              "Info_Text = \"Ident_Number and Module data below\"\n"
                              "Ident_Number = 0x0B12\n"
                              "Slave_Family = 3\n"
                              "Max_Module = 6\n"
                              "User_Prm_Data_Len = 9\n"
                              "PrmText = 1\n"
                              "Text(0) = \"No module\"\n"
                              "Text(1) = \"Module Mode on\"\n"
                              "EndPrmText\n"
                              "ExtUserPrmData = 393 \"Module Mode\"\n"
                              "Unsigned8 1 0-1\n"
                              "Prm_Text_Ref = 1\n"
                              "EndExtUserPrmData\n"
                              "Ext_User_Prm_Data_Const(0) = 0x05,0x06, \\ ; continued\n"
                              "                             0x07\n"
                              "Ext_User_Prm_Data_Ref(3) = 393\n"
                              "Ext_User_Prm_Data_Const(4) = 0x08\n"
                              "Unit_Diag_Area = 16-17\n"
                              "1=\"Slot 36: No module\"\n"
                              "End_Unit_Diag_Area\n"
                              "Module = \"Config for Slot1\" 0x04,0x00,0x00,0xAD,0xC4\n"
                              "EndModule\n"
                              "Module = \"Compact 12/4\" 0xC2,0x41,0x45,0xAA,0xBB\n"
                              "EndModule\n"
                              "Module = \"Two Bytes In\" 0x11, \\ ; first part\n"
                              "   0x10\n"
                              "EndModule\n"
                              "Module = \"Dangling\" 0x20, \\\n"
                              "EndModule\n"
                              "Module = \"No End\" 0x10\n"
                              "Module = \"Last\" 0x10\n"
                              "Ext_Module_Prm_Data_Len = 2\n"
                              "EndModule\n";

class MakerFiles : public GsdFolder {
protected:
    // The maker's file with the line end given, after an optional byte order mark.
    std::filesystem::path write(const std::string& name, const char* end, bool bom) {
        std::string text = bom ? "\xEF\xBB\xBF" : "";
        for (const char* p = MakerFile; *p; ++p)
            if (*p == '\n')
                text += end;
            else
                text += *p;
        const auto path = gsdDir / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
};

TEST_F(MakerFiles, ModulesParametersAndIdentifiersWithEitherLineEnd) {
    struct Variant {
        const char* name;
        const char* end;
        bool bom;
    };
    for (const Variant& v : {Variant{"crlf.gsd", "\r\n", false}, Variant{"lf.gsd", "\n", false},
                             Variant{"bom.gsd", "\n", true}}) {
        SCOPED_TRACE(v.name);
        const auto path = write(v.name, v.end, v.bom);
        GSDSlave = TGSDSlave{};
        std::string missing = "stale";
        ASSERT_EQ(GSD.CheckGsdFile(path, missing), 0);
        EXPECT_EQ(missing, "");

        std::vector<std::string> names;
        ASSERT_EQ(GSD.ReadModuleNames(path, names), 0);
        EXPECT_EQ(names, (std::vector<std::string>{"Config for Slot1", "Compact 12/4", "Two Bytes In",
                                                   "Dangling", "No End", "Last"}));
        std::string model;
        ASSERT_EQ(GSD.ReadModelName(path, model), 0);
        EXPECT_EQ(model, "IO Module Carrier");

        // The slave's own parameter bytes: every constant list after the "Module Mode" block counts.
        ASSERT_EQ(GSD.ReadSlaveKeys(path), 0);
        EXPECT_EQ(GSDSlave.IdentNumber, 0x0B12);
        EXPECT_EQ(GSDSlave.MaxModule, 6u);
        EXPECT_EQ(GSDSlave.UserPrmDataLen, 5u);
        EXPECT_EQ((std::vector<int>(GSDSlave.UserPrmData.begin(), GSDSlave.UserPrmData.begin() + 5)),
                  (std::vector<int>{5, 6, 7, 0, 8}));
        ui::StringGrid grid(nullptr, "ParaGrid");
        grid.SetColCount(14);
        int rows = -1;
        ASSERT_EQ(GSD.ReadExtUserPrmData(path, "", rows, grid), 0);
        ASSERT_EQ(rows, 5);
        const std::vector<std::string> offsets = {"0", "1", "2", "3", "4"};
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(grid.Cell(ParaOffset, r), offsets[static_cast<std::size_t>(r)]) << r;
        EXPECT_EQ(grid.Cell(ParaName, 3), "Module Mode");
        EXPECT_EQ(grid.Cell(ParaDefaultText, 3), "Module Mode on");
        EXPECT_EQ(grid.Cell(ParaDefault, 4), "8");

        // Identifiers, their lengths and the modules' parameter lengths.
        struct Module {
            const char* name;
            const char* identifiers;
            int inputs, outputs, paramLength;
        };
        const Module modules[] = {
            {"Config for Slot1", "0x04,0x00,0x00,0xAD,0xC4", 0, 0, 0},
            {"Compact 12/4", "0xC2,0x41,0x45,0xAA,0xBB", 12, 4, 0},
            {"Two Bytes In", "0x11,    0x10", 3, 0, 0},
            {"Dangling", "0x20,", 0, 1, 0}, // the EndModule below the backslash ends the module
            {"No End", "0x10", 1, 0, 0},    // ends where the next module begins
            {"Last", "0x10", 1, 0, 2},
        };
        for (const auto& m : modules) {
            std::string ids;
            ASSERT_EQ(GSD.ReadModuleIdentifier(path, m.name, ids), 0) << m.name;
            EXPECT_EQ(ids, m.identifiers) << m.name;
            int in = -1, out = -1;
            GSDModul.GetIOLengths(ids, in, out);
            EXPECT_EQ(in, m.inputs) << m.name;
            EXPECT_EQ(out, m.outputs) << m.name;
            int length = -1;
            ASSERT_EQ(GSD.ReadModuleParamLength(path, m.name, length), 0) << m.name;
            EXPECT_EQ(length, m.paramLength) << m.name;
        }
    }
}

// --- special identifiers ---------------------------------------------------------------------------------

TEST(SpecialIdentifiers, MakerBytesAreSkippedInEveryFormat) {
    struct Case {
        const char* identifiers;
        int inputs, outputs;
        bool special;
    };
    const Case cases[] = {
        {"0x00", 0, 0, true},                                     // an empty place
        {"0x00,0x10", 1, 0, true},                                // an empty place before a module
        {"0x04,0x00,0x00,0xAD,0xC4", 0, 0, true},                 // four maker bytes, no data
        {"0x04,0x00,0x00,0xAD,0xC4,0x13", 4, 0, true},            // then an identifier of its own
        {"0x0F,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", 0, 0, true}, // fifteen maker bytes
        {"0x40,0x03", 4, 0, true},                                // an input length in bytes
        {"0x40,0x03,0x10", 5, 0, true},                           // ... the next identifier is read
        {"0x40,0x43", 8, 0, true},                                // an input length in words (bit 6)
        {"0x41,0x07,0xFF", 8, 0, true},                           // one maker byte after the input length
        {"0x82,0x03,0xAA,0xBB", 0, 4, true},                      // output length, two maker bytes
        {"0xC2,0x41,0x45,0xAA,0xBB", 12, 4, true}, // outputs, then inputs (words), two maker bytes
        {"0x10,0xC0,0x00,0x00", 2, 1, true},       // special lengths add to the totals
    };
    for (const auto& c : cases) {
        int in = -1, out = -1;
        EXPECT_EQ(GSDModul.GetIOLengths(c.identifiers, in, out), c.special) << c.identifiers;
        EXPECT_EQ(in, c.inputs) << c.identifiers;
        EXPECT_EQ(out, c.outputs) << c.identifiers;
    }
    // A maker byte that is missing ends the decoding: the module's lengths stay as they were.
    int in = 0, out = 0;
    GSDModul.GetIOLengths("0x13", in, out);
    EXPECT_TRUE(GSDModul.GetIOLengths("0x04,0x00,0x00", in, out));
    EXPECT_EQ(GSDModul.InputLength, 4);
    EXPECT_TRUE(GSDModul.GetIOLengths("0x41,0x07", in, out));
    EXPECT_EQ(GSDModul.InputLength, 4);
}

// --- files that are no GSD file ---------------------------------------------------------------------------

class NoGsdFile : public GsdFolder {};

std::string RunTool(const std::string& command, int& exitCode) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int status = pclose(p);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST_F(NoGsdFile, IsLeftOutOfTheCatalogueWithALogLineAndRefusedByTheDump) {
    const std::string good = "Vendor_Name = \"Maker\"\nModel_Name = \"Good\"\nIdent_Number = 0x0101\n"
                             "Slave_Family = 3\n";
    gsd("good.gsd", good);
    // Another tool's type file under a GSD name; a file that lacks one of the three keys.
    const auto types = gsd("types.gsd", "[Typen]\nName=Ventilinsel\nFamilie=VENTILE\n");
    gsd("noident.gsd", "Vendor_Name = \"Maker\"\nModel_Name = \"No Ident\"\nSlave_Family = 3\n");
    gsd("nomodel.gsd", "Vendor_Name = \"Maker\"\nIdent_Number = 0x0202\nSlave_Family = 4\n");
    gsd("novendor.gsd", "Model_Name = \"No Vendor\"\nIdent_Number = 0x0303\nSlave_Family = 3\n");

    struct Case {
        const char* file;
        const char* missing;
    };
    for (const Case& c :
         {Case{"good.gsd", ""}, Case{"types.gsd", "Vendor_Name"}, Case{"noident.gsd", "Ident_Number"},
          Case{"nomodel.gsd", "Model_Name"}, Case{"novendor.gsd", "Vendor_Name"}}) {
        std::string missing = "stale";
        EXPECT_EQ(GSD.CheckGsdFile(gsdDir / c.file, missing), 0) << c.file;
        EXPECT_EQ(missing, c.missing) << c.file;
    }
    std::string missing;
    EXPECT_EQ(GSD.CheckGsdFile(gsdDir / "gone.gsd", missing), 5851);

    testing::internal::CaptureStderr();
    ui::ComboBox families(nullptr, "SlaveFamilie"), types_(nullptr, "Stationstyp");
    EXPECT_EQ(GSDSlave.FillFamilies(families), 0);
    GSDSlave.FillStationTypes(types_, "I/O");
    std::string file = "kept";
    GSDSlave.FindGsdByIdent(0x0202, file);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(families.Items(), std::vector<std::string>{"I/O"}); // no blank family
    EXPECT_EQ(types_.Items(), std::vector<std::string>{"Good"});  // no blank station type
    EXPECT_EQ(file, "");
    EXPECT_EQ(TGSDSlave::CatalogueFiles(), std::vector<std::string>{"good.gsd"});
    // One line for each file left out, however often the catalogue is read.
    for (const char* name : {"types.gsd", "noident.gsd", "nomodel.gsd", "novendor.gsd"}) {
        const auto at = log.find(name);
        ASSERT_NE(at, std::string::npos) << name << " in\n" << log;
        EXPECT_EQ(log.find(name, at + 1), std::string::npos) << name << " in\n" << log;
    }

    const std::string tool = std::string(SUITE_BINARY_DIR) + "/tests/gsddump";
    int code = -1;
    const std::string refused = RunTool(tool + " '" + types.string() + "' 2>&1", code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(refused.find("no GSD file"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("Model_Name="), std::string::npos) << refused;
    RunTool(tool + " '" + (gsdDir / "good.gsd").string() + "'", code);
    EXPECT_EQ(code, 0);
}

} // namespace
