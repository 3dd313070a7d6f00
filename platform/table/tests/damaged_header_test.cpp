// A project table with one wrong byte in its header, at every place of the header and with two kinds of
// wrong value: the open either reads the table as before, or (damaged) the salvaging open that Topaxa's
// rebuild makes with the family's structure reads every row whole, in the family's types (the rebuild moves
// them by position). Only the places of the password's key may refuse the table, as a
// protected one. The damaged file itself is never changed by the open.
// Tables of several blocks damaged at every header field, every link and fill word of every block and every
// 512-byte sector: each row the damage did not touch comes along in its place, and the open counts the rows
// it could not read.
#include "platform/table/schemas/schemas.h"
#include "platform/table/table.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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
    int lost = 0;        // rows the salvaging open could not read (-1: it cannot tell how many)
    int counted = -1;    // the rows the header counts, where it is the table's (-1: nothing says it is)
    bool ordered = true; // the links vouch for the order of the rows
    int vouched = -1;    // the rows the table's own chain vouches for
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
        return {Outcome::Partly, {}, e.what(), -1};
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
    return {whole ? Outcome::Rebuilt : Outcome::Partly,
            rowsOf(old),
            {},
            old.lostRows(),
            old.countedRows(),
            old.orderProven(),
            old.vouchedRows()};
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

namespace {

std::size_t word(const std::string& db, std::size_t at) {
    return static_cast<std::uint8_t>(db[at]) | static_cast<std::size_t>(static_cast<std::uint8_t>(db[at + 1]))
                                                   << 8;
}

void putWord(std::string& db, std::size_t at, std::size_t v) {
    db[at] = static_cast<char>(v & 0xFF);
    db[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

// A sound file as its header and block list lay it out: where each block and each row lies.
struct Layout {
    std::size_t header = 0, block = 0, blocks = 0, record = 0;
    std::vector<std::size_t> rowAt; // in table order
};

Layout layoutOf(const std::string& db) {
    Layout l;
    l.record = word(db, 0x00);
    l.header = word(db, 0x02);
    l.block = static_cast<std::uint8_t>(db[0x05]) * 1024u;
    l.blocks = (db.size() - l.header) / l.block;
    for (std::size_t b = word(db, 0x0E); b != 0; b = word(db, l.header + (b - 1) * l.block)) {
        const std::size_t at = l.header + (b - 1) * l.block;
        const std::size_t count = (static_cast<std::int16_t>(word(db, at + 4)) + l.record) / l.record;
        for (std::size_t k = 0; k < count; ++k)
            l.rowAt.push_back(at + 6 + k * l.record);
    }
    return l;
}

struct Damage {
    std::string what;
    std::string bytes;
};

// Each field of the header zeros, ones, and the value one more.
std::vector<Damage> headerFieldDamages(const std::string& db) {
    const struct {
        const char* name;
        std::size_t at, size;
    } fields[] = {{"record size", 0x00, 2}, {"header size", 0x02, 2},   {"file type", 0x04, 1},
                  {"block size", 0x05, 1},  {"row count", 0x06, 4},     {"next block", 0x0A, 2},
                  {"file blocks", 0x0C, 2}, {"first block", 0x0E, 2},   {"last block", 0x10, 2},
                  {"field count", 0x21, 2}, {"key fields", 0x23, 2},    {"password", 0x25, 4},
                  {"sort order", 0x29, 1},  {"change count", 0x2D, 1},  {"version", 0x39, 1},
                  {"max blocks", 0x3A, 2},  {"autoincrement", 0x49, 4}, {"header length", 0x51, 2},
                  {"version 2", 0x58, 2},   {"version 3", 0x5A, 2},     {"password 2", 0x5C, 4},
                  {"field ids", 0x64, 2},   {"code page", 0x6A, 2},     {"descriptors", 0x78, 2}};
    std::vector<Damage> out;
    for (const auto& f : fields) {
        std::string zeros = db, ones = db, plus = db;
        std::fill_n(zeros.begin() + static_cast<std::ptrdiff_t>(f.at), f.size, '\0');
        std::fill_n(ones.begin() + static_cast<std::ptrdiff_t>(f.at), f.size, '\xFF');
        for (std::size_t i = 0; i < f.size && ++plus[f.at + i] == 0; ++i) {
        }
        out.push_back({std::string(f.name) + " zeros", zeros});
        out.push_back({std::string(f.name) + " ones", ones});
        out.push_back({std::string(f.name) + " +1", plus});
    }
    return out;
}

// Every kind of damage to the fields of the header, the heads of the blocks and the sectors of a file; in a
// file of several blocks each damage of a block also with the whole header zeroed (where only the other
// blocks can place it).
std::vector<Damage> damagesOf(const std::string& db) {
    const Layout l = layoutOf(db);
    std::vector<Damage> out;
    const std::string noHeader = std::string(l.header, '\0') + db.substr(l.header);
    auto add = [&](std::string what, std::string bytes) {
        if (bytes == db) return;
        const bool inBlocks = bytes.compare(0, l.header, db, 0, l.header) == 0;
        out.push_back({what, bytes});
        if (inBlocks && l.blocks > 1)
            out.push_back(
                {what + ", the header zeroed", noHeader.substr(0, l.header) + bytes.substr(l.header)});
    };
    auto fill = [&](std::size_t at, std::size_t n, char v) {
        std::string d = db;
        std::fill_n(d.begin() + static_cast<std::ptrdiff_t>(at), n, v);
        return d;
    };
    for (const Damage& d : headerFieldDamages(db))
        add(d.what, d.bytes);
    add("four zero bytes at 0", fill(0, 4, 0));
    add("the fixed header zeroed", fill(0, 0x78, 0));
    add("the whole header zeroed", fill(0, l.header, 0));
    // The head of every block: its link to the next block and back, and its fill word.
    for (std::size_t b = 1; b <= l.blocks; ++b) {
        const std::size_t at = l.header + (b - 1) * l.block;
        const std::string where = "block " + std::to_string(b) + " ";
        for (const auto& [name, off] : {std::pair<const char*, std::size_t>{"next", 0}, {"back", 2}}) {
            for (std::size_t v = 0; v <= l.blocks + 1; ++v) {
                std::string d = db;
                putWord(d, at + off, v);
                add(where + name + " = " + std::to_string(v), d);
            }
            std::string d = db;
            putWord(d, at + off, word(db, at + off) ^ 0xFFFF);
            add(where + name + " inverted", d);
        }
        const std::size_t fillWord = word(db, at + 4);
        for (const auto& [name, v] : {std::pair<const char*, std::size_t>{"zero", 0},
                                      {"inverted", fillWord ^ 0xFFFF},
                                      {"+1", fillWord + 1},
                                      {"a record more", fillWord + l.record},
                                      {"a record less", fillWord - l.record}}) {
            std::string d = db;
            putWord(d, at + 4, v & 0xFFFF);
            add(where + "fill " + name, d);
        }
    }
    for (std::size_t b = 1; b <= l.blocks; ++b)
        add("block " + std::to_string(b) + " zeroed", fill(l.header + (b - 1) * l.block, l.block, 0));
    for (std::size_t s = 0; s * 512 < db.size(); ++s)
        add("sector " + std::to_string(s) + " zeroed",
            fill(s * 512, std::min<std::size_t>(512, db.size() - s * 512), 0));
    return out;
}

// The rows a damaged file gives against the sound rows: each row the damage did not touch comes along in
// its place; a touched row comes along in its place (as its bytes now read) or not at all; nothing else
// comes along, and the open counts the rows it did not bring.
void expectEveryUntouchedRow(const Result& r, const Rows& sound, const std::vector<bool>& touched,
                             bool headerGone) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        if (!touched[i]) {
            EXPECT_TRUE(j < r.rows.size() && r.rows[j] == sound[i]) << "row " << i << " did not come along";
            ++j;
            continue;
        }
        std::size_t k = i + 1;
        while (k < sound.size() && touched[k])
            ++k;
        if (j < r.rows.size() && (k == sound.size() || r.rows[j] != sound[k])) ++j;
    }
    EXPECT_EQ(j, r.rows.size()) << "rows came along that the table did not hold";
    // Without the header's count, a block whose head is gone leaves open how many rows it held.
    if (r.lost != -1 || !headerGone) {
        EXPECT_EQ(r.lost, static_cast<int>(sound.size() - r.rows.size())) << "rows counted as lost";
    }
}

struct DamagedBlocks : DamagedHeader {
    // A table of the family with `rows` rows, every field holding a value of its own.
    // `seed` gives the values of another table of the same fields.
    std::string make(const std::string& name, Family family, int rows,
                     const std::function<void(Table&)>& after = {}, int seed = 0) {
        const stdfs::path dir = work.path() / "made";
        stdfs::create_directories(dir);
        Table t;
        t.setDatabaseName(dir);
        t.setTableName(name);
        t.fieldDefs() = schemas::fieldsOf(family);
        t.createTable();
        t.open();
        for (int row = 0; row < rows; ++row) {
            const int i = row + seed;
            t.append();
            for (int k = 0; k < t.fieldCount(); ++k) {
                Field& f = t.field(k);
                const std::string text = std::to_string(i) + "." + std::to_string(k);
                switch (f.type()) {
                case FieldType::Alpha:
                    f.setAsString(text.substr(0, static_cast<std::size_t>(f.size())));
                    break;
                case FieldType::Logical:
                    f.setAsBoolean((i + k) % 2 == 0);
                    break;
                case FieldType::Bytes:
                    f.setAsBytes(platform::bytes::Bytes(static_cast<std::size_t>(f.size()),
                                                        static_cast<std::uint8_t>(i * 7 + k + 1)));
                    break;
                case FieldType::Blob:
                    break;
                default:
                    f.setAsInteger(i * 1000 + k);
                }
            }
            t.post();
        }
        if (after) after(t);
        t.close();
        return *pfs::readFile(dir / name);
    }

    // The damaged file opened as Topaxa opens it, the file left as it was; nothing where it is refused, which
    // only the places of the password may make it (counted in `seen`).
    std::optional<Result> openDamaged(const std::string& name, Family family, const Damage& d,
                                      std::map<std::string, int>& seen) {
        const stdfs::path dir = place(name, d.bytes, std::nullopt);
        Result r = openOrRebuild(dir, name, family);
        EXPECT_EQ(pfs::readFile(dir / name), d.bytes);
        if (r.outcome != Outcome::Refused) return r;
        EXPECT_NE(d.what.find("password"), std::string::npos) << r.why;
        ++seen["refused as protected"];
        return std::nullopt;
    }
    static void printSeen(const std::string& name, std::size_t rows, std::size_t blocks,
                          const std::map<std::string, int>& seen) {
        std::printf("%s (%zu rows in %zu blocks):", name.c_str(), rows, blocks);
        for (const auto& [what, n] : seen)
            std::printf(" %d %s", n, what.c_str());
        std::printf("\n");
    }

    void everyDamage(const std::string& name, Family family, const std::string& db) {
        const Result sound = openOrRebuild(place(name, db, std::nullopt), name, family);
        ASSERT_EQ(sound.outcome, Outcome::Read) << sound.why;
        const Layout l = layoutOf(db);
        ASSERT_EQ(l.rowAt.size(), sound.rows.size());
        std::map<std::string, int> seen;
        for (const Damage& d : damagesOf(db)) {
            SCOPED_TRACE(name + ": " + d.what);
            const auto opened = openDamaged(name, family, d, seen);
            if (!opened) continue;
            const Result& r = *opened;
            std::vector<bool> touched;
            for (std::size_t at : l.rowAt)
                touched.push_back(d.bytes.compare(at, l.record, db, at, l.record) != 0);
            const bool headerGone = d.what.find("the header zeroed") != std::string::npos;
            expectEveryUntouchedRow(r, sound.rows, touched, headerGone);
            ++seen[r.outcome == Outcome::Read ? "read"
                   : r.lost == 0              ? "rebuilt whole"
                   : r.lost > 0               ? "rebuilt in part"
                                              : "rebuilt in part, the count lost with the header"];
        }
        printSeen(name, sound.rows.size(), l.blocks, seen);
    }
};

// The module table of three blocks (3, 3 and 1 rows), and a slave table whose list of blocks is not in file
// order (a block emptied, left and used again at the end of the list), and the demo's module table of one
// block.
TEST_F(DamagedBlocks, EveryFieldLinkFillWordAndSectorOfATableOfSeveralBlocksKeepsTheRowsItDidNotTouch) {
    const stdfs::path demo = work.path() / "demo";
    ASSERT_EQ(std::system((std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + demo.string() +
                           " >/dev/null")
                              .c_str()),
              0);
    everyDamage("M0.db", Family::DPModul, *pfs::readFile(demo / "Demo" / "Profibus" / "M0.db"));
    everyDamage("M0.db", Family::DPModul, make("M0.db", Family::DPModul, 7));
    everyDamage("K7.db", Family::DPSlave, make("K7.db", Family::DPSlave, 20, [](Table& t) {
                    const int perBlock = static_cast<int>((4096 - 6) / [] {
                        int n = 0;
                        for (const auto& f : schemas::fieldsOf(Family::DPSlave))
                            n += physicalSize(f);
                        return n;
                    }());
                    t.setRecNo(perBlock + 1); // the second block, emptied
                    for (int i = 0; i < perBlock; ++i)
                        t.deleteRecord();
                    for (int i = 0; i < perBlock + 2; ++i) {
                        t.append();
                        t.fieldByName("SlaveName").setAsString("Neu " + std::to_string(i));
                        t.post();
                    }
                }));
}

} // namespace

namespace {

// What only a salvaging open may read: the plain open calls each damaged, and the salvaging open with the
// family's structure brings every row.
TEST_F(DamagedBlocks, APlainOpenRefusesABlockThatDoesNotLinkBackAFileEndingInsideABlockAndAWrongCount) {
    const std::string db = make("K7.db", Family::DPSlave, 20, [](Table& t) {
        t.last(); // the last block emptied: it stays in the file, out of the list
        while (t.recordCount() > 12)
            t.deleteRecord();
    });
    const Layout l = layoutOf(db);
    ASSERT_GE(l.blocks, 3u);
    const std::size_t second = l.header + l.block; // the head of block 2, in the list after block 1
    ASSERT_EQ(word(db, second + 2), 1u);
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"a block that does not link back", [&](std::string& d) { putWord(d, second + 2, 0); }},
        {"the file ends inside a block", [&](std::string& d) { d.resize(d.size() - 100); }},
        {"a row count other than the blocks hold",
         [&](std::string& d) { d[0x06] = static_cast<char>(d[0x06] + 1); }},
    };
    Table sound;
    sound.setDatabaseName(place("K7.db", db, std::nullopt));
    sound.setTableName("K7.db");
    sound.open();
    const Rows rows = rowsOf(sound);
    sound.close();
    ASSERT_EQ(rows.size(), 12u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = db;
        c.damage(bad);
        Table t;
        t.setDatabaseName(place("K7.db", bad, std::nullopt));
        t.setTableName("K7.db");
        try {
            t.open();
            ADD_FAILURE() << "opened as sound";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Damaged) << e.what();
        }
        t.close();
        t.open(true, schemas::fieldsOf(Family::DPSlave));
        EXPECT_EQ(rowsOf(t), rows);
        EXPECT_EQ(t.lostRows(), 0);
    }
}

// A file whose header is lost, holding a block of 2 KB with one record and, 1 KB into it, what reads as the
// head of a block of 1 KB with a record of its own: as one block of 2 KB with something behind its record,
// or as two blocks of 1 KB that do not name each other, it fits alike. Nothing is taken, and the file is
// called damaged.
TEST_F(DamagedBlocks, TwoReadingsOfOtherRowsThatFitAlikeTakeNothing) {
    const std::vector<FieldDef> known = {{"Nr", FieldType::Long}};
    std::string db(0x1000, '\0');
    const auto record = [&](std::size_t at, std::uint8_t value) {
        db[at] = static_cast<char>(0x80); // 32-bit integers big-endian with the sign bit flipped
        db[at + 3] = static_cast<char>(value);
    };
    record(0x806, 1); // head 0, 0, fill 0: one record
    record(0xC06, 2);
    const stdfs::path dir = place("N0.db", db, std::nullopt);
    Table t;
    t.setDatabaseName(dir);
    t.setTableName("N0.db");
    try {
        t.open(true, known);
        ADD_FAILURE() << "took " << t.recordCount() << " rows";
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Damaged) << e.what();
    }
    EXPECT_EQ(pfs::readFile(dir / "N0.db"), db);
}

} // namespace

namespace {

// Blocks from elsewhere in a table of several blocks: another table's block of the same fields, an older copy
// of a block (a write that was lost), a block written twice, two blocks swapped with their links, each behind
// the last block or in the place of one of the table's, and each with every field of the header damaged in
// turn. Whatever the open takes, it never takes a row twice, nor a row of another table, nor counts fewer
// rows lost than the table lost, nor vouches for an order other than the table's; and where nothing says
// otherwise (no row lost, the count of a header that agrees, the order vouched for), it took the table's
// rows, all of them, in order.
struct StrayBlocks : DamagedBlocks {
    // Block `n` of a sound file's layout (the files these are put into have the same one).
    static std::string blockOf(const std::string& db, std::size_t n) {
        const std::size_t header = word(db, 0x02), block = static_cast<std::uint8_t>(db[0x05]) * 1024u;
        return db.substr(header + (n - 1) * block, block);
    }
    static std::string withBlock(std::string db, std::size_t n, const std::string& bytes) {
        const std::size_t header = word(db, 0x02);
        db.resize(std::max(db.size(), header + n * bytes.size()), '\0');
        db.replace(header + (n - 1) * bytes.size(), bytes.size(), bytes);
        return db;
    }

    // The table's rows before the damage, and a table that had one row more (deleted since: its older blocks
    // bring it back), and another table of the same fields.
    struct Tables {
        std::string db, older, other;
    };
    Tables tables(const std::string& name, Family family, int rows, int deleted) {
        Tables t;
        t.other = make(name, family, rows / 2 + 1, {}, 500);
        t.older = make(name, family, rows + 1);
        Table table;
        table.setDatabaseName(work.path() / "made");
        table.setTableName(name);
        table.open();
        table.setRecNo(deleted + 1);
        table.deleteRecord();
        table.close();
        t.db = *pfs::readFile(work.path() / "made" / name);
        return t;
    }

    struct Case {
        std::string what;
        std::string bytes;
        bool strict = true; // every row it may take is the table's (else: an older copy in the place of a
                            // block, or another table's block there, whose links may be the table's own)
    };
    static std::vector<Case> casesOf(const Tables& t) {
        const std::size_t blocks = layoutOf(t.db).blocks, behind = blocks + 1;
        std::vector<Case> out;
        for (std::size_t f = 1; f <= layoutOf(t.other).blocks; ++f) {
            const std::string other = blockOf(t.other, f);
            out.push_back({"another table's block " + std::to_string(f) + " behind the last",
                           withBlock(t.db, behind, other)});
            for (std::size_t k = 1; k <= blocks; ++k)
                out.push_back({"another table's block " + std::to_string(f) + " in the place of block " +
                                   std::to_string(k),
                               withBlock(t.db, k, other), false});
        }
        for (std::size_t k = 1; k <= blocks; ++k) {
            const std::string block = blockOf(t.db, k), older = blockOf(t.older, k);
            const std::string b = "block " + std::to_string(k);
            if (older != block) {
                out.push_back({"an older copy of " + b + " behind the last", withBlock(t.db, behind, older)});
                out.push_back({"an older copy of " + b + " in its place", withBlock(t.db, k, older), false});
            }
            out.push_back({b + " copied behind the last", withBlock(t.db, behind, block)});
            for (std::size_t j = 1; j <= blocks; ++j) {
                if (j == k) continue;
                out.push_back({b + " written over block " + std::to_string(j), withBlock(t.db, j, block)});
                if (j > k)
                    out.push_back({b + " and block " + std::to_string(j) + " swapped",
                                   withBlock(withBlock(t.db, j, block), k, blockOf(t.db, j))});
            }
        }
        return out;
    }

    void everyStrayBlock(const std::string& name, Family family, const Tables& t) {
        const Result sound = openOrRebuild(place(name, t.db, std::nullopt), name, family);
        ASSERT_EQ(sound.outcome, Outcome::Read) << sound.why;
        ASSERT_GT(layoutOf(t.db).blocks, 1u);
        std::map<std::string, int> seen;
        for (const Case& c : casesOf(t)) {
            std::vector<Damage> damages{{"the header sound", c.bytes}};
            for (Damage& d : headerFieldDamages(c.bytes))
                if (d.bytes != c.bytes) damages.push_back(std::move(d));
            for (const Damage& d : damages) {
                SCOPED_TRACE(name + ": " + c.what + ", " + d.what);
                const auto opened = openDamaged(name, family, d, seen);
                if (!opened) continue;
                const Result& r = *opened;
                const bool whole =
                    r.outcome == Outcome::Read ||
                    (r.lost == 0 && r.ordered && r.vouched == static_cast<int>(r.rows.size()) &&
                     (r.counted < 0 || r.counted == static_cast<int>(r.rows.size())));
                expectTruthful(r, sound.rows, c.strict, whole);
                ++seen[r.outcome == Outcome::Read ? "read"
                       : whole                    ? "rebuilt whole"
                       : r.lost > 0               ? "rebuilt, rows counted as lost"
                       : r.lost < 0               ? "rebuilt, rows lost uncounted"
                       : !r.ordered               ? "rebuilt, the order not vouched for"
                                                  : "rebuilt, other rows than the header counts"];
            }
        }
        printSeen(name, sound.rows.size(), layoutOf(t.db).blocks, seen);
    }

    static void expectTruthful(const Result& r, const Rows& sound, bool strict, bool whole) {
        std::map<std::vector<std::string>, int> taken;
        for (const auto& row : r.rows)
            EXPECT_EQ(++taken[row], 1) << "a row came along twice";
        std::vector<std::vector<std::string>> ownTaken;
        for (const auto& row : r.rows) {
            const bool own = std::find(sound.begin(), sound.end(), row) != sound.end();
            EXPECT_TRUE(own || !strict) << "a row came along that the table did not hold";
            if (own) ownTaken.push_back(row);
        }
        const auto missing =
            std::count_if(sound.begin(), sound.end(), [&](const auto& row) { return !taken.count(row); });
        if (r.ordered) {
            bool inOrder = true;
            for (auto at = sound.begin(); const auto& row : ownTaken) {
                at = std::find(at, sound.end(), row);
                inOrder = inOrder && at != sound.end();
                if (at != sound.end()) ++at;
            }
            EXPECT_TRUE(inOrder) << "an order vouched for that is not the table's";
        }
        // An older copy in its block's place, or another table's block there whose links are the table's
        // own, makes a file that may be as sound as any: nothing can tell which rows went.
        if (!strict) return;
        if (r.outcome != Outcome::Read && r.lost >= 0) {
            EXPECT_LE(missing, r.lost) << "rows lost uncounted";
        }
        if (whole) {
            EXPECT_EQ(r.rows, sound) << "called whole";
        }
    }
};

// The module table of three blocks (3, 2 and 2 rows: a row of the middle block deleted since), and a slave
// table of five blocks.
TEST_F(StrayBlocks, BlocksFromElsewhereWithEveryHeaderFieldDamagedBringOnlyTheTablesRowsAndSaySo) {
    everyStrayBlock("M0.db", Family::DPModul, tables("M0.db", Family::DPModul, 7, 4));
    everyStrayBlock("K0.db", Family::DPSlave, tables("K0.db", Family::DPSlave, 24, 12));
}

// The cases met in projects, each as it was met: what comes along, what is counted as lost, and whether the
// order is vouched for.
TEST_F(StrayBlocks, TheCasesMetInProjectsTakeTheTablesOwnRowsAndSayWhatTheyCannotVouchFor) {
    const stdfs::path demo = work.path() / "demo";
    ASSERT_EQ(std::system((std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + demo.string() +
                           " >/dev/null")
                              .c_str()),
              0);
    const std::string demoK0 = *pfs::readFile(demo / "Demo" / "Profibus" / "K0.db");
    const std::string demoM0 = *pfs::readFile(demo / "Demo" / "Profibus" / "M0.db");
    const std::string otherK0 = make("K0.db", Family::DPSlave, 1, {}, 7);
    const std::string sevenM0 = make("M0.db", Family::DPModul, 7);
    const std::string olderK0 = make("K0.db", Family::DPSlave, 6);
    const std::string fiveK0 = make("K0.db", Family::DPSlave, 6, [](Table& t) {
        t.setRecNo(3);
        t.deleteRecord();
    });
    ASSERT_EQ(layoutOf(sevenM0).blocks, 3u);
    const auto rowsOfFile = [&](const std::string& name, const std::string& db) {
        return openOrRebuild(place(name, db, std::nullopt), name,
                             name == "K0.db" ? Family::DPSlave : Family::DPModul)
            .rows;
    };
    const Rows k0 = rowsOfFile("K0.db", demoK0), m0 = rowsOfFile("M0.db", demoM0),
               seven = rowsOfFile("M0.db", sevenM0), five = rowsOfFile("K0.db", fiveK0);
    ASSERT_EQ(m0.size(), 2u);
    ASSERT_EQ(five.size(), 5u);
    std::string k0Counted = withBlock(demoK0, 2, blockOf(otherK0, 1));
    ++k0Counted[0x06];
    std::string m0Zeroed = withBlock(demoM0, 2, blockOf(demoM0, 1));
    std::fill_n(m0Zeroed.begin(), 4, '\0');
    const struct {
        const char* what;
        std::string name, bytes;
        Rows rows;    // what comes along, in this order
        int lost;     // rows counted as lost
        int counted;  // the count of the table's header, -1 for none
        bool ordered; // the order vouched for
    } cases[] = {
        {"another project's slave block behind the only one, the row count damaged", "K0.db", k0Counted, k0,
         1, 3, true},
        {"an older copy of the only block, bringing a deleted slave back", "K0.db",
         withBlock(fiveK0, 1, blockOf(olderK0, 1)), rowsOfFile("K0.db", olderK0), 0, 5, true},
        {"block 3 of seven modules written over by block 2", "M0.db",
         withBlock(sevenM0, 3, blockOf(sevenM0, 2)), Rows(seven.begin(), seven.begin() + 6), 1, 7, true},
        {"the only block copied behind it, four header bytes zeroed", "M0.db", m0Zeroed, m0, 0, 2, true},
        {"blocks 2 and 3 swapped with their links",
         "M0.db",
         withBlock(withBlock(sevenM0, 2, blockOf(sevenM0, 3)), 3, blockOf(sevenM0, 2)),
         {seven[0], seven[1], seven[2], seven[6], seven[3], seven[4], seven[5]},
         0,
         7,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = openOrRebuild(place(c.name, c.bytes, std::nullopt), c.name,
                                       c.name == "K0.db" ? Family::DPSlave : Family::DPModul);
        ASSERT_NE(r.outcome, Outcome::Read);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.lost, c.lost);
        EXPECT_EQ(r.counted, c.counted);
        EXPECT_EQ(r.ordered, c.ordered);
    }
}

} // namespace
