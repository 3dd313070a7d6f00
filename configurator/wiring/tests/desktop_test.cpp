// Topaxa as the composition root wires it: the slots the shipped program leaves open, what an unbuilt
// function says, the edit state across window closes, number fields, field widths and a damaged LAN table.
#include "configurator/profibus/tests/TreeFixture.h"

#include "common/MProgress.h"
#include "common/MStart.h"
#include "common/MSyntaxMessage.h"
#include "common/tests/FormFit.h"
#include "common/tests/LanguageCheck.h"
#include "configurator/core/EAMapForm.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace {

TEST_F(Tree, ShippedWiringLeavesTheseSlotsOpen) {
    // The stand-in station and connection records of the fixture are not the program's.
    testRecords = false;
    start();
    // An issue that builds one of these parts fills its slot and removes it from this list.
    const std::vector<std::string> expected = {};
    EXPECT_EQ(UnwiredParts(), expected);
    // What the wiring fills: the dispatch reaches the tree, the LAN has its record, the form its bus
    // parameters.
    EXPECT_EQ(&DispatchHost(), &TVForm1->Host());
    EXPECT_EQ(RecordClassOf(NodeLan), &Lan);
    EXPECT_EQ(DBForm->BusparameterGrid.Cell(0, 9), std::to_string(TBUSPARA::Default(9, 0)));
}

// The symbol manager, the CP image import and export and the tree's test button are built (their tests are
// the CP diagnosis and Ethernet ones): the online buttons stay usable until an online window sets its flag.
TEST_F(Tree, OnlineButtonsStayUsableUntilAWindowSetsTheFlag) {
    newProject(1);
    EXPECT_FALSE(stdfs::exists(data / "S0.db"));
    // Transfer and test stay usable: the flag of an online window was never set.
    TVForm1->TreeView1Click();
    EXPECT_TRUE(TVForm1->BBCpTrans.Enabled());
    EXPECT_TRUE(TVForm1->BBCpTest.Enabled());

    // With a transfer window the flag is set and Transfer waits for the window to close.
    int shown = 0;
    TVForm1->handovers.showTransfer = [&](const std::string&, const std::string&) { ++shown; };
    select(root());
    TVForm1->BBCpTrans.Click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(MForm->OnlineFormOpen, 1);
}

TEST_F(Tree, ClosingTheParameterWindowInTheEditStateCancelsTheEdit) {
    newProject(1);
    ok();
    ui::control<ui::Edit>(*DBForm, "LanName")->UserSetText("Halle 7");
    ASSERT_TRUE(TVForm1->Editing());
    ASSERT_FALSE(MForm->Enabled());
    DBForm->Close();
    // Never a half state: both windows usable again, the typed change undone as cancel undoes it.
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_TRUE(MForm->Enabled());
    EXPECT_TRUE(TVForm1->Enabled());
    EXPECT_EQ(rows(LanTableName, "LanName"), std::vector<std::string>{"Ethernet"});
    // A node added and not yet confirmed goes again, as with cancel.
    DBForm->Show();
    select(root());
    ASSERT_NE(TVForm1->AddNode(11), nullptr);
    DBForm->Close();
    EXPECT_EQ(root()->Count(), 0);
    EXPECT_FALSE(TVForm1->Editing());
}

TEST_F(Tree, TheMainWindowDoesNotCloseDuringTheEditState) {
    newProject(1);
    ok();
    ui::control<ui::Edit>(*DBForm, "LanName")->UserSetText("Halle 7");
    MForm->Close();
    // Still open, the change still there for OK or cancel.
    EXPECT_TRUE(MForm->Visible());
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_TRUE(TVForm1->Editing());
    ok();
    EXPECT_EQ(rows(LanTableName, "LanName"), std::vector<std::string>{"Halle 7"});
    MForm->Close();
    EXPECT_FALSE(MForm->Visible());
}

TEST_F(Tree, LettersInNumberFieldsAreAnsweredNamingTheFieldsCaption) {
    newProject(2);
    ok();
    // TTR is copied on OK and HSA is bound to its field: both number fields refuse letters as they are
    // typed, naming the caption the user sees and what they take; the factor with its mask answers on OK.
    for (const char* name : {"TTR", "HSA"}) {
        SCOPED_TRACE(name);
        boxes->shown.clear();
        auto* edit = ui::control<ui::Edit>(*DBForm, name);
        const std::string before = edit->Text();
        edit->UserSetText("xyz");
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(7200), DBForm->FieldCaption(*edit)));
        EXPECT_EQ(edit->Text(), before); // the value the record holds, not a text that is not stored
    }
    EXPECT_EQ(DBForm->FieldCaption(Need<ui::Edit>(*DBForm, "TTR")), "Ttr");
    boxes->shown.clear();
    auto* factor = ui::control<ui::Edit>(*DBForm, "AnsprechTdr");
    factor->UserSetText("abc");
    ok();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(5381), "Faktor"));
    EXPECT_TRUE(TVForm1->Editing()); // the edit state stays
    EXPECT_EQ(DBForm->LanPageControl.ActivePage(), ui::control<ui::TabSheet>(*DBForm, "BusparameterSheet"));
    factor->UserSetText("1,25");
    ok();
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(rows(LanTableName, "HSA"), std::vector<std::string>{"126"});
    EXPECT_EQ(rows(LanTableName, "AnsprechueberwTtr"), std::vector<std::string>{"1,25"});
}

TEST_F(Tree, ATextLongerThanItsFieldIsAnsweredNotCut) {
    newProject(1);
    ok();
    auto* name = ui::control<ui::Edit>(*DBForm, "LanName");
    boxes->shown.clear();
    name->UserSetText(std::string(78, 'x'));
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(7201), {"LAN-Name", "19"}));
    EXPECT_EQ(name->Text(), "Ethernet");
    name->UserSetText(std::string(19, 'x'));
    ok();
    EXPECT_EQ(rows(LanTableName, "LanName"), std::vector<std::string>{std::string(19, 'x')});
}

TEST_F(Tree, ADamagedLanTableIsRebuiltWithAWordAndTheFormCleared) {
    newProject(1);
    ui::control<ui::Edit>(*DBForm, "LanName")->UserSetText("Alt");
    ok();
    // A second project whose LAN table is damaged.
    const auto other = work.path() / "kaputt";
    stdfs::create_directories(other);
    std::ofstream(work.path() / "kaputt.kpj") << "[PARAM]\nTOPOLOGIE=EthernetLan\n";
    std::ofstream(other / "LANS.DB") << std::string(3000, '\x7f');
    boxes->shown.clear();
    dialogs->answer((work.path() / "kaputt.kpj").string());
    MForm->BBOpen.Click();
    const auto backup = other / "backup" / "LANS.DB";
    EXPECT_TRUE(stdfs::exists(backup));
    // No row could be read, and how many the table held neither.
    const std::string said = FormatMessageText(LoadMessage(5711), {"0", backup.string()});
    bool told = false;
    for (const auto& b : boxes->shown)
        told = told || b.text == said;
    EXPECT_TRUE(told);
    // The form shows nothing of the earlier project.
    EXPECT_EQ(ui::control<ui::Edit>(*DBForm, "LanName")->Text(), "");
    EXPECT_FALSE(DBForm->LanPageControl.Visible());
}

// A keyed table (its primary index beside it, which this program does not keep) is read, and a change of it
// is refused naming it and the reason: on OK and on delete, with the table and the tree as they were.
TEST_F(Tree, AChangeOfAKeyedTableIsRefusedNamingTheTableAndWhy) {
    newProject(1);
    ok();
    select(root());
    add(11, "Halle");
    const std::string table = childTable(root());
    ASSERT_FALSE(table.empty());
    std::ofstream(data / (stdfs::path(table).stem().string() + ".PX")) << "an index";
    // Opened again: the station table is read with the index beside it.
    dialogs->answer((work.path() / "anlage.kpj").string());
    MForm->BBOpen.Click();
    root()->SetExpanded(true);
    ASSERT_EQ(root()->Count(), 1);
    const std::string before = *platform::fs::readFile(data / table);
    const std::string said = FormatMessageText(LoadMessage(5712), (data / table).string());
    select(root()->Item(0));
    boxes->shown.clear();
    ui::control<ui::Edit>(*DBForm, "StationStationsname")->UserSetText("Werk");
    ok();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, said);
    DBForm->AbbrechenBitBtn.Click();
    boxes->shown.clear();
    boxes->answer(6);                                             // delete it: yes
    ui::application().Dispatch([] { TVForm1->BBTrash.Click(); }); // as the event loop runs a click
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[1].text, said);
    EXPECT_EQ(captions(root()), std::vector<std::string>{"Halle"});
    EXPECT_EQ(platform::fs::readFile(data / table), before);
}

// Every form that exists joins the check: a form registers by being created with the application. After
// the switch to English no text holds a word that only German texts of the catalogue use, and in either
// language no two menus of a bar, and no two items of a menu, take the same Alt key.
TEST_F(Tree, AfterTheSwitchToEnglishNoControlShowsAGermanCatalogueText) {
    newProject(2);
    ok();
    MForm->MMenu_Englisch.Click();
    const auto german = langcheck::SourceCatalogue("de.tsv");
    const auto english = langcheck::SourceCatalogue("en.tsv");
    const auto texts = langcheck::FormTexts();
    ASSERT_GT(texts.size(), 500u);
    // The parameter form's caption is the design text "Parameter" in both languages, as are the captions
    // of the overall status and status-word windows until a CP has been read, and the Tools menu and the
    // tool list's title "Tools" (an English word that no English text of the catalogue happens to use).
    const std::set<std::string> designTexts = {
        ".DBForm (title)",       ".CpGStatusForm (title)",      ".CpDumpAnzwForm (title)",
        ".ToolOptionForm.Tools", ".MForm.MainMenu.MMenu_Tools", ".MForm.MainMenu.MMenu_Tools.M_Tools"};
    for (const auto& left :
         langcheck::GermanLeft(texts, langcheck::GermanOnlyWords(german, english), designTexts))
        ADD_FAILURE() << "German after the switch: " << left;
    EXPECT_EQ(langcheck::SharedAccessKeys(), std::vector<std::string>{}) << "English";
    // And back: German again where the catalogue has it.
    MForm->MMenu_Deutsch.Click();
    EXPECT_EQ(DBForm->OKBitBtn.Caption(), german.at(80));
    EXPECT_EQ(TVForm1->CopyNode.Caption(), german.at(1706));
    EXPECT_EQ(langcheck::SharedAccessKeys(), std::vector<std::string>{}) << "German";
}

// Every name that code finds a control by is a control of that kind on its form: the caption setters'
// rows, the names the LAN record and the bus parameters use, and the forms built from their layout rows.
TEST_F(Tree, EveryNameTheCodeUsesIsAControlOfItsKind) {
    start();
    const std::vector<std::string> none;
    EXPECT_EQ(MissingCaptionTargets(*TVForm1, TTVForm1::CaptionRows()), none);
    EXPECT_EQ(MissingCaptionTargets(*DBForm, TDBForm::CaptionRows()), none);
    EXPECT_EQ(MissingCaptionTargets(*MForm, TMForm::CaptionRows()), none);
    EXPECT_EQ(MissingCaptionTargets(*EAMapForm, TEAMapForm::CaptionRows()), none);
    EXPECT_EQ(MissingControls(*DBForm, TLan::ControlsUsed()), none);
    EXPECT_EQ(MissingControls(*DBForm, TBUSPARA::ControlsUsed()), none);
    EXPECT_EQ(MissingControls(*DBForm, TDBForm::ControlsUsed()), none);
    struct Built {
        ui::Form* form;
        std::span<const ControlRow> rows;
    };
    for (const Built& b :
         {Built{TVForm1, TTVForm1::Layout()}, Built{DBForm, TDBForm::Layout()},
          Built{OpenForForm, TOpenForForm::Layout()}, Built{EAMapForm, TEAMapForm::Layout()},
          Built{MessageForm, TMessageForm::Layout()}, Built{ProgressForm, TProgressForm::Layout()},
          Built{StartForm, TStartForm::Layout()}}) {
        ASSERT_NE(b.form, nullptr);
        for (const auto& row : b.rows) {
            const ui::Component* c = b.form->findComponent(row.name);
            ASSERT_NE(c, nullptr) << b.form->Name() << "." << row.name;
            EXPECT_TRUE(IsKind(*c, row.kind)) << row.name;
            EXPECT_EQ(c->Owner()->Name(), *row.parent ? row.parent : b.form->Name()) << row.name;
        }
    }
    // The main window's menu items under their menus with their shortcuts, its tool buttons with their
    // pictures.
    for (const auto& row : TMForm::MenuLayout()) {
        auto* item = MForm->findChild<ui::MenuItem>(row.name);
        ASSERT_NE(item, nullptr) << row.name;
        EXPECT_EQ(item->Owner()->Name(), *row.parent ? row.parent : "MainMenu") << row.name;
        EXPECT_EQ(item->ShortCut, row.shortCut) << row.name;
    }
    for (const auto& row : TMForm::ToolButtons()) {
        auto* button = MForm->findChild<ui::Button>(row.name);
        ASSERT_NE(button, nullptr) << row.name;
        EXPECT_EQ(button->Owner()->Name(), row.parent) << row.name;
        EXPECT_NE(button->Glyph, "") << row.name;
    }
    // A misspelt or mistyped name fails with the name instead of a null pointer.
    for (const char* wrong : {"TTRx", "Baudrate"}) {
        try {
            Need<ui::Edit>(*DBForm, wrong);
            ADD_FAILURE() << wrong;
        } catch (const ControlMissing& e) {
            EXPECT_NE(std::string(e.what()).find(wrong), std::string::npos);
        }
    }
}

// Every window of Topaxa shows all of its controls inside its client area (its bounds less frame, title
// bar and menu bar), the parameter form after it laid its pages out for a Profibus LAN.
TEST_F(Tree, EveryWindowShowsAllOfItsControls) {
    testRecords = false;
    newProject(2);
    ok();
    std::vector<std::string> checked;
    formfit::ExpectFormsFit(&checked);
    for (const char* name : {"MForm", "TVForm1", "DBForm", "EAMapForm", "SymManagerForm", "CpTestForm",
                             "CPModulForm", "ProfiDPTransForm", "ToolOptionForm"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
}

// A row that names a command the form lacks fails with the command's name when the form is made.
TEST(FormLayout, ARowNamingAnUnknownCommandFailsWithItsName) {
    ui::Form form("Probe");
    const MenuRow menu[] = {{"Datei", "", "&Datei"}, {"Neu", "Datei", "&Neu", 0, "Ctrl+N", "Neu"}};
    const ToolButtonRow buttons[] = {{"BBNeu", "", 0, 0, 32, 32, "open", 0, "Oeffnen"}};
    BuildMenu(form.add<ui::MainMenu>("MainMenu"), menu);
    BuildToolButtons(form, buttons);
    int runs = 0;
    try {
        BindCommands(form, menu, buttons, {{"Neu", [&] { ++runs; }}});
        ADD_FAILURE() << "no error";
    } catch (const CommandMissing& e) {
        EXPECT_NE(std::string(e.what()).find("Oeffnen"), std::string::npos) << e.what();
    }
    BindCommands(form, menu, {}, {{"Neu", [&] { ++runs; }}});
    auto& item = Need<ui::MenuItem>(form, "Neu");
    EXPECT_EQ(item.ShortCut, "Ctrl+N");
    item.Click();
    EXPECT_EQ(runs, 1);
}

} // namespace
