// A project whose table is a link to another project's table (or a second name of it): the test tools and
// Topaxa read it as it is, and a change that would write through the link (a slave deleted, an address
// typed) is refused naming the link, with both projects' files byte for byte as they were.
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"

#include <functional>
#include <map>

using namespace import_tools;

namespace {

class LinkedTables : public OpenDemo {
protected:
    stdfs::path otherDemo;
    void SetUp() override {
        OpenDemo::SetUp();
        CloseProject(); // the tools open the project themselves
        const stdfs::path place = work.path() / "other";
        stdfs::create_directory(place);
        ASSERT_EQ(std::system((std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + place.string() +
                               " >/dev/null")
                                  .c_str()),
                  0);
        otherDemo = place / "Demo";
    }
    // Every entry of a data folder: a link by where it points, a file by its bytes.
    static std::map<std::string, std::string> entries(const stdfs::path& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : stdfs::directory_iterator(folder)) {
            std::string& entry = out[e.path().filename().string()];
            if (e.is_symlink()) entry = "-> " + stdfs::read_symlink(e.path()).string() + " ";
            if (e.is_regular_file()) entry += pfs::readFile(e.path()).value_or("<unreadable>");
        }
        return out;
    }
};

TEST_F(LinkedTables, AChangeThroughALinkedTableIsNamedAndChangesNeitherProject) {
    const stdfs::path otherData = otherDemo / "Profibus";
    const std::vector<std::pair<const char*, std::function<void(const stdfs::path&, const stdfs::path&)>>>
        kinds = {
            {"a symbolic link",
             [](const stdfs::path& to, const stdfs::path& at) { stdfs::create_symlink(to, at); }},
            {"a second name",
             [](const stdfs::path& to, const stdfs::path& at) { stdfs::create_hard_link(to, at); }},
        };
    // The slave table (the slave's own row: deleted, its address typed) and the slave's module table (its
    // modules' rows, deleted with the slave).
    const std::vector<std::pair<const char*, std::vector<const char*>>> tables = {
        {"K0.db", {"delete 0.0.0", "address 0.0.0 7"}},
        {"M0.db", {"delete 0.0.0"}},
    };
    for (const auto& [kind, link] : kinds) {
        for (const auto& [table, changes] : tables) {
            SCOPED_TRACE(std::string(kind) + " at " + table);
            const stdfs::path at = data / table;
            const std::string own = *pfs::readFile(at);
            ASSERT_TRUE(pfs::deleteFile(at));
            link(otherData / table, at);
            const auto before = entries(data), otherBefore = entries(otherData);
            std::string out;
            // Read as it is: the image is exported from it.
            EXPECT_EQ(RunTool(kBin + "/tests/dpimage export " + project() + " 0 " +
                                  (work.path() / "m.2bf").string(),
                              out),
                      0)
                << out;
            for (const char* change : changes) {
                SCOPED_TRACE(change);
                const std::string args = change;
                const auto blank = args.find(' ');
                const std::string command = kBin + "/tests/treechange " + args.substr(0, blank) + " " +
                                            project() + args.substr(blank);
                for (int time = 0; time < 2; ++time) {
                    EXPECT_EQ(RunTool(command, out), 1) << out;
                    EXPECT_NE(out.find("message=5760"), std::string::npos) << out;
                    EXPECT_EQ(entries(data), before);
                    EXPECT_EQ(entries(otherData), otherBefore);
                }
            }
            ASSERT_TRUE(pfs::deleteFile(at));
            ASSERT_TRUE(pfs::atomicReplace(at, own));
        }
    }
}

// A damaged table that is a link is not rebuilt: the rebuild would move the other project's file to this
// project's backup. The tools name the link, and neither project changes (no backup/ or temp/ is made).
TEST_F(LinkedTables, ADamagedLinkedTableIsNotRebuilt) {
    const stdfs::path otherData = otherDemo / "Profibus";
    std::string bytes = *pfs::readFile(otherData / "M0.db");
    bytes[6] = '\x7f'; // the row count
    ASSERT_TRUE(pfs::atomicReplace(otherData / "M0.db", bytes));
    ASSERT_TRUE(pfs::deleteFile(data / "M0.db"));
    stdfs::create_symlink(otherData / "M0.db", data / "M0.db");
    const auto before = entries(data), otherBefore = entries(otherData);
    for (const std::string& command :
         {kBin + "/tests/treechange delete " + project() + " 0.0.0",
          kBin + "/tests/dpimage export " + project() + " 0 " + (work.path() / "m.2bf").string()}) {
        SCOPED_TRACE(command);
        std::string out;
        EXPECT_EQ(RunTool(command, out), 1) << out;
        EXPECT_NE(out.find("message=5760"), std::string::npos) << out;
        EXPECT_EQ(entries(data), before);
        EXPECT_EQ(entries(otherData), otherBefore);
    }
}

} // namespace
