// Topaxa's frame without a display: start-up, main window states, bus type, window layout, the project
// lifecycle on real project files in a temporary folder, the recent list and the external make file.
#include "TopaxaFixture.h"

#include "common/MConst.h"
#include "common/MStart.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/wiring/TopaxaWiring.h" // the main block's report and tool windows (print options)

#include <fstream>

namespace {

// Replaces the whole file. The stream is a temporary, so the file is closed and on disk before the
// next statement runs. Binary mode writes the bytes as given, which the tests with damaged files
// need. The folder has to exist already, since a stream creates a file but no directories.
void writeText(const stdfs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The scripted user's part in the bus-type dialog: pick an item and press OK.
std::function<void(platform::ui::Form&)> chooseBus(int item) {
    // The item is captured by value because the function runs later, when the modal run calls it,
    // long after this call has returned. It works on the global OpenForForm and ignores the form
    // passed in.
    return [item](platform::ui::Form&) {
        OpenForForm->BusTyp.SetItemIndex(item);
        OpenForForm->OK.Click();
    };
}

// Pins down the state after a start with no arguments, which the other tests take as their
// starting point: German, Ethernet ticked, no project open.
TEST_F(Topaxa, StartsWithTheMainWindowInGermanAndOnlyOpenAvailable) {
    start();
    EXPECT_TRUE(MForm->Visible());
    EXPECT_FALSE(StartForm->Visible());
    EXPECT_EQ(MForm->Caption(), "Topaxa");
    EXPECT_EQ(platform::ui::application().HintHidePause, 8000);
    EXPECT_EQ(MForm->MMenu_Datei.Caption(), LoadMessage(10));
    EXPECT_NE(MForm->MMenu_Datei.Caption(), MessageNotFound);
    EXPECT_EQ(MForm->BBOpen.Hint(), LoadMessage(200));
    EXPECT_TRUE(MForm->MMenu_Deutsch.Checked());
    EXPECT_TRUE(MForm->Eth.Checked());
    EXPECT_TRUE(MForm->BBOpen.Enabled() && MForm->MMenu_Neu.Enabled());
    for (auto* b : {&MForm->BBClose, &MForm->BBSave, &MForm->BBPrint, &MForm->BBPage})
        EXPECT_FALSE(b->Enabled()) << b->Name();
    EXPECT_FALSE(MForm->MMenu_Speichern_Unter.Enabled());
    // Ethernet is the ticked bus, and it is the one bus type that has all three online controls
    // enabled; the bus type test below has the full table.
    EXPECT_TRUE(MForm->BBCpTrans.Enabled() && MForm->BBCpTest.Enabled() && MForm->BBSymbolik.Enabled());
    // Stays off because no make file was given; the make file tests expect it on.
    EXPECT_FALSE(MForm->ExternProject.Enabled());
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
    // This name is set even with no project open, and a bus switch in this state writes its
    // topology into that file.
    EXPECT_EQ(MGlobalRecord.ProjectFile, "cp.kpj");
    EXPECT_TRUE(boxes->shown.empty());
    // Both positions of the main window's default: centred above the lower windows on 768 x 1024.
    EXPECT_EQ(MForm->Top(), 131);
    // 198 on each side of a 1024 wide screen leaves 628 for the main window. The tree starts right
    // below it: 131 + 86 = 217. The parameter form starts right of the tree, which is 275 wide:
    // 198 + 275 = 473.
    EXPECT_EQ(MForm->Left(), 198);
    EXPECT_EQ(TVForm1->Top(), 217);
    EXPECT_EQ(DBForm->Left(), 198 + 275);
}

TEST_F(Topaxa, SmallScreenPutsTheWindowsIntoTheCorner) {
    // Has to come after the fixture's SetUp, which sets 768, and before start(), which places the
    // windows.
    platform::ui::application().ScreenHeight = 599;
    start();
    EXPECT_EQ(MForm->Top(), 0);
    EXPECT_EQ(MForm->Left(), 0);
    EXPECT_EQ(TVForm1->Left(), 0);
    // The main window's height again: with its top at 0 the tree begins at 86.
    EXPECT_EQ(TVForm1->Top(), 86);
}

// LoadMessage answers in the language loaded at the time of the call. The same expression
// therefore gives the German caption before the switch and the English one after it.
TEST_F(Topaxa, LanguageSwitchRetranslatesEveryFormAndTheTreeCaption) {
    start();
    MForm->EthClick();
    // Kept as a copy, so that the comparison after the switch is with the old text and shows that
    // the caption really changed.
    const std::string germanTree = TVForm1->Caption();
    EXPECT_EQ(germanTree, LoadMessage(1700) + " Ethernet" + LoadMessage(1709));
    MForm->MMenu_Englisch.Click();
    EXPECT_EQ(MForm->MMenu_Datei.Caption(), "&File");
    EXPECT_TRUE(MForm->MMenu_Englisch.Checked());
    EXPECT_FALSE(MForm->MMenu_Deutsch.Checked());
    EXPECT_EQ(OpenForForm->Caption(), LoadMessage(315));
    EXPECT_EQ(TVForm1->Caption(), LoadMessage(1700) + " Ethernet" + LoadMessage(1709));
    EXPECT_NE(TVForm1->Caption(), germanTree);
    EXPECT_NE(platform::ui::application().HelpFile.find("topaxa_e.HLP"), std::string::npos);
    // The choice lasts to the next start.
    restart();
    // restart() closes the main window, which writes the settings, then drops the forms and the
    // ini object. English can therefore only come back from the file.
    EXPECT_EQ(MForm->MMenu_Datei.Caption(), "&File");
    EXPECT_TRUE(MForm->MMenu_Englisch.Checked());
}

TEST_F(Topaxa, MissingLanguageLibraryIsReportedOnceAndStartUpGoesOn) {
    // German is the language of a first start, so this is the library start-up asks for. The
    // English one stays in place for the switch at the end.
    stdfs::remove(program.path() / "Language" / "Deutsch.so");
    start();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "Sprach-DLL nicht gefunden / Language-DLL not found");
    // Without a library each text lookup yields this placeholder, and the form is still shown with
    // it.
    EXPECT_EQ(MForm->MMenu_Datei.Caption(), MessageNotFound);
    EXPECT_TRUE(MForm->Visible());
    // Loading another language later recovers the captions; no restart is needed.
    MForm->MMenu_Englisch.Click();
    EXPECT_EQ(MForm->MMenu_Datei.Caption(), "&File");
}

TEST_F(Topaxa, BusTypeSwitchSetsTheOnlineControlsAndWritesTheTopology) {
    start();
    // One row per bus type: the expected state of transfer, test and symbols, the topology text in
    // the file, and the name in the tree caption. The name starts with a blank because it is
    // joined directly to the text of message 1700.
    struct Case {
        platform::ui::MenuItem* item;
        bool trans, test, symbolik;
        const char* topology;
        const char* treeName;
    };
    // Ethernet is ticked after the start, so it comes last; each click then changes the bus.
    const Case cases[] = {
        {&MForm->CPU, false, false, false, "CPULan", " System Q20"},
        {&MForm->Profi, true, false, false, "ProfibusLan", " Profibus"},
        {&MForm->Eth, true, true, true, "EthernetLan", " Ethernet"},
    };
    for (auto& c : cases) {
        c.item->Click();
        SCOPED_TRACE(c.item->Name());
        EXPECT_TRUE(c.item->Checked());
        // The ticks add up as 0 or 1, so a sum of 1 means that the other two were cleared.
        EXPECT_EQ(MForm->CPU.Checked() + MForm->Eth.Checked() + MForm->Profi.Checked(), 1);
        EXPECT_EQ(MForm->BBCpTrans.Enabled(), c.trans);
        EXPECT_EQ(MForm->MMenu_Transfer_Cp.Enabled(), c.trans);
        EXPECT_EQ(MForm->BBCpTest.Enabled(), c.test);
        EXPECT_EQ(MForm->MMenu_Test_Cp.Enabled(), c.test);
        EXPECT_EQ(MForm->BBSymbolik.Enabled(), c.symbolik);
        EXPECT_EQ(MForm->MMenu_Symbolik.Enabled(), c.symbolik);
        // With no project open the topology goes into the program folder's "cp.kpj".
        EXPECT_EQ(read(program.path() / "cp.kpj", "PARAM", "TOPOLOGIE"), c.topology);
        EXPECT_EQ(TVForm1->Caption(), LoadMessage(1700) + c.treeName + LoadMessage(1709));
    }
}

// Only the tree's keys are crossed: TVFormHigh holds its width and TVFormWidth its height, while
// the main window's keys hold what they say. Saving and loading cross them alike, so 300 x 500
// comes back as 300 x 500. Changing one side alone would swap the tree's width and height.
TEST_F(Topaxa, WindowLayoutIsSavedWithCrossedKeysAndRestored) {
    start();
    // The arguments are left, top, width and height.
    TVForm1->SetBounds(5, 6, 300, 500);
    MForm->SetBounds(20, 30, 628, 86);
    // Closing writes the layout and the new start reads it, so the checks below cover the file and
    // the restored windows together.
    restart();
    auto ini = program.path() / "topaxa.ini";
    EXPECT_EQ(read(ini, "WINDOWS", "TVFormHigh"), "300");
    EXPECT_EQ(read(ini, "WINDOWS", "TVFormWidth"), "500");
    EXPECT_EQ(read(ini, "WINDOWS", "MFormHigh"), "86");
    EXPECT_EQ(read(ini, "WINDOWS", "MFormWidth"), "628");
    EXPECT_EQ(TVForm1->Width(), 300);
    EXPECT_EQ(TVForm1->Height(), 500);
    EXPECT_EQ(TVForm1->Left(), 5);
    EXPECT_EQ(MForm->Top(), 30);
    MForm->MMenu_Form.Click(); // arrange puts everything back to the defaults
    EXPECT_EQ(MForm->Top(), 131);
    EXPECT_EQ(TVForm1->Width(), 275);
}

TEST_F(Topaxa, DamagedProgramIniGivesTheDefaults) {
    // The length is passed explicitly because the text begins with a NUL byte: built from the bare
    // literal, the string would be empty and the test would run on an empty file.
    writeText(program.path() / "topaxa.ini",
              std::string("\x00\xff[WINDOWS\nMFormTop=abc\n[[ProjectPath]\n", 34));
    start();
    EXPECT_TRUE(MForm->Visible());
    EXPECT_EQ(MForm->Top(), 131);
    EXPECT_TRUE(MForm->MMenu_Deutsch.Checked());
    EXPECT_TRUE(boxes->shown.empty());
}

// Both scripts are set before the click, because the click runs the file dialog and the bus-type
// dialog to their end before it returns.
TEST_F(Topaxa, NewProjectAsksTheBusTypeWhoseSwitchCreatesTheProjectFile) {
    start();
    // Item 2 is Profibus, as the topology, the tree and the tick below show.
    modal->script(chooseBus(2));
    dialogs->answer((work.path() / "anlage.kpj").string());
    MForm->BBOpen.Click();
    auto kpj = work.path() / "anlage.kpj";
    EXPECT_EQ(modal->shown, std::vector<std::string>{"OpenForForm"});
    // Here the bus switch writes the file, so it has a topology but no version. In the next test,
    // where no bus is chosen, it is the other way round.
    EXPECT_EQ(read(kpj, "PARAM", "TOPOLOGIE"), "ProfibusLan");
    EXPECT_EQ(read(kpj, "PARAM", "Version"), "<none>");
    // The data directory stands beside the project file and has its name without the extension:
    // anlage.kpj gives anlage.
    EXPECT_TRUE(stdfs::is_directory(work.path() / "anlage"));
    // The tree of a new project: one LAN of the chosen bus type, shown with the parameter form.
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    EXPECT_EQ(TVForm1->TreeView1.Roots()[0]->Text(), "Profibus ");
    EXPECT_TRUE(TVForm1->Visible() && DBForm->Visible());
    EXPECT_EQ(MForm->Caption(), "Topaxa - anlage.kpj");
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_TRUE(MForm->Profi.Checked());
    EXPECT_TRUE(MForm->BBClose.Enabled() && MForm->MMenu_Speichern_Unter.Enabled());
    // Profibus without a project has transfer enabled, so it is the open project that turns it off
    // here. Closing the project turns it on again.
    EXPECT_FALSE(MForm->BBCpTrans.Enabled() || MForm->BBCpTest.Enabled());
    EXPECT_EQ(RecentProjects[0], kpj.string());
    // What the file dialog was offered before the answer: the program folder and the default
    // project name.
    EXPECT_EQ(dialogs->asked[0].initialDir, program.path().string());
    EXPECT_EQ(dialogs->asked[0].fileName, (program.path() / "cp.kpj").string());
}

TEST_F(Topaxa, NewProjectWithoutTheDialogKeepsTheTickedBus) {
    start();
    // The key works against its name: true keeps the bus-type dialog away. Tests that only need an
    // open project set it so that no modal run has to be scripted.
    ASSERT_TRUE(ProgramIni->WriteBool("LAN", "ShowOpenFor", true));
    // No project is open yet, so this click writes its topology into the program folder's cp.kpj.
    // That is why the new project's file has no TOPOLOGIE below.
    MForm->CPUClick();
    dialogs->answer((work.path() / "anlage.kpj").string());
    MForm->MMenu_Neu.Click();
    auto kpj = work.path() / "anlage.kpj";
    EXPECT_TRUE(modal->shown.empty());
    EXPECT_EQ(read(kpj, "PARAM", "Version"), VersionText);
    EXPECT_EQ(read(kpj, "PARAM", "TOPOLOGIE"), "<none>");
    EXPECT_TRUE(MForm->CPU.Checked());
}

TEST_F(Topaxa, NeverAgainBoxKeepsTheDialogAwayFromThenOn) {
    start();
    modal->script([](platform::ui::Form&) {
        OpenForForm->NeverAgainBox.SetChecked(true);
        OpenForForm->Close(); // closed without OK: the tick counts all the same
    });
    dialogs->answer((work.path() / "a1.kpj").string());
    MForm->BBOpen.Click();
    EXPECT_TRUE(ProgramIni->ReadBool("LAN", "ShowOpenFor", false));
    dialogs->answer((work.path() / "a2.kpj").string());
    MForm->BBOpen.Click();
    // The list of modal runs covers both openings: the first added one entry, the second none.
    EXPECT_EQ(modal->shown.size(), 1u);
    EXPECT_EQ(MForm->Caption(), "Topaxa - a2.kpj");
}

TEST_F(Topaxa, CancelledOpenDialogLeavesEverythingAsItWas) {
    start();
    // No answer was scripted, so the dialog counts as cancelled.
    MForm->BBOpen.Click();
    EXPECT_EQ(MGlobalRecord.ProjectFile, "cp.kpj");
    // Neither the start nor the cancelled dialog may create the default project file; it first
    // appears when a bus type is switched.
    EXPECT_FALSE(stdfs::exists(program.path() / "cp.kpj"));
    EXPECT_TRUE(modal->shown.empty());
}

// The comparison is exact, including upper and lower case, and a text that is not recognised means
// the CPU bus. So "ethernetlan" ends on CPU even with Ethernet ticked, and "cpulan" gets there by
// the same fallback. Only when the key is absent does the ticked bus stay.
TEST_F(Topaxa, OpeningSetsTheBusFromTheTopologyExactly) {
    start();
    ASSERT_TRUE(ProgramIni->WriteBool("LAN", "ShowOpenFor", true));
    struct Case {
        const char* topologie; // nullptr: no key
        BusType ticked;        // ticked before opening
        BusType expected;
    };
    // In the rows with a key the ticked bus differs from the expected one, so a row cannot pass
    // just because nothing happened.
    const Case cases[] = {
        {"EthernetLan", BusType::Cpu, BusType::Ethernet}, {"ProfibusLan", BusType::Cpu, BusType::Profibus},
        {"CPULan", BusType::Ethernet, BusType::Cpu},      {"cpulan", BusType::Ethernet, BusType::Cpu},
        {"ethernetlan", BusType::Ethernet, BusType::Cpu}, {"Unsinn", BusType::Profibus, BusType::Cpu},
        {nullptr, BusType::Profibus, BusType::Profibus},  {nullptr, BusType::Ethernet, BusType::Ethernet},
    };
    int n = 0;
    for (auto& c : cases) {
        // A new file for each row, p0.kpj to p7.kpj, so that no row sees what an earlier opening
        // left in its file or data directory.
        auto kpj = work.path() / ("p" + std::to_string(n++) + ".kpj");
        writeText(kpj, c.topologie ? std::string("[PARAM]\nTOPOLOGIE=") + c.topologie + "\n" : "[PARAM]\n");
        MForm->TickBusType(c.ticked);
        dialogs->answer(kpj.string());
        MForm->BBOpen.Click();
        EXPECT_EQ(MForm->CurrentBusType(), c.expected) << (c.topologie ? c.topologie : "(none)");
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
    }
}

TEST_F(Topaxa, OpeningAProjectWhoseDataDirectoryIsMissingCreatesIt) {
    start();
    auto kpj = work.path() / "alt.kpj";
    writeText(kpj, "[PARAM]\nTOPOLOGIE=EthernetLan\n");
    dialogs->answer(kpj.string());
    MForm->BBOpen.Click();
    EXPECT_TRUE(stdfs::is_directory(work.path() / "alt"));
    // Asserted to be exactly one, so that the empty tree after the second opening is a real
    // change.
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u); // built as a new project
    // With its tables (in whatever case a Windows copy has them) it is built from them: an empty LAN
    // table gives no LAN, where a new project would have one.
    writeText(work.path() / "alt" / "lans.db", "");
    // The same project again; only the table file added in between makes the difference.
    dialogs->answer(kpj.string());
    MForm->BBOpen.Click();
    EXPECT_TRUE(TVForm1->TreeView1.Roots().empty());
}

TEST_F(Topaxa, ProjectInAFolderThatIsNotThereIsNamed5723AndChangesNothing) {
    start();
    ASSERT_TRUE(ProgramIni->WriteBool("LAN", "ShowOpenFor", true));
    // The folder itself is absent, not just the file. A new file in an existing folder would be a
    // normal new project.
    dialogs->answer((work.path() / "fehlt" / "x.kpj").string());
    MForm->BBOpen.Click();
    // 5723 names the folder; nothing says 5302.
    EXPECT_TRUE(shownMessages({5302}).empty());
    // Has to be fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(boxes->shown.empty());
    EXPECT_NE(boxes->shown.back().text.find((work.path() / "fehlt").string()), std::string::npos)
        << boxes->shown.back().text;
    // The data directory is created for a project, but not the folder the project would stand in.
    EXPECT_FALSE(stdfs::exists(work.path() / "fehlt"));
    EXPECT_EQ(MForm->Caption(), "Topaxa");
    EXPECT_FALSE(MForm->BBClose.Enabled());
}

TEST_F(Topaxa, CloseProjectReturnsToTheStateWithoutProject) {
    start();
    ASSERT_TRUE(ProgramIni->WriteBool("LAN", "ShowOpenFor", true));
    // Ticked before the opening; with the dialog turned off the new project keeps this bus, and
    // the checks after closing rely on it.
    MForm->ProfiClick();
    dialogs->answer((work.path() / "a.kpj").string());
    MForm->BBOpen.Click();
    // Makes sure the form is visible, so that finding it hidden after the close means something.
    DBForm->Show();
    MForm->BBClose.Click();
    EXPECT_EQ(MForm->Caption(), "Topaxa");
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
    EXPECT_FALSE(TVForm1->Visible());
    EXPECT_FALSE(DBForm->Visible());
    EXPECT_FALSE(MForm->BBClose.Enabled());
    EXPECT_TRUE(MForm->BBOpen.Enabled());
    EXPECT_TRUE(MForm->BBCpTrans.Enabled()); // Profibus: only transfer on
    EXPECT_FALSE(MForm->BBCpTest.Enabled());
    // The project path stays: a bus switch now writes into the closed project's file.
    MForm->CPUClick();
    EXPECT_EQ(read(work.path() / "a.kpj", "PARAM", "TOPOLOGIE"), "CPULan");
}

TEST_F(Topaxa, RecentListMovesAProjectUpAndDropsTheOldest) {
    start();
    ASSERT_TRUE(ProgramIni->WriteBool("LAN", "ShowOpenFor", true));
    auto open = [&](const char* name) {
        dialogs->answer((work.path() / name).string());
        MForm->BBOpen.Click();
    };
    // After p1, p2 and p3 the list is p3, p2, p1. Opening p1 again moves it to the front without a
    // second entry: p1, p3, p2, and the fourth slot stays "Leer".
    for (auto* name : {"p1.kpj", "p2.kpj", "p3.kpj", "p1.kpj"})
        open(name);
    auto path = [&](const char* name) { return (work.path() / name).string(); };
    EXPECT_EQ(RecentProjects,
              (std::array<std::string, 4>{path("p1.kpj"), path("p3.kpj"), path("p2.kpj"), "Leer"}));
    auto* item3 = MForm->MMenu_Datei.findChild<platform::ui::MenuItem>("RecentProject3");
    ASSERT_NE(item3, nullptr);
    // The menu item of an empty slot exists but is hidden.
    EXPECT_FALSE(item3->Visible());
    // From p1, p3, p2, p4 makes p4, p1, p3, p2 and fills the last slot; p5 then pushes p2 out.
    open("p4.kpj");
    open("p5.kpj");
    EXPECT_EQ(RecentProjects,
              (std::array<std::string, 4>{path("p5.kpj"), path("p4.kpj"), path("p1.kpj"), path("p3.kpj")}));
    // The items sit after Print behind their own separator, in slot order.
    auto items = MForm->MMenu_Datei.Items();
    // Positions are counted from Print: the separator at +1, slot 0 at +2, and so on to slot 3 at
    // +5.
    auto at = MForm->MMenu_Datei.IndexOf(&MForm->MMenu_Print);
    EXPECT_TRUE(items[static_cast<std::size_t>(at + 1)]->IsSeparator());
    EXPECT_EQ(items[static_cast<std::size_t>(at + 2)]->Caption(), path("p5.kpj"));
    EXPECT_EQ(items[static_cast<std::size_t>(at + 5)]->Caption(), path("p3.kpj"));

    restart(); // written at the end, read at the next start
    EXPECT_EQ(RecentProjects[0], path("p5.kpj"));
    auto* item0 = MForm->MMenu_Datei.findChild<platform::ui::MenuItem>("RecentProject0");
    EXPECT_TRUE(item0->Visible());
    // A click on a recent item opens the project directly; no file dialog is scripted for it.
    item0->Click();
    EXPECT_EQ(MForm->Caption(), "Topaxa - p5.kpj");
}

TEST_F(Topaxa, RecentProjectWhoseFileIsGoneReports5304AndKeepsTheList) {
    ProgramIni.reset();
    // Two kinds of entry that cannot be opened: a file that does not exist, and "/", which exists
    // but is a directory.
    writeText(program.path() / "topaxa.ini",
              "[ProjectPath]\nProject0=" + (work.path() / "weg.kpj").string() + "\nProject1=/\n");
    start();
    // Copied after the start and before the clicks: an entry that fails to open is neither removed
    // nor moved to the front.
    auto before = RecentProjects;
    for (auto* name : {"RecentProject0", "RecentProject1"})
        MForm->MMenu_Datei.findChild<platform::ui::MenuItem>(name)->Click();
    EXPECT_EQ(shownMessages({5304}), (std::vector<unsigned>{5304, 5304}));
    EXPECT_EQ(RecentProjects, before);
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
}

// Starts each test with the project quelle.kpj open and two tables and a hidden file in its data
// directory. The tests therefore do not call start() themselves.
class SaveAs : public Topaxa {
protected:
    stdfs::path kpj;
    void SetUp() override {
        // First, because start() needs the program folder and the scripted dialogs it sets up.
        Topaxa::SetUp();
        start();
        ASSERT_TRUE(ProgramIni->WriteBool("LAN", "ShowOpenFor", true));
        kpj = work.path() / "quelle.kpj";
        dialogs->answer(kpj.string());
        MForm->BBOpen.Click();
        // Written only after the opening. The opening creates the folder quelle, without which
        // nothing could be written there, and these short texts stand in for tables that the
        // opening would otherwise read.
        writeText(work.path() / "quelle" / "LANS.DB", "lans");
        writeText(work.path() / "quelle" / "S0.db", "stations");
        // Shows two things: copying passes over it, and a refused save leaves the source directory
        // alone.
        writeText(work.path() / "quelle" / ".hidden", "x");
    }
    // The click returns when saving is done or refused. If the target exists a question comes up
    // first, so a test that wants Yes has to script that answer before calling this.
    void saveAs(const stdfs::path& target) {
        dialogs->answer(target.string());
        MForm->MMenu_Speichern_Unter.Click();
    }
};

TEST_F(SaveAs, CopiesTheTablesAndContinuesOnTheCopy) {
    // Changed in the tree in memory only. A tree rebuilt from the copied tables would not have
    // this text, so it serves as a marker.
    TVForm1->TreeView1.Roots().front()->SetText("renamed");
    saveAs(work.path() / "ziel.kpj");
    EXPECT_EQ(*platform::fs::readFile(work.path() / "ziel" / "LANS.DB"), "lans");
    EXPECT_EQ(*platform::fs::readFile(work.path() / "ziel" / "S0.db"), "stations");
    EXPECT_FALSE(stdfs::exists(work.path() / "ziel" / ".hidden"));
    EXPECT_EQ(read(work.path() / "ziel.kpj", "PARAM", "Version"), VersionText);
    EXPECT_EQ(read(work.path() / "ziel.kpj", "PARAM", "TOPOLOGIE"), "<none>");
    EXPECT_EQ(MForm->Caption(), "Topaxa - ziel.kpj");
    EXPECT_EQ(MGlobalRecord.ProjectFile, "ziel.kpj");
    EXPECT_EQ(RecentProjects[0], (work.path() / "ziel.kpj").string());
    EXPECT_EQ(TVForm1->TreeView1.Roots().front()->Text(), "renamed"); // the tree is not rebuilt
}

TEST_F(SaveAs, RefusesTargetsThatWouldLoseTheProject) {
    struct Case {
        const char* target;
        unsigned message;
    };
    // The rows follow from the data directory, the target's path without its last four characters.
    // "quelle.kpx" leaves quelle, which is the project's own. "q.kp" leaves nothing and "..kpj"
    // leaves ".", both meaning the project folder. "../<work>.kpj" leaves the work folder, where
    // the project stands. Replacing the contents of any of these would destroy the source.
    const Case cases[] = {
        {"quelle.kpj", 5308}, // the same name
        {"quelle.kpx", 5309}, // another name with the project's own data directory
        {"q.kp", 5310},       // no data directory of its own: it would be the project folder
        {"..kpj", 5310},
        {"../<work>.kpj", 5309}, // the data directory would be the folder that holds the project
    };
    for (auto& c : cases) {
        // Boxes from the row before would otherwise count in shownMessages.
        boxes->shown.clear();
        std::string target = c.target;
        // The temporary folder's name is known only at run time, so the table holds a mark of six
        // characters that is replaced here.
        if (auto at = target.find("<work>"); at != std::string::npos)
            target.replace(at, 6, work.path().filename().string());
        // Without the Yes the question would end in No, and the row would show a declined question
        // instead of the refusal it is about.
        if (stdfs::exists(work.path() / target)) boxes->answer(platform::ui::IdYes); // replace it
        saveAs(work.path() / target);
        EXPECT_EQ(shownMessages({c.message}), std::vector<unsigned>{c.message}) << c.target;
        EXPECT_EQ(MGlobalRecord.ProjectFile, "quelle.kpj") << c.target;
        EXPECT_EQ(*platform::fs::readFile(work.path() / "quelle" / "S0.db"), "stations") << c.target;
        EXPECT_TRUE(stdfs::exists(work.path() / "quelle.kpj")) << c.target;
    }
    // Copying skips hidden files, so a source directory that had been cleared and filled again
    // would have lost this one.
    EXPECT_TRUE(stdfs::exists(work.path() / "quelle" / ".hidden"));
}

TEST_F(SaveAs, ExistingTargetIsReplacedOnlyOnYes) {
    // Only the data directory exists, not ziel.kpj; that alone is enough for the question.
    stdfs::create_directory(work.path() / "ziel");
    writeText(work.path() / "ziel" / "alt.db", "alt");
    saveAs(work.path() / "ziel.kpj"); // the scripted answer is No
    EXPECT_EQ(shownMessages({6000}), std::vector<unsigned>{6000});
    EXPECT_TRUE(stdfs::exists(work.path() / "ziel" / "alt.db"));
    EXPECT_EQ(MGlobalRecord.ProjectFile, "quelle.kpj");

    boxes->answer(platform::ui::IdYes);
    saveAs(work.path() / "ziel.kpj");
    // The old directory is replaced, not merged: a table that the source does not have is gone
    // afterwards.
    EXPECT_FALSE(stdfs::exists(work.path() / "ziel" / "alt.db"));
    EXPECT_EQ(*platform::fs::readFile(work.path() / "ziel" / "LANS.DB"), "lans");
    EXPECT_EQ(MGlobalRecord.ProjectFile, "ziel.kpj");
}

TEST_F(SaveAs, CancelledDialogChangesNothing) {
    MForm->MMenu_Speichern_Unter.Click();
    EXPECT_EQ(MGlobalRecord.ProjectFile, "quelle.kpj");
    EXPECT_TRUE(boxes->shown.empty());
}

// The make file is the third argument, and its folder becomes the project's folder. It names
// neither a project nor a hardware file, so SystemQ20.kpj and db1.cfg are used and written back
// into it.
TEST_F(Topaxa, MakeFileOpensItsProjectOnTheCpuBusAndWritesTheDefaultsBack) {
    auto make = work.path() / "make.ini";
    writeText(make, "[ZARO]\nCPUName=CPU 1\n");
    start({"a", "b", make.string()});
    auto kpj = work.path() / "SystemQ20.kpj";
    EXPECT_EQ(read(kpj, "PARAM", "TOPOLOGIE"), "CPULan");
    EXPECT_TRUE(stdfs::is_directory(work.path() / "SystemQ20"));
    EXPECT_TRUE(MForm->CPU.Checked());
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(read(make, "ZARO", "KonfigDBName"), "SystemQ20.kpj");
    EXPECT_EQ(read(make, "INFORMATION", "HARDWARE"), "db1.cfg");
    std::string dir, file;
    // Fills both strings: the make file's folder and the file name from its HARDWARE entry.
    GetExchangeFile(dir, file, ExchangeCpu);
    EXPECT_EQ(dir, work.path().string());
    EXPECT_EQ(file, "db1.cfg");
    EXPECT_TRUE(MForm->ExternProject.Enabled());
}

// Of a path in the make file only the last part counts, and it is placed in the make file's
// folder: "../../ausserhalb.kpj" becomes ausserhalb.kpj there, and "/etc/hw.cfg" becomes hw.cfg.
TEST_F(Topaxa, MakeFileNamesOnlyFilesInItsOwnFolder) {
    auto make = work.path() / "make.ini";
    writeText(make, "[ZARO]\nKonfigDBName=../../ausserhalb.kpj\n[INFORMATION]\nHARDWARE=/etc/hw.cfg\n");
    start({"a", "b", make.string()});
    EXPECT_TRUE(stdfs::exists(work.path() / "ausserhalb.kpj"));
    std::string dir, file;
    GetExchangeFile(dir, file, ExchangeCpu);
    EXPECT_EQ(file, "hw.cfg");
}

TEST_F(Topaxa, DamagedMakeFileOpensTheDefaultProject) {
    auto make = work.path() / "make.ini";
    // Damaged, but without a NUL byte, which makes a file unreadable.
    writeText(make, "\x01[ZARO\n\xff\xfe=KonfigDBName\n");
    // The section header is never closed and KonfigDBName stands as a value, not as a key. No
    // project name is found, and the default applies as it does for a make file without the key.
    start({"a", "b", make.string()});
    EXPECT_TRUE(stdfs::exists(work.path() / "SystemQ20.kpj"));
    EXPECT_EQ(MForm->Caption(), "Topaxa - SystemQ20.kpj");
    EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(Topaxa, HandedOverMakeFileIsOpenedAtTheNextPoll) {
    auto make1 = work.path() / "m1.ini";
    writeText(make1, "[ZARO]\nKonfigDBName=eins.kpj\n");
    start({"a", "b", make1.string()});
    EXPECT_EQ(MForm->Caption(), "Topaxa - eins.kpj");

    // A folder of its own for the second make file, so the hand-over has to move to another
    // project folder as well.
    stdfs::create_directory(work.path() / "zwei");
    auto make2 = work.path() / "zwei" / "m2.ini";
    writeText(make2, "[ZARO]\nKonfigDBName=zwei.kpj\n");
    // The hand-over goes through this file in the program folder: Makefile holds the path, and
    // NewMakefile set to 1 says that it is waiting.
    platform::ini::IniFile handOver(program.path() / "TmpTopaxa.INI");
    ASSERT_TRUE(handOver.WriteString("ZARO", "Makefile", make2.string()));
    ASSERT_TRUE(handOver.WriteInteger("ZARO", "NewMakefile", 1));
    // The poll runs once every 1000 ms: at 999 nothing may happen yet, and one more millisecond
    // makes it due. Time moves only through the fake clock, so the test does not wait.
    clock.advance(999);
    platform::ui::application().ProcessTimers();
    EXPECT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
    clock.advance(1);
    platform::ui::application().ProcessTimers();
    EXPECT_EQ(MForm->Caption(), "Topaxa - zwei.kpj");
    // Reset once taken, so that the next poll does not open the same make file again.
    EXPECT_EQ(read(program.path() / "TmpTopaxa.INI", "ZARO", "NewMakefile"), "0");
}

// A make file on the command line that does not exist opens nothing and is named; the hand-over is
// polled all the same.
TEST_F(Topaxa, AMissingMakeFileOnTheCommandLineIsNamed) {
    const auto gone = work.path() / "fehlt.mak";
    start({"a", "b", gone.string()});
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
    EXPECT_EQ(MForm->Caption(), "Topaxa");
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(7380), gone.string()));
    EXPECT_NE(boxes->shown[0].text.find("fehlt.mak"), std::string::npos);
    // Depends on a make file having been given on the command line, not on whether it could be
    // opened.
    EXPECT_TRUE(MForm->ExternProject.Enabled());
}

TEST_F(Topaxa, WithoutAMakeFileTheHandOverIsNeverPolled) {
    // Two arguments, one short of the make file's place.
    start({"a", "b"});
    platform::ini::IniFile handOver(program.path() / "TmpTopaxa.INI");
    auto make = work.path() / "m.ini";
    writeText(make, "[ZARO]\n");
    ASSERT_TRUE(handOver.WriteString("ZARO", "Makefile", make.string()));
    ASSERT_TRUE(handOver.WriteInteger("ZARO", "NewMakefile", 1));
    // Five poll intervals. With polling on, the waiting hand-over would have opened a project by
    // now.
    clock.advance(5000);
    platform::ui::application().ProcessTimers();
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
}

TEST_F(Topaxa, HelpOpensAtTheContextsOfTheMainWindow) {
    start();
    MForm->MMenu_HelpTopic.Click();
    // The key gives the same context, 17, with a button as the sender and with none; the menu
    // command asks for context 1.
    MForm->UserKeyDown(&MForm->BBOpen, platform::ui::VK_F1);
    MForm->UserKeyDown(nullptr, platform::ui::VK_F1);
    ASSERT_EQ(help->requests.size(), 3u);
    EXPECT_EQ(help->requests[0].second, 1);
    EXPECT_EQ(help->requests[1].second, 17);
    EXPECT_EQ(help->requests[2].second, 17);
    EXPECT_EQ(help->requests[0].first, (program.path() / "Help" / "topaxa_d.HLP").string());
}

TEST_F(Topaxa, OnlineCommandsOpenTheirWindowOnlyOnce) {
    start();
    // An online window as the later part builds it: the address controls found by name.
    auto& test = platform::ui::application().CreateForm<platform::ui::Form>("CpTestForm");
    auto& label = test.add<platform::ui::Label>("LAdress");
    auto& serialPort = test.add<platform::ui::ComboBox>("SSComboBox");
    // With protocol 2 the address is a serial port: the label reads "Port" and the port list is
    // visible.
    ASSERT_TRUE(ProgramIni->WriteInteger("OnlineAdressen", "Protokoll", 2));
    MForm->BBCpTest.Click();
    EXPECT_TRUE(test.Visible());
    EXPECT_EQ(label.Caption(), "Port");
    EXPECT_TRUE(serialPort.Visible());
    test.Hide();
    // Marks an online window as open. The form was hidden just before, so if it is still hidden
    // after the click, the command did nothing.
    MForm->OnlineFormOpen = 1;
    MForm->BBCpTest.Click();
    EXPECT_FALSE(test.Visible());
    // Transfer with the CPU bus does nothing.
    MForm->CPUClick();
    MForm->MMenu_Transfer_Cp.Click();
    EXPECT_EQ(MForm->OnlineFormOpen, 1);
}

TEST_F(Topaxa, PrintRepeatsForEveryCopy) {
    start();
    modal->script(chooseBus(1));
    dialogs->answer((work.path() / "anlage.kpj").string());
    MForm->BBOpen.Click(); // a new project: its tree holds one LAN
    int printed = 0;
    // Takes the place of the real report output, so the test counts the calls and prints nothing.
    TVForm1->handovers.printReport = [&] { ++printed; };
    // The print options dialog that start-up created.
    auto* printForm = platform::ui::application().FindForm("PrintForm");
    ASSERT_NE(printForm, nullptr);
    platform::ui::control<platform::ui::CheckBox>(*printForm, "PrintAll")->SetChecked(true);
    auto printDialog = std::make_unique<platform::ui::ScriptedPrintDialog>();
    // Three copies. The answer is scripted before the dialog is moved into the application, since
    // the local pointer is empty afterwards.
    printDialog->answer(platform::ui::PrintRequest{3});
    platform::ui::application().setPrintDialog(std::move(printDialog));
    MForm->MMenu_Print.SetEnabled(true);
    MForm->MMenu_Print.Click();
    // One table times three copies gives three calls.
    EXPECT_EQ(printed, 3); // the one table of the tree, once per copy
}

TEST_F(Topaxa, ClosingTheMainWindowSavesAndEndsTheProgram) {
    start();
    ASSERT_TRUE(ProgramIni->WriteBool("LAN", "ShowOpenFor", true));
    dialogs->answer((work.path() / "a.kpj").string());
    MForm->BBOpen.Click();
    MForm->MMenu_Englisch.Click();
    MForm->MMenu_Beenden.Click();
    // Read after the menu command has closed the main window; the ini checks below therefore see
    // what the close handling wrote, with no restart in between.
    EXPECT_TRUE(platform::ui::application().Terminated());
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
    auto ini = program.path() / "topaxa.ini";
    EXPECT_EQ(read(ini, "Parameter", "Language"), "English");
    EXPECT_EQ(read(ini, "ProjectPath", "Project0"), (work.path() / "a.kpj").string());
    // The window was never moved, so the default position of the 1024 x 768 screen is what gets
    // saved.
    EXPECT_EQ(read(ini, "WINDOWS", "MFormTop"), "131");
}

} // namespace
