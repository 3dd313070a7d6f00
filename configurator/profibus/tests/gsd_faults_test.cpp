// GSD files refused whole, by file, line and why: the sample files of the tree with a character glued to
// each of their numbers in turn, a parameter row that names a block the file lacks, and the same files with
// CR CR LF at every line end, which read as the plain files. Driven through gsddump's own function and
// through every reader a page asks.
#include "configurator/profibus/tests/GsdFixture.h"

#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/profibus/tests/GluedGsd.h"
#include "configurator/profibus/tools/GsdDump.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace glued_gsd;

class GsdFaults : public GsdFolder {
protected:
    // What gsddump prints of the file (of one module), its status and its error line.
    struct Dump {
        int status;
        std::string out, err;
    };
    Dump dump(const std::filesystem::path& path, const std::string& module = "") {
        std::ostringstream out, err;
        const int status = GsdDump(path, module, out, err);
        return {status, out.str(), err.str()};
    }
    // Every reader a page or the export asks of the file answers 5851.
    void everyReaderRefuses(const std::filesystem::path& path) {
        std::string text;
        std::vector<std::string> names;
        int count = 0;
        ui::StringGrid grid(nullptr, "ParaGrid");
        EXPECT_EQ(GSD.CheckGsdFile(path, text), 5851);
        EXPECT_EQ(GSD.ReadSlaveKeys(path), 5851);
        EXPECT_EQ(GSD.ReadModelName(path, text), 5851);
        EXPECT_EQ(GSD.ReadSlaveFamily(path, text), 5851);
        EXPECT_EQ(GSD.ReadModuleNames(path, names), 5851);
        EXPECT_EQ(GSD.ReadExtUserPrmData(path, "", count, grid), 5851);
        EXPECT_EQ(GSD.ReadMaxTsdr(path, "1500"), 5851);
        EXPECT_FALSE(GSD.HasIdentNumber(path, GSDSlave.IdentNumber));
    }
};

// A character glued to each number of each sample file, one form a number: gsddump refuses the form by
// its file, the line the number stands on (a continued line by its first line) and the character, and
// prints nothing of it; every reader refuses it; the refusal a page shows names the same, in German.
TEST_F(GsdFaults, ACharacterGluedToAnyNumberRefusesTheFileByLine) {
    std::size_t forms = 0;
    for (const Sample& s : Samples()) {
        ASSERT_EQ(dump(gsd("plain.gsd", Join(s.lines, "\n")), "").status, 0) << s.name;
        for (const Form& f : Forms(s)) {
            SCOPED_TRACE(s.name + " line " + std::to_string(f.line) + " glue " + f.glue);
            const auto path = gsdDir / "faulty.gsd";
            ASSERT_TRUE(platform::fs::atomicReplace(path, Join(f.lines, s.end)));
            const Dump d = dump(path);
            EXPECT_EQ(d.status, 1);
            EXPECT_EQ(d.out, "");
            EXPECT_TRUE(d.err.starts_with(path.string() + ": line " + std::to_string(f.line) + ": "))
                << d.err;
            const auto c = static_cast<unsigned char>(f.glue[0]);
            if (c >= 0x20 && c < 0x7F) {
                EXPECT_NE(d.err.find("the character \"" + f.glue + "\""), std::string::npos) << d.err;
            }
            everyReaderRefuses(path);
            const auto refused = TGSD::RefusalOfPath(path);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->number, 5870u);
            EXPECT_EQ(refused->arguments[0], path.string());
            EXPECT_EQ(refused->arguments[1], std::to_string(f.line));
            EXPECT_TRUE(refused->arguments[2].starts_with("Das Zeichen")) << refused->arguments[2];
            ++forms;
        }
    }
    EXPECT_GT(forms, 250u);
}

// Each parameter row made to name a block the file lacks, and a block number or text table number with a
// character glued on: refused by the row's line. A text table the file lacks leaves the row's texts empty
// (its values are shown as numbers), as before.
TEST_F(GsdFaults, ARowNamingABlockTheFileLacksRefusesTheFile) {
    int forms = 0;
    for (const Sample& s : Samples())
        for (std::size_t l = 0; l < s.lines.size(); ++l) {
            if (!s.lines[l].starts_with("Ext_User_Prm_Data_Ref")) continue;
            auto lines = s.lines;
            lines[l] = lines[l].substr(0, lines[l].find('=') + 1) + " 250";
            SCOPED_TRACE(s.name + ": " + lines[l]);
            const auto path = gsd("lacks.gsd", Join(lines, "\n"));
            const Dump d = dump(path);
            EXPECT_EQ(d.status, 1);
            EXPECT_EQ(d.err, path.string() + ": line " + std::to_string(l + 1) +
                                 ": the parameter block ExtUserPrmData = 250 that it refers to is missing\n");
            everyReaderRefuses(path);
            ++forms;
        }
    EXPECT_GT(forms, 10);
    const std::string blocks = "Vendor_Name = \"M\"\nModel_Name = \"X\"\nIdent_Number = 0x10\n"
                               "Ext_User_Prm_Data_Ref(0) = 13\nExtUserPrmData = 13 \"Timeout\"\n"
                               "Unsigned8 30 0-255\nPrm_Text_Ref = 2\nEndExtUserPrmData\n"
                               "PrmText = 2\nText(0) = \"no timeout\"\nText(30) = \"30 s\"\nEndPrmText\n";
    const struct Case {
        const char* from;
        const char* to;
        int line;
    } cases[] = {{"Ref(0) = 13", "Ref(0) = 13x", 4},
                 {"ExtUserPrmData = 13", "ExtUserPrmData = 13x", 5},
                 {"PrmText = 2\nText", "PrmText = 2x\nText", 9},
                 {"Ref(0) = 13", "Ref(0) = 12", 4},
                 {"Ref(0)", "Ref(0x)", 4},
                 {"Text(30)", "Text(30s)", 11}};
    for (const Case& c : cases) {
        std::string text = blocks;
        text.replace(text.find(c.from), std::strlen(c.from), c.to);
        SCOPED_TRACE(text);
        const auto path = gsd("rows.gsd", text);
        const Dump d = dump(path);
        EXPECT_EQ(d.status, 1);
        EXPECT_TRUE(d.err.starts_with(path.string() + ": line " + std::to_string(c.line) + ": ")) << d.err;
    }
    const Dump whole = dump(gsd("rows.gsd", blocks));
    EXPECT_EQ(whole.out,
              "Ident_Number=16\nModel_Name=X\nFamily=\nPrm=0|13|Timeout|Unsigned8|255|30|0|255||2|30 s\n");
    std::string lacking = blocks;
    lacking.replace(lacking.find("PrmText = 2"), 11, "PrmText = 3");
    EXPECT_NE(dump(gsd("rows.gsd", lacking)).out.find("Prm=0|13|Timeout|Unsigned8|255|30|0|255||2|\n"),
              std::string::npos);
}

// CR CR LF at every line end (a second conversion to text), and at single lines: each sample reads as the
// plain file, for the slave and for every module.
TEST_F(GsdFaults, CrCrLfEndsALineAsItsLineEndDoes) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        const auto plain = gsd("plain.gsd", Join(s.lines, "\n"));
        const Dump expected = dump(plain);
        ASSERT_EQ(expected.status, 0) << expected.err;
        std::vector<std::string> modules;
        ASSERT_EQ(GSD.ReadModuleNames(plain, modules), 0);
        const auto doubled = gsdDir / "doubled.gsd";
        ASSERT_TRUE(platform::fs::atomicReplace(doubled, Join(s.lines, "\r\r\n")));
        EXPECT_EQ(dump(doubled).out, expected.out);
        for (const auto& m : modules)
            EXPECT_EQ(dump(doubled, m).out, dump(plain, m).out) << m;
        // One line at a time, so that a line end read wrongly shows by its line.
        for (std::size_t l = 0; l < s.lines.size(); ++l) {
            std::string text;
            for (std::size_t k = 0; k < s.lines.size(); ++k)
                text += s.lines[k] + (k == l ? "\r\r\n" : s.end);
            ASSERT_TRUE(platform::fs::atomicReplace(doubled, text));
            ASSERT_EQ(dump(doubled).out, expected.out) << "line " << l + 1;
        }
    }
}

// Texts a maker padded with blanks inside their quotes: the default's text, the value box's list and the
// value a text stands for, each without the blanks, so that a box shows the text whole, not its end.
TEST_F(GsdFaults, PaddedValueTextsAreTakenWithoutTheirBlanks) {
    const auto path = gsd("padded.gsd", "Vendor_Name = \"M\"\nModel_Name = \"X\"\nIdent_Number = 1\n"
                                        "Ext_User_Prm_Data_Ref(0) = 1\nExtUserPrmData = 1 \"Mode\"\n"
                                        "Unsigned8 1 0-1\nPrm_Text_Ref = 1\nEndExtUserPrmData\n"
                                        "PrmText = 1\nText(0) = \"       disable\"\nText(1) = \"\tone   \"\n"
                                        "EndPrmText\n");
    ui::StringGrid grid(nullptr, "ParaGrid");
    grid.SetColCount(14);
    int rows = 0;
    ASSERT_EQ(GSD.ReadExtUserPrmData(path, "", rows, grid), 0);
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(grid.Cell(ParaDefaultText, 0), "one");
    std::vector<std::string> texts;
    EXPECT_EQ(GSD.ReadPrmTexts(path, texts, grid, 0), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"disable", "one"}));
    std::string value;
    EXPECT_EQ(GSD.FindPrmTextValue(path, "1", "disable", value), 0);
    EXPECT_EQ(value, "0");
}

} // namespace
