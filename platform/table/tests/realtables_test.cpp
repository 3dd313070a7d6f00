// Tables as other programs leave them: every header version, the table's own code page, keyed,
// autoincrement and protected tables, the engine's nulls and dates, and how a post writes the files
// (only the blocks it changed, behind a journal, reusing blob space) even when the process is killed.
#include "platform/table/table.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::table;
namespace pfs = platform::fs;
using platform::bytes::Bytes;

namespace {

// Offsets in the `.db` header that the fixtures change.
constexpr std::size_t kHeaderSizeAt = 0x02;
constexpr std::size_t kKeyFieldsAt = 0x23;
constexpr std::size_t kFileVersionAt = 0x39;
constexpr std::size_t kAutoIncrementAt = 0x49;
constexpr std::size_t kEncryptionAt = 0x5C;
constexpr std::size_t kCodePageAt = 0x6A;

std::string readAll(const std::filesystem::path& p) {
    return pfs::readFile(p).value_or(std::string());
}

void patch(const std::filesystem::path& p, std::size_t at, const std::string& bytes) {
    std::string s = readAll(p);
    ASSERT_LE(at + bytes.size(), s.size());
    s.replace(at, bytes.size(), bytes);
    ASSERT_TRUE(pfs::atomicReplace(p, s));
}

std::string le16(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

std::size_t headerSize(const std::string& db) {
    return static_cast<unsigned char>(db[kHeaderSizeAt]) | static_cast<unsigned char>(db[kHeaderSizeAt + 1])
                                                               << 8;
}

// A record value as the format stores integers: big-endian with the sign bit flipped.
std::string beInt(std::int64_t v, int n) {
    std::uint64_t u = static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << (8 * n - 1));
    std::string out(static_cast<std::size_t>(n), '\0');
    for (int i = n - 1; i >= 0; --i, u >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<char>(u & 0xFF);
    return out;
}
std::string beDouble(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bits = bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
    std::string out(8, '\0');
    for (int i = 7; i >= 0; --i, bits >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
    return out;
}

struct RealTables : ::testing::Test {
    pfs::TempDir dir{"realtables"};

    void create(Table& t, const std::string& name, std::vector<FieldDef> fields) {
        t.setDatabaseName(dir.path());
        t.setTableName(name);
        t.fieldDefs() = std::move(fields);
        t.createTable();
        t.open();
    }
    void openAgain(Table& t) {
        t.close();
        t.open();
    }
};

TEST_F(RealTables, TextInEachCodePageBothWaysAndRefusedWhereThePageHasNoSuchCharacter) {
    struct Case {
        std::uint16_t codePage;
        const char* text;
        std::string inFile;  // the text's bytes in that code page
        const char* foreign; // a character the page cannot hold
    };
    const Case cases[] = {
        {1252, "Grüße €",
         "Gr\xFC\xDF"
         "e \x80",
         "Ж"},
        {437, "Grüße",
         "Gr\x81\xE1"
         "e",
         "€"},
        {850, "Grüße Ø",
         "Gr\x81\xE1"
         "e \x9D",
         "Ж"},
        {866, "Привет", "\x8F\xE0\xA8\xA2\xA5\xE2", "€"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::string name = "cp" + std::to_string(c.codePage) + ".db";
        Table t;
        create(t, name, {{"Name", FieldType::Alpha, 20}, {"Notiz", FieldType::Memo, 2}});
        t.close();
        patch(t.dbPath(), kCodePageAt, le16(c.codePage));
        t.open();
        t.append();
        t.fieldByName("Name").setAsString(c.text);
        t.fieldByName("Notiz").setAsString(std::string(c.text) + " " + c.text);
        t.post();
        t.close();
        EXPECT_NE(readAll(t.dbPath()).find(c.inFile), std::string::npos);
        EXPECT_NE(readAll(t.mbPath()).find(c.inFile + " " + c.inFile), std::string::npos);
        t.open();
        EXPECT_EQ(t.fieldByName("Name").asString(), c.text);
        EXPECT_EQ(t.fieldByName("Notiz").asString(), std::string(c.text) + " " + c.text);
        // Never a stand-in: the post is refused, naming the field, and the row stays as it was.
        t.edit();
        try {
            t.fieldByName("Name").setAsString(std::string("a") + c.foreign);
            ADD_FAILURE() << "took " << c.foreign;
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Convert);
            EXPECT_NE(std::string(e.what()).find("Name"), std::string::npos) << e.what();
        }
        EXPECT_THROW(t.fieldByName("Notiz").setAsString(c.foreign), TableError);
        t.cancel();
        openAgain(t);
        EXPECT_EQ(t.fieldByName("Name").asString(), c.text);
    }
}

// A table of file version 3 or 4, written byte by byte: the fixed header of 0x58 bytes (no data
// header, so no code page field: the DOS code page 437), two field descriptors, the table name pointer,
// the array of field name pointers (garbage on disk), the table name in 79 bytes, the field names, and
// one data block of 2 KB with two records.
std::string oldTable(std::uint8_t version) {
    std::string h(0x58, '\0');
    const unsigned recordSize = 10 + 2; // Name A10, Zahl short
    auto put = [&](std::size_t at, const std::string& b) { h.replace(at, b.size(), b); };
    put(0x00, le16(recordSize));
    put(0x02, le16(0x800));
    h[0x04] = 2; // a table without key
    h[0x05] = 2; // 2 KB blocks
    put(0x06, le32(2));
    put(0x0A, le16(1));
    put(0x0C, le16(1));
    put(0x0E, le16(1));
    put(0x10, le16(1));
    put(0x21, le16(2));
    put(0x25, le32(0xFF00FF00u));
    h[0x29] = 0x62;
    h[kFileVersionAt] = static_cast<char>(version);
    h += std::string{0x01, 10, 0x03, 2};      // Alpha 10, Short
    h += le32(0x11223344);                    // table name pointer
    h += le32(0x55667788) + le32(0x99AABBCC); // one pointer per field name
    h += std::string("ALT.DB") + std::string(79 - 6, '\0');
    h += std::string("Name") + '\0' + "Zahl" + '\0';
    h.resize(0x800, '\0');
    std::string block = le16(0) + le16(0) + le16(recordSize);
    block += std::string("Gr\x81n") + std::string(6, '\0') + beInt(7, 2);
    block += std::string("Tür\0", 0) + std::string("T\x81r") + std::string(7, '\0') + beInt(-3, 2);
    block.resize(0x800, '\0');
    return h + block;
}

TEST_F(RealTables, OldHeadersReadAndTakePostsKeepingTheirVersion) {
    for (std::uint8_t version : {3, 4}) {
        SCOPED_TRACE(int(version));
        ASSERT_TRUE(pfs::atomicReplace(dir.path() / "ALT.DB", oldTable(version)));
        Table t;
        t.setDatabaseName(dir.path());
        t.setTableName("ALT.DB");
        t.open();
        ASSERT_EQ(t.fieldCount(), 2);
        EXPECT_EQ(t.field(0).name(), "Name");
        EXPECT_EQ(t.fieldByName("Zahl").type(), FieldType::Short);
        ASSERT_EQ(t.recordCount(), 2);
        EXPECT_EQ(t.fieldByName("Name").asString(), "Grün");
        EXPECT_EQ(t.fieldByName("Zahl").asInteger(), 7);
        t.next();
        EXPECT_EQ(t.fieldByName("Name").asString(), "Tür");
        EXPECT_EQ(t.fieldByName("Zahl").asInteger(), -3);
        t.edit();
        t.fieldByName("Zahl").setAsInteger(8);
        t.post();
        t.append();
        t.fieldByName("Name").setAsString("Öl");
        t.post();
        t.close();
        const std::string db = readAll(t.dbPath());
        EXPECT_EQ(db[kFileVersionAt], static_cast<char>(version));
        EXPECT_NE(db.find("\x99l"), std::string::npos); // Ö in code page 437
        t.open();
        ASSERT_EQ(t.recordCount(), 3);
        t.setRecNo(2);
        EXPECT_EQ(t.fieldByName("Zahl").asInteger(), 8);
        t.last();
        EXPECT_EQ(t.fieldByName("Name").asString(), "Öl");
    }
}

TEST_F(RealTables, KeyedTablesAreReadOnlyAndAutoincrementCountsOn) {
    Table t;
    create(t, "keyed.db", {{"Nr", FieldType::AutoInc}, {"Name", FieldType::Alpha, 10}});
    for (const char* n : {"a", "b"}) {
        t.append();
        t.fieldByName("Name").setAsString(n);
        t.post();
    }
    t.first();
    EXPECT_EQ(t.fieldByName("Nr").asInteger(), 1);
    t.next();
    EXPECT_EQ(t.fieldByName("Nr").asInteger(), 2);
    t.close();

    // A key in the header, or an index file beside the table: readable, not writable, said why.
    const std::string plain = readAll(t.dbPath());
    struct Case {
        const char* what;
        bool keyInHeader, indexBeside;
    };
    for (const Case c : {Case{"key fields in the header", true, false}, Case{"index beside", false, true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(pfs::atomicReplace(t.dbPath(), plain));
        if (c.keyInHeader) patch(t.dbPath(), kKeyFieldsAt, le16(1));
        if (c.indexBeside) {
            ASSERT_TRUE(pfs::atomicReplace(dir.path() / "KEYED.PX", "index"));
        }
        const std::string before = readAll(t.dbPath());
        t.open();
        EXPECT_TRUE(t.readOnly());
        EXPECT_EQ(t.recordCount(), 2);
        EXPECT_EQ(t.fieldByName("Name").asString(), "a");
        t.edit();
        t.fieldByName("Name").setAsString("x");
        try {
            t.post();
            ADD_FAILURE() << "posted";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::ReadOnly);
            EXPECT_NE(std::string(e.what()).find("primary key"), std::string::npos) << e.what();
        }
        t.cancel();
        EXPECT_THROW(t.deleteRecord(), TableError);
        t.close();
        EXPECT_EQ(readAll(t.dbPath()), before);
        pfs::deleteFile(dir.path() / "KEYED.PX");
    }

    // The counter is kept in the header; appended rows take the next value.
    ASSERT_TRUE(pfs::atomicReplace(t.dbPath(), plain));
    patch(t.dbPath(), kAutoIncrementAt, le32(41));
    t.open();
    EXPECT_FALSE(t.readOnly());
    t.append();
    t.fieldByName("Name").setAsString("c");
    t.post();
    EXPECT_EQ(t.fieldByName("Nr").asInteger(), 42);
    t.close();
    EXPECT_EQ(readAll(t.dbPath()).substr(kAutoIncrementAt, 4), le32(42));
    t.open();
    t.append();
    t.post();
    EXPECT_EQ(t.fieldByName("Nr").asInteger(), 43);
}

TEST_F(RealTables, ProtectedTablesAreRefusedWithTheirOwnErrorEmptyOrNot) {
    for (bool empty : {true, false}) {
        Table t;
        create(t, "geheim.db", {{"Name", FieldType::Alpha, 10}});
        if (!empty) {
            t.append();
            t.fieldByName("Name").setAsString("x");
            t.post();
        }
        t.close();
        patch(t.dbPath(), kEncryptionAt, le32(0x6E25449A));
        const std::string before = readAll(t.dbPath());
        try {
            t.open();
            ADD_FAILURE() << "opened";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Password) << e.what();
        }
        EXPECT_FALSE(t.active());
        EXPECT_EQ(readAll(t.dbPath()), before);
    }
}

TEST_F(RealTables, NullsAndDatesAsTheEngineStoresThem) {
    // Name A8 at 0, BCD at 8 (17 bytes), date at 25, timestamp at 29.
    Table t;
    create(t, "werte.db",
           {{"Name", FieldType::Alpha, 8},
            {"Betrag", FieldType::Bcd, 2},
            {"Datum", FieldType::Date},
            {"Zeit", FieldType::Timestamp}});
    t.append();
    t.fieldByName("Name").setAsString("x");
    t.post();
    t.close();
    const std::size_t rec = headerSize(readAll(t.dbPath())) + 6;
    struct Case {
        const char* what;
        std::size_t at;
        std::string bytes;
        const char* field;
        bool null;
        const char* text;
    };
    const double dayMs = 86400000.0;
    const Case cases[] = {
        {"alpha with a zero first byte", 0, std::string("\0abc", 4), "Name", true, ""},
        {"null BCD: a zero first byte, digits after it", 8, std::string(1, '\0') + std::string(16, '\x01'),
         "Betrag", true, ""},
        {"BCD 12,5", 8, std::string("\x82") + std::string(14, '\0') + std::string("\x12\x50", 2), "Betrag",
         false, "12,5"},
        {"null BCD as the engine writes it: decimals without the sign, every digit 0", 8,
         std::string(1, '\x06') + std::string(16, '\0'), "Betrag", true, ""},
        {"BCD -12,5: every digit complemented", 8,
         std::string("\x02") + std::string(14, '\xFF') + std::string("\xED\xAF", 2), "Betrag", false,
         "-12,5"},
        {"date 1 January 1", 25, beInt(1, 4), "Datum", false, "01.01.0001"},
        {"date before year 1", 25, beInt(0, 4), "Datum", false, "31.12.-0001"},
        {"date a (leap) year before that", 25, beInt(-366, 4), "Datum", false, "31.12.-0002"},
        {"timestamp", 29, beDouble(dayMs + 3723000), "Zeit", false, "01.01.0001 01:02:03"},
        {"timestamp before year 1", 29, beDouble(-1000), "Zeit", false, "30.12.-0001 23:59:59"},
        {"timestamp not a number", 29, beDouble(std::nan("")), "Zeit", true, ""},
    };
    const std::string original = readAll(t.dbPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(pfs::atomicReplace(t.dbPath(), original));
        patch(t.dbPath(), rec + c.at, c.bytes);
        t.open();
        EXPECT_EQ(t.fieldByName(c.field).isNull(), c.null);
        EXPECT_EQ(t.fieldByName(c.field).asString(), c.text);
        t.close();
    }
}

TEST_F(RealTables, MemoLengthsAroundAParagraphReadBack) {
    Table t;
    create(t, "memo.db", {{"Notiz", FieldType::Memo, 10}});
    const std::vector<std::size_t> lengths = {15, 16, 17, 80, 2047, 2048, 5000};
    for (std::size_t n : lengths) {
        t.append();
        t.fieldByName("Notiz").setAsString(std::string(n, static_cast<char>('a' + n % 26)));
        t.post();
    }
    openAgain(t);
    for (std::size_t n : lengths) {
        EXPECT_EQ(t.fieldByName("Notiz").asString(), std::string(n, static_cast<char>('a' + n % 26)));
        t.next();
    }
}

// The byte ranges in which two files differ.
std::vector<std::pair<std::size_t, std::size_t>> differences(const std::string& a, const std::string& b) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const bool same = i < a.size() && i < b.size() && a[i] == b[i];
        if (same) continue;
        if (!out.empty() && out.back().second == i)
            out.back().second = i + 1;
        else
            out.emplace_back(i, i + 1);
    }
    return out;
}

TEST_F(RealTables, APostWritesOnlyTheBlocksItChanged) {
    Table t;
    create(t, "gross.db", {{"Name", FieldType::Alpha, 60}, {"Zahl", FieldType::Long}});
    t.beginBatch();
    for (int i = 0; i < 1000; ++i) { // 64-byte records: 63 to a block, 16 blocks
        t.append();
        t.fieldByName("Name").setAsString("Zeile " + std::to_string(i));
        t.fieldByName("Zahl").setAsInteger(i);
        t.post();
    }
    t.endBatch();
    const std::size_t header = headerSize(readAll(t.dbPath()));
    // Every difference lies in the fixed header or in the given number of blocks.
    auto expectBlocks = [&](const std::string& before, std::size_t blocks) {
        std::set<std::size_t> touched;
        for (const auto& [from, to] : differences(before, readAll(t.dbPath()))) {
            if (to <= 0x58) continue;
            ASSERT_GE(from, header);
            for (std::size_t i = from; i < to; ++i)
                touched.insert((i - header) / 4096);
        }
        EXPECT_EQ(touched.size(), blocks);
    };
    std::string before = readAll(t.dbPath());
    t.setRecNo(500);
    t.edit();
    t.fieldByName("Zahl").setAsInteger(-1);
    t.post();
    expectBlocks(before, 1);

    before = readAll(t.dbPath());
    t.setRecNo(10);
    t.insert(); // into a full block: it splits, and the block after it learns its new neighbour
    t.fieldByName("Name").setAsString("neu");
    t.post();
    expectBlocks(before, 3);

    before = readAll(t.dbPath());
    t.setRecNo(700);
    t.deleteRecord();
    expectBlocks(before, 1);

    // The rows are those of the posts, in their order.
    std::vector<std::pair<std::string, int>> expected;
    for (int i = 0; i < 1000; ++i)
        expected.emplace_back("Zeile " + std::to_string(i), i);
    expected[499].second = -1;
    expected.insert(expected.begin() + 9, {"neu", 0});
    expected.erase(expected.begin() + 699);
    openAgain(t);
    std::vector<std::pair<std::string, int>> got;
    for (t.first(); !t.eof(); t.next())
        got.emplace_back(t.fieldByName("Name").asString(), t.fieldByName("Zahl").asInteger());
    EXPECT_EQ(got, expected);
}

TEST_F(RealTables, BlobSpaceNoLongerReferencedIsReused) {
    Table t;
    create(t, "blob.db", {{"Name", FieldType::Alpha, 8}, {"Notiz", FieldType::Memo, 4}});
    t.append();
    t.post();
    for (int i = 0; i < 60; ++i) {
        t.edit();
        // Small memos share a 4 KB block, large ones take blocks of their own.
        t.fieldByName("Notiz").setAsString(std::string(i % 2 ? 100 : 5000, static_cast<char>('a' + i % 26)));
        t.post();
    }
    // The header block, and at most the blocks of the two memos last written and the one before.
    EXPECT_LE(std::filesystem::file_size(t.mbPath()), 7u * 4096);
    openAgain(t);
    EXPECT_EQ(t.fieldByName("Notiz").asString(), std::string(100, static_cast<char>('a' + 59 % 26)));
}

// Two objects (as two programs) writing one table: each change goes onto what the other wrote since, never
// over it with rows read before: an edit keeps its own fields and the other writer's, its row found where
// it is now; a change that cannot be placed is refused, and the object then shows the rows of the files.
TEST_F(RealTables, TwoWritersOfOneTableKeepEachOthersChanges) {
    Table a, b;
    create(a, "zwei.db",
           {{"Name", FieldType::Alpha, 8}, {"Zahl", FieldType::Long}, {"Notiz", FieldType::Memo, 2}});
    b.setDatabaseName(dir.path());
    b.setTableName("zwei.db");
    b.open();
    auto add = [](Table& t, const std::string& name) {
        t.append();
        t.fieldByName("Name").setAsString(name);
        t.fieldByName("Zahl").setAsInteger(0);
        t.fieldByName("Notiz").setAsString("Notiz von " + name);
        t.post();
    };
    auto at = [](Table& t, const std::string& name) {
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName("Name").asString() == name) return;
        ADD_FAILURE() << name << " not found";
    };
    // Name, Zahl and Notiz of every row as a third reader finds them.
    auto rows = [&] {
        Table r;
        r.setDatabaseName(dir.path());
        r.setTableName("zwei.db");
        r.open();
        std::vector<std::string> got;
        for (r.first(); !r.eof(); r.next())
            got.push_back(r.fieldByName("Name").asString() + " " + r.fieldByName("Zahl").asString() + " " +
                          r.fieldByName("Notiz").asString());
        return got;
    };
    add(a, "a1");
    add(b, "b1"); // b has not read a1
    add(a, "a2");
    add(b, "b3");
    EXPECT_EQ(rows(), (std::vector<std::string>{"a1 0 Notiz von a1", "b1 0 Notiz von b1", "a2 0 Notiz von a2",
                                                "b3 0 Notiz von b3"}));

    // Both edit one row: each keeps the field it set, and the posts go into the block of the row (the
    // file stays the same file).
    struct stat before {};
    ASSERT_EQ(::stat(a.dbPath().c_str(), &before), 0);
    at(a, "b1");
    a.edit();
    a.fieldByName("Zahl").setAsInteger(7);
    a.post();
    at(b, "b1");
    b.edit(); // b still holds Zahl 0
    b.fieldByName("Notiz").setAsString("neu von b");
    b.post();
    struct stat after {};
    ASSERT_EQ(::stat(a.dbPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the table was written whole";
    EXPECT_EQ(rows(), (std::vector<std::string>{"a1 0 Notiz von a1", "b1 7 neu von b", "a2 0 Notiz von a2",
                                                "b3 0 Notiz von b3"}));

    // The other writer put a row in front of it: the row is found where it is now; a delete of a row the
    // other changed takes it all the same.
    at(a, "a2");
    a.edit();
    a.fieldByName("Zahl").setAsInteger(2);
    b.first();
    b.insert();
    b.fieldByName("Name").setAsString("b0");
    b.post();
    a.post();
    at(b, "a2");
    b.deleteRecord(); // b holds a2 with Zahl 0
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"b0  ", "a1 0 Notiz von a1", "b1 7 neu von b", "b3 0 Notiz von b3"}));

    // A row the other writer moved and changed cannot be told: refused, and the rows are the file's.
    at(a, "b1");
    a.edit();
    a.fieldByName("Zahl").setAsInteger(99);
    b.first();
    b.deleteRecord();
    at(b, "b1");
    b.edit();
    b.fieldByName("Zahl").setAsInteger(8);
    b.post();
    try {
        a.post();
        ADD_FAILURE() << "the post was taken";
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::State);
    }
    EXPECT_EQ(a.state(), State::Browse);
    EXPECT_EQ(a.recordCount(), 3);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a1 0 Notiz von a1", "b1 8 neu von b", "b3 0 Notiz von b3"}));

    // A batch whose file the other writer changed before it was written is refused whole.
    a.beginBatch();
    at(a, "a1");
    a.edit();
    a.fieldByName("Zahl").setAsInteger(5);
    a.post();
    add(b, "b2");
    EXPECT_THROW(a.endBatch(), TableError);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a1 0 Notiz von a1", "b1 8 neu von b", "b3 0 Notiz von b3",
                                                "b2 0 Notiz von b2"}));
    EXPECT_EQ(a.recordCount(), 4);
}

// A post gives its journal its name only once it is written whole, so a torn one is no crash's: refused by
// its name, and it and the table stay as they are.
TEST_F(RealTables, AJournalThatIsTornIsRefusedByNameWithoutTouchingTheTable) {
    Table t;
    create(t, "j.db", {{"Name", FieldType::Alpha, 8}});
    t.append();
    t.fieldByName("Name").setAsString("x");
    t.post();
    t.close();
    const std::string before = readAll(t.dbPath());
    for (const std::string& journal : {std::string("PXJRNL01 torn"), std::string(300, '\x7F')}) {
        ASSERT_TRUE(pfs::atomicReplace(t.journalPath(), journal));
        try {
            t.open();
            ADD_FAILURE() << "a torn journal was taken";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::LogRefused);
            EXPECT_EQ(e.file(), t.journalPath().string());
        }
        EXPECT_EQ(readAll(t.journalPath()), journal);
        EXPECT_EQ(readAll(t.dbPath()), before);
    }
}

TEST_F(RealTables, AFailedBatchLeavesTheTableAsItWasAndCancelBatchDropsItsPosts) {
    Table t;
    create(t, "b.db", {{"Name", FieldType::Alpha, 8}, {"Zahl", FieldType::Long}});
    t.append();
    t.fieldByName("Name").setAsString("alt");
    t.post();
    t.beginBatch();
    for (int i = 0; i < 5; ++i) {
        t.append();
        t.fieldByName("Zahl").setAsInteger(i);
        t.post();
    }
    t.cancelBatch();
    EXPECT_EQ(t.recordCount(), 1);
    openAgain(t);
    EXPECT_EQ(t.recordCount(), 1);

    // The directory cannot be written: the batch's write fails as a whole.
    t.beginBatch();
    t.append();
    t.post();
    std::filesystem::permissions(dir.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool rootCanWrite = ::geteuid() == 0;
    if (!rootCanWrite) {
        EXPECT_THROW(t.endBatch(), TableError);
        EXPECT_EQ(t.recordCount(), 1);
    } else {
        t.endBatch();
    }
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    openAgain(t);
    EXPECT_EQ(t.recordCount(), rootCanWrite ? 2 : 1);
}

TEST_F(RealTables, TheScratchFilesOfWritesThatWereKilledAreRemovedAtTheNextOpen) {
    Table t;
    create(t, "scrap.db", {{"Name", FieldType::Alpha, 10}});
    t.append();
    t.fieldByName("Name").setAsString("bleibt");
    t.post();
    t.close();
    // The scratch files of an atomic replace ("." + name + "." + six characters) of the journal, the .db
    // and the .mb go; files that only look alike stay.
    const std::string journal = t.journalPath().filename().string();
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {{"." + journal + ".Ab12Cd", true},   {"." + journal + ".x9Y8z7", true},
                          {".scrap.db.Ab12Cd", true},          {".scrap.mb.Ab12Cd", true},
                          {"." + journal + ".toolong", false}, {".other.db.jnl.Ab12Cd", false},
                          {".other.db.Ab12Cd", false},         {journal + ".Ab12Cd", false}};
    for (const auto& c : cases)
        ASSERT_TRUE(pfs::atomicReplace(dir.path() / c.name, "PXJRNL01 torn"));
    t.open();
    t.first();
    EXPECT_EQ(t.fieldByName("Name").asString(), "bleibt");
    for (const auto& c : cases)
        EXPECT_NE(pfs::exists(dir.path() / c.name), c.removed) << c.name;
}

// --- killed in the middle ------------------------------------------------------------------------------

std::string memoOf(int i) {
    return "Notiz " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 37 % 3000), 'a' + i % 26);
}

std::vector<FieldDef> killFields() {
    return {{"Name", FieldType::Alpha, 10},
            {"Zahl", FieldType::Long},
            {"Notiz", FieldType::Memo, 4},
            {"Map", FieldType::Blob, 0}};
}

// The table after posts 0..last of the sequence the child runs: each post i appends a row (every tenth
// post), deletes one (every fifteenth) or edits one, giving it Zahl i and the memo and map of i.
struct Model {
    std::vector<int> rows;
    explicit Model(int seed) : rows(static_cast<std::size_t>(seed), -1) {}
    // The row a post touches, or -1 for an append; applies it.
    int apply(int i) {
        if (i % 10 == 9 || rows.empty()) {
            rows.push_back(i);
            return -1;
        }
        const int r = static_cast<int>(static_cast<unsigned>(i) * 7919u % rows.size());
        if (i % 15 == 14) {
            rows.erase(rows.begin() + r);
            return r;
        }
        rows[static_cast<std::size_t>(r)] = i;
        return r;
    }
};

void runPost(Table& w, int i, std::size_t rowsBefore) {
    if (i % 10 == 9 || rowsBefore == 0) {
        w.append();
    } else {
        const int r = static_cast<int>(static_cast<unsigned>(i) * 7919u % rowsBefore);
        w.setRecNo(r + 1);
        if (i % 15 == 14) {
            w.deleteRecord();
            return;
        }
        w.edit();
    }
    w.fieldByName("Name").setAsString("r" + std::to_string(i));
    w.fieldByName("Zahl").setAsInteger(i);
    w.fieldByName("Notiz").setAsString(memoOf(i));
    w.fieldByName("Map").setAsBytes(Bytes(i % 3 ? 256 : 6000, static_cast<std::uint8_t>(i)));
    w.post();
}

// Forks a child that runs `work` (which writes one byte to the pipe after each step), waits for `steps`
// bytes, then kills it.
template <class Work> void killAfter(int steps, Work work) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        try {
            work(ready[1]);
        } catch (...) {
        }
        _exit(2);
    }
    ::close(ready[1]);
    char c;
    for (int i = 0; i < steps; ++i)
        ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child stopped early";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ::close(ready[0]);
}

TEST_F(RealTables, AProcessKilledInTheMiddleOfPostsLeavesTheOldOrTheNewTable) {
    constexpr int kSeed = 30;
    Table t;
    create(t, "kill.db", killFields());
    t.beginBatch();
    for (int i = 0; i < kSeed; ++i) {
        t.append();
        t.fieldByName("Zahl").setAsInteger(-1);
        t.post();
    }
    t.endBatch();
    t.close();
    std::mt19937 random(17);
    Model state(kSeed); // what the table holds before post `next`
    int next = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int steps = 20 + static_cast<int>(random() % 60);
        killAfter(steps, [&](int out) {
            Table w;
            w.setDatabaseName(dir.path());
            w.setTableName("kill.db");
            w.open();
            for (int i = next;; ++i) {
                runPost(w, i, static_cast<std::size_t>(w.recordCount()));
                if (write(out, "x", 1) != 1) _exit(1);
            }
        });
        t.open();
        std::vector<int> got;
        int last = -1;
        for (t.first(); !t.eof(); t.next()) {
            const int z = t.fieldByName("Zahl").asInteger();
            got.push_back(z);
            last = std::max(last, z);
            if (z < 0) continue;
            ASSERT_EQ(t.fieldByName("Name").asString(), "r" + std::to_string(z));
            ASSERT_EQ(t.fieldByName("Notiz").asString(), memoOf(z));
            ASSERT_EQ(t.fieldByName("Map").asBytes(),
                      Bytes(z % 3 ? 256 : 6000, static_cast<std::uint8_t>(z)));
        }
        t.close();
        EXPECT_FALSE(std::filesystem::exists(t.journalPath()));
        // Nor the scratch file of a journal being written when the writer was killed.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string().rfind(".kill.db.jnl.", 0), 0u) << e.path();
        // The table must be exactly what the posts up to one of them make, and hold at least every post
        // the child reported done.
        int matched = got == state.rows ? next - 1 : -2;
        for (int i = next; matched == -2 && i <= std::max(last, next) + 2; ++i) {
            state.apply(i);
            if (got == state.rows) matched = i;
        }
        ASSERT_NE(matched, -2) << "the table is neither before nor after a post";
        ASSERT_GE(matched, next + steps - 1);
        next = matched + 1;
    }
}

TEST_F(RealTables, AProcessKilledInTheMiddleOfABatchLeavesAllOrNoneOfIt) {
    constexpr int kSeed = 20;
    Table t;
    create(t, "batch.db", killFields());
    t.beginBatch();
    for (int i = 0; i < kSeed; ++i) {
        t.append();
        t.fieldByName("Zahl").setAsInteger(0);
        t.post();
    }
    t.endBatch();
    t.close();
    std::mt19937 random(29);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        killAfter(3 + static_cast<int>(random() % 8), [&](int out) {
            Table w;
            w.setDatabaseName(dir.path());
            w.setTableName("batch.db");
            w.open();
            w.last();
            for (int k = w.fieldByName("Zahl").asInteger() + 1;; ++k) {
                // One batch: every row takes the number k, and one row is appended.
                w.beginBatch();
                for (w.first(); !w.eof(); w.next()) {
                    w.edit();
                    w.fieldByName("Zahl").setAsInteger(k);
                    w.fieldByName("Notiz").setAsString(memoOf(k));
                    w.post();
                }
                w.append();
                w.fieldByName("Zahl").setAsInteger(k);
                w.fieldByName("Notiz").setAsString(memoOf(k));
                w.post();
                w.endBatch();
                if (write(out, "x", 1) != 1) _exit(1);
            }
        });
        t.open();
        t.first();
        const int k = t.fieldByName("Zahl").asInteger();
        EXPECT_EQ(t.recordCount(), kSeed + k);
        for (; !t.eof(); t.next()) {
            ASSERT_EQ(t.fieldByName("Zahl").asInteger(), k);
            if (k > 0) {
                ASSERT_EQ(t.fieldByName("Notiz").asString(), memoOf(k));
            }
        }
        t.close();
    }
}

} // namespace
