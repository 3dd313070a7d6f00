// A transaction's rollback takes back what this process changed in the tables of one folder: the files
// byte for byte, and every table object as it was (its rows, its current row, an edit in progress); a
// transaction begun inside another takes back only its own changes.
#include "platform/table/transaction.h"

#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform::table;
namespace pfs = platform::fs;
namespace stdfs = std::filesystem;

namespace {

// A text, a number and a memo (its text lives in the .mb file).
std::vector<FieldDef> fields() {
    return {{"Name", FieldType::Alpha, 10}, {"Zahl", FieldType::Long}, {"Notiz", FieldType::Memo, 4}};
}

struct RollbackTest : ::testing::Test {
    pfs::TempDir dir{"rollback"};

    void point(Table& t, const std::string& name) {
        t.setDatabaseName(dir.path());
        t.setTableName(name);
        t.fieldDefs() = fields();
    }
    // A table of `count` rows "<letter>0" ...
    void make(const std::string& name, int count) {
        Table t;
        point(t, name);
        t.createTable();
        t.open();
        for (int i = 0; i < count; ++i) {
            t.append();
            t.fieldByName("Name").setAsString(name.substr(0, 1) + std::to_string(i));
            t.fieldByName("Zahl").setAsInteger(i);
            t.fieldByName("Notiz").setAsString(std::string(200 + i, 'n'));
            t.post();
        }
    }
    // Every file of the folder with its bytes.
    std::map<std::string, std::string> files() {
        std::map<std::string, std::string> out;
        for (const auto& e : stdfs::directory_iterator(dir.path()))
            out[e.path().filename().string()] = pfs::readFile(e.path()).value_or("?");
        return out;
    }
    static std::vector<std::string> names(Table& t) {
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.fieldByName("Name").asString());
        return out;
    }
};

// One confirmation's steps in three tables (a row edited, one appended with a memo, one deleted, a table
// made) and a table file deleted by other means: all of it undone, each file byte for byte; the edit that
// was in progress before is in progress again with its value, the other table on its row.
TEST_F(RollbackTest, RollBackPutsEveryFileAndTableBack) {
    make("A.db", 3);
    make("B.db", 2);
    make("D.db", 1);
    const auto before = files();

    Table a, b;
    point(a, "A.db");
    a.open();
    a.moveBy(1);
    a.edit();
    a.fieldByName("Name").setAsString("typed"); // the user's edit, not posted yet
    point(b, "B.db");
    b.open();
    b.last();

    FolderTransaction undo(dir.path());
    a.fieldByName("Zahl").setAsInteger(77);
    a.post();
    a.first();
    a.deleteRecord();
    b.append();
    b.fieldByName("Name").setAsString("new");
    b.fieldByName("Notiz").setAsString(std::string(5000, 'm'));
    b.post();
    {
        Table c;
        point(c, "C.db");
        c.createTable();
        c.open();
        c.append();
        c.fieldByName("Name").setAsString("c");
        c.post();
    }
    noteFileChange(dir.path() / "D.db");
    pfs::deleteFile(dir.path() / "D.db");
    EXPECT_NE(files(), before);

    undo.rollBack();
    EXPECT_EQ(files(), before);
    EXPECT_EQ(a.state(), State::Edit);
    EXPECT_EQ(a.recNo(), 2);
    EXPECT_EQ(a.fieldByName("Name").asString(), "typed");
    EXPECT_EQ(a.fieldByName("Zahl").asInteger(), 1);
    EXPECT_EQ(b.recNo(), 2);
    EXPECT_EQ(b.fieldByName("Notiz").asString(), std::string(201, 'n'));

    // The tables go on from there: the edit is posted as a later confirmation would post it, read back
    // by another object.
    a.post();
    Table check;
    point(check, "A.db");
    check.open();
    EXPECT_EQ(names(check), (std::vector<std::string>{"A0", "typed", "A2"}));
    b.append();
    b.fieldByName("Name").setAsString("later");
    b.fieldByName("Notiz").setAsString(std::string(3000, 'l'));
    b.post();
    Table checkB;
    point(checkB, "B.db");
    checkB.open();
    checkB.last();
    EXPECT_EQ(checkB.fieldByName("Notiz").asString(), std::string(3000, 'l'));
    EXPECT_EQ(names(checkB), (std::vector<std::string>{"B0", "B1", "later"}));
}

// A table object that the steps pointed at another file (a record class reading a related record) is
// back on its own file and edit; one opened by the steps on a changed file reads what the file holds
// again; batches that were not written are dropped.
TEST_F(RollbackTest, TablesMovedOrOpenedByTheStepsComeBack) {
    make("A.db", 2);
    make("B.db", 2);
    const auto before = files();
    Table family;
    point(family, "A.db");
    family.open();
    family.edit();
    family.fieldByName("Name").setAsString("typed");

    Table other;
    FolderTransaction undo(dir.path());
    family.post();
    family.close();
    point(family, "B.db");
    family.open();
    family.edit();
    family.fieldByName("Zahl").setAsInteger(5);
    family.post();
    point(other, "A.db");
    other.open();
    other.beginBatch();
    other.append();
    other.fieldByName("Name").setAsString("batched");
    other.post();

    undo.rollBack();
    other.endBatch(); // the batch ended by the rollback writes nothing
    EXPECT_EQ(files(), before);
    EXPECT_EQ(family.tableName(), "A.db");
    EXPECT_EQ(family.state(), State::Edit);
    EXPECT_EQ(family.fieldByName("Name").asString(), "typed");
    EXPECT_EQ(names(other), (std::vector<std::string>{"A0", "A1"}));
}

// Inside a transaction a post may write a memo into the space of the `.mb` file that an earlier post of it
// freed (the table on disk no longer refers to it): the rollback puts that space back too, so the rows'
// memos read as they were, by this object and by another.
TEST_F(RollbackTest, MemoSpaceFreedAndTakenAgainInsideATransactionComesBack) {
    make("A.db", 3);
    const auto before = files();
    Table a;
    point(a, "A.db");
    a.open();
    {
        FolderTransaction t(dir.path());
        a.edit();
        a.fieldByName("Notiz").setAsString(std::string(150, 'x'));
        a.post();
        a.next();
        a.edit();
        a.fieldByName("Notiz").setAsString(std::string(3000, 'y'));
        a.post();
        t.rollBack();
    }
    EXPECT_EQ(files(), before);
    Table check;
    point(check, "A.db");
    check.open();
    for (Table* t : {&a, &check}) {
        int i = 0;
        for (t->first(); !t->eof(); t->next(), ++i)
            EXPECT_EQ(t->fieldByName("Notiz").asString(), std::string(200 + i, 'n')) << i;
    }
}

// Rows posted in a batch before the transaction began and not written yet are what the files do not hold:
// the rollback keeps them in memory (the files go back as they were), and the batch writes them when it
// ends.
TEST_F(RollbackTest, RowsOfABatchNotWrittenWhenTheTransactionBeganOutliveItsRollback) {
    make("A.db", 1);
    Table a;
    point(a, "A.db");
    a.open();
    a.beginBatch();
    a.append();
    a.fieldByName("Name").setAsString("batched");
    a.post();
    const auto before = files();
    {
        FolderTransaction t(dir.path());
        a.append();
        a.fieldByName("Name").setAsString("later");
        a.post();
        a.endBatch(); // both rows written
        t.rollBack();
    }
    EXPECT_EQ(files(), before);
    EXPECT_EQ(names(a), (std::vector<std::string>{"A0", "batched"}));
    a.endBatch();
    Table check;
    point(check, "A.db");
    check.open();
    EXPECT_EQ(names(check), (std::vector<std::string>{"A0", "batched"}));
}

// Committed, the changes stand; a table object made by the steps and gone before the rollback is no
// hindrance, and a second rollback does nothing.
TEST_F(RollbackTest, CommittedChangesStand) {
    make("A.db", 1);
    {
        FolderTransaction kept(dir.path());
        Table a;
        point(a, "A.db");
        a.open();
        a.append();
        a.fieldByName("Name").setAsString("stays");
        a.post();
        kept.commit();
    }
    Table a;
    point(a, "A.db");
    a.open();
    EXPECT_EQ(names(a), (std::vector<std::string>{"A0", "stays"}));

    const auto before = files();
    FolderTransaction undo(dir.path());
    {
        Table gone;
        point(gone, "A.db");
        gone.open();
        gone.deleteRecord();
    }
    undo.rollBack();
    undo.rollBack();
    EXPECT_EQ(files(), before);
    EXPECT_EQ(names(a), (std::vector<std::string>{"A0", "stays"}));
}

} // namespace
