// A slave's GSD file that is faulty or missing, as Topaxa meets it, in German and in English: a slave of
// a file with a character glued to any of its numbers is refused at its OK by the file, the line and why,
// and is not stored; a stored slave whose file became faulty or went missing stops the DP master image's
// export by that file (nothing written, not the baud rate), and a module added below it names the file,
// not the identifier it lacks. Abbrechen on a module page takes back its label tab with the rest, and a
// module stored without a slot position keeps its slot number on its page, in its table and in the image.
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

// A project made before a padded "[SlotNumber]" block was known as the slot number holds its module's slot
// byte as stored then, without a slot position: the page shows that number, an OK without a change stores it
// again, and the DP master image carries it; a module added now is numbered by its place.
TEST_P(GsdRefused, AModuleStoredWithoutASlotPositionKeepsItsSlotNumber) {
    ASSERT_TRUE(platform::fs::atomicReplace(
        folder() / "SLOT.GSD",
        "#Profibus_DP\r\nVendor_Name = \"M\"\r\nModel_Name = \"Slot Test\"\r\nIdent_Number = 0x1234\r\n"
        "Slave_Family = 3\r\n1.5M_supp = 1\r\nMaxTsdr_1.5M = 150\r\nModular_Station = 1\r\n"
        "Max_Module = 4\r\nUser_Prm_Data_Len = 0\r\n"
        "Module = \"A\" 0x10\r\nExt_Module_Prm_Data_Len = 1\r\nExt_User_Prm_Data_Ref(0) = 4\r\nEndModule\r\n"
        "ExtUserPrmData = 4 \" [SlotNumber] \"\r\nUnsigned8 1 1-63\r\nEndExtUserPrmData\r\n"));
    ui::TreeNode* m = master();
    ui::TreeNode* s = slave(m, "3", "I/O", "Slot Test");
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(TVForm1->Editing()) << lastMessage();
    ASSERT_NE(module(s, "A", "", "0", ""), nullptr);
    ASSERT_NE(module(s, "A", "", "1", ""), nullptr);
    ASSERT_EQ(s->Count(), 2);
    busTiming();
    auto slot = [&](int index) { return bytes(*row(childTable(s), index), "Parameter").at(0); };
    ASSERT_EQ(slot(0), 1);
    ASSERT_EQ(slot(1), 2);
    // The second module as the earlier version stored it: the file's default, no slot position; the
    // project opened again on it.
    const std::string modules = childTable(s);
    CloseProject();
    {
        auto t = row(modules, 1);
        auto stored = bytes(*t, "Parameter");
        stored[0] = 1;
        t->edit();
        t->fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(stored.data(), stored.size()));
        t->fieldByName("SlotPos").clear();
        t->fieldByName("SlotMin").clear();
        t->post();
    }
    SetProjectPath(work.path().string(), "anlage.kpj");
    OpenProject(false);
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    TVForm1->ExpandFully(root());
    m = root()->Item(0);
    s = m->Item(0);
    // The slot box of the page (the row's editor) shows what the row holds.
    auto shownSlot = [&] {
        for (int r = 0; r < DBForm->ParaGrid.RowCount(); ++r)
            if (DBForm->ParaGrid.Cell(ParaName, r) == "[SlotNumber]")
                if (auto* box =
                        ui::control<ui::ComboBox>(DBForm->ModulParaBox, "edValue_" + std::to_string(r)))
                    return box->Text();
        return std::string("no slot box");
    };
    select(s->Item(0));
    EXPECT_EQ(shownSlot(), "1");
    select(s->Item(1));
    EXPECT_EQ(shownSlot(), "1");
    TVForm1->BeginEdit();
    ok();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(slot(1), 1);
    EXPECT_EQ(slot(0), 1);
    select(s->Item(1));
    EXPECT_EQ(shownSlot(), "1");
    dpimage::ImageMaster image;
    ASSERT_EQ(TProfiDPExp::ReadMaster(m, data.string(), image), 0);
    ASSERT_EQ(image.slaves.size(), 1u);
    ASSERT_EQ(image.slaves[0].modules.size(), 2u);
    EXPECT_EQ(image.slaves[0].modules[0].params.at(0), 1);
    EXPECT_EQ(image.slaves[0].modules[1].params.at(0), 1);
    // A module added now takes the number of its place.
    ASSERT_NE(module(s, "A", "", "2", ""), nullptr);
    EXPECT_EQ(slot(2), 3);
}

INSTANTIATE_TEST_SUITE_P(Languages, GsdRefused, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "German"; });

} // namespace
