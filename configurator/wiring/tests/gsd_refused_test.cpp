// A slave's GSD file that is faulty or missing, as Topaxa meets it, in German and in English: a slave of
// a file with a character glued to any of its numbers is refused at its OK by the file, the line and why,
// and is not stored; a stored slave whose file became faulty or went missing stops the DP master image's
// export by that file (nothing written, not the baud rate), and a module added below it names the file,
// not the identifier it lacks. Abbrechen on a module page takes back its label tab with the rest.
#include "configurator/wiring/tests/DPRecordsFixture.h"

#include "configurator/core/DataModule1.h"
#include "configurator/profibus/ProfiDPExp.h"
#include "configurator/profibus/ProfiDPImage.h"
#include "configurator/profibus/tests/GluedGsd.h"
#include "configurator/reports/RepEtikett.h"
#include "platform/fs/fs.h"

#include <fstream>

namespace {

using namespace glued_gsd;
using dpimage::LabelFileOf;

class GsdRefused : public DPRecords, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DPRecords::SetUp();
        std::filesystem::copy_file(std::filesystem::path(SUITE_DIR) / "img.2bf", program.path() / "img.2bf");
        std::ofstream(program.path() / "topaxa.ini")
            << "[Parameter]\nLanguage=" << (GetParam() ? "English" : "German") << "\n";
    }
    std::filesystem::path folder() const {
        return program.path() / "GSD" / (GetParam() ? "Englisch" : "Deutsch");
    }
    // The text of a message with its holes filled.
    static std::string told(unsigned number, std::initializer_list<std::string> arguments) {
        return FormatMessageText(LoadMessage(number), arguments);
    }
    // The LAN's bus timing, as its calculation stores it.
    void busTiming() {
        auto lan = row("LANS.DB");
        lan->edit();
        for (auto [field, value] :
             {std::pair{"Ttr", 4000}, {"DCT", 100}, {"WDF1", 10}, {"WDF2", 10}, {"T_rdy", 11}})
            lan->fieldByName(field).setAsInteger(value);
        lan->post();
    }
    // The rows of a node's child table, one text of the field a row; none while the node has no table.
    std::vector<std::string> childRows(ui::TreeNode* node, const std::string& field) {
        const std::string table = childTable(node);
        if (table.empty() || !platform::fs::findCaseInsensitive(data, table)) return {};
        return rows(table, field);
    }
    static Sample Valves() {
        for (Sample& s : Samples())
            if (s.name == "BRVI16.GSD") return s;
        return {};
    }
};

// Every form of the valve terminal's file with a character glued to one number: the new slave's OK is
// refused by the file, its line and the character, the page stays open, and Abbrechen leaves no slave.
TEST_P(GsdRefused, ASlaveOfAFaultyFileIsRefusedByFileLineAndReason) {
    ui::TreeNode* m = master();
    ASSERT_NE(m, nullptr);
    const Sample valves = Valves();
    const auto path = folder() / valves.name;
    int forms = 0;
    for (const Form& f : Forms(valves)) {
        SCOPED_TRACE("line " + std::to_string(f.line) + " glue " + f.glue);
        ASSERT_TRUE(platform::fs::atomicReplace(path, Join(f.lines, valves.end)));
        boxes->shown.clear();
        ASSERT_NE(slave(m, "3", "VENTILE", "VI-16 Ventilinsel"), nullptr);
        EXPECT_TRUE(TVForm1->Editing());
        ASSERT_EQ(boxes->shown.size(), 1u);
        const std::string text = lastMessage();
        EXPECT_TRUE(text.starts_with(told(5870, {path.string(), std::to_string(f.line), ""}))) << text;
        const auto c = static_cast<unsigned char>(f.glue[0]);
        if (c >= 0x20 && c < 0x7F) {
            EXPECT_NE(text.find(told(5872, {f.glue, ""}).substr(0, 16)), std::string::npos) << text;
        }
        DBForm->AbbrechenBitBtn.Click();
        EXPECT_EQ(childRows(m, "SlaveName"), std::vector<std::string>{});
        EXPECT_EQ(m->Count(), 0);
        ++forms;
    }
    EXPECT_GT(forms, 40);
}

// A stored slave whose file then has a character glued to any number, or has lost a block one of its rows
// names, or is gone: the export names the file (with the line and why) and writes nothing; a module added
// below the slave whose file is gone names the file.
TEST_P(GsdRefused, TheExportAndAModuleAddNameTheSlavesFile) {
    ui::TreeNode* m = master();
    ASSERT_NE(m, nullptr);
    ui::TreeNode* s = slave(m, "3", "VENTILE", "VI-16 Ventilinsel");
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(TVForm1->Editing()) << lastMessage();
    busTiming();
    const std::string target = (work.path() / "profi.2bf").string();
    const auto nothingWritten = [&] {
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(LabelFileOf(target)));
    };
    select(m);
    ASSERT_EQ(ProfiDPExp.ExportFile(data.string(), target), 0) << lastMessage();
    std::filesystem::remove(target);
    std::filesystem::remove(LabelFileOf(target));

    const Sample valves = Valves();
    const auto path = folder() / valves.name;
    std::vector<Form> forms = Forms(valves);
    // A row naming a block the file lacks.
    Form lacking{valves.lines, "", 0};
    for (std::size_t l = 0; l < lacking.lines.size(); ++l)
        if (lacking.lines[l].starts_with("Ext_User_Prm_Data_Ref(1) = 1")) {
            lacking.lines[l] = "Ext_User_Prm_Data_Ref(1) = 7";
            lacking.line = static_cast<int>(l) + 1;
        }
    ASSERT_NE(lacking.line, 0);
    forms.push_back(lacking);
    for (const Form& f : forms) {
        SCOPED_TRACE("line " + std::to_string(f.line) + " glue " + f.glue);
        ASSERT_TRUE(platform::fs::atomicReplace(path, Join(f.lines, valves.end)));
        boxes->shown.clear();
        select(m);
        EXPECT_EQ(ProfiDPExp.ExportFile(data.string(), target), 5870);
        ASSERT_EQ(boxes->shown.size(), 1u);
        const std::string text = lastMessage();
        EXPECT_TRUE(text.starts_with(told(5870, {path.string(), std::to_string(f.line), ""}))) << text;
        if (f.glue.empty()) {
            EXPECT_EQ(text, told(5870, {path.string(), std::to_string(f.line), told(5873, {"7"})}));
        }
        nothingWritten();
    }

    std::filesystem::remove(path);
    boxes->shown.clear();
    select(m);
    EXPECT_EQ(ProfiDPExp.ExportFile(data.string(), target), 5871);
    const std::string missing = told(5871, {valves.name, folder().string()});
    EXPECT_EQ(lastMessage(), missing);
    nothingWritten();

    select(s);
    ASSERT_NE(TVForm1->AddNode(14), nullptr);
    DBForm->ModulTyp.UserType("Ventile 1-8");
    ok();
    EXPECT_TRUE(TVForm1->Editing());
    EXPECT_EQ(lastMessage(), missing);
    DBForm->AbbrechenBitBtn.Click();
    EXPECT_EQ(childRows(s, "ModulTyp"), std::vector<std::string>{});
    EXPECT_EQ(s->Count(), 0);
}

// The label tab is part of the module's page: a title typed and label rows made from an input address typed
// there, then Abbrechen, show the stored label again; the next OK stores the stored label, and the DP
// master image's label file names the module's own inputs.
TEST_P(GsdRefused, AbbrechenOnAModulePageTakesBackItsLabelTab) {
    std::filesystem::copy_file(std::filesystem::path(SUITE_DIR) / LabelCatalogueFile,
                               program.path() / LabelCatalogueFile);
    Etikett().SetCatalogue({});
    ui::TreeNode* m = master();
    ui::TreeNode* s = slave(m, "3", "I/O", "DPQ20");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(module(s, "8DI DC24V", "", "5", ""), nullptr);
    select(s->Item(0));
    DBFormParts().buildLabels();
    TVForm1->BeginEdit();
    ok();
    busTiming();
    auto label = [&] {
        auto t = row(childTable(s));
        std::vector<std::string> out{t->fieldByName("EtikettTitle").asString()};
        for (int i = 1; i <= 9; ++i)
            out.push_back(t->fieldByName("Oper" + std::to_string(i)).asString() + "|" +
                          t->fieldByName("EtikettLine" + std::to_string(i)).asString());
        return out;
    };
    auto shown = [&] {
        std::vector<std::string> out{edit("TitleModulEtikett").Text()};
        for (int r = 0; r < 9; ++r)
            out.push_back(DBForm->GridEtikett.Cell(0, r) + "|" + DBForm->GridEtikett.Cell(1, r));
        return out;
    };
    const auto stored = label();
    ASSERT_EQ(stored[1], LoadMessage(990) + "5.0|");

    select(s->Item(0));
    ASSERT_EQ(shown(), stored);
    DBForm->ModulEAdr.SetFocus();
    DBForm->ModulEAdr.UserType("9");
    DBFormParts().buildLabels(); // leaving the box makes the rows of the typed address
    edit("TitleModulEtikett").UserSetText("Cancelled");
    ASSERT_NE(shown(), stored);
    DBForm->AbbrechenBitBtn.Click();
    EXPECT_EQ(shown(), stored);
    TVForm1->BeginEdit();
    ok();
    EXPECT_EQ(label(), stored);
    EXPECT_EQ(lastMessage(), "");

    const std::string target = (work.path() / "profi.2bf").string();
    select(m);
    ASSERT_EQ(ProfiDPExp.ExportFile(data.string(), target), 0) << lastMessage();
    const auto labels = platform::fs::readFile(LabelFileOf(target));
    ASSERT_TRUE(labels);
    EXPECT_NE(labels->find(LoadMessage(990) + "5.0"), std::string::npos);
    EXPECT_EQ(labels->find(LoadMessage(990) + "9.0"), std::string::npos);
    EXPECT_EQ(labels->find("Cancelled"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Languages, GsdRefused, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "German"; });

} // namespace
