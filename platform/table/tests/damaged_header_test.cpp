// A project table with one wrong byte in its header, at every place of the header and with two kinds of
// wrong value: the open either reads the table as before, or (damaged) the salvaging open that Topaxa's
// rebuild makes with the family's structure reads every row whole, in the family's types (the rebuild moves
// them by position). Only the places of the password's key may refuse the table, as a
// protected one. The damaged file itself is never changed by the open.
#include "platform/table/schemas/schemas.h"
#include "platform/table/table.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace platform::table;
namespace pfs = platform::fs;
namespace stdfs = std::filesystem;
using schemas::Family;

namespace {

// Every value of every row by position: texts as the field reads, blobs and bytes as their bytes in hex.
using Rows = std::vector<std::vector<std::string>>;

Rows rowsOf(Table& t) {
    Rows rows;
    for (t.first(); !t.eof(); t.next()) {
        std::vector<std::string> row;
        for (int i = 0; i < t.fieldCount(); ++i) {
            Field& f = t.field(i);
            if (f.isNull()) {
                row.push_back("<null>");
            } else if (isBlobType(f.type()) || f.type() == FieldType::Bytes) {
                std::ostringstream hex;
                for (std::uint8_t b : f.asBytes())
                    hex << std::hex << int(b) << '.';
                row.push_back(hex.str());
            } else {
                row.push_back(f.asString());
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

enum class Outcome { Read, Rebuilt, Partly, Refused };

struct Result {
    Outcome outcome;
    Rows rows;
    std::string why;
};

// The open of a project table as Topaxa does it, and the salvaging open of its rebuild where the table is
// damaged or of another structure.
Result openOrRebuild(const stdfs::path& dir, const std::string& name, Family family) {
    {
        Table t;
        t.setDatabaseName(dir);
        t.setTableName(name);
        t.fieldDefs() = schemas::fieldsOf(family);
        try {
            t.open();
            if (schemas::matchesFamily(family, t.fieldDefs())) return {Outcome::Read, rowsOf(t), {}};
        } catch (const TableError& e) {
            if (e.kind() == ErrorKind::Password) return {Outcome::Refused, {}, e.what()};
            if (e.kind() != ErrorKind::Damaged && e.kind() != ErrorKind::BlobDamaged)
                return {Outcome::Refused, {}, std::string("not damage: ") + e.what()};
        }
    }
    Table old;
    old.setDatabaseName(dir);
    old.setTableName(name);
    try {
        old.open(true, schemas::fieldsOf(family));
    } catch (const TableError& e) {
        if (e.kind() == ErrorKind::Password) return {Outcome::Refused, {}, e.what()};
        return {Outcome::Partly, {}, e.what()};
    }
    // The rebuild moves the rows by position into the family's structure: the types must be the family's.
    const auto& known = schemas::fieldsOf(family);
    bool sameTypes = old.fieldCount() == static_cast<int>(known.size());
    for (int i = 0; sameTypes && i < old.fieldCount(); ++i) {
        const FieldDef read{old.field(i).name(), old.field(i).type(), old.field(i).size()};
        sameTypes = read.type == known[static_cast<std::size_t>(i)].type &&
                    physicalSize(read) == physicalSize(known[static_cast<std::size_t>(i)]);
    }
    const bool whole = sameTypes && old.lostBlobs() == 0 && old.lostBlocks() == 0;
    return {whole ? Outcome::Rebuilt : Outcome::Partly, rowsOf(old), {}};
}

// Plainly, without the sync of an atomic replace: thousands of cases, none of them meets a crash.
void write(const stdfs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.flush());
}

struct DamagedHeader : ::testing::Test {
    pfs::TempDir work{"damaged-header"};

    // The file, with its blob file where it has one, placed alone in a clean folder.
    stdfs::path place(const std::string& name, const std::string& db, const std::optional<std::string>& mb) {
        const stdfs::path dir = work.path() / "case";
        stdfs::create_directories(dir);
        write(dir / name, db);
        if (mb) write(dir / (stdfs::path(name).stem().string() + ".mb"), *mb);
        return dir;
    }

    // Every byte of the header, XOR 0xFF and +1.
    void everyHeaderByte(const std::string& name, Family family, const std::string& db,
                         const std::optional<std::string>& mb) {
        const Result sound = openOrRebuild(place(name, db, mb), name, family);
        ASSERT_EQ(sound.outcome, Outcome::Read) << sound.why;
        ASSERT_FALSE(sound.rows.empty());
        // The header's content ends where its word at 0x51 says; zeros fill its last 2 KB block after that,
        // which nothing reads: their first bytes stand for them.
        const std::size_t content = static_cast<std::uint8_t>(db[0x51]) | static_cast<std::uint8_t>(db[0x52])
                                                                              << 8;
        ASSERT_LT(content + 16, db.size());
        std::map<Outcome, int> seen;
        for (std::size_t at = 0; at < content + 16; ++at)
            for (int kind = 0; kind < 2; ++kind) {
                std::string bad = db;
                bad[at] = static_cast<char>(kind == 0 ? bad[at] ^ 0xFF : bad[at] + 1);
                const stdfs::path dir = place(name, bad, mb);
                const Result r = openOrRebuild(dir, name, family);
                ++seen[r.outcome];
                SCOPED_TRACE(name + " byte 0x" + [&] {
                    std::ostringstream s;
                    s << std::hex << at << (kind == 0 ? " xor 0xff" : " +1");
                    return s.str();
                }());
                EXPECT_EQ(pfs::readFile(dir / name), bad); // the damaged file as it was
                // The password's key: its old place and the data header's.
                const bool key = (at >= 0x25 && at < 0x29) || (at >= 0x5C && at < 0x60);
                if (r.outcome == Outcome::Refused) {
                    EXPECT_TRUE(key) << r.why;
                    continue;
                }
                EXPECT_NE(r.outcome, Outcome::Partly);
                EXPECT_EQ(r.rows, sound.rows);
            }
        std::printf("%s: %d read, %d rebuilt whole, %d refused as protected\n", name.c_str(),
                    seen[Outcome::Read], seen[Outcome::Rebuilt], seen[Outcome::Refused]);
        // The header's places that matter were met both ways: read as it is, and rebuilt.
        EXPECT_GT(seen[Outcome::Read], 0);
        EXPECT_GT(seen[Outcome::Rebuilt], 0);
    }
};

// The Profibus demo's tables, as the demo project maker writes them.
TEST_F(DamagedHeader, EveryByteOfTheDemoTablesHeadersReadsOrRebuildsEveryRow) {
    const stdfs::path demo = work.path() / "demo";
    ASSERT_EQ(std::system((std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + demo.string() +
                           " >/dev/null")
                              .c_str()),
              0);
    const stdfs::path data = demo / "Demo" / "Profibus";
    const struct {
        const char* name;
        Family family;
    } tables[] = {{"LANS.DB", Family::Lan},
                  {"H0.db", Family::DPHost},
                  {"K0.db", Family::DPSlave},
                  {"M0.db", Family::DPModul}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        const auto db = pfs::readFile(data / t.name);
        ASSERT_TRUE(db);
        everyHeaderByte(t.name, t.family, *db,
                        pfs::readFile(data / (stdfs::path(t.name).stem().string() + ".mb")));
    }
}

// A table of several blocks whose list is not in file order (a block emptied, left and used again), so that
// the first and the last block and the count each say something of their own.
TEST_F(DamagedHeader, EveryByteOfAHeaderOverSeveralBlocksReadsOrRebuildsEveryRow) {
    const stdfs::path dir = work.path() / "made";
    stdfs::create_directories(dir);
    Table t;
    t.setDatabaseName(dir);
    t.setTableName("K7.db");
    t.fieldDefs() = schemas::fieldsOf(Family::DPSlave);
    t.createTable();
    t.open();
    for (int i = 0; i < 30; ++i) {
        t.append();
        t.fieldByName("SlaveIndex").setAsInteger(i);
        t.fieldByName("SlaveName").setAsString("Slave " + std::to_string(i));
        t.fieldByName("BusAdresse").setAsInteger(3 + i);
        t.post();
    }
    int recordSize = 0;
    for (const auto& f : schemas::fieldsOf(Family::DPSlave))
        recordSize += physicalSize(f);
    const int perBlock = (4096 - 6) / recordSize;
    t.setRecNo(perBlock + 1); // the second block, emptied
    for (int i = 0; i < perBlock; ++i)
        t.deleteRecord();
    for (int i = 0; i < 3; ++i) {
        t.append();
        t.fieldByName("SlaveName").setAsString("Neu " + std::to_string(i));
        t.post();
    }
    t.close();
    const auto db = pfs::readFile(t.dbPath());
    ASSERT_TRUE(db);
    ASSERT_GE(db->size(), 0x800u + 5 * 4096);
    everyHeaderByte("K7.db", Family::DPSlave, *db, std::nullopt);
}

} // namespace
