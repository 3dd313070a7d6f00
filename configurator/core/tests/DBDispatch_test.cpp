#include "configurator/core/DBDispatch.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/tests/ProgramFolder.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/Plausibility.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "configurator/core/Restructure.h"
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/table/rebuild.h"
#include "platform/ui/MessageBoxService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pfs = platform::fs;
using platform::table::FieldType;
using platform::table::Table;
using platform::table::schemas::Family;
using platform::table::schemas::fieldsOf;

namespace {

// A record class with the generic table handling and a name field; enough for the dispatch to act on.
class TTestRecord : public TFamilyRecord {
public:
    TTestRecord(int kind, std::string link, std::string nameField)
        : TFamilyRecord(kind, std::move(link)), nameField_(std::move(nameField)) {}
    void SetDefaults(int, int, const std::string& caption) override {
        FamilyTable().edit();
        FamilyTable().field(0).setAsInteger(0);
        FamilyTable().fieldByName(nameField_).setAsString(caption);
    }
    bool SaveRecord(int) override {
        FamilyTable().post();
        return true;
    }
    bool AppendRecord(int kind, int position, const std::string& caption) override {
        if (refuse) return false;
        FamilyTable().append();
        SetDefaults(kind, position, caption);
        return true;
    }
    bool InsertRecord(int kind, int position, const std::string& caption) override {
        if (refuse) return false;
        FamilyTable().insert();
        SetDefaults(kind, position, caption);
        return true;
    }
    void CancelEdit(int) override { FamilyTable().cancel(); }
    void LoadRecord(int, int position) override { MoveToRecord(position); }
    void ShowPage(int kind) override { shownPages.push_back(kind); }
    int CheckRecord(int) override { return checkResult; }
    int CheckRecordIndexed(int kind, int position) override { return kind * 100 + position; }

    int checkResult = 0;
    bool refuse = false;
    std::vector<int> shownPages;

private:
    std::string nameField_;
};

// A small tree: nodes with a type, a position among siblings and the child table their TNodeInfo names.
struct Node {
    int type;
    int position;
    std::string childTable;
    const Node* parent;
};

class TestHost : public TDispatchHost {
public:
    std::vector<const Node*> order; // tree order
    const Node* current = nullptr;
    std::vector<int> released;
    std::vector<int> poolSaves;
    std::vector<bool> ioMapBindings;
    int edits = 0;
    bool rebuilding = false;
    std::map<int, TConnectionPageView*> pages;

    TTreeNodeRef CurrentNode() const override { return current; }
    TTreeNodeRef Parent(TTreeNodeRef n) const override { return static_cast<const Node*>(n)->parent; }
    TTreeNodeRef NextInTreeOrder(TTreeNodeRef n) const override {
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            if (order[i] == n) return order[i + 1];
        return nullptr;
    }
    int Position(TTreeNodeRef n) const override { return static_cast<const Node*>(n)->position; }
    int NodeType(TTreeNodeRef n) const override { return static_cast<const Node*>(n)->type; }
    std::string ChildTable(TTreeNodeRef n) const override { return static_cast<const Node*>(n)->childTable; }
    bool Rebuilding() const override { return rebuilding; }
    void StartEdit() override { ++edits; }
    void BindIOMapSelection(bool bind) override { ioMapBindings.push_back(bind); }
    int FormBusAddress(int kind) const override { return kind == NodeDPHost ? 1 : 5; }
    void ReleaseBusAddress(int address) override { released.push_back(address); }
    void SavePool(int kind) override { poolSaves.push_back(kind); }
    TConnectionPageView* ConnectionPage(int kind) override {
        return pages.count(kind) ? pages[kind] : nullptr;
    }
};

struct DispatchTest : ::testing::Test {
    pfs::TempDir root{"dispatch"};
    std::filesystem::path data;
    TestHost host;
    TTestRecord lan{NodeLan, "DBStationen", "LanName"};
    TTestRecord master{NodeDPHost, "DBSlave", "StationName"};
    TTestRecord slave{NodeDPSlave, "DBModule", "SlaveName"};
    TTestRecord connection{NodeTransport, "", "Verbindungsname"};

    void SetUp() override {
        SetProjectPath(root.path().string(), "demo.kpj");
        data = ProjectDataDir();
        std::filesystem::create_directories(data);
        SetDispatchHost(&host);
        RegisterRecordClass(NodeLan, &lan);
        RegisterRecordClass(NodeDPHost, &master);
        RegisterRecordClass(NodeDPSlave, &slave);
        for (int k = NodeTransport; k <= NodeUdp; ++k)
            RegisterRecordClass(k, &connection);
    }
    void TearDown() override {
        DataTable.CloseAllTables();
        DataModule1().CopyTable.close();
        for (int k = 0; k <= NodeCpu; ++k)
            RegisterRecordClass(k, nullptr);
        SetDispatchHost(nullptr);
    }
    void touch(const std::string& name) { std::ofstream(data / name) << "x"; }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(data))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // K0.db as an older version made it, its first three columns only, with `rows` rows.
    void olderSlaveTable(int rows) {
        Table old;
        old.setDatabaseName(data);
        old.setTableName("K0.db");
        const auto& current = fieldsOf(Family::DPSlave);
        old.fieldDefs().assign(current.begin(), current.begin() + 3);
        old.createTable();
        old.open();
        for (int i = 0; i < rows; ++i) {
            old.append();
            old.field(0).setAsInteger(i);
            old.field(1).setAsString("Slave " + std::to_string(i));
            old.field(2).setAsString("Familie");
            old.post();
        }
    }
    // A table of the family with one name per row.
    void makeTable(const std::string& name, int kind, const std::vector<std::string>& names) {
        DataTable.CreateTable(data.string(), name, kind);
        for (const auto& n : names) {
            ASSERT_TRUE(Rec.AppendRecord(kind, 0, n));
            ASSERT_TRUE(Rec.SaveRecord(kind));
        }
    }
};

TEST(TableNames, KindAndNodeCodeByTheFirstLetter) {
    const struct {
        const char* name;
        int kind, code;
    } cases[] = {{"S3.db", 1, 11},  {"s3.db", 1, 11}, {"V0.db", 2, 0},     {"h1.DB", 3, 12},
                 {"K12.db", 4, 13}, {"m7.db", 5, 14}, {"C1000.db", 6, 17}, {"LANS.DB", 0, 10},
                 {"", 0, 10},       {"x.db", 0, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(TableKindOf(c.name), c.kind) << c.name;
        EXPECT_EQ(NodeCodeOf(c.name), c.code) << c.name;
    }
}

TEST_F(DispatchTest, TheLowestFreeNameFillsGapsAndLooksAtTheDbFileOnly) {
    touch("K0.db");
    touch("K2.DB");
    std::string name = "unchanged";
    DataTable.NewTableName(13, name);
    EXPECT_EQ(name, "K1.db");
    touch("K1.db");
    touch("K3.val"); // a stray companion does not block the name
    DataTable.NewTableName(13, name);
    EXPECT_EQ(name, "K3.db");
    DataTable.NewTableName(15, name); // no class asked: the name stays
    EXPECT_EQ(name, "K3.db");
    for (int i = 0; i <= 1000; ++i)
        touch("H" + std::to_string(i) + ".db");
    DataTable.NewTableName(12, name);
    EXPECT_EQ(name, "");
}

TEST_F(DispatchTest, DeletingATableRemovesItsDbValAndMbAndNothingElse) {
    for (const char* f : {"V4.db", "V4.val", "V4.MB", "V4.px", "V40.db", "V7.val"})
        touch(f);
    EXPECT_TRUE(DBTool.DeleteTableFiles("V4.db"));
    EXPECT_EQ(files(), (std::vector<std::string>{"V4.px", "V40.db", "V7.val"}));
    EXPECT_TRUE(DBTool.DeleteTableFiles("V7.db")); // no .db: nothing is deleted
    EXPECT_EQ(files(), (std::vector<std::string>{"V4.px", "V40.db", "V7.val"}));
}

TEST_F(DispatchTest, DeletingASlaveTableReleasesEveryBusAddressInIt) {
    makeTable("K0.db", NodeDPSlave, {"a", "b", "c"});
    Table& t = DataModule1().DPSlaveTable1;
    int address = 3;
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        t.fieldByName("BusAdresse").setAsInteger(address++);
        t.post();
    }
    Node lanNode{NodeLan, 0, "H0.db", nullptr};
    host.current = &lanNode;
    EXPECT_TRUE(DBTool.DeleteTableFiles("K0.db"));
    EXPECT_EQ(host.released, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(host.poolSaves, (std::vector<int>{NodeLan}));
    EXPECT_FALSE(DataModule1().DPSlaveTable1.active());
    EXPECT_FALSE(pfs::exists(data / "K0.db"));
}

TEST_F(DispatchTest, OpenNodeRecordCreatesAMissingTableWithOneRowOfDefaults) {
    EXPECT_EQ(DataBase.OpenNodeRecord("H0.db", 0, "Master 1", NodeDPHost), 0);
    Table& t = DataModule1().DPHostTable1;
    ASSERT_TRUE(t.active());
    EXPECT_EQ(t.fieldByName("StationName").asString(), "Master 1");
    EXPECT_EQ(master.shownPages, (std::vector<int>{NodeDPHost}));
    EXPECT_EQ(host.ioMapBindings, (std::vector<bool>{false}));
    EXPECT_TRUE(Rec.SaveRecord(NodeDPHost));
    EXPECT_EQ(DBTool.CountRecords("h0.db"), 1);
    // Once the file exists it is opened, not created again.
    EXPECT_EQ(DataBase.OpenNodeRecord("H0.db", 0, "other", NodeDPHost), 0);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName("StationName").asString(), "Master 1");
}

TEST_F(DispatchTest, InsertAppendAndDeleteGoThroughTheRecordClass) {
    makeTable("LANS.DB", NodeLan, {"a", "c"});
    Table& t = DataModule1().LANTable1;
    t.first();
    t.next();
    EXPECT_EQ(DataBase.InsertNodeRecord(1, "b", NodeLan), 0);
    EXPECT_TRUE(Rec.SaveRecord(NodeLan));
    EXPECT_EQ(DataBase.AppendNodeRecord(3, "d", NodeLan), 0);
    EXPECT_TRUE(Rec.SaveRecord(NodeLan));
    lan.refuse = true;
    EXPECT_EQ(DataBase.AppendNodeRecord(4, "e", NodeLan), 5002);
    EXPECT_EQ(DataBase.InsertNodeRecord(4, "e", NodeLan), 5001);
    EXPECT_EQ(DataBase.AppendNodeRecord(0, "x", 11), 5002); // no class for a kind above 10
    t.first();
    EXPECT_EQ(DataBase.DeleteNodeRecord(NodeLan), 0);
    DataTable.CloseTable(NodeLan);
    DataTable.OpenTable(data.string(), "lans.db", NodeLan);
    std::vector<std::string> names;
    for (t.first(); !t.eof(); t.next())
        names.push_back(t.fieldByName("LanName").asString());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "d"}));
}

TEST_F(DispatchTest, DeletingAMasterOrSlaveRecordReleasesTheAddressTheFormShows) {
    makeTable("K1.db", NodeDPSlave, {"s"});
    EXPECT_TRUE(Rec.DeleteRecord(NodeDPSlave));
    EXPECT_EQ(host.released, (std::vector<int>{5}));
    EXPECT_EQ(host.poolSaves, (std::vector<int>{NodeDPSlave}));
    EXPECT_EQ(DataModule1().DPSlaveTable1.recordCount(), 0);
}

TEST_F(DispatchTest, ARefusedCheckRefusesTheSaveAndKeepsTheEdit) {
    makeTable("LANS.DB", NodeLan, {"a"});
    Table& t = DataModule1().LANTable1;
    t.edit();
    t.fieldByName("LanName").setAsString("b");
    lan.checkResult = 5300;
    EXPECT_FALSE(CheckNodeRecord(NodeLan));
    EXPECT_FALSE(Rec.SaveRecord(NodeLan));
    EXPECT_EQ(t.state(), platform::table::State::Edit);
    EXPECT_TRUE(CheckNodeRecord(12)); // above 10: valid
    EXPECT_EQ(CheckNodeRecordIndexed(NodeTcp, 3), 403);
    EXPECT_EQ(CheckNodeRecordIndexed(NodeDPSlave, 3), 800); // the slave's check takes no position
    EXPECT_EQ(CheckNodeRecordIndexed(NodeLan, 3), 0);
}

TEST_F(DispatchTest, EditingARowStartsTheTreeEditStateExceptWhileRebuilding) {
    makeTable("LANS.DB", NodeLan, {"a"});
    Table& t = DataModule1().LANTable1;
    const int before = host.edits;
    t.first();
    t.edit();
    t.cancel();
    host.rebuilding = true;
    t.edit();
    t.cancel();
    EXPECT_EQ(host.edits, before + 1);
}

TEST_F(DispatchTest, ResolveTableFollowsTheTree) {
    // LAN (LANS.DB row 1) -> master (H2.db row 0) -> slave (K5.db row 2) -> module (M9.db row 4)
    Node lanNode{NodeLan, 1, "H2.db", nullptr};
    Node masterNode{NodeDPHost, 0, "K5.db", &lanNode};
    Node slaveNode{NodeDPSlave, 2, "M9.db", &masterNode};
    Node moduleNode{NodeModul, 4, "", &slaveNode};
    host.order = {&lanNode, &masterNode, &slaveNode, &moduleNode};
    const struct {
        const Node* current;
        int currentKind, wanted;
        const char* table;
        int position;
    } cases[] = {
        {&lanNode, 0, 0, "LANS.DB", 1},   {&lanNode, 0, 7, "H2.db", 0},      {&lanNode, 0, 8, "K5.db", 0},
        {&lanNode, 0, 9, "M9.db", 0},     {&masterNode, 7, 0, "LANS.DB", 1}, {&masterNode, 7, 8, "K5.db", 0},
        {&slaveNode, 8, 0, "LANS.DB", 1}, {&slaveNode, 8, 7, "H2.db", 0},    {&slaveNode, 8, 9, "M9.db", 0},
        {&moduleNode, 9, 7, "H2.db", 0},  {&moduleNode, 9, 8, "K5.db", 2},   {&moduleNode, 9, 9, "M9.db", 4},
        {&masterNode, 2, 7, "H2.db", 0},
    };
    for (const auto& c : cases) {
        host.current = c.current;
        std::string table;
        int position = -9;
        DBTool.ResolveTable(c.currentKind, c.wanted, table, position);
        EXPECT_EQ(table, c.table) << c.currentKind << "->" << c.wanted;
        EXPECT_EQ(position, c.position) << c.currentKind << "->" << c.wanted;
    }
    host.order = {&lanNode};
    host.current = &lanNode;
    std::string table;
    int position = 0;
    DBTool.ResolveTable(0, 8, table, position);
    EXPECT_EQ(position, -1);                      // no node follows the LAN
    EXPECT_EQ(DBTool.OpenRelatedTable(0, 7), -1); // H2.db does not exist
}

TEST_F(DispatchTest, AnOlderTableWithFewerColumnsIsRebuiltWithEveryRow) {
    olderSlaveTable(5);
    DataTable.OpenTable(data.string(), "K0.db", NodeDPSlave);
    Table& t = DataModule1().DPSlaveTable1;
    ASSERT_TRUE(t.active());
    EXPECT_EQ(t.fieldCount(), 18);
    ASSERT_EQ(t.recordCount(), 5);
    int i = 0;
    for (t.first(); !t.eof(); t.next(), ++i) {
        EXPECT_EQ(t.fieldByName("SlaveIndex").asInteger(), i);
        EXPECT_EQ(t.fieldByName("SlaveName").asString(), "Slave " + std::to_string(i));
        EXPECT_TRUE(t.fieldByName("BusAdresse").isNull());
    }
    // Every row moved: no backup is kept, and the temp folder is gone.
    EXPECT_FALSE(pfs::exists(data / "backup"));
    EXPECT_FALSE(pfs::exists(data / "temp"));
}

TEST_F(DispatchTest, ASoundTableIsNotRebuilt) {
    makeTable("K0.db", NodeDPSlave, {"a"});
    DataTable.CloseTable(NodeDPSlave);
    const auto before = std::filesystem::last_write_time(data / "K0.db");
    const auto inode = [&] {
        struct stat st {};
        ::stat((data / "K0.db").c_str(), &st);
        return st.st_ino;
    };
    const auto ino = inode();
    RestructureTable(data.string(), "K0.db", NodeDPSlave);
    EXPECT_TRUE(DataModule1().DPSlaveTable1.active());
    EXPECT_EQ(inode(), ino);
    EXPECT_EQ(std::filesystem::last_write_time(data / "K0.db"), before);
}

TEST_F(DispatchTest, AnUnreadableTableIsRebuiltEmptyAndTheOldFileKept) {
    std::ofstream(data / "K3.db") << "this is no table at all";
    DataTable.OpenTable(data.string(), "K3.db", NodeDPSlave);
    Table& t = DataModule1().DPSlaveTable1;
    ASSERT_TRUE(t.active());
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_EQ(*pfs::readFile(data / "backup" / "K3.db"), "this is no table at all");
}

TEST_F(DispatchTest, ATableWithADamagedBlobFileKeepsItsRowsAndTheOldFiles) {
    makeTable("H0.db", NodeDPHost, {"m1", "m2"});
    Table& t = DataModule1().DPHostTable1;
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        t.fieldByName("EMapping").setAsBytes(platform::bytes::Bytes(256, 7));
        t.post();
    }
    DataTable.CloseTable(NodeDPHost);
    const std::string mb = *pfs::readFile(data / "H0.mb");
    ASSERT_TRUE(pfs::atomicReplace(data / "H0.mb", mb.substr(0, 4096))); // the blob blocks are gone
    DataTable.OpenTable(data.string(), "H0.db", NodeDPHost);
    ASSERT_TRUE(t.active());
    ASSERT_EQ(t.recordCount(), 2);
    t.first();
    EXPECT_EQ(t.fieldByName("StationName").asString(), "m1");
    EXPECT_TRUE(t.fieldByName("EMapping").isNull());
    // What was lost may still be in the old files: they stay in the backup folder.
    EXPECT_EQ(*pfs::readFile(data / "backup" / "H0.mb"), mb.substr(0, 4096));
    EXPECT_TRUE(pfs::exists(data / "backup" / "H0.db"));
}

// The open of a project table as the user meets it: the box it shows (the refusal that names the table, or
// the rebuild's word on its rows and where the damaged file is kept), and nothing of the user's touched that
// a rebuild does not own.
struct RebuildTest : DispatchTest {
    ProgramFolder folder;
    platform::ui::ScopedScriptedBoxes boxes;

    void SetUp() override {
        DispatchTest::SetUp();
        folder.installRealLibraries();
        MGlobalRecord.LanguageLibrary = "Deutsch.Dll";
        LoadLanguageDll();
        ASSERT_TRUE(LanguageLibraryHandle.loaded());
    }
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& b : boxes->shown)
            out.push_back(b.text);
        return out;
    }
    static std::string text(unsigned n, std::initializer_list<std::string> arguments) {
        return FormatMessageText(LoadMessage(n), arguments);
    }
    // A slave table of `rows` rows over several blocks (six rows to a block), closed.
    std::string slaves(const std::string& name, int rows) {
        std::vector<std::string> names;
        for (int i = 0; i < rows; ++i)
            names.push_back("Slave " + std::to_string(i));
        makeTable(name, NodeDPSlave, names);
        DataTable.CloseTable(NodeDPSlave);
        return *pfs::readFile(data / name);
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        Table& t = DataModule1().DPSlaveTable1;
        for (t.first(); t.active() && !t.eof(); t.next())
            out.push_back(t.fieldByName("SlaveName").asString());
        return out;
    }
};

TEST_F(RebuildTest, TheBoxSaysHowManyRowsCameAlongAndWhereTheDamagedTableIsKept) {
    const std::string older = slaves("K0.db", 15); // its third block holds a row more
    const std::string sound = slaves("K0.db", 14);
    std::vector<std::string> all;
    for (int i = 0; i < 14; ++i)
        all.push_back("Slave " + std::to_string(i));
    const std::string backup = (data / "backup" / "K0.db").string();
    std::string headerGone = sound, blockHeadGone = sound, blockGone = sound;
    std::fill_n(headerGone.begin(), 4, '\0');               // the record and header sizes
    std::fill_n(blockHeadGone.begin() + 0x1800, 512, '\0'); // the sector of the second block's head
    std::fill_n(blockGone.begin() + 0x1800, 4096, '\0');    // the second block whole
    std::vector<std::string> withoutSix = all; // the second block's first row reached into the lost sector
    withoutSix.erase(withoutSix.begin() + 6);
    std::vector<std::string> firstAndLast = all;
    firstAndLast.erase(firstAndLast.begin() + 6, firstAndLast.begin() + 12);
    // The third block as it was before its last row was deleted (a write that was lost), and the second and
    // third blocks swapped, links and all.
    std::string stale = sound, swapped = sound;
    stale.replace(0x2800, 4096, older, 0x2800, 4096);
    std::vector<std::string> withFourteen = all;
    withFourteen.push_back("Slave 14");
    swapped.replace(0x1800, 4096, sound, 0x2800, 4096);
    swapped.replace(0x2800, 4096, sound, 0x1800, 4096);
    std::vector<std::string> inFileOrder(all.begin(), all.begin() + 6);
    inFileOrder.insert(inFileOrder.end(), all.begin() + 12, all.end());
    inFileOrder.insert(inFileOrder.end(), all.begin() + 6, all.begin() + 12);
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> rows;
        std::string said;
    } cases[] = {
        {"four zero bytes at its start", headerGone, all, text(5382, {backup})},
        {"the head of a block zeroed", blockHeadGone, withoutSix, text(5710, {"13", "14", "1", backup})},
        {"a block zeroed", blockGone, firstAndLast, text(5710, {"8", "14", "6", backup})},
        {"no table at all", std::string(3000, '\x7f'), {}, text(5711, {"0", backup})},
        {"a block older than the header", stale, withFourteen, text(5716, {"15", "14", backup})},
        {"two blocks swapped", swapped, inFileOrder, text(5717, {"14", backup})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data / "backup");
        ASSERT_TRUE(pfs::atomicReplace(data / "K0.db", c.bytes));
        boxes->shown.clear();
        DataTable.OpenTable(data.string(), "K0.db", NodeDPSlave);
        EXPECT_EQ(names(), c.rows);
        EXPECT_EQ(shown(), std::vector<std::string>{c.said});
        EXPECT_TRUE(pfs::readFile(backup) == c.bytes) << "the damaged file as it was, in the backup";
        DataTable.CloseTable(NodeDPSlave);
    }
}

// No version had a table of the family's types and sizes under other names: a wrong byte in the names of
// its header did that. Its rows come along, and the damaged file is kept.
TEST_F(RebuildTest, AWrongByteInTheFieldNamesIsDamageThatKeepsTheBackup) {
    std::string bytes = slaves("K0.db", 3);
    const std::size_t at = bytes.find("SlaveName");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';
    ASSERT_TRUE(pfs::atomicReplace(data / "K0.db", bytes));
    DataTable.OpenTable(data.string(), "K0.db", NodeDPSlave);
    EXPECT_EQ(names(), (std::vector<std::string>{"Slave 0", "Slave 1", "Slave 2"}));
    const std::string backup = (data / "backup" / "K0.db").string();
    EXPECT_TRUE(pfs::readFile(backup) == bytes) << "the damaged file as it was, in the backup";
    EXPECT_EQ(shown(), std::vector<std::string>{text(5382, {backup})});
}

// The rebuild builds the new table in a folder of its own: what the user keeps in the temp folder, also
// under the table's name, stays.
TEST_F(RebuildTest, TheRebuildLeavesTheUsersFilesInTheTempFolder) {
    std::filesystem::create_directories(data / "temp");
    std::ofstream(data / "temp" / "K3.db") << "mine";
    std::ofstream(data / "temp" / "notes.txt") << "also mine";
    std::ofstream(data / "K3.db") << "broken";
    DataTable.OpenTable(data.string(), "K3.db", NodeDPSlave);
    EXPECT_TRUE(DataModule1().DPSlaveTable1.active());
    EXPECT_EQ(pfs::readFile(data / "temp" / "K3.db"), "mine");
    EXPECT_EQ(pfs::readFile(data / "temp" / "notes.txt"), "also mine");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(data / "temp"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"K3.db", "notes.txt"}));
}

TEST_F(RebuildTest, ATempFolderThatCannotBeMadeLeavesTheTableClosedAndSaysSo) {
    std::ofstream(data / "K3.db") << "broken";
    std::ofstream(data / "temp") << "a file where the folder should be";
    DataTable.OpenTable(data.string(), "K3.db", NodeDPSlave);
    EXPECT_FALSE(DataModule1().DPSlaveTable1.active());
    EXPECT_EQ(shown(), std::vector<std::string>{text(
                           6110, {(data / "temp").string(), LoadMessage(5742), (data / "K3.db").string()})});
    EXPECT_EQ(boxes->shown.at(0).kind, platform::ui::BoxKind::Warning);
    EXPECT_EQ(*pfs::readFile(data / "K3.db"), "broken");
}

// A name of a table taken by a folder, a link that leads nowhere or a pipe: named, and nothing changes
// (a rebuild would put a file where the user has something else).
TEST_F(RebuildTest, ATableThatIsNoFileIsNamedAndNothingChanges) {
    const std::filesystem::path k = data / "K0.db";
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(k); }},
        {"a link that leads nowhere", [&] { std::filesystem::create_symlink(data / "nowhere.db", k); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(k.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(k);
        c.make();
        const auto before = files();
        boxes->shown.clear();
        DataTable.OpenTable(data.string(), "K0.db", NodeDPSlave);
        EXPECT_FALSE(DataModule1().DPSlaveTable1.active());
        EXPECT_EQ(shown(), std::vector<std::string>{text(5714, {k.string()})});
        EXPECT_EQ(files(), before);
    }
}

// A plain file's bytes as a failure shows them: their count and a hash.
std::string digest(const std::string& bytes) {
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
}

// What lies in a folder and below it, name by name, without following a link: a plain file's bytes (as a
// digest), a link's target, or the kind of what is there.
std::map<std::string, std::string> below(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto st = it->symlink_status();
        const std::string name = std::filesystem::relative(it->path(), folder).string();
        out[name] = std::filesystem::is_symlink(st) ? "link to " + std::filesystem::read_symlink(*it).string()
                    : std::filesystem::is_directory(st) ? std::string("folder")
                    : std::filesystem::is_regular_file(st)
                        ? digest(pfs::readFile(*it).value_or("(unreadable)"))
                        : std::string("fifo");
    }
    return out;
}

// The kinds of file that take a blob file's name and are none: each is the user's and stays as it is.
struct NoFile {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
};
const std::vector<NoFile>& noFiles() {
    static const std::vector<NoFile> kinds = {
        {"a folder",
         [](const std::filesystem::path& p) {
             std::filesystem::create_directory(p);
             std::ofstream(p / "notes.txt") << "mine";
         }},
        {"an empty folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link that leads nowhere",
         [](const std::filesystem::path& p) {
             std::filesystem::create_symlink(p.parent_path() / "nowhere", p);
         }},
        {"a link to an endless device",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    return kinds;
}

// A table made where its blob file's name is taken by something that is no file (a node added whose table
// is not there yet): named, and nothing is made or removed.
TEST_F(RebuildTest, ANewTableWhoseBlobFileNameIsTakenIsNamedAndNothingChanges) {
    const std::filesystem::path mb = data / "H1.mb";
    for (const auto& kind : noFiles()) {
        SCOPED_TRACE(kind.what);
        std::filesystem::remove_all(mb);
        kind.make(mb);
        const auto before = below(data);
        try {
            DataTable.CreateTable(data.string(), "H1.db", NodeDPHost);
            ADD_FAILURE() << "the table was made";
        } catch (const platform::table::TableError& e) {
            EXPECT_EQ(e.kind(), platform::table::ErrorKind::NotAFile) << e.what();
            EXPECT_EQ(e.file(), mb.string());
        }
        EXPECT_EQ(below(data), before);
    }
}

// The blob file of an open table put aside for something that is no file before a post: the post is refused
// by name, and what took the name stays (it was written over, or its writes went nowhere).
TEST_F(RebuildTest, APostWhereTheBlobFileWasTakenByNoFileIsRefusedAndItStays) {
    const std::filesystem::path mb = data / "H0.mb";
    for (const auto& kind : noFiles()) {
        SCOPED_TRACE(kind.what);
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        makeTable("H0.db", NodeDPHost, {"m0"});
        Table& t = DataModule1().FamilyTable(NodeDPHost);
        ASSERT_TRUE(t.active());
        std::filesystem::rename(mb, data / "H0.mb.aside");
        kind.make(mb);
        const auto before = below(data);
        t.edit();
        t.fieldByName("EMapping").setAsString(std::string(5000, 'e'));
        try {
            t.post();
            ADD_FAILURE() << "the post was written";
        } catch (const platform::table::TableError& e) {
            EXPECT_EQ(e.kind(), platform::table::ErrorKind::NotAFile) << e.what();
            EXPECT_EQ(e.file(), mb.string());
        }
        EXPECT_EQ(below(data), before);
        t.cancel();
        DataTable.CloseTable(NodeDPHost);
    }
}

// What a killed rebuild left in the temp folder (its own folder, which nobody holds) goes with the next
// rebuild; the folder of a rebuild at work (held by it), a link of that form and the user's files stay.
TEST_F(RebuildTest, TheNextRebuildRemovesWhatAKilledOneLeftInTheTempFolder) {
    const std::filesystem::path temp = data / "temp";
    std::filesystem::create_directories(temp / ".K0.db.dead01" / "backup");
    std::ofstream(temp / ".K0.db.dead01" / "K0.db") << "half a table";
    std::filesystem::create_directories(temp / ".H0.DB.dead02");
    std::filesystem::create_directories(temp / ".K0.db.alive1");
    std::ofstream(temp / ".K0.db.alive1" / "K0.db") << "being built";
    const pfs::TempDir elsewhere("elsewhere");
    std::ofstream(elsewhere.path() / "K0.db") << "not ours";
    std::filesystem::create_symlink(elsewhere.path(), temp / ".K0.db.link01");
    std::filesystem::create_directories(temp / "mine.db.folder");
    const int held = pfs::lockFolder(temp / ".K0.db.alive1"); // a rebuild at work in it
    ASSERT_GE(held, 0);
    std::ofstream(data / "K3.db") << "broken";
    DataTable.OpenTable(data.string(), "K3.db", NodeDPSlave);
    pfs::unlockFolder(held);
    EXPECT_TRUE(DataModule1().DPSlaveTable1.active());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(temp))
        left.push_back(e.path().lexically_relative(temp).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".K0.db.alive1", ".K0.db.alive1/K0.db", ".K0.db.link01",
                                              "mine.db.folder"}));
    EXPECT_EQ(pfs::readFile(elsewhere.path() / "K0.db"), "not ours");
}

// Whatever lies at a backup's name (an earlier backup of other bytes, a folder, a FIFO, a link of any kind)
// is never written over or through: the backup takes the next name. A file of the damaged bytes there is
// that backup already (a rebuild cut short after it kept them), named, and no second copy is made.
TEST_F(RebuildTest, ABackupNeverGoesOverOrThroughWhatLiesAtItsName) {
    const pfs::TempDir elsewhere("elsewhere");
    const std::filesystem::path theirs = elsewhere.path() / "K3.db";
    std::vector<NoFile> kinds = noFiles();
    kinds.push_back(
        {"an earlier backup", [](const std::filesystem::path& p) { std::ofstream(p) << "older"; }});
    kinds.push_back({"a link to another project's table",
                     [&](const std::filesystem::path& p) { std::filesystem::create_symlink(theirs, p); }});
    kinds.push_back(
        {"the damaged bytes", [](const std::filesystem::path& p) { std::ofstream(p) << "broken"; }});
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data / "backup");
        std::ofstream(theirs) << "another project's table";
        kind.make(data / "backup" / "K3.db");
        auto before = below(data / "backup");
        std::ofstream(data / "K3.db") << "broken";
        boxes->shown.clear();
        DataTable.OpenTable(data.string(), "K3.db", NodeDPSlave);
        EXPECT_TRUE(DataModule1().DPSlaveTable1.active());
        const bool same = std::string(kind.what) == "the damaged bytes";
        const std::filesystem::path kept = data / "backup" / (same ? "K3.db" : "K3-1.db");
        EXPECT_EQ(pfs::readFile(kept), "broken");
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_NE(shown()[0].find(kept.string() + "."), std::string::npos) << shown()[0];
        if (!same) before["K3-1.db"] = digest("broken");
        EXPECT_EQ(below(data / "backup"), before);
        EXPECT_EQ(pfs::readFile(theirs), "another project's table");
        DataTable.CloseTable(NodeDPSlave);
    }
}

// A table to be rebuilt whose ".val" beside it is no file: named, and nothing moves (the rebuild would move
// it to the backup folder and, every row come along, delete it there).
TEST_F(RebuildTest, ATableWhoseValFileIsNoFileIsNotRebuilt) {
    const std::filesystem::path val = data / "K0.val";
    for (const auto& kind : noFiles()) {
        SCOPED_TRACE(kind.what);
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        olderSlaveTable(2);
        kind.make(val);
        const auto before = below(data);
        boxes->shown.clear();
        DataTable.OpenTable(data.string(), "K0.db", NodeDPSlave);
        EXPECT_FALSE(DataModule1().DPSlaveTable1.active());
        EXPECT_EQ(shown(), std::vector<std::string>{text(5714, {val.string()})});
        EXPECT_EQ(below(data), before);
    }
}

// A rebuild works in the temp folder and keeps the old table in the backup folder: an empty folder of the
// user's there is used and stays, also when the rebuild keeps no backup and leaves nothing of its own there.
// A link there (to a folder too) may lead into another project: it is named, and nothing changes.
TEST_F(RebuildTest, TheUsersOwnTempAndBackupFoldersStayAndALinkThereIsNamed) {
    const pfs::TempDir elsewhere("elsewhere");
    for (const auto& [name, refusal] : {std::pair{"temp", 6110u}, {"backup", 5713u}})
        for (const bool link : {false, true}) {
            SCOPED_TRACE(std::string(name) + (link ? ", a link to a folder" : ", an empty folder"));
            std::filesystem::remove_all(data);
            std::filesystem::create_directories(data);
            olderSlaveTable(2); // every row moves
            if (link)
                std::filesystem::create_symlink(elsewhere.path(), data / name);
            else
                std::filesystem::create_directory(data / name);
            const auto before = below(data);
            boxes->shown.clear();
            DataTable.OpenTable(data.string(), "K0.db", NodeDPSlave);
            EXPECT_EQ(DataModule1().DPSlaveTable1.active(), !link);
            if (link) {
                const std::string k0 = (data / "K0.db").string(), at = (data / name).string();
                EXPECT_EQ(shown(), std::vector<std::string>{
                                       refusal == 6110 ? text(6110, {at, LoadMessage(5742), k0})
                                                       : text(5713, {k0, at + ": " + LoadMessage(5742)})});
                EXPECT_EQ(below(data), before);
            } else {
                EXPECT_EQ(below(data).count("backup/K0.db"), 0u) << "every row moved: no backup is kept";
            }
            const auto st = std::filesystem::symlink_status(data / name);
            EXPECT_TRUE(link ? std::filesystem::is_symlink(st) : std::filesystem::is_directory(st));
            EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
            DataTable.CloseTable(NodeDPSlave);
        }
}

// A slave table damaged (a wrong byte in its field names) that a rebuild takes whole, keeping a backup.
// Mounts made by these tests stay in this process's own mount namespace and end with it. Made before main,
// while the process has one thread (a namespace cannot be left later).
const bool PrivateMounts = [] {
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

struct RebuildFoldersGo : RebuildTest {
    std::vector<std::string> rows; // the table's rows as made
    std::string damaged;           // the damaged file

    void SetUp() override {
        RebuildTest::SetUp();
        damaged = slaves("K0.db", 8);
        for (int i = 0; i < 8; ++i)
            rows.push_back("Slave " + std::to_string(i));
        damaged[damaged.find("SlaveName")] = 'X';
    }
    void TearDown() override {
        platform::table::setRebuildStepHook(nullptr);
        RebuildTest::TearDown();
    }
};

// A rebuild's own folders (the temp folder, its folder below it, the backup folder) moved elsewhere in the
// project, removed, or replaced by a link to the same folder of another project, just before each step of the
// rebuild: the table is the old damaged one or the rebuilt one with every row, the damaged bytes are kept in
// the project, nothing is written into the other project, and one message names what happened.
TEST_F(RebuildFoldersGo, AtAnyStepTheTableStaysWholeAndNothingIsWrittenElsewhere) {
    using Step = platform::table::RebuildFolders::Step;
    const std::vector<std::pair<Step, const char*>> steps = {
        {Step::Temp, "temp folder"},   {Step::Own, "own folder"},
        {Step::Build, "build"},        {Step::BackupFolder, "backup folder"},
        {Step::Staged, "staged copy"}, {Step::Link, "link into backup"},
        {Step::SyncBackup, "sync"},    {Step::NewFiles, "new files read"},
        {Step::Place, "placing"},      {Step::Leave, "leaving"},
    };
    const pfs::TempDir elsewhere("other-project");
    const std::filesystem::path other = elsewhere.path() / "Profibus";
    for (const char* folder : {"temp", "backup"})
        std::filesystem::create_directories(other / folder);
    std::ofstream(other / "K0.db") << "another project's table";
    std::ofstream(other / "temp" / "notes.txt") << "theirs";
    const auto others = below(elsewhere.path());

    // The folders by their place in the project; the rebuild's own is the one below temp/ it made.
    const auto ownFolder = [&]() -> std::filesystem::path {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(data / "temp", ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().filename().string().rfind(".K0.db.", 0) == 0) return it->path();
        return {};
    };
    const std::vector<std::pair<const char*, std::function<std::filesystem::path()>>> folders = {
        {"temp/", [&] { return data / "temp"; }},
        {"its own folder", ownFolder},
        {"backup/", [&] { return data / "backup"; }},
    };
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>> acts = {
        {"moved", [&](const std::filesystem::path& p) { std::filesystem::rename(p, data / "moved"); }},
        {"removed", [&](const std::filesystem::path& p) { std::filesystem::remove_all(p); }},
        {"replaced by a link into another project",
         [&](const std::filesystem::path& p) {
             if (std::filesystem::exists(std::filesystem::symlink_status(p)))
                 std::filesystem::rename(p, data / "away");
             std::filesystem::create_symlink(p.filename() == "backup" ? other / "backup" : other / "temp", p);
         }},
    };

    int cases = 0, rebuilt = 0;
    for (const auto& [step, stepName] : steps)
        for (const auto& [folderName, where] : folders)
            for (const auto& [actName, act] : acts) {
                SCOPED_TRACE(std::string(folderName) + " " + actName + " before the step: " + stepName);
                std::filesystem::remove_all(data);
                std::filesystem::create_directories(data);
                ASSERT_TRUE(pfs::atomicReplace(data / "K0.db", damaged));
                bool acted = false;
                platform::table::setRebuildStepHook([&](Step s) {
                    if (s != step || acted) return;
                    acted = true;
                    const std::filesystem::path p = where();
                    if (p.empty()) return; // its own folder is not made yet
                    // A folder not made yet is only taken by a link.
                    if (std::filesystem::exists(std::filesystem::symlink_status(p)) ||
                        (std::string(actName) != "moved" && std::string(actName) != "removed"))
                        act(p);
                });
                boxes->shown.clear();
                DataTable.OpenTable(data.string(), "K0.db", NodeDPSlave);
                platform::table::setRebuildStepHook(nullptr);
                ++cases;

                EXPECT_EQ(below(elsewhere.path()), others) << "written into the other project";
                const auto said = shown();
                ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
                EXPECT_EQ(said[0].find(LoadMessage(5302)), std::string::npos) << said[0];
                const std::string now = pfs::readFile(data / "K0.db").value_or("(none)");
                if (now == damaged) {
                    // Refused: the old table as it was, the refusal naming it and why.
                    EXPECT_FALSE(DataModule1().DPSlaveTable1.active());
                    EXPECT_NE(said[0].find((data / "K0.db").string()), std::string::npos) << said[0];
                    EXPECT_TRUE(said[0].find(LoadMessage(5741)) != std::string::npos ||
                                said[0].find(LoadMessage(5742)) != std::string::npos)
                        << said[0];
                } else {
                    // Rebuilt: every row, the damaged bytes kept in the project, the word on it.
                    ++rebuilt;
                    EXPECT_EQ(names(), rows);
                    bool kept = false;
                    for (const auto& [name, what] : below(data))
                        kept = kept || (name != "K0.db" && what == digest(damaged));
                    EXPECT_TRUE(kept) << "the damaged table is kept nowhere";
                    EXPECT_EQ(said[0], text(5382, {(data / "backup" / "K0.db").string()}));
                }
                DataTable.CloseTable(NodeDPSlave);
            }
    std::printf("%d cases, %d rebuilt\n", cases, rebuilt);
    EXPECT_GT(rebuilt, 0);
    EXPECT_LT(rebuilt, cases);
}

// A rebuild on a disk of its own filled to every level around what it writes, and on one made read-only (as
// root, in a mount namespace of the test's own): the table is the old damaged one or the rebuilt one with
// every row, and a refusal names the table and says why (a full disk, a read-only folder).
TEST_F(RebuildFoldersGo, OnAFullDiskOrAReadOnlyOneTheRefusalSaysWhy) {
    if (!PrivateMounts) GTEST_SKIP() << "needs root and a mount namespace of its own";
    // One case: the damaged table alone on a small disk, then `block` done to that disk; true when the
    // rebuild was refused.
    const auto refused = [&](const std::function<void()>& block, unsigned reason) {
        DataTable.CloseAllTables();
        if (::mount("rebuild", data.c_str(), "tmpfs", 0, "size=1m") != 0) {
            ADD_FAILURE() << "no tmpfs: " << std::strerror(errno);
            return false;
        }
        struct Unmount {
            std::filesystem::path at;
            ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
        } unmount{data};
        EXPECT_TRUE(pfs::atomicReplace(data / "K0.db", damaged));
        block();
        boxes->shown.clear();
        DataTable.OpenTable(data.string(), "K0.db", NodeDPSlave);
        const auto said = shown();
        EXPECT_EQ(said.size(), 1u) << testing::PrintToString(said);
        const std::string now = pfs::readFile(data / "K0.db").value_or("(none)");
        const std::string first = said.empty() ? std::string() : said[0];
        if (now == damaged) {
            EXPECT_NE(first.find((data / "K0.db").string()), std::string::npos) << first;
            EXPECT_NE(first.find(LoadMessage(reason)), std::string::npos) << first;
        } else {
            EXPECT_EQ(names(), rows);
            EXPECT_EQ(pfs::readFile(data / "backup" / "K0.db"), damaged);
            EXPECT_EQ(first, text(5382, {(data / "backup" / "K0.db").string()}));
        }
        DataTable.CloseTable(NodeDPSlave);
        return now == damaged;
    };
    // The disk filled to its last byte, then `free` bytes given back.
    const auto fill = [&](std::size_t free) {
        return [this, free] {
            const std::filesystem::path filler = data / "filler";
            {
                std::ofstream out(filler, std::ios::binary);
                const std::string chunk(4096, 'f');
                while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())))
                    out.flush();
            }
            const auto size = std::filesystem::file_size(filler);
            std::filesystem::resize_file(filler, size > free ? size - free : 0);
        };
    };
    int refusals = 0, levels = 0;
    for (std::size_t free = 0; free <= 96 * 1024; free += 4096, ++levels) {
        SCOPED_TRACE(std::to_string(free) + " bytes free");
        refusals += refused(fill(free), 5609);
    }
    std::printf("%d fill levels, %d refused\n", levels, refusals);
    EXPECT_GT(refusals, 0);
    EXPECT_LT(refusals, levels) << "no level left room for the rebuild";
    SCOPED_TRACE("read-only");
    EXPECT_TRUE(refused(
        [&] { ASSERT_EQ(::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0); },
        5608));
}

// A table the system does not let this user read is no damaged table: it is named and not rebuilt (as root
// nothing is refused, so the case runs as the user nobody).
TEST_F(RebuildTest, ATableTheUserMayNotReadIsNamedAndNotRebuilt) {
    slaves("K0.db", 2);
    const std::string before = *pfs::readFile(data / "K0.db");
    ::chmod(data.c_str(), 0777);
    for (auto p = data; p.has_relative_path() && p != root.path().parent_path(); p = p.parent_path())
        ::chmod(p.c_str(), 0777);
    ::chmod((data / "K0.db").c_str(), 0);
    const std::string said = text(5390, {(data / "K0.db").string()});
    const auto run = [&] {
        boxes->shown.clear();
        DataTable.OpenTable(data.string(), "K0.db", NodeDPSlave);
        return !DataModule1().DPSlaveTable1.active() && shown() == std::vector<std::string>{said} &&
               !pfs::exists(data / "backup");
    };
    if (::geteuid() == 0) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
            ::_exit(run() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        EXPECT_TRUE(run());
    }
    ::chmod((data / "K0.db").c_str(), 0644);
    EXPECT_EQ(pfs::readFile(data / "K0.db"), before);
    EXPECT_FALSE(pfs::exists(data / "backup"));
}

class TestPage : public TConnectionPageView {
public:
    std::string sheet, priority, orderType;
    bool firstSheet = false;
    int operandsEnabled = -1;
    std::string ActiveSheetCaption() const override { return sheet; }
    std::string PriorityText() const override { return priority; }
    std::string OrderTypeText() const override { return orderType; }
    void ShowFirstSheet() override { firstSheet = true; }
    void SetOperandEdits(bool enabled) override { operandsEnabled = enabled; }
};

TEST_F(DispatchTest, CheckConnectionPagesOnMultiAndIndirectSheets) {
    TestPage transport{}, tcp{}, icp{}, udp{};
    host.pages = {{NodeTransport, &transport}, {NodeTcp, &tcp}, {NodeIcp, &icp}, {NodeUdp, &udp}};
    transport.sheet = "Multiverbindungen";
    transport.priority = "3";
    transport.orderType = "Send";
    tcp.sheet = "Multiverbindung";
    tcp.priority = "1";
    tcp.orderType = "Fetch aktiv";
    icp.sheet = "Indirekte Adressierung";
    icp.orderType = "Write passiv";
    udp.sheet = "Multiverbindung";
    udp.priority = "2";
    udp.orderType = "Receive";
    CheckConnectionPages();
    EXPECT_TRUE(transport.firstSheet);
    EXPECT_TRUE(tcp.firstSheet);
    EXPECT_EQ(icp.operandsEnabled, 1);
    EXPECT_FALSE(udp.firstSheet);

    icp.orderType = "Send";
    transport.sheet = tcp.sheet = "x";
    CheckConnectionPages();
    EXPECT_EQ(icp.operandsEnabled, 0);

    // A priority that is not a number: the conversion error is reported and the check ends.
    platform::ui::ScopedScriptedBoxes boxes;
    transport.sheet = "Multiverbindungen";
    transport.priority = "x1";
    icp.operandsEnabled = -1;
    CheckConnectionPages();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].kind, platform::ui::BoxKind::Error);
    EXPECT_EQ(icp.operandsEnabled, -1);
}

} // namespace
