/*
 * Drives Table against real files in a temporary folder: rows are appended or edited, filled
 * through their fields and posted, then read back after a close and open, or by a second object,
 * where the check has to come from disk. A field can be set only while its row is being inserted
 * or edited, and post or cancel ends that state. Two tests bring in other processes, one killed
 * while it posts and one that holds the file's lock in turns commanded over pipes. The lock test
 * also replaces the clock and the pause in the shared lockWait() settings, so it has to put them
 * back.
 */
#include "platform/table/table.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform::table;
namespace pfs = platform::fs;

namespace {

// Lies outside the suite's own source folder, so a test that needs it first looks for the file and
// skips where it is absent.
const std::filesystem::path kTestData =
    std::filesystem::path(SUITE_SOURCE_DIR) / "../shared/testdata/paradox";

// A small table with one field of each kind the programs use: text, long and short integers, logical,
// number, fixed bytes, a blob without leader (occupancy map) and a memo with a leader of 4 bytes.
std::vector<FieldDef> sampleFields() {
    // The order counts as well as the names: RequiredFieldRefusesThePost takes index 1 as "Zahl",
    // and appendNamed and names need a field called "Name".
    return {{"Name", FieldType::Alpha, 10}, {"Zahl", FieldType::Long},    {"Kurz", FieldType::Short},
            {"Flag", FieldType::Logical},   {"Wert", FieldType::Number},  {"Pool", FieldType::Bytes, 8},
            {"Map", FieldType::Blob, 0},    {"Notiz", FieldType::Memo, 4}};
}

// GoogleTest makes a new fixture object for each test, so two tests may use the same table name,
// as K3.db is, without meeting each other's files.
struct TableTest : ::testing::Test {
    // As a member it outlives the tables that the test bodies hold as locals.
    pfs::TempDir dir{"tabletest"};

    // Leaves the table open and empty. Folder, name and fields have to be set before createTable,
    // which makes the files from them.
    void create(Table& t, const std::string& name, std::vector<FieldDef> fields = sampleFields()) {
        t.setDatabaseName(dir.path());
        t.setTableName(name);
        t.fieldDefs() = std::move(fields);
        t.createTable();
        t.open();
    }
    // Makes the checks that follow read what the files hold and not the rows kept in memory.
    // Several tests then read a value at once, relying on the open to leave the cursor on the
    // first row.
    void reopen(Table& t) {
        t.close();
        t.open();
    }
    // Every field but "Name" stays null, so it suits only tables whose other fields are not
    // required.
    void appendNamed(Table& t, const std::string& name) {
        t.append();
        t.fieldByName("Name").setAsString(name);
        t.post();
    }
    // Moves the cursor: afterwards the table is at its end, and a test that needs a certain row
    // has to go there again.
    std::vector<std::string> names(Table& t) {
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.fieldByName("Name").asString());
        return out;
    }
};

TEST_F(TableTest, InsertAtPositionOneIsFoundThereAfterReopening) {
    Table t;
    create(t, "K3.db");
    for (const char* n : {"a", "b", "c"})
        appendNamed(t, n);
    t.first();
    // One step from "a" stands on "b"; the insert then opens its row in front of "b", which gives
    // a, neu, b, c.
    t.moveBy(1);
    t.insert();
    t.fieldByName("Name").setAsString("neu");
    t.post();
    // Record numbers count from 1, so the row one step after the first is number 2.
    EXPECT_EQ(t.recNo(), 2);
    reopen(t);
    EXPECT_EQ(names(t), (std::vector<std::string>{"a", "neu", "b", "c"}));
    t.first();
    t.moveBy(1);
    EXPECT_EQ(t.fieldByName("name").asString(), "neu"); // field names without regard to case
}

// The first row gets explicit zeros and no name, the second a name and nothing else, so each kind
// of field is seen both as zero and as null after a trip through the file.
TEST_F(TableTest, NullStaysApartFromZeroFalseAndEmpty) {
    Table t;
    create(t, "n.db");
    t.append();
    t.fieldByName("Zahl").setAsInteger(0);
    t.fieldByName("Kurz").setAsInteger(0);
    t.fieldByName("Flag").setAsBoolean(false);
    t.fieldByName("Wert").setAsFloat(0.0);
    t.post();
    t.append();
    t.fieldByName("Name").setAsString("leer");
    t.post();
    reopen(t);
    for (const char* f : {"Zahl", "Kurz", "Flag", "Wert"}) {
        EXPECT_FALSE(t.fieldByName(f).isNull()) << f;
        EXPECT_EQ(t.fieldByName(f).asInteger(), 0) << f;
    }
    EXPECT_EQ(t.fieldByName("Flag").asString(), "False");
    EXPECT_TRUE(t.fieldByName("Name").isNull());
    t.next();
    for (const char* f : {"Zahl", "Kurz", "Flag", "Wert", "Pool", "Map", "Notiz"}) {
        EXPECT_TRUE(t.fieldByName(f).isNull()) << f;
        EXPECT_EQ(t.fieldByName(f).asString(), "") << f;
    }
    // Clearing a value makes it null again, an empty text too.
    t.edit();
    t.fieldByName("Name").setAsString("");
    // Text of blanks alone counts as no value for a number, and is neither refused nor read as 0.
    t.fieldByName("Zahl").setAsString("  ");
    t.post();
    EXPECT_TRUE(t.fieldByName("Name").isNull());
    EXPECT_TRUE(t.fieldByName("Zahl").isNull());
}

TEST_F(TableTest, TextConversionsOfEveryType) {
    struct Case {
        const char* field;
        const char* in;
        const char* out; // nullptr: the text is refused
    };
    // The limits are those of the field: 40000 is above the 32767 of a short integer and
    // 99999999999 above the 2147483647 of a long one, so both are refused. Text too long for an
    // Alpha field is cut instead: 13 characters become the first 10. A decimal comma is accepted,
    // but the number comes back with a point.
    const Case cases[] = {
        {"Zahl", "00012", "12"},
        {"Zahl", " 5", "5"},
        {"Zahl", "-2147483647", "-2147483647"},
        {"Zahl", "+7", "7"},
        {"Zahl", "12a", nullptr},
        {"Zahl", "99999999999", nullptr},
        {"Kurz", "-32767", "-32767"},
        {"Kurz", "40000", nullptr},
        {"Flag", "True", "True"},
        {"Flag", "false", "False"},
        {"Flag", "vielleicht", nullptr},
        {"Wert", "1,25", "1.25"},
        {"Wert", "-0.5", "-0.5"},
        {"Wert", "x", nullptr},
        {"Name", "0123456789ABC", "0123456789"},
        {"Name", "Südpol", "Südpol"},
        {"Notiz", "ein längerer Text", "ein längerer Text"},
    };
    Table t;
    create(t, "conv.db");
    for (const auto& c : cases) {
        t.append();
        if (!c.out) {
            // The refusal comes from the assignment itself, before any post. The new row is still
            // open then, and cancel drops it so that the next case can append its own.
            EXPECT_THROW(t.fieldByName(c.field).setAsString(c.in), TableError) << c.field << " " << c.in;
            t.cancel();
            continue;
        }
        t.fieldByName(c.field).setAsString(c.in);
        t.post();
        // The row just posted is the last one, so after reopening last() finds this case's value,
        // converted back from its stored form.
        reopen(t);
        t.last();
        EXPECT_EQ(t.fieldByName(c.field).asString(), c.out) << c.field << " " << c.in;
    }
}

TEST_F(TableTest, TextIsWindows1252InTheFile) {
    Table t;
    create(t, "cp.db");
    appendNamed(t, "Größe");
    const auto raw = pfs::readFile(t.dbPath());
    ASSERT_TRUE(raw);
    // The literal is split because a hex escape takes in every hex digit that follows: with the
    // "e" joined on, it would be read as part of the escape after DF.
    EXPECT_NE(raw->find("Gr\xF6\xDF"
                        "e"),
              std::string::npos);
    // The source text is UTF-8, where the two special letters take two bytes each; finding that
    // form would mean the text was stored without conversion.
    EXPECT_EQ(raw->find("Größe"), std::string::npos);
}

TEST_F(TableTest, BlobsRoundTripSmallLargeAndInTheLeader) {
    Table t;
    create(t, "H0.db");
    // Multiplying by 7, an odd number, runs through all 256 byte values once, so a byte that is
    // lost or altered on the way shows up.
    platform::bytes::Bytes map(256);
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<std::uint8_t>(i * 7);
    // The pattern repeats every 251 bytes and so does not line up with blocks of 256: byte 256
    // holds 5, not 0, and swapped or repeated pieces are noticed.
    platform::bytes::Bytes big(10000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i % 251);
    // The sizes are 256, 10000, 3 and 0 bytes. The row with 3 bytes also gets the memo "kurz",
    // whose four letters just fill the leader of "Notiz"; the other memos are longer than it.
    const std::vector<platform::bytes::Bytes> values = {map, big, {1, 2, 3}, {}};
    for (const auto& v : values) {
        t.append();
        t.fieldByName("Map").setAsBytes(v);
        t.fieldByName("Notiz").setAsString(v.size() == 3 ? "kurz" : "Notiz mit mehr als vier Zeichen");
        t.post();
    }
    reopen(t);
    t.first();
    for (const auto& v : values) {
        EXPECT_EQ(t.fieldByName("Map").asBytes(), v);
        // An empty blob is stored as null, so the fourth row reads back as null with no bytes.
        EXPECT_EQ(t.fieldByName("Map").isNull(), v.empty());
        EXPECT_EQ(t.fieldByName("Notiz").asString(),
                  v.size() == 3 ? "kurz" : "Notiz mit mehr als vier Zeichen");
        t.next();
    }
    // Editing another field keeps the blobs; editing a blob replaces it.
    const auto mbBefore = std::filesystem::file_size(t.mbPath());
    t.first();
    t.edit();
    t.fieldByName("Zahl").setAsInteger(4);
    t.fieldByName("Map").setAsBytes(map); // the same bytes: nothing new in the blob file
    t.post();
    EXPECT_EQ(std::filesystem::file_size(t.mbPath()), mbBefore);
    // Byte 5 was 5 * 7 = 35, so this surely changes the value and the post has to store a new
    // blob.
    map[5] = 0xEE;
    t.edit();
    t.fieldByName("Map").setAsBytes(map);
    t.post();
    reopen(t);
    EXPECT_EQ(t.fieldByName("Map").asBytes(), map);
    t.next();
    // The second row's large blob has to survive the replacement of its neighbour's.
    EXPECT_EQ(t.fieldByName("Map").asBytes(), big);
}

TEST_F(TableTest, AfterEditFiresWhenARowEntersEditMode) {
    Table t;
    create(t, "e.db");
    int calls = 0;
    t.afterEdit = [&](Table&) { ++calls; };
    t.edit(); // empty table: starts a new first row instead
    EXPECT_EQ(t.state(), State::Insert);
    t.fieldByName("Name").setAsString("x");
    t.post();
    // Neither the insert that edit started on the empty table nor its post counts as entering edit
    // mode.
    EXPECT_EQ(calls, 0);
    t.edit();
    // The row is already being edited, so this second call changes nothing and the count stays at
    // 1.
    t.edit();
    EXPECT_EQ(calls, 1);
    t.cancel();
    EXPECT_THROW(t.fieldByName("Name").setAsString("y"), TableError); // not in edit mode
}

TEST_F(TableTest, CursorMovesLikeTheEngine) {
    Table t;
    create(t, "c.db");
    // An empty table is at its beginning and its end at once, and has record number 0 because
    // there is no current row.
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 0);
    for (const char* n : {"a", "b", "c"})
        appendNamed(t, n);
    t.first();
    // moveBy returns the steps really made: from the first of three rows only 2 of the 5 are
    // possible. The try to go past the end sets eof, yet the cursor stays on "c" and its fields
    // can be read.
    EXPECT_EQ(t.moveBy(5), 2);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.fieldByName("Name").asString(), "c");
    EXPECT_EQ(t.moveBy(-5), -2);
    EXPECT_TRUE(t.bof());
    t.setRecNo(2);
    t.deleteRecord();
    EXPECT_EQ(names(t), (std::vector<std::string>{"a", "c"}));
    t.last();
    t.deleteRecord();
    // With the last row gone the cursor falls back to the one before it, so a current row remains.
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.recordCount(), 1);
}

TEST_F(TableTest, RequiredFieldRefusesThePost) {
    Table t;
    auto fields = sampleFields();
    fields[1].required = true;
    create(t, "r.db", fields);
    t.append();
    t.fieldByName("Name").setAsString("x");
    // A refused post leaves the row in Insert with its values, so it can be completed and posted
    // again without typing the name anew.
    EXPECT_THROW(t.post(), TableError);
    EXPECT_EQ(t.state(), State::Insert);
    // Zero is a value and not null, so it satisfies the required field.
    t.fieldByName("Zahl").setAsInteger(0);
    t.post();
    EXPECT_EQ(t.recordCount(), 1);
}

TEST_F(TableTest, ABatchIsWrittenOnceAtItsEnd) {
    Table t;
    create(t, "b.db");
    // From here posts stay in this object's memory. The second object reads the file and finds 0
    // rows until endBatch writes all 500 together.
    t.beginBatch();
    for (int i = 0; i < 500; ++i)
        appendNamed(t, "r" + std::to_string(i));
    {
        Table other;
        other.setDatabaseName(dir.path());
        other.setTableName("b.db");
        other.open();
        EXPECT_EQ(other.recordCount(), 0);
    }
    t.endBatch();
    Table other;
    other.setDatabaseName(dir.path());
    other.setTableName("B.DB"); // found without regard to case
    other.open();
    EXPECT_EQ(other.recordCount(), 500);
    other.last();
    EXPECT_EQ(other.fieldByName("Name").asString(), "r499");
}

TEST_F(TableTest, BatchMoveMatchesColumnsByPositionAndSkipsRowsThatDoNotFit) {
    Table old;
    create(old, "old.db", {{"A", FieldType::Alpha, 10}, {"B", FieldType::Alpha, 10}, {"C", FieldType::Long}});
    // The second column is text here and a long integer in the target: "1" and "3" convert, "kein"
    // does not. The empty text in the last row makes its "C" null.
    const char* rows[][3] = {{"x", "1", "7"}, {"y", "kein", "8"}, {"z", "3", ""}};
    for (auto& r : rows) {
        old.append();
        for (int i = 0; i < 3; ++i)
            old.field(i).setAsString(r[i]);
        old.post();
    }
    Table neu;
    create(neu, "new.db",
           {{"Eins", FieldType::Alpha, 10},
            {"Zwei", FieldType::Long},
            {"Drei", FieldType::Long},
            {"Vier", FieldType::Logical},
            {"Fuenf", FieldType::Alpha, 5}});
    // The result counts the rows taken over. A row with one value that does not fit is left out as
    // a whole, and the rows after it are still copied.
    EXPECT_EQ(neu.batchMove(old), 2); // "kein" does not fit a long integer
    reopen(neu);
    neu.first();
    EXPECT_EQ(neu.field(0).asString(), "x");
    EXPECT_EQ(neu.field(1).asInteger(), 1);
    EXPECT_EQ(neu.field(2).asInteger(), 7);
    // The source has three columns, so the target's fourth gets nothing and stays null.
    EXPECT_TRUE(neu.field(3).isNull());
    neu.next();
    EXPECT_EQ(neu.field(0).asString(), "z");
    EXPECT_TRUE(neu.field(2).isNull());
}

TEST_F(TableTest, ReadsTheFilesOfAnotherParadoxWriter) {
    if (!std::filesystem::exists(kTestData / "TypSammlung.DB"))
        GTEST_SKIP() << "no test data in " << kTestData;
    // Copies are opened so that the shared originals stay as they are.
    std::filesystem::copy(kTestData / "TypSammlung.DB", dir.path() / "TypSammlung.DB");
    std::filesystem::copy(kTestData / "TypSammlung.MB", dir.path() / "TypSammlung.MB");
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("typsammlung.db");
    t.open();
    ASSERT_EQ(t.fieldCount(), 14);
    EXPECT_EQ(t.field(2).name(), "Währung");
    EXPECT_EQ(t.recordCount(), 5);
    t.first();
    EXPECT_EQ(t.fieldByName("Alpha").asString(), "AAA Irgendein Text");
    EXPECT_EQ(t.fieldByName("Numerisch").asString(), "40");
    EXPECT_EQ(t.fieldByName("Integer kurz").asInteger(), 40);
    EXPECT_EQ(t.fieldByName("Integer lang").asInteger(), 40);
    EXPECT_EQ(t.fieldByName("BCD").asString(), "40");
    EXPECT_EQ(t.fieldByName("Datum").asString(), "01.01.1970");
    EXPECT_TRUE(t.fieldByName("Logisch").isNull());
    t.next();
    EXPECT_EQ(t.fieldByName("Logisch").asString(), "False");
    // The engine's null of a BCD field with decimals.
    EXPECT_TRUE(t.fieldByName("BCD").isNull());
    EXPECT_EQ(t.fieldByName("BCD").asString(), "");
    t.next();
    EXPECT_EQ(t.fieldByName("Memo").asString(), "Dies ist eine Memo im 'Fünften Datensat'");
    t.last();
    EXPECT_TRUE(t.fieldByName("Logisch").asBoolean());

    Table empty;
    std::filesystem::copy(kTestData / "empty.db", dir.path() / "empty.db");
    empty.setDatabaseName(dir.path());
    empty.setTableName("empty.db");
    empty.open();
    EXPECT_EQ(empty.fieldCount(), 7);
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_TRUE(empty.eof());
}

TEST_F(TableTest, DamagedOrTruncatedFilesGiveAClearError) {
    Table t;
    create(t, "d.db");
    for (int i = 0; i < 30; ++i) {
        t.append();
        t.fieldByName("Name").setAsString("r" + std::to_string(i));
        t.fieldByName("Notiz").setAsString(std::string(100, 'x'));
        t.post();
    }
    t.close();
    // The intact bytes are kept because every case is cut or altered from them, and they are
    // written over both files each time, so no case inherits the damage of the one before.
    const std::string db = *pfs::readFile(t.dbPath());
    const std::string mb = *pfs::readFile(t.mbPath());
    struct Case {
        const char* what;
        std::string db, mb;
        ErrorKind kind;
    };
    std::string badBlock = db;
    badBlock[0x0E] = 0x7F; // first block far past the end
    const std::vector<Case> cases = {
        {"empty", "", mb, ErrorKind::Damaged},
        {"header only half", db.substr(0, 40), mb, ErrorKind::Damaged},
        {"cut in the data", db.substr(0, db.size() - 1000), mb, ErrorKind::Damaged},
        {"block list", badBlock, mb, ErrorKind::Damaged},
        {"blob file cut", db, mb.substr(0, 4096), ErrorKind::BlobDamaged},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(pfs::atomicReplace(t.dbPath(), c.db));
        ASSERT_TRUE(pfs::atomicReplace(t.mbPath(), c.mb));
        try {
            t.open();
            ADD_FAILURE() << c.what << ": opened";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
        }
    }
    // Salvaging keeps the rows and gives up only the blobs that cannot be found.
    t.open(true);
    // The files are still those of the last case: a whole table file and a blob file cut to 4096
    // bytes. All 30 rows are read, and each loses its one blob, the 100 characters of "Notiz";
    // "Map" was never set and so does not count.
    EXPECT_EQ(t.recordCount(), 30);
    EXPECT_EQ(t.lostBlobs(), 30);
    EXPECT_TRUE(t.fieldByName("Notiz").isNull());
}

TEST_F(TableTest, AProcessKilledInTheMiddleOfAPostLeavesTheTableReadable) {
    Table t;
    create(t, "kill.db");
    // Closed before the fork, so that the child starts with no open table from its parent and
    // opens one of its own.
    t.close();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Were the child to keep this end, a write after the parent's death would find a reader
        // and in the end block on a full pipe instead of ending the child.
        close(ready[0]);
        // The child only posts until it is killed; whatever goes wrong in it ends it, never the test.
        try {
            Table w;
            w.setDatabaseName(dir.path());
            w.setTableName("kill.db");
            w.open();
            for (int i = 0;; ++i) {
                w.append();
                w.fieldByName("Name").setAsString("row" + std::to_string(i));
                w.fieldByName("Zahl").setAsInteger(i);
                w.fieldByName("Notiz").setAsString(std::string(50 + i % 700, 'n'));
                w.fieldByName("Map").setAsBytes(platform::bytes::Bytes(256, static_cast<std::uint8_t>(i)));
                w.post();
                // The byte goes out only after post has returned, so each one the parent reads
                // stands for a finished row.
                if (write(ready[1], "x", 1) != 1) _exit(1);
            }
        } catch (...) {
        }
        // _exit runs no destructors, so the child does not take down the fixture and its folder,
        // which belong to the parent.
        _exit(2);
    }
    // With the parent's copy closed, a child that ends early makes read return 0 and the test
    // fail, where it would otherwise wait for ever.
    close(ready[1]);
    char c;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(read(ready[0], &c, 1), 1);
    // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up the post it is
    // in.
    kill(child, SIGKILL);
    // Once the child is reaped its descriptors are closed and its locks gone, so the open below
    // does not meet them.
    waitpid(child, nullptr, 0);
    close(ready[0]);

    t.open();
    // The child goes on posting between the 200th byte and the kill, so there may be more rows,
    // but none of those reported may be missing.
    EXPECT_GE(t.recordCount(), 200);
    int i = 0;
    // Each value was derived from the row's number, so a row mixed from two posts would show: row
    // 199 has a memo of 50 + 199 = 249 characters, row 700 one of 50 again. Afterwards i is the
    // number of rows.
    for (t.first(); !t.eof(); t.next(), ++i) {
        ASSERT_EQ(t.fieldByName("Zahl").asInteger(), i);
        ASSERT_EQ(t.fieldByName("Notiz").asString().size(), static_cast<std::size_t>(50 + i % 700));
        ASSERT_EQ(t.fieldByName("Map").asBytes(), platform::bytes::Bytes(256, static_cast<std::uint8_t>(i)));
    }
    // And it takes further posts.
    appendNamed(t, "after");
    EXPECT_EQ(t.recordCount(), i + 1);
}

// Another program that writes the table in turns, holding its lock during each and letting go between
// them (as one that posts row by row): each turn it writes into the file, lets go and takes the lock
// again at once where nobody else has taken it meanwhile.
class TurnTaker {
public:
    // Returns only after the child has answered, so holds() already tells whether it has the lock
    // when the test goes on.
    explicit TurnTaker(const std::filesystem::path& file) {
        if (::pipe(command_) != 0 || ::pipe(reply_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(command_[1]); // so that the test's end of the pipe closing ends this loop
            // Opened after the fork, so the lock belongs to the child's own open file and the test
            // process has no share in it.
            const int fd = ::open(file.c_str(), O_RDWR);
            char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(reply_[1], &c, 1);
            // Each command gets exactly one reply, which keeps both sides in step; the loop ends
            // when read returns 0 because the command pipe was closed.
            while (::read(command_[0], &c, 1) == 1) {
                char first = 0;
                // The first byte is written back as it was read: a real write to the file that
                // leaves its contents unchanged.
                if (c == 't' && ::pread(fd, &first, 1, 0) == 1 && ::pwrite(fd, &first, 1, 0) == 1) {
                    ::flock(fd, LOCK_UN);
                    // Does not wait: if the table's open took the lock in the gap, the answer is
                    // 'n' and the child stays without it.
                    c = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
                } else {
                    ::flock(fd, LOCK_UN);
                    c = 'n';
                }
                (void)!::write(reply_[1], &c, 1);
            }
            ::_exit(0);
        }
        holds_ = reply() == 'y';
    }
    // The command pipe has to be closed before waitpid, since its closing is what ends the child's
    // loop; the other way round both would wait for each other.
    ~TurnTaker() {
        ::close(command_[1]);
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        for (int fd : {command_[0], reply_[0], reply_[1]})
            ::close(fd);
    }
    bool holds() const { return holds_; }
    // One turn: a write, the lock let go and taken again where it can be.
    void turn() { send('t'); }
    // Lets go of the lock for good.
    void release() { send('r'); }

private:
    char reply() {
        char c = 'n';
        return ::read(reply_[0], &c, 1) == 1 ? c : 'n';
    }
    // Waits for the reply, so the turn is over when turn() returns. Once the lock is lost nothing
    // more is sent, and later calls do nothing.
    void send(char c) {
        if (!holds_) return;
        (void)!::write(command_[1], &c, 1);
        holds_ = reply() == 'y';
    }
    int command_[2] = {-1, -1}, reply_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holds_ = false;
};

// An open waits in the queue of the table's lock: it is served when the program that holds it lets go,
// and its time counts again from each turn of that program, so that a program that writes the table turn
// by turn for longer than the time allowed holds nobody off. The time is the test's own: a turn passes a
// second of it, and none passes once the program has let go.
TEST_F(TableTest, AnOpenWaitsForAProgramThatLetsGoBetweenItsTurns) {
    Table t;
    create(t, "K3.db");
    appendNamed(t, "a");
    t.close();
    LockWait& wait = lockWait();
    // The settings are shared, and the copy keeps the real clock, pause and limit for the end of
    // the test.
    const LockWait kept = wait;
    std::chrono::milliseconds now{0};
    wait.now = [&] { return now; };
    for (int round = 0; round < 3; ++round) {
        TurnTaker other(dir.path() / "K3.db");
        ASSERT_TRUE(other.holds());
        int turns = 0;
        // Runs each time the open waits. The other program takes turns until twice the limit has
        // passed on the test's clock: with a limit of 5000 ms that is 10 turns of a second. An
        // open that counted its time from the start would give up halfway. The function refers to
        // this round's variables, so each round sets it anew before opening.
        wait.pause = [&] {
            if (other.holds() && turns < 2 * wait.limit.count() / 1000) {
                ++turns;
                now += std::chrono::seconds(1);
                other.turn();
            } else if (other.holds()) {
                other.release();
            } else {
                std::this_thread::yield(); // the lock is free: no time passes until it is taken
            }
        };
        Table u;
        u.setDatabaseName(dir.path());
        u.setTableName("K3.db");
        try {
            u.open();
        } catch (const TableError& e) {
            ADD_FAILURE() << "refused after " << turns << " turns: " << e.what();
        }
        EXPECT_EQ(names(u), std::vector<std::string>{"a"});
    }
    // Needed before anything else waits for a lock: the test's clock and pause refer to variables
    // that end with it.
    wait = kept;
}

} // namespace
