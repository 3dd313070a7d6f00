// A table whose file is a link (to another project's table, or a second name of one file): it is read as
// it is, and every change that would reach the file through the link is refused, naming the link, with
// both folders left byte for byte as they were.
#include "platform/table/table.h"
#include "platform/table/transaction.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace platform::table;
namespace pfs = platform::fs;
namespace stdfs = std::filesystem;

namespace {

// Every entry of a folder (not below it): a link as the text it holds, a file as its bytes.
std::map<std::string, std::string> entries(const stdfs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_symlink())
            out[name] = "-> " + stdfs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            out[name] = pfs::readFile(e.path()).value_or("?");
        else
            out[name] = "(other)";
    }
    return out;
}

// K0.db in `dir`: a name and a memo long enough to lie in the `.mb`, two rows.
void makeTable(const stdfs::path& dir, const std::string& first) {
    Table t;
    t.setDatabaseName(dir);
    t.setTableName("K0.db");
    t.fieldDefs() = {{"Name", FieldType::Alpha, 20}, {"Notiz", FieldType::Memo, 10}};
    t.createTable();
    t.open();
    for (const std::string& name : {first, std::string("Kompakt")}) {
        t.append();
        t.fieldByName("Name").setAsString(name);
        t.fieldByName("Notiz").setAsString(std::string(300, name[0]));
        t.post();
    }
}

std::vector<std::string> names(Table& t) {
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next())
        out.push_back(t.fieldByName("Name").asString());
    return out;
}

struct LinkedTableTest : ::testing::Test {
    pfs::TempDir root{"linked"};
    stdfs::path own = root.path() / "own", other = root.path() / "other";
    void SetUp() override {
        stdfs::create_directory(own);
        stdfs::create_directory(other);
        makeTable(other, "Fremd");
    }
};

TEST_F(LinkedTableTest, AChangeThroughALinkIsRefusedAndChangesNothing) {
    // How the link is made: in place of the table's own file, pointing at the other folder's.
    const std::vector<std::pair<const char*, std::function<void(const stdfs::path&, const stdfs::path&)>>>
        links = {
            {"a symbolic link by its full path",
             [](const stdfs::path& to, const stdfs::path& at) { stdfs::create_symlink(to, at); }},
            {"a symbolic link by a relative path",
             [](const stdfs::path& to, const stdfs::path& at) {
                 stdfs::create_symlink(stdfs::path("..") / "other" / to.filename(), at);
             }},
            {"a second name of the file",
             [](const stdfs::path& to, const stdfs::path& at) { stdfs::create_hard_link(to, at); }},
        };
    // Which of the table's files is the link (the other one is a copy of its own).
    const std::vector<const char*> files = {"K0.db", "K0.mb"};
    // The changes, each on the table opened.
    const std::vector<std::pair<const char*, std::function<void(Table&)>>> changes = {
        {"an edit posted",
         [](Table& t) {
             t.first();
             t.edit();
             t.fieldByName("Name").setAsString("Neu");
             t.post();
         }},
        {"a row appended",
         [](Table& t) {
             t.append();
             t.fieldByName("Name").setAsString("Neu");
             t.post();
         }},
        {"a row deleted",
         [](Table& t) {
             t.first();
             t.deleteRecord();
         }},
        {"a batch ended",
         [](Table& t) {
             BatchScope batch(&t);
             t.last();
             t.deleteRecord();
             batch.end();
         }},
        {"rows moved in",
         [](Table& t) {
             Table source;
             source.setDatabaseName(t.databaseName().parent_path() / "other");
             source.setTableName("K0.db");
             source.open();
             t.batchMove(source);
         }},
        {"the table made anew",
         [](Table& t) {
             t.close();
             t.createTable();
         }},
        {"its files noted for a change in a transaction",
         [](Table& t) {
             FolderTransaction whole(t.databaseName());
             noteFileChange(t.dbPath());
             noteFileChange(t.mbPath());
             whole.commit();
         }},
        {"its files noted for a change outside one",
         [](Table& t) {
             noteFileChange(t.dbPath());
             noteFileChange(t.mbPath());
         }},
    };
    for (const auto& [how, link] : links) {
        for (const char* file : files) {
            for (const auto& [what, change] : changes) {
                SCOPED_TRACE(std::string(how) + " at " + file + ", " + what);
                stdfs::remove_all(own);
                stdfs::create_directory(own);
                for (const char* f : files)
                    if (std::string(f) != file) stdfs::copy_file(other / f, own / f);
                link(other / file, own / file);
                const auto ownBefore = entries(own), otherBefore = entries(other);

                Table t;
                t.setDatabaseName(own);
                t.setTableName("K0.db");
                t.open();
                EXPECT_EQ(names(t), (std::vector<std::string>{"Fremd", "Kompakt"})); // read as it is
                try {
                    change(t);
                    ADD_FAILURE() << "changed through the link";
                } catch (const TableError& e) {
                    EXPECT_EQ(e.kind(), ErrorKind::Linked) << e.what();
                    EXPECT_EQ(stdfs::path(e.file()).filename(), file) << e.what();
                }
                t.close();
                EXPECT_EQ(entries(own), ownBefore);
                EXPECT_EQ(entries(other), otherBefore);
            }
        }
    }
}

// A table of its own, a plain file of one name, changes as ever, in a folder that is reached through a
// link: the link is the folder's, not the table's.
TEST_F(LinkedTableTest, ATableOfItsOwnInALinkedFolderChanges) {
    stdfs::create_directory_symlink(other, own / "data");
    Table t;
    t.setDatabaseName(own / "data");
    t.setTableName("K0.db");
    t.open();
    t.first();
    t.deleteRecord();
    t.close();
    t.open();
    EXPECT_EQ(names(t), std::vector<std::string>{"Kompakt"});
}

} // namespace
