// An import of the tree that breaks off after it has written rows and made a module table: the project's
// files are put back byte for byte, the tree is read afresh without the new CPU, and the failure is shown
// (the image refused, or the file error where a file could not be written).
#include "configurator/ethernet/tests/CpuImageFixture.h"

#include "platform/table/transaction.h"

namespace {

using namespace cpuimage_test;

// Every file of the data folder with its bytes (hidden ones included: nothing of the import may stay).
std::map<std::string, std::string> FilesOf(const stdfs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::directory_iterator(dir))
        out[e.path().filename().string()] =
            e.is_regular_file() ? platform::fs::readFile(e.path()).value_or("?") : std::string("<folder>");
    return out;
}

TEST_F(CpuImageProject, AnImportThatBreaksOffPutsTheProjectBackAndShowsWhy) {
    ui::TreeNode* c = fixtureCpu();
    ASSERT_NE(c, nullptr);
    DataTable.CloseAllTables();
    const auto before = FilesOf(data);
    struct Case {
        const char* what;
        platform::table::ErrorKind kind;
        unsigned shown;
    };
    const Case cases[] = {
        {"a table refuses the state the image led to", platform::table::ErrorKind::State, 5604},
        {"a table refuses a value", platform::table::ErrorKind::Convert, 5604},
        {"a file cannot be written", platform::table::ErrorKind::Io, 5302}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        select(root());
        TVForm1->Insert.SetChecked(true);
        const auto result = TVForm1->ImportUnderNewNode(17, [&](ui::TreeNode* node) {
            // The CPU row is written, a module below it makes the CPU's module table, then the fault.
            TVForm1->Insert.SetChecked(false);
            select(node);
            if (!TVForm1->AddNode(14)) ADD_FAILURE() << "no module node";
            DataTable.CloseAllTables();
            throw platform::table::TableError(k.kind, "broken off");
            return 0;
        });
        EXPECT_FALSE(result.has_value());
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown.front().text, LoadMessage(k.shown));
        boxes->shown.clear();
        EXPECT_EQ(root()->Count(), 1) << "the LAN shows its CPUs again";
        EXPECT_EQ(TVForm1->TreeView1.Selected(), root());
        EXPECT_FALSE(TVForm1->Editing());
        EXPECT_TRUE(TVForm1->Insert.Checked());
        DataTable.CloseAllTables();
        EXPECT_EQ(FilesOf(data), before);
    }
    TVForm1->Insert.SetChecked(false);
    // The project goes on: the next import stands.
    select(root());
    const auto result = TVForm1->ImportUnderNewNode(17, [](ui::TreeNode*) { return 0; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(root()->Count(), 2);
    EXPECT_FALSE(platform::fs::exists(data / ".tables.txn"));
}

} // namespace
