// The network tree, the parameter form and the LAN record, driven as a user drives Topaxa: a real project
// folder, the real tables, the buttons and menu items of the windows.
#include "TreeFixture.h"

#include <fstream>

namespace {

// The argument of newProject is the bus type: 1 gives an Ethernet LAN, and the same 1 is expected
// in LanTyp. The root node, the row in LANS.DB and the shown LAN page are checked together because
// creating a project has to bring all three into step.
TEST_F(Tree, NewEthernetProjectShowsOneLanWhoseRecordIsCreated) {
    newProject(1);
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    EXPECT_EQ(root()->Text(), "Ethernet");
    EXPECT_EQ(TTVForm1::NodeType(root()), NodeLan);
    EXPECT_EQ(root()->ImageIndex, 0);
    EXPECT_EQ(rows("LANS.DB", "LanName"), std::vector<std::string>{"Ethernet"});
    EXPECT_EQ(rows("LANS.DB", "LanTyp"), std::vector<std::string>{"1"});
    EXPECT_TRUE(DBForm->LanPageControl.Visible());
    // The sheet belongs to Profibus LANs only; the test for bus type 2 expects the same tab to be
    // visible.
    EXPECT_FALSE(ui::control<ui::TabSheet>(*DBForm, "BusparameterSheet")->TabVisible());
    EXPECT_EQ(TVForm1->IconList1.size(), 10u);
    EXPECT_TRUE(stdfs::exists(TVForm1->IconList1[9])) << "Ipc icon";
}

// One project runs through all steps, so each step starts from the rows the previous one left.
// V0.db grows to D1, T1, TCP1; the pasted station gets the same three in V1.db, a fourth is pasted
// there, and four deletions empty it again. A step added in the middle changes the lists expected
// further down.
TEST_F(Tree, ScenarioAddInsertCancelDeleteCopyAndPaste) {
    newProject(1);
    // A station below the LAN: the LAN gets its station table, the station its record there.
    select(root());
    ui::TreeNode* s1 = add(11, "CP 1");
    ASSERT_NE(s1, nullptr);
    // The name of the child table is held twice, at the tree node and in the parent's record. Both
    // must agree, because a reopened project has only the record to find the children by.
    EXPECT_EQ(childTable(root()), "S0.db");
    EXPECT_EQ(rows("LANS.DB", "DBStationen"), std::vector<std::string>{"S0.db"});
    EXPECT_EQ(rows("S0.db", "Stationsname"), std::vector<std::string>{"CP 1"});
    EXPECT_EQ(s1->Text(), "CP 1");
    // The add helper also confirms the record, so no edit state and no pending node may be left
    // behind; otherwise the next selection would meet a locked tree.
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(TVForm1->NewNodePending, 0);

    // Connections: the first allocates V0.db and writes the station's link.
    select(s1);
    ASSERT_NE(add(0, "T1"), nullptr);
    EXPECT_EQ(childTable(s1), "V0.db");
    EXPECT_EQ(rows("S0.db", "DBVerbindungen"), std::vector<std::string>{"V0.db"});
    ASSERT_NE(add(2, "TCP1"), nullptr); // the transport is selected: a sibling, last
    EXPECT_EQ(captions(s1), (std::vector<std::string>{"T1", "TCP1"}));

    // Insert mode: with T1 selected a new datagram goes before it, and so does its record.
    TVForm1->Insert.Click();
    select(s1->Item(0));
    ui::TreeNode* d = add(1, "D1");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Index(), 0);
    // The row order has to follow the tree order, since expanding a station later rebuilds its
    // children from this table.
    EXPECT_EQ(rows("V0.db", "Verbindungsname"), (std::vector<std::string>{"D1", "T1", "TCP1"}));
    TVForm1->Insert.Click();

    // A new node is locked in the edit state until OK or cancel; cancel removes it with its record.
    select(s1->Item(2));
    // AddNode is called directly because the add helper would confirm the record at once and the
    // locked state could not be observed.
    ui::TreeNode* pending = TVForm1->AddNode(3);
    ASSERT_NE(pending, nullptr);
    EXPECT_TRUE(TVForm1->Editing());
    EXPECT_FALSE(TVForm1->Enabled());
    EXPECT_FALSE(MForm->Enabled());
    EXPECT_FALSE(TVForm1->BBTrash.Enabled());
    EXPECT_EQ(TVForm1->NewNodePending, 1);
    DBForm->AbbrechenBitBtn.Click();
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_TRUE(TVForm1->Enabled() && MForm->Enabled());
    // Tree and table are both compared with their state before the add: a cancel that cleaned up
    // only one of them would leave a node without a record or a record without a node.
    EXPECT_EQ(captions(s1), (std::vector<std::string>{"D1", "T1", "TCP1"}));
    EXPECT_EQ(rows("V0.db", "Verbindungsname"), (std::vector<std::string>{"D1", "T1", "TCP1"}));

    // A LAN takes only a LAN: a station pasted onto it is refused with 5565 and the copy is used up.
    select(s1);
    TVForm1->CopyNode.Click();
    EXPECT_TRUE(TVForm1->PasteNode.Enabled());
    select(root());
    TVForm1->PasteNode.Click();
    // Only the numbers asked for are returned, so naming 5566 as well proves that this second
    // message did not appear.
    EXPECT_EQ(shownMessages({5565, 5566}), std::vector<unsigned>{5565});
    EXPECT_FALSE(TVForm1->PasteNode.Enabled());
    EXPECT_EQ(rows("S0.db", "Stationsname").size(), 1u);

    // Copy the station and paste it onto itself, into its LAN: a new station row with its own copy of
    // the connection table.
    select(root()->Item(0));
    // The refused paste used up the earlier copy, so the station has to be copied afresh.
    TVForm1->CopyNode.Click();
    TVForm1->PasteNode.Click();
    EXPECT_FALSE(TVForm1->PasteNode.Enabled());
    // The pasted station keeps its name, duplicates are accepted; what tells the two rows apart
    // here is their connection table.
    EXPECT_EQ(rows("S0.db", "Stationsname"), (std::vector<std::string>{"CP 1", "CP 1"}));
    // V0.db is taken, so the copy gets V1.db. If both stations shared one table, emptying the copy
    // further down would also destroy the connections of the original.
    EXPECT_EQ(rows("S0.db", "DBVerbindungen"), (std::vector<std::string>{"V0.db", "V1.db"}));
    EXPECT_EQ(rows("V1.db", "Verbindungsname"), (std::vector<std::string>{"D1", "T1", "TCP1"}));
    ui::TreeNode* s2 = root()->Item(1);
    EXPECT_EQ(childTable(s2), "V1.db");
    s2->SetExpanded(true);
    EXPECT_EQ(captions(s2), (std::vector<std::string>{"D1", "T1", "TCP1"}));
    EXPECT_FALSE(TVForm1->Editing());

    // A connection pasted onto a station becomes that station's connection.
    root()->Item(0)->SetExpanded(true);
    ASSERT_EQ(root()->Item(0)->Count(), 3);
    // Item 2 is TCP1. With a station as the target it is appended after the three existing rows,
    // hence TCP1 twice at the end of V1.db.
    select(root()->Item(0)->Item(2));
    TVForm1->CopyNode.Click();
    select(root()->Item(1));
    TVForm1->PasteNode.Click();
    EXPECT_EQ(rows("V1.db", "Verbindungsname"), (std::vector<std::string>{"D1", "T1", "TCP1", "TCP1"}));

    // Deleting the connections of the copy one by one: the last takes its table and the station's link.
    s2 = root()->Item(1);
    s2->SetExpanded(true);
    // An assertion that stops the test, because the loop takes the first child exactly four times
    // and would otherwise reach for a child that is not there.
    ASSERT_EQ(s2->Count(), 4);
    for (int left = 4; left > 0; --left) {
        // The first child is taken each time, as the remaining ones move up after a deletion.
        select(s2->Item(0));
        // The reply to the confirmation has to be in place before the click, since the question is
        // asked while the click is handled. Each deletion needs its own.
        boxes->answer(6);
        TVForm1->BBTrash.Click();
    }
    EXPECT_EQ(s2->Count(), 0);
    EXPECT_FALSE(stdfs::exists(data / "V1.db"));
    EXPECT_EQ(childTable(s2), "");
    // Only the link of the second station is cleared; the first still names V0.db, whose file must
    // survive as well.
    EXPECT_EQ(rows("S0.db", "DBVerbindungen"), (std::vector<std::string>{"V0.db", ""}));
    EXPECT_EQ(TVForm1->TreeView1.Selected(), s2);
    EXPECT_TRUE(stdfs::exists(data / "V0.db"));
}

// Follows one record through a refusal and its correction. The first confirmation fails with 5565
// and leaves form and record open with the typed name; the second one completes the same record,
// so S0.db ends with the single row "good" and not with an additional one.
TEST_F(Tree, ARefusedRecordKeepsTheEditStateAndWhatWasTyped) {
    newProject(1);
    select(root());
    ui::TreeNode* s = add(11, "CP 1");
    select(s);
    auto* name = ui::control<ui::Edit>(*DBForm, "StationStationsname");
    // Changing the text alone puts the form into the edit state; no button is needed for it.
    name->SetText("bad");
    EXPECT_TRUE(TVForm1->Editing());
    ok();
    EXPECT_EQ(shownMessages({5565}), std::vector<unsigned>{5565});
    EXPECT_TRUE(TVForm1->Editing());
    EXPECT_EQ(name->Text(), "bad");
    // The typed value must also survive in the open record, not just in the edit field, or the
    // next confirmation would start from the old name.
    EXPECT_EQ(DataModule1().StationTable1.fieldByName("Stationsname").asString(), "bad");
    name->SetText("good");
    ok();
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(rows("S0.db", "Stationsname"), std::vector<std::string>{"good"});
    EXPECT_EQ(s->Text(), "good");
}

TEST_F(Tree, ReopenedProjectReadsLansInTableOrderAndChildrenOnExpansion) {
    newProject(1);
    select(root());
    // Kind 10 adds a LAN, here a second one beside the first. It is confirmed under its default
    // name, so only the number of LAN rows is checked below.
    TVForm1->AddNode(10);
    ok();
    // Adding the LAN moved on from the first one; it is selected again so that the station lands
    // there and the second LAN stays empty.
    select(root());
    add(11, "CP 1");
    EXPECT_EQ(rows("LANS.DB", "LanName").size(), 2u);
    // After the restart nothing of the old tree is left in memory, so all that follows is read
    // from the project's files.
    restart({});
    // OpenProject is given no path, so the project path has to be set first.
    SetProjectPath(work.path().string(), "anlage.kpj");
    OpenProject(false);
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 2u);
    // The first LAN is marked as having children although its count is still 0: the mark is set on
    // opening, the nodes appear only on expansion. The second LAN has no station table and so no
    // mark.
    EXPECT_TRUE(root(0)->HasChildren);
    EXPECT_FALSE(root(1)->HasChildren);
    EXPECT_EQ(root(0)->Count(), 0);
    root(0)->SetExpanded(true);
    EXPECT_EQ(captions(root(0)), std::vector<std::string>{"CP 1"});
    // Deleting the only station of the first LAN clears the LAN's link.
    select(root(0)->Item(0));
    boxes->answer(6);
    TVForm1->BBTrash.Click();
    EXPECT_EQ(rows("LANS.DB", "DBStationen"), (std::vector<std::string>{"", ""}));
    EXPECT_FALSE(stdfs::exists(data / "S0.db"));
}

// Here the last node is the LAN itself. Its removal leaves the project without content, so the
// table file, the open flag and the tree must all be cleared.
TEST_F(Tree, DeletingTheLastNodeDeletesTheLanTableAndClosesTheProject) {
    newProject(1);
    select(root());
    boxes->answer(6);
    TVForm1->BBTrash.Click();
    EXPECT_FALSE(stdfs::exists(data / "LANS.DB"));
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
    EXPECT_TRUE(TVForm1->TreeView1.Roots().empty());
}

TEST_F(Tree, ANewProfibusLanTakesTheDefaultsOfItsBusType) {
    newProject(2);
    EXPECT_EQ(root()->Text(), "Profibus "); // until the record is first saved
    // Reads a field of the first LAN row as text; at(0) throws when the table is empty, so a
    // missing record cannot pass unnoticed.
    const auto value = [&](const char* f) { return rows("LANS.DB", f).at(0); };
    EXPECT_EQ(value("LanTyp"), "2");
    EXPECT_EQ(value("Baudrate"), "1500");
    EXPECT_EQ(value("HSA"), "126");
    EXPECT_EQ(value("GapFaktor"), "10");
    EXPECT_EQ(value("PollTimeout"), "500");
    EXPECT_EQ(value("MasterClass2Adr"), "120");
    // The fraction is stored as text with a decimal comma, in the table as well as in the form.
    EXPECT_EQ(value("AnsprechueberwTtr"), "1,25");
    EXPECT_TRUE(ui::control<ui::TabSheet>(*DBForm, "BusparameterSheet")->TabVisible());
    const auto edit = [&](const char* n) { return ui::control<ui::Edit>(*DBForm, n)->Text(); };
    // These are the values of the 1500 line in the baud rate test below, matching the Baudrate a
    // new LAN starts with.
    EXPECT_EQ(edit("Tslot"), "300");
    EXPECT_EQ(edit("TsdrMax"), "150");
    EXPECT_EQ(edit("RetryLimit"), "1");
    EXPECT_EQ(edit("AnsprechTdr"), "1,25");
}

// Which tool buttons the selection allows, per bus type, tree level and node type.
TEST_F(Tree, ButtonStatesFollowTheSelectionAndTheBusType) {
    // One bit per button, apart from Conn, which stands for the five connection buttons that are
    // switched together.
    enum : unsigned {
        Lan = 1 << 0,
        Station = 1 << 1,
        Host = 1 << 2,
        Cpu = 1 << 3,
        Conn = 1 << 4,
        Slave = 1 << 5,
        Modul = 1 << 6,
        Trash = 1 << 7,
        Import = 1 << 8,
        Export = 1 << 9,
        CpTrans = 1 << 10,
        CpTest = 1 << 11,
        Copy = 1 << 12
    };
    const struct {
        int bus;               // 0 CPU, 1 Ethernet, 2 Profibus
        std::vector<int> path; // node types from the LAN's child down to the selected node
        bool online;           // an online window is open
        unsigned enabled;
    } cases[] = {
        {1, {}, false, Lan | Station | Import | CpTrans | CpTest | Trash | Copy},
        {1, {NodeStation}, false, Station | Conn | Import | Export | CpTrans | CpTest | Trash | Copy},
        {1, {NodeStation}, true, Station | Conn | Import | Export | Trash | Copy},
        {1, {NodeStation, NodeTransport}, false, Conn | Trash | Copy},
        {1, {NodeStation, NodeUdp}, false, Conn | Trash | Copy},
        {2, {}, false, Lan | Host | Import | CpTrans | Trash | Copy},
        {2, {NodeDPHost}, false, Host | Slave | Import | Export | CpTrans | Trash},
        {2, {NodeDPHost, NodeDPSlave}, false, Slave | Modul | Trash},
        {2, {NodeDPHost, NodeDPSlave, NodeModul}, false, Modul | Trash | Copy},
        {0, {}, false, Lan | Cpu | Import | Trash | Copy},
        {0, {NodeCpu}, false, Cpu | Import | Export | Modul | Trash | Copy},
        {0, {NodeCpu, NodeModul}, false, Modul | Trash | Copy},
    };
    for (const auto& c : cases) {
        newProject(c.bus);
        // Every node becomes the parent of the next, so the path NodeDPHost, NodeDPSlave gives
        // LAN, host, slave, with the slave selected. An empty path leaves the LAN selected.
        ui::TreeNode* node = root();
        for (int kind : c.path)
            node = TVForm1->AddTableNode(node, "n", kind, "");
        // Selected without loading a record: the buttons depend on the node alone.
        auto change = std::move(TVForm1->TreeView1.OnChange);
        // Moving the handler out does not guarantee that the member is empty afterwards, so it is
        // cleared explicitly before the selection changes.
        TVForm1->TreeView1.OnChange = nullptr;
        TVForm1->TreeView1.SetSelected(node);
        TVForm1->TreeView1.OnChange = std::move(change);
        // With the change handler off, the current node has to be set by hand. The online flag
        // must be set before the click too, because the click works out the button states.
        TVForm1->CurrentNode = node;
        MForm->OnlineFormOpen = c.online ? 1 : 0;
        TVForm1->TreeView1Click();
        const std::pair<unsigned, std::vector<ui::Button*>> buttons[] = {
            {Lan, {&TVForm1->BBLan}},
            {Station, {&TVForm1->BBStation}},
            {Host, {&TVForm1->BBHost}},
            {Cpu, {&TVForm1->BBCpu}},
            {Slave, {&TVForm1->BBSlave}},
            {Modul, {&TVForm1->BBModul}},
            {Trash, {&TVForm1->BBTrash}},
            {Import, {&TVForm1->BBImport}},
            {Export, {&TVForm1->BBExport}},
            {CpTrans, {&TVForm1->BBCpTrans}},
            {CpTest, {&TVForm1->BBCpTest}},
            {Conn, {&TVForm1->BBTrans, &TVForm1->BBData, &TVForm1->BBTCP, &TVForm1->BBUdp, &TVForm1->BBICP}}};
        // Names the case in a failure message, for example "bus 1 depth 1 online"; without it the
        // loop would not show which line of the table failed.
        const std::string where = "bus " + std::to_string(c.bus) + " depth " + std::to_string(c.path.size()) +
                                  (c.online ? " online" : "");
        for (const auto& [flag, list] : buttons)
            for (ui::Button* b : list)
                EXPECT_EQ(b->Enabled(), (c.enabled & flag) != 0) << where << " " << b->Name();
        EXPECT_EQ(TVForm1->CopyNode.Enabled(), (c.enabled & Copy) != 0) << where;
        // The tool set of the bus type.
        EXPECT_EQ(TVForm1->BBStation.Visible(), c.bus == 1) << where;
        // Visibility depends on the bus type alone, whatever is selected: a CPU project shows the
        // CPU and module tools, Profibus the host and module tools, Ethernet the station tool.
        EXPECT_EQ(TVForm1->BBHost.Visible(), c.bus == 2) << where;
        EXPECT_EQ(TVForm1->BBCpu.Visible(), c.bus == 0) << where;
        EXPECT_EQ(TVForm1->BBModul.Visible(), c.bus != 1) << where;
        // Hidden in all these cases, although its enabled state still follows the other connection
        // buttons.
        EXPECT_FALSE(TVForm1->BBICP.Visible());
        MForm->OnlineFormOpen = 0;
        stop();
        // Each case creates the project under the same name, so folder and project file have to go
        // once the program has stopped.
        stdfs::remove_all(work.path() / "anlage");
        stdfs::remove(work.path() / "anlage.kpj");
    }
}

// The limit is tried at its edge: 31 modules, then the 32nd, then one more through AddNode, the
// way a user would ask for it.
TEST_F(Tree, ACpuTakesAtMost32Modules) {
    newProject(0);
    ui::TreeNode* cpu = TVForm1->AddTableNode(root(), "CPU", NodeCpu, "");
    for (int i = 0; i < 31; ++i)
        TVForm1->AddTableNode(cpu, "m", NodeModul, "");
    // LAN, CPU and 31 modules make 33 nodes here. After the 32nd module there are 34, and the
    // refused AddNode must leave it at that, hence before + 1.
    const std::size_t before = TVForm1->TreeView1.AllNodes().size();
    auto change = std::move(TVForm1->TreeView1.OnChange);
    TVForm1->TreeView1.OnChange = nullptr;
    // The 31st module is selected, so AddNode is asked for a sibling under the full CPU.
    TVForm1->TreeView1.SetSelected(cpu->Item(30));
    TVForm1->TreeView1.OnChange = std::move(change);
    TVForm1->AddTableNode(cpu, "m", NodeModul, "");
    EXPECT_EQ(TVForm1->AddNode(14), nullptr); // the 33rd is refused, nothing changes
    EXPECT_EQ(TVForm1->TreeView1.AllNodes().size(), before + 1);
}

TEST_F(Tree, ConnectionPageFieldsTwinTheirTsapsAndTheClockAddressPicksItsTarget) {
    newProject(1);
    select(root());
    ui::TreeNode* s = add(11, "CP 1");
    select(s);
    add(0, "T1");
    auto* hex = ui::control<ui::Edit>(*DBForm, "TransLokalTsapHex");
    auto* asc = ui::control<ui::Edit>(*DBForm, "TransLokalTsapAsc");
    char key = 'G';
    // The key is passed by reference; a handler that sets it to 0 swallows the character before it
    // reaches the field.
    hex->OnKeyPress(*hex, key);
    EXPECT_EQ(key, 0) << "no hex digit";
    hex->SetText("4A");
    // The twin field is compared after the key is released. Hex 4A is the character J; the other
    // way round, "AB" becomes 4142.
    hex->KeyUp(0);
    EXPECT_EQ(DataModule1().VerbindungTable1.fieldByName("LokalerTsapAsc").asString(), "J");
    asc->SetText("AB");
    asc->KeyUp(0);
    EXPECT_EQ(DataModule1().VerbindungTable1.fieldByName("LokalerTsapHex").asString(), "4142");
    EXPECT_TRUE(TVForm1->Editing());
    // The typing above left the record in the edit state; it is given up here so that the address
    // checks start from an unlocked form.
    DBForm->AbbrechenBitBtn.Click();

    // Target 0 is chosen for twelve F in one case throughout, upper or lower. Six upper and six
    // lower ones count as an ordinary address and give 1, like 080006010000.
    const struct {
        const char* text;
        int item;
    } clocks[] = {{"FFFFFFFFFFFF", 0}, {"ffffffffffff", 0}, {"FFFFFFffffff", 1}, {"080006010000", 1}};
    for (const auto& c : clocks) {
        DBForm->UhrAdresse.SetText(c.text);
        DBForm->UhrAdresseExit();
        EXPECT_EQ(DBForm->Zieladresse.ItemIndex(), c.item) << c.text;
    }
    // Escape in an address combo keeps the typed address.
    DBForm->StationIPAdresse.SetText("192.168.0.7");
    // Key 27 is Escape. The text is emptied between key down and key up, standing for the combo
    // clearing itself, so the address must be remembered on the way down and put back on the way
    // up.
    DBForm->StationIPAdresse.KeyDown(27);
    DBForm->StationIPAdresse.SetText("");
    DBForm->StationIPAdresse.KeyUp(27);
    EXPECT_EQ(DBForm->StationIPAdresse.Text(), "192.168.0.7");
}

// A Profibus project is needed because the second request comes from the bus parameter sheet,
// whose tab an Ethernet LAN does not show. The three requests are the LAN form on its first sheet,
// the same form on the bus parameter sheet, and the tree window with its own context.
TEST_F(Tree, HelpOpensTheContextOfTheShownSheet) {
    newProject(2);
    DBForm->HilfeBitBtn.Click();
    DBForm->LanPageControl.SetActivePage(ui::control<ui::TabSheet>(*DBForm, "BusparameterSheet"));
    DBForm->HilfeBitBtn.Click();
    TVForm1->BHilfe.Click();
    ASSERT_EQ(help->requests.size(), 3u);
    EXPECT_EQ(help->requests[0].second, 39);
    EXPECT_EQ(help->requests[1].second, 96);
    EXPECT_EQ(help->requests[2].second, 26);
}

// The copy keeps the record as it was copied: a later move of the copy table (a table rebuild uses it)
// does not change what is pasted.
TEST_F(Tree, PasteCopiesTheRowThatWasCopied) {
    newProject(1);
    select(root());
    ui::TreeNode* a = add(11, "A");
    select(a);
    // Adding a station while a station is selected makes a sibling, so A and B are two rows of the
    // same S0.db.
    add(11, "B");
    select(a);
    TVForm1->CopyNode.Click();
    Table& copy = DataModule1().CopyTable;
    ASSERT_TRUE(copy.active());
    // Without a saved row, the paste would read the record under the cursor and the list would end
    // in B instead of A.
    copy.next(); // now on "B"
    select(root()->Item(1));
    TVForm1->PasteNode.Click();
    EXPECT_EQ(rows("S0.db", "Stationsname"), (std::vector<std::string>{"A", "B", "A"}));
    // Pasting also closes the copy table, so no open table holds on to S0.db afterwards.
    EXPECT_FALSE(copy.active());
    // The copy is used up.
    EXPECT_FALSE(TVForm1->PasteNode.Enabled());
}

TEST_F(Tree, ImportMakesTheTargetNodeAndExportRemembersTheChosenFile) {
    newProject(1);
    select(root());
    // A file that does not exist: 5302, no node.
    dialogs->answer((work.path() / "none.tpx").string());
    TVForm1->BBImport.Click();
    EXPECT_EQ(shownMessages({5302}), std::vector<unsigned>{5302});
    EXPECT_EQ(root()->Count(), 0);
    EXPECT_EQ(dialogs->asked.back().filter, "Datenbasis Dateien (*.tpx)|*.tpx");

    // An existing file: a station below the LAN, handed to the CP image import with the path.
    std::ofstream(work.path() / "cp.tpx") << "image";
    std::vector<std::string> imported;
    // Replaces the real import to record what it is given: the new node, the data folder and the
    // chosen path. Returning 0 reports success, so the node stays.
    TVForm1->handovers.importCP = [&](ui::TreeNode* node, const std::string& dir, const std::string& path) {
        imported = {node->Text(), dir, path};
        return 0;
    };
    dialogs->answer((work.path() / "cp.tpx").string());
    TVForm1->BBImport.Click();
    ASSERT_EQ(root()->Count(), 1);
    EXPECT_EQ(imported,
              (std::vector<std::string>{"H1/TCPIP ...", data.string(), (work.path() / "cp.tpx").string()}));
    EXPECT_EQ(TVForm1->NewNodePending, 0);
    // The imported station is no longer pending, but its record is confirmed before the next node
    // is selected.
    ok();

    // Export of the station: the chosen folder and file are proposed next time.
    select(root()->Item(0));
    std::string exported;
    TVForm1->handovers.exportCP = [&](const std::string&, const std::string& path) {
        exported = path;
        return MsgNo(5302);
    };
    stdfs::create_directory(work.path() / "out");
    dialogs->answer((work.path() / "out" / "station.tpx").string());
    TVForm1->BBExport.Click();
    EXPECT_EQ(exported, (work.path() / "out" / "station.tpx").string());
    // Messages add up over the whole test: the first 5302 comes from the missing import file, the
    // second from this export.
    EXPECT_EQ(shownMessages({5302}), (std::vector<unsigned>{5302, 5302})) << "the export's result is shown";
    std::string dir, file;
    // The path is kept in two parts, folder and file name, and is looked up by node type.
    GetExchangeFile(dir, file, NodeStation);
    EXPECT_EQ(dir, (work.path() / "out").string());
    EXPECT_EQ(file, "station.tpx");
}

TEST_F(Tree, InsertModePutsANewChildFirstAndExpansionRereadsTheTable) {
    newProject(1);
    select(root());
    ui::TreeNode* s = add(11, "CP 1");
    select(s);
    add(0, "T1");
    // The station is selected again, not the connection just added: with a parent selected insert
    // mode puts the new child before all others, with a sibling selected only before that one.
    select(s);
    TVForm1->Insert.Click();
    ui::TreeNode* first = add(2, "TCP0");
    TVForm1->Insert.Click();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(captions(s), (std::vector<std::string>{"TCP0", "T1"}));
    EXPECT_EQ(rows("V0.db", "Verbindungsname"), (std::vector<std::string>{"TCP0", "T1"}));

    // A row added to the table directly shows up when the station is expanded again.
    {
        // A table object of its own writes the row past the tree, which therefore knows nothing of
        // it until the next expansion.
        Table t;
        t.setDatabaseName(data);
        t.setTableName("V0.db");
        t.open();
        t.append();
        t.fieldByName("VerbindungIndex").setAsInteger(0);
        t.fieldByName("Verbindung").setAsInteger(3);
        t.fieldByName("Verbindungsname").setAsString("U1");
        t.post();
    }
    // Tables the program still holds open are closed first, so that the expansion reads the file
    // with the added row.
    DataTable.CloseAllTables();
    s->SetExpanded(true);
    EXPECT_EQ(captions(s), (std::vector<std::string>{"TCP0", "T1", "U1"}));
    // The node type comes from the number in the Verbindung field: the 3 written above gives a UDP
    // node with its image.
    EXPECT_EQ(TTVForm1::NodeType(s->Item(2)), NodeUdp);
    EXPECT_EQ(s->Item(2)->ImageIndex, 5);
}

// Each line gives a rate, the values expected in the form and the rate shown afterwards. The rate
// 750 has no values of its own, so it takes those of 1500 and the displayed text changes to 1500
// too. TsdrMin, HSA and GAP are the same for every rate tried and are therefore compared with
// constants.
TEST_F(Tree, BaudRateDefaultsPerColumnAndUnknownRatesFallBackTo1500) {
    start();
    const struct {
        const char* rate;
        const char *tslot, *tsdrMax, *tset, *tqui, *retry, *shown;
    } cases[] = {{"9.6", "100", "60", "1", "0", "1", "9.6"},
                 {"1500", "300", "150", "1", "0", "1", "1500"},
                 {"3000", "400", "250", "4", "3", "2", "3000"},
                 {"12000", "1000", "800", "16", "9", "4", "12000"},
                 {"750", "300", "150", "1", "0", "1", "1500"}};
    const auto edit = [&](const char* n) { return ui::control<ui::Edit>(*DBForm, n)->Text(); };
    for (const auto& c : cases) {
        // The rate is put into the field first, so that the last check can tell a corrected text
        // from one that was left alone.
        DBForm->Baudrate.SetText(c.rate);
        BUSPARA.ApplyBaudRate(*DBForm, c.rate, true);
        EXPECT_EQ(edit("Tslot"), c.tslot) << c.rate;
        EXPECT_EQ(edit("TsdrMin"), "11") << c.rate;
        EXPECT_EQ(edit("TsdrMax"), c.tsdrMax) << c.rate;
        EXPECT_EQ(edit("Tset"), c.tset) << c.rate;
        EXPECT_EQ(edit("Tqui"), c.tqui) << c.rate;
        EXPECT_EQ(edit("RetryLimit"), c.retry) << c.rate;
        EXPECT_EQ(edit("HSA"), "126") << c.rate;
        EXPECT_EQ(edit("GAP"), "10") << c.rate;
        EXPECT_EQ(DBForm->Baudrate.Text(), c.shown) << c.rate;
    }
}

TEST_F(Tree, GsdFilesNameTheirSupportedBaudRates) {
    start();
    // The folder is given with backslashes and a leading one, yet is taken relative to the program
    // folder, where the file is created below.
    MGlobalRecord.GsdDir = "\\GSD\\Deutsch";
    stdfs::create_directories(program.path() / "GSD" / "Deutsch");
    // The lines vary on purpose: with and without blanks round the equals sign, the keyword in
    // upper case, a comment after a semicolon, and a keyword with the value 0.
    std::ofstream(program.path() / "GSD" / "Deutsch" / "slave.gsd") << "#Profibus_DP\n9.6_supp = 1\n"
                                                                       "1.5M_SUPP=1 ; fast\n12M_supp = 0\n";
    // The file name is found regardless of case. A rate of 1500 is looked up as 1.5M and 12000 as
    // 12M.
    EXPECT_TRUE(BUSPARA.GsdSupportsBaudRate("9.6", "SLAVE.GSD"));
    EXPECT_TRUE(BUSPARA.GsdSupportsBaudRate("1500", "slave.gsd"));
    // Four ways to a plain no: the keyword has the value 0, the keyword is absent, the rate is not
    // a known one, and the file does not exist.
    EXPECT_FALSE(BUSPARA.GsdSupportsBaudRate("12000", "slave.gsd"));
    EXPECT_FALSE(BUSPARA.GsdSupportsBaudRate("3000", "slave.gsd"));
    EXPECT_FALSE(BUSPARA.GsdSupportsBaudRate("750", "slave.gsd"));
    EXPECT_FALSE(BUSPARA.GsdSupportsBaudRate("9.6", "missing.gsd"));
}

} // namespace
