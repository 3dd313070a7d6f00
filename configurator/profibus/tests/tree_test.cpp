// The network tree, the parameter form and the LAN record, driven as a user drives Topaxa: a real project
// folder, the real tables, the buttons and menu items of the windows.
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/NodeCopy.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/tests/TopaxaFixture.h"
#include "configurator/profibus/Lans.h"
#include "configurator/profibus/ProfiBusPara.h"
#include "platform/table/table.h"

#include <fstream>

namespace ui = platform::ui;
using platform::table::Table;

namespace {

// Station and connection records as their own classes will keep them, reduced to what the tree needs: the
// name field, the link to the child table, a check that can refuse, and the children read from a table.
class TTestRecord : public TFamilyRecord {
public:
    TTestRecord(int kind, std::string link, std::string nameField)
        : TFamilyRecord(kind, link), nameField_(std::move(nameField)) {}
    void SetDefaults(int, int, const std::string& caption) override {
        FamilyTable().edit();
        FamilyTable().field(0).setAsInteger(0);
        FamilyTable().fieldByName(nameField_).setAsString(caption);
    }
    bool SaveRecord(int) override {
        FamilyTable().edit();
        FamilyTable().post();
        TVForm1->SetSelectedCaption(FamilyTable().fieldByName(nameField_).asString());
        return true;
    }
    bool AppendRecord(int kind, int position, const std::string& caption) override {
        FamilyTable().append();
        SetDefaults(kind, position, caption);
        return true;
    }
    bool InsertRecord(int kind, int position, const std::string& caption) override {
        FamilyTable().insert();
        SetDefaults(kind, position, caption);
        return true;
    }
    void CancelEdit(int) override {
        TVForm1->EndEdit(1);
        FamilyTable().cancel();
        DBForm->ShowFields(kind_);
    }
    void LoadRecord(int, int position) override {
        MoveToRecord(position);
        DBForm->ShowFields(kind_);
    }
    void ShowPage(int kind) override { DBForm->ShowOnly(*DBForm->PageOfKind(kind)); }
    int CheckRecord(int) override {
        return FamilyTable().fieldByName(nameField_).asString() == "bad" ? MsgNo(5565) : 0;
    }
    void AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) override {
        // The rows of a child table are of the kind the table holds; connections keep theirs in a field.
        platform::table::Table t;
        t.setDatabaseName(dir);
        t.setTableName(table);
        t.open();
        auto* node = static_cast<ui::TreeNode*>(const_cast<void*>(parent));
        for (t.first(); !t.eof(); t.next()) {
            const int kind =
                kind_ == NodeTransport ? NodeKindOfCode(t.fieldByName("Verbindung").asInteger()) : kind_;
            TVForm1->AddTableNode(node, t.fieldByName(nameField_).asString(), kind,
                                  linkField_.empty() ? std::string() : t.fieldByName(linkField_).asString());
        }
    }

private:
    std::string nameField_;
};

class Tree : public Topaxa {
protected:
    TTestRecord station{NodeStation, "DBVerbindungen", "Stationsname"};
    TTestRecord connection{NodeTransport, "", "Verbindungsname"};
    stdfs::path data;

    void SetUp() override {
        Topaxa::SetUp();
        RegisterRecordClass(NodeLan, &Lan);
        RegisterRecordClass(NodeStation, &station);
        for (int k = NodeTransport; k <= NodeUdp; ++k)
            RegisterRecordClass(k, &connection);
    }
    void TearDown() override {
        Topaxa::TearDown();
        DataTable.CloseAllTables();
        for (int k = NodeStation; k <= NodeUdp; ++k)
            RegisterRecordClass(k, nullptr);
    }

    // A new project of the bus type (0 CPU, 1 Ethernet, 2 Profibus), opened through the main window.
    void newProject(int bus) {
        start();
        modal->script([bus](ui::Form&) {
            OpenForForm->BusTyp.SetItemIndex(bus);
            OpenForForm->OK.Click();
        });
        dialogs->answer((work.path() / "anlage.kpj").string());
        MForm->BBOpen.Click();
        data = work.path() / "anlage";
    }

    ui::TreeNode* root(int i = 0) { return TVForm1->TreeView1.Roots().at(static_cast<std::size_t>(i)).get(); }
    void select(ui::TreeNode* node) { TVForm1->TreeView1.UserSelect(node); }
    void ok() { DBForm->OKBitBtn.Click(); }

    // The rows of a project table, one text of the field per row.
    std::vector<std::string> rows(const std::string& table, const std::string& field) {
        Table t;
        t.setDatabaseName(data);
        t.setTableName(table);
        t.open();
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.fieldByName(field).asString());
        return out;
    }
    std::vector<std::string> captions(ui::TreeNode* parent) {
        std::vector<std::string> out;
        for (auto& c : parent->Children())
            out.push_back(c->Text());
        return out;
    }
    std::string childTable(ui::TreeNode* node) { return TTVForm1::Info(node)->ChildTable; }
    // Adds a node with the button of the node code and confirms its record with OK.
    ui::TreeNode* add(int code, const std::string& name = {}) {
        ui::TreeNode* node = TVForm1->AddNode(code);
        if (!node) return nullptr;
        if (code >= 0 && code <= 4) {
            // The connection's kind goes with its record.
            auto& t = DataModule1().VerbindungTable1;
            t.edit();
            t.fieldByName("Verbindung").setAsInteger(code);
        }
        if (!name.empty())
            ui::control<ui::Edit>(*DBForm, code == 11 ? "Stationsname" : "TransVerbindungsname")
                ->SetText(name);
        ok();
        return node;
    }
};

TEST_F(Tree, NewEthernetProjectShowsOneLanWhoseRecordIsCreated) {
    newProject(1);
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    EXPECT_EQ(root()->Text(), "Ethernet");
    EXPECT_EQ(TTVForm1::NodeType(root()), NodeLan);
    EXPECT_EQ(root()->ImageIndex, 0);
    EXPECT_EQ(rows("LANS.DB", "LanName"), std::vector<std::string>{"Ethernet"});
    EXPECT_EQ(rows("LANS.DB", "LanTyp"), std::vector<std::string>{"1"});
    EXPECT_TRUE(DBForm->LanPageControl.Visible());
    EXPECT_FALSE(ui::control<ui::TabSheet>(*DBForm, "BusparameterSheet")->TabVisible());
    EXPECT_EQ(TVForm1->IconList1.size(), 10u);
    EXPECT_TRUE(stdfs::exists(TVForm1->IconList1[9])) << "Ipc icon";
}

TEST_F(Tree, ScenarioAddInsertCancelDeleteCopyAndPaste) {
    newProject(1);
    // A station below the LAN: the LAN gets its station table, the station its record there.
    select(root());
    ui::TreeNode* s1 = add(11, "CP 1");
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(childTable(root()), "S0.db");
    EXPECT_EQ(rows("LANS.DB", "DBStationen"), std::vector<std::string>{"S0.db"});
    EXPECT_EQ(rows("S0.db", "Stationsname"), std::vector<std::string>{"CP 1"});
    EXPECT_EQ(s1->Text(), "CP 1");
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
    EXPECT_EQ(rows("V0.db", "Verbindungsname"), (std::vector<std::string>{"D1", "T1", "TCP1"}));
    TVForm1->Insert.Click();

    // A new node is locked in the edit state until OK or cancel; cancel removes it with its record.
    select(s1->Item(2));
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
    EXPECT_EQ(captions(s1), (std::vector<std::string>{"D1", "T1", "TCP1"}));
    EXPECT_EQ(rows("V0.db", "Verbindungsname"), (std::vector<std::string>{"D1", "T1", "TCP1"}));

    // A LAN takes only a LAN: a station pasted onto it is refused with 5565 and the copy is used up.
    select(s1);
    TVForm1->CopyNode.Click();
    EXPECT_TRUE(TVForm1->PasteNode.Enabled());
    select(root());
    TVForm1->PasteNode.Click();
    EXPECT_EQ(shownMessages({5565, 5566}), std::vector<unsigned>{5565});
    EXPECT_FALSE(TVForm1->PasteNode.Enabled());
    EXPECT_EQ(rows("S0.db", "Stationsname").size(), 1u);

    // Copy the station and paste it onto itself, into its LAN: a new station row with its own copy of
    // the connection table.
    select(root()->Item(0));
    TVForm1->CopyNode.Click();
    TVForm1->PasteNode.Click();
    EXPECT_FALSE(TVForm1->PasteNode.Enabled());
    EXPECT_EQ(rows("S0.db", "Stationsname"), (std::vector<std::string>{"CP 1", "CP 1"}));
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
    select(root()->Item(0)->Item(2));
    TVForm1->CopyNode.Click();
    select(root()->Item(1));
    TVForm1->PasteNode.Click();
    EXPECT_EQ(rows("V1.db", "Verbindungsname"), (std::vector<std::string>{"D1", "T1", "TCP1", "TCP1"}));

    // Deleting the connections of the copy one by one: the last takes its table and the station's link.
    s2 = root()->Item(1);
    s2->SetExpanded(true);
    ASSERT_EQ(s2->Count(), 4);
    for (int left = 4; left > 0; --left) {
        select(s2->Item(0));
        boxes->answer(6);
        TVForm1->BBTrash.Click();
    }
    EXPECT_EQ(s2->Count(), 0);
    EXPECT_FALSE(stdfs::exists(data / "V1.db"));
    EXPECT_EQ(childTable(s2), "");
    EXPECT_EQ(rows("S0.db", "DBVerbindungen"), (std::vector<std::string>{"V0.db", ""}));
    EXPECT_EQ(TVForm1->TreeView1.Selected(), s2);
    EXPECT_TRUE(stdfs::exists(data / "V0.db"));
}

TEST_F(Tree, ARefusedRecordKeepsTheEditStateAndWhatWasTyped) {
    newProject(1);
    select(root());
    ui::TreeNode* s = add(11, "CP 1");
    select(s);
    auto* name = ui::control<ui::Edit>(*DBForm, "Stationsname");
    name->SetText("bad");
    EXPECT_TRUE(TVForm1->Editing());
    ok();
    EXPECT_EQ(shownMessages({5565}), std::vector<unsigned>{5565});
    EXPECT_TRUE(TVForm1->Editing());
    EXPECT_EQ(name->Text(), "bad");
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
    TVForm1->AddNode(10);
    ok();
    select(root());
    add(11, "CP 1");
    EXPECT_EQ(rows("LANS.DB", "LanName").size(), 2u);
    restart({});
    SetProjectPath(work.path().string(), "anlage.kpj");
    OpenProject(false);
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 2u);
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
    const auto value = [&](const char* f) { return rows("LANS.DB", f).at(0); };
    EXPECT_EQ(value("LanTyp"), "2");
    EXPECT_EQ(value("Baudrate"), "1500");
    EXPECT_EQ(value("HSA"), "126");
    EXPECT_EQ(value("GapFaktor"), "10");
    EXPECT_EQ(value("PollTimeout"), "500");
    EXPECT_EQ(value("MasterClass2Adr"), "120");
    EXPECT_EQ(value("AnsprechueberwTtr"), "1,25");
    EXPECT_TRUE(ui::control<ui::TabSheet>(*DBForm, "BusparameterSheet")->TabVisible());
    const auto edit = [&](const char* n) { return ui::control<ui::Edit>(*DBForm, n)->Text(); };
    EXPECT_EQ(edit("Tslot"), "300");
    EXPECT_EQ(edit("TsdrMax"), "150");
    EXPECT_EQ(edit("RetryLimit"), "1");
    EXPECT_EQ(edit("AnsprechTdr"), "1,25");
}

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
    MGlobalRecord.GsdDir = "\\GSD\\Deutsch";
    stdfs::create_directories(program.path() / "GSD" / "Deutsch");
    std::ofstream(program.path() / "GSD" / "Deutsch" / "slave.gsd") << "#Profibus_DP\n9.6_supp = 1\n"
                                                                       "1.5M_SUPP=1 ; fast\n12M_supp = 0\n";
    EXPECT_TRUE(BUSPARA.GsdSupportsBaudRate("9.6", "SLAVE.GSD"));
    EXPECT_TRUE(BUSPARA.GsdSupportsBaudRate("1500", "slave.gsd"));
    EXPECT_FALSE(BUSPARA.GsdSupportsBaudRate("12000", "slave.gsd"));
    EXPECT_FALSE(BUSPARA.GsdSupportsBaudRate("3000", "slave.gsd"));
    EXPECT_FALSE(BUSPARA.GsdSupportsBaudRate("750", "slave.gsd"));
    EXPECT_FALSE(BUSPARA.GsdSupportsBaudRate("9.6", "missing.gsd"));
}

} // namespace
