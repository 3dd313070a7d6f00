// The CP image import and export as the tree's buttons run them, with a stand-in converter that scripts
// the callback's kinds and the status: nodes in table order with image 2, the station's link, each failure
// shown once, nothing left of a refused image, and a missing library.
#include "configurator/profibus/tests/TreeFixture.h"

#include "common/MPath.h"

#include <fstream>

namespace {

// Runs the tree's import and export buttons against a converter steered through three environment
// variables. A test copies the converter with standIn(), sets its behaviour with script(), and
// afterwards compares the messages shown with the calls logged.
class CpImage : public Tree {
protected:
    stdfs::path log;
    stdfs::path image;

    void SetUp() override {
        Tree::SetUp();
        log = work.path() / "konvert.log";
        image = work.path() / "cp.tpx";
        std::ofstream(image) << "image";
        setenv("TPX32_STANDIN_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        Tree::TearDown();
        // The environment belongs to the process, so a script left set here would steer the next
        // test as well.
        for (const char* v : {"TPX32_STANDIN_KINDS", "TPX32_STANDIN_STATUS", "TPX32_STANDIN_LOG"})
            unsetenv(v);
    }
    // The copy takes the name tpx32.so in the program folder; a test that leaves out this call
    // runs without a converter.
    void standIn() { ASSERT_TRUE(platform::fs::copyFile(TPX32_STANDIN, program.path() / "tpx32.so")); }
    // `kinds` is a comma list of node codes in the order they are reported: "11,0" is a station
    // followed by a transport connection.
    void script(const char* kinds, int status = 0) {
        setenv("TPX32_STANDIN_KINDS", kinds, 1);
        setenv("TPX32_STANDIN_STATUS", std::to_string(status).c_str(), 1);
    }
    void importOnLan() {
        select(root());
        // The answer must be queued before the click, because the click itself asks for the file
        // name.
        dialogs->answer(image.string());
        TVForm1->BBImport.Click();
    }
    // One line per call of the converter. If no log was written the stream fails to open and the
    // result is empty, which is how tests prove that no call took place.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    std::vector<unsigned> failures() { return shownMessages({5010, 5316, 5331, 5333, 5610, 5611, 5318}); }
};

TEST_F(CpImage, ImportAddsTheStationAndItsConnectionsInTableOrder) {
    newProject(1);
    standIn();
    TVForm1->Insert.Click(); // insert mode does not reverse the connections
    script("11,0,4,3,1");
    importOnLan();
    EXPECT_TRUE(failures().empty());
    ASSERT_EQ(root()->Count(), 1);
    ui::TreeNode* station = root()->Item(0);
    EXPECT_EQ(station->Text(), "N11");
    // Each caption is N and the kind's code, so this compares the order of the nodes with the
    // order of the script.
    EXPECT_EQ(captions(station), (std::vector<std::string>{"N0", "N4", "N3", "N1"}));
    // The codes 0, 4, 3, 1 of the script, in that order, as node types.
    const int kinds[] = {NodeTransport, NodeIcp, NodeUdp, NodeDatagram};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(TTVForm1::NodeType(station->Item(i)), kinds[i]);
        EXPECT_EQ(station->Item(i)->ImageIndex, 2);
        EXPECT_EQ(station->Item(i)->SelectedIndex, 2);
    }
    EXPECT_EQ(childTable(station), "V0.db");
    EXPECT_EQ(rows("S0.db", "DBVerbindungen"), std::vector<std::string>{"V0.db"});
    EXPECT_FALSE(TVForm1->Editing());
    const auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    // The logged arguments are image, data folder, station table, station row, connection table
    // and a last number, 1 for an import and 2 for an export.
    EXPECT_EQ(c[0], image.string() + "|" + data.string() + "|S0.db|0|V0.db|1");
}

TEST_F(CpImage, ImageWithoutConnectionsLeavesNoLink) {
    newProject(1);
    standIn();
    script("11");
    importOnLan();
    ASSERT_EQ(root()->Count(), 1);
    ui::TreeNode* station = root()->Item(0);
    EXPECT_EQ(station->Count(), 0);
    EXPECT_EQ(childTable(station), "");
    EXPECT_EQ(rows("S0.db", "DBVerbindungen"), std::vector<std::string>{""});
    EXPECT_TRUE(failures().empty());
}

TEST_F(CpImage, RefusedImagesLeaveNothingAndSayItOnce) {
    const struct {
        const char* kinds;
        int status;
        std::vector<unsigned> shown;
    } cases[] = {
        {"11,0,7", 0, {5316, 5610}}, // a kind the tree does not know ends the import
        {"11", 250, {5610}},         // the converter's own status is not shown raw
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kinds);
        // Each case gets its own project, and stop() ends the program before the next one starts.
        newProject(1);
        standIn();
        script(c.kinds, c.status);
        boxes->shown.clear();
        importOnLan();
        EXPECT_EQ(failures(), c.shown);
        EXPECT_EQ(root()->Count(), 0);
        // In the first case a valid connection (0) comes before the unknown kind 7, so a
        // connection table begun for it must be gone as well.
        EXPECT_FALSE(stdfs::exists(data / "V0.db"));
        EXPECT_FALSE(TVForm1->Editing());
        stop();
    }
}

TEST_F(CpImage, MissingConverterSaysSoWithoutACall) {
    newProject(1);
    importOnLan();
    EXPECT_EQ(failures(), std::vector<unsigned>{5333});
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(TVForm1->Editing());

    // The export of a station: the library is missing (5331), then the converter fails (5611 once), then
    // it writes the station with its connection table.
    select(root());
    ui::TreeNode* station = add(11, "S");
    ASSERT_NE(station, nullptr);
    // The connection gives the station a child table, which the last logged call has to name.
    add(0, "T1");
    select(station);
    boxes->shown.clear();
    dialogs->answer((work.path() / "out.tpx").string());
    TVForm1->BBExport.Click();
    EXPECT_EQ(failures(), std::vector<unsigned>{5331});
    standIn();
    script("", 5);
    boxes->shown.clear();
    dialogs->answer((work.path() / "out.tpx").string());
    TVForm1->BBExport.Click();
    EXPECT_EQ(failures(), std::vector<unsigned>{5611});
    script("", 0);
    boxes->shown.clear();
    dialogs->answer((work.path() / "out.tpx").string());
    TVForm1->BBExport.Click();
    EXPECT_TRUE(failures().empty());
    const auto c = calls();
    // Of three export attempts two are logged: the one with status 5 and the good one. The first
    // had no library to call.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1], (work.path() / "out.tpx").string() + "|" + data.string() + "|S0.db|" +
                        std::to_string(station->Index()) + "|" + childTable(station) + "|2");
}

TEST_F(CpImage, ExportWithoutStationTableSays5010) {
    newProject(1);
    standIn();
    select(root());
    ui::TreeNode* station = add(11, "S");
    ASSERT_NE(station, nullptr);
    // The tables are closed first so that no open table stands in for the deleted file.
    DataTable.CloseAllTables();
    stdfs::remove(data / "S0.db");
    select(station);
    boxes->shown.clear();
    dialogs->answer((work.path() / "out.tpx").string());
    TVForm1->BBExport.Click();
    EXPECT_EQ(failures(), std::vector<unsigned>{5010});
    // The converter is in place here, so the empty log shows that the missing table ends the
    // export before the call.
    EXPECT_TRUE(calls().empty());
}

} // namespace
