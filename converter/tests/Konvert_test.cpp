// tpx32 as the configurator uses it: loaded by file name, `Konvert` bound by name, real Paradox tables in
// a project folder, the image file written and read back.
#include "KonvertFixture.h"
#include "converter/KonvertTables.h"
#include "converter/include/tpx32.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/table/schemas/schemas.h"

#include <gtest/gtest.h>

#include "platform/fs/unreplaceable.h"

#include <fstream>
#include <unistd.h>

using platform::table::Table;
namespace schemas = platform::table::schemas;

namespace {

// One callback as the test saw it. The name is copied into a string, so the record doesn't depend
// on how long the converter keeps its text; the defaulted comparison lets a whole call list be
// checked with one EXPECT_EQ.
struct Call {
    int kind;
    std::string name;
    bool operator==(const Call&) const = default;
};
// Global because the callback is a plain function that gets only a kind and a name, with no
// pointer to the fixture. Calls add up over several runs in one test until the list is cleared.
std::vector<Call> calls;
int stopAtCall = -1; // the call (counted from 0) whose result stops the import
// The call is stored first, so its own index is the new size minus 1: with stopAtCall = 1 the
// second call returns 5316. The default of -1 matches no call, as the smallest index is 0.
int32_t recordCallback(int32_t kind, const char* name) {
    calls.push_back({kind, name});
    return static_cast<int>(calls.size()) - 1 == stopAtCall ? 5316 : 0;
}

// A file that cannot be opened gives an empty result, so a comparison with an expected image fails
// instead of throwing.
platform::bytes::Bytes readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return platform::bytes::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file. The stream is closed on return, so the bytes are written out before
// the converter reads the file.
void writeBytes(const std::filesystem::path& p, const platform::bytes::Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

using platform::fs::Unreplaceable;

// gtest makes a new fixture object for each test, so every test has its own folder and may use
// table names such as V5.db or V6.db again.
class KonvertTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test calls a null konvert_.
    // Both tables are locals and are gone before the body starts.
    void SetUp() override {
        lib_ = platform::dynlib::Library::load(SUITE_DIR, "tpx32.dll");
        ASSERT_TRUE(lib_.loaded()) << lib_.error();
        konvert_ = lib_.bind<KonvertFct>("Konvert");
        ASSERT_NE(konvert_, nullptr);
        calls.clear();
        stopAtCall = -1;
        // The station table of a network: another station first, ours at position 1.
        Table s;
        open(s, "S1.db", schemas::fieldsOf(schemas::Family::Station));
        s.append();
        s.fieldByName("Stationsname").setAsString("Andere");
        s.post();
        s.append();
        tpx::applyValues(s, fixture::stationRow());
        s.post();
        Table v;
        open(v, "V1.db", schemas::fieldsOf(schemas::Family::Connection));
        // The row order matters: the pages of the golden image, the expected callbacks and the
        // comparison after an import all follow Transport, TCP, ICP.
        for (const tpx::RowValues& row : fixture::connectionRows()) {
            v.append();
            tpx::applyValues(v, row);
            v.post();
        }
    }

    // Makes a new, empty table in the test's folder and leaves it open for appending. The field
    // definitions must be in place before createTable, which builds the table from them.
    void open(Table& t, const char* name, const std::vector<platform::table::FieldDef>& fields) {
        t.setDatabaseName(dir_.path());
        t.setTableName(name);
        t.fieldDefs() = fields;
        t.createTable();
        t.open();
    }

    // Both table names are relative to the test's folder, and index counts station rows from 0: in
    // S1.db, 1 is the full station and 0 is "Andere".
    int run(const std::filesystem::path& file, const char* stationTable, int index, const char* connections,
            int type) {
        return konvert_(file.c_str(), dir_.path().c_str(), stationTable, index, connections, type,
                        recordCallback);
    }

    // The rows of a table as text, for comparing tables.
    std::vector<std::string> rows(const char* name) {
        Table t;
        t.setDatabaseName(dir_.path());
        t.setTableName(name);
        t.open();
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) {
            std::string line;
            // The column name goes in with each value, as in "IPAdresse3=10;", so a changed
            // structure shows up in a comparison as well as a changed value.
            for (int i = 0; i < t.fieldCount(); ++i)
                line += t.field(i).name() + "=" + t.field(i).asString() + ";";
            out.push_back(line);
        }
        return out;
    }

    // Members are destroyed in reverse order, so the library goes before the folder it worked in.
    platform::fs::TempDir dir_{"tpx32"};
    platform::dynlib::Library lib_;
    // Points into the loaded library, so it may be called only while lib_ holds it.
    KonvertFct konvert_ = nullptr;
};

} // namespace

// Export, import and second export form a chain: the golden bytes check the first export, the
// field comparisons check the import, and the same bytes again show that the imported tables lost
// nothing the image needs.
TEST_F(KonvertTest, ExportImportAndExportAgainGiveTheGoldenImage) {
    const auto file = dir_.path() / "station.tpx";
    ASSERT_EQ(run(file, "S1.db", 1, "V1.db", KONVERT_EXPORT_ETHERNET), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(readBytes(file), fixture::goldenImage());

    // Import into a fresh station row of another network and a new connection table.
    Table s;
    open(s, "S2.db", schemas::fieldsOf(schemas::Family::Station));
    s.append();
    // Set beforehand so that the check after the import can tell a kept column from one that was
    // cleared.
    s.fieldByName("DBVerbindungen").setAsString("V2.db");
    s.post();
    s.close();
    ASSERT_EQ(run(file, "S2.db", 0, "V2.db", KONVERT_IMPORT_ETHERNET), 0);
    // The station comes first with kind 11, then each connection with its Verbindung value (0, 2,
    // 4) as kind. The station name is padded to the 19 characters of its fixed image field;
    // connection names have a length byte in the image and come back unpadded.
    const std::vector<Call> expected{{11, "Presse 1           "}, {0, "Transport"}, {2, "TCP"}, {4, "ICP"}};
    EXPECT_EQ(calls, expected);

    Table imported;
    imported.setDatabaseName(dir_.path());
    imported.setTableName("S2.db");
    imported.open();
    imported.first();
    const tpx::MemoryRow station = tpx::copyRow(imported);
    // Wrapped in the same row type as the imported station, so both sides are read through the
    // same accessors.
    const tpx::MemoryRow original(fixture::stationRow());
    // A selection of columns that must survive unchanged. Stationsname and Datum aren't among
    // them, because the image pads the one and cuts the other.
    for (const char* field :
         {"KachelBasisadresse", "Kachelanzahl", "IPAdresse3", "SubnetMask2", "Router1_0", "UhrZykluszeit",
          "UhrZeitformat", "AbortTimeout", "KeepAliveTime", "RK512_BWZ", "AnzIPKListen", "DnsSvr0"})
        EXPECT_EQ(station.integer(field), original.integer(field)) << field;
    for (const char* field : {"Stationsadresse", "HostName", "DomainName", "UhrZieladresse"})
        EXPECT_EQ(station.text(field), original.text(field)) << field;
    for (const char* field : {"UhrMaster", "SysSSNPAktiv", "SysDNSAktiv", "IPKActive", "SysDHCPAktiv"})
        EXPECT_EQ(station.boolean(field), original.boolean(field)) << field;
    // The image has room for 8 date characters, so "14.12.2026" comes back as "14.12.20".
    EXPECT_EQ(station.text("Datum"), "14.12.20");
    EXPECT_EQ(station.text("DBVerbindungen"), "V2.db"); // a column the image does not hold keeps its value

    // The new connection table has the converter's structure and the rows of the original.
    Table conn;
    conn.setDatabaseName(dir_.path());
    conn.setTableName("V2.db");
    conn.open();
    EXPECT_EQ(conn.fieldDefs(), schemas::converterConnectionFields());
    std::vector<tpx::MemoryRow> got = tpx::copyRows(conn);
    const std::vector<tpx::RowValues> want = fixture::connectionRows();
    // Must stop the test on a mismatch, since the loop below indexes got by the positions of want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Compares just the fields the fixture sets, each through the accessor of its kind; a
        // failure names the row and the field.
        for (const tpx::FieldValue& v : want[i].values()) {
            switch (v.kind) {
            case tpx::FieldValue::Kind::Text:
                EXPECT_EQ(got[i].text(v.field), v.text) << i << " " << v.field;
                break;
            case tpx::FieldValue::Kind::Integer:
                EXPECT_EQ(got[i].integer(v.field), v.integer) << i << " " << v.field;
                break;
            case tpx::FieldValue::Kind::Boolean:
                EXPECT_EQ(got[i].boolean(v.field), v.boolean) << i << " " << v.field;
                break;
            // An unused job slot has no job number: it must come back as null, not as 0.
            case tpx::FieldValue::Kind::Null:
                EXPECT_TRUE(got[i].isNull(v.field)) << i << " " << v.field;
                break;
            }
        }
    }
    conn.close();

    const auto again = dir_.path() / "again.tpx";
    // S2.db has a single row, hence index 0. The shortened date does no harm, as the export writes
    // only those 8 characters.
    ASSERT_EQ(run(again, "S2.db", 0, "V2.db", KONVERT_EXPORT_ETHERNET), 0);
    EXPECT_EQ(readBytes(again), fixture::goldenImage());
}

TEST_F(KonvertTest, FailuresAreNeverReportedAsSuccess) {
    const auto good = dir_.path() / "good.tpx";
    ASSERT_EQ(run(good, "S1.db", 1, "V1.db", KONVERT_EXPORT_ETHERNET), 0);
    const auto small = dir_.path() / "small.tpx";
    // Shorter than the 1536 bytes that come before the first connection page.
    writeBytes(small, platform::bytes::Bytes(500, 0));
    auto damaged = readBytes(good);
    // Flips one bit in the checksum byte of the second connection block, whose page starts at
    // 1792. The block before it stays valid, so the case also shows that nothing is imported ahead
    // of the damage.
    damaged[1792 + 3] ^= 1;
    const auto damagedFile = dir_.path() / "damaged.tpx";
    writeBytes(damagedFile, damaged);
    auto invalid = readBytes(good);
    // Breaks the first byte of the validity word A5A5A5A5 at offset 192.
    invalid[192] = 0;
    const auto invalidFile = dir_.path() / "invalid.tpx";
    writeBytes(invalidFile, invalid);

    // Import rows (type 1) name V9.db or, for exports (type 2), the file is x.tpx or one in a
    // folder that doesn't exist. That lets the loop apply the same checks for leftovers to every
    // row.
    struct Case {
        const char* what;
        std::filesystem::path file;
        const char* station;
        int index;
        const char* connections;
        int type;
        // The value that run must return. The unknown type expects 0, yet goes through the same
        // checks: no callback, no file and no changed row.
        int result;
    } cases[] = {
        {"image file missing", dir_.path() / "missing.tpx", "S1.db", 1, "V9.db", 1, 250},
        {"image of 500 bytes", small, "S1.db", 1, "V9.db", 1, -2},
        {"validity word wrong", invalidFile, "S1.db", 1, "V9.db", 1, 254},
        {"damaged connection block", damagedFile, "S1.db", 1, "V9.db", 1, 10},
        {"file that cannot be created", dir_.path() / "no" / "dir" / "x.tpx", "S1.db", 1, "V1.db", 2, 5},
        {"missing station table (export)", dir_.path() / "x.tpx", "S7.db", 0, "V1.db", 2, 10},
        {"missing station table (import)", good, "S7.db", 0, "V9.db", 1, 10},
        {"missing connection table", dir_.path() / "x.tpx", "S1.db", 1, "V8.db", 2, 10},
        {"station row past the end (export)", dir_.path() / "x.tpx", "S1.db", 2, "V1.db", 2, 10},
        {"station row past the end (import)", good, "S1.db", 5, "V9.db", 1, 10},
        {"negative station row", dir_.path() / "x.tpx", "S1.db", -1, "V1.db", 2, 10},
        {"unknown type", dir_.path() / "x.tpx", "S1.db", 1, "V1.db", 7, 0},
    };
    const auto stationBefore = rows("S1.db");
    for (const Case& c : cases) {
        // Emptied for each case, so that an unexpected callback is blamed on its own case and not
        // on those after it.
        calls.clear();
        EXPECT_EQ(run(c.file, c.station, c.index, c.connections, c.type), c.result) << c.what;
        EXPECT_TRUE(calls.empty()) << c.what;
        EXPECT_EQ(rows("S1.db"), stationBefore) << c.what;
        EXPECT_FALSE(platform::fs::exists(dir_.path() / "V9.db")) << c.what;
        EXPECT_FALSE(platform::fs::exists(dir_.path() / "x.tpx")) << c.what;
    }
}

// The callback's own value comes back as the result of the import. Unlike a failure, such a stop
// keeps what was written up to then.
TEST_F(KonvertTest, CallbackThatStopsTheImportEndsItAfterThatRow) {
    const auto file = dir_.path() / "station.tpx";
    ASSERT_EQ(run(file, "S1.db", 1, "V1.db", KONVERT_EXPORT_ETHERNET), 0);
    stopAtCall = 1; // the first connection
    EXPECT_EQ(run(file, "S1.db", 1, "V5.db", KONVERT_IMPORT_ETHERNET), 5316);
    ASSERT_EQ(calls.size(), 2u);
    // The row being reported when the callback stopped is stored; TCP and ICP are not.
    EXPECT_EQ(rows("V5.db").size(), 1u);

    // Needed because stopAtCall is compared with the length of the list: without it the next
    // station call would have index 2 and not stop.
    calls.clear();
    stopAtCall = 0; // the station: no connection table is made
    EXPECT_EQ(run(file, "S1.db", 1, "V6.db", KONVERT_IMPORT_ETHERNET), 5316);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(platform::fs::exists(dir_.path() / "V6.db"));
}

TEST_F(KonvertTest, StationWithoutConnectionTableConvertsTheStationOnly) {
    const auto file = dir_.path() / "station.tpx";
    ASSERT_EQ(run(file, "S1.db", 1, "", KONVERT_EXPORT_ETHERNET), 0);
    // Header, directory and system blocks alone; each connection would add a page of 256 bytes.
    EXPECT_EQ(std::filesystem::file_size(file), 1536u);
    // Goes into row 0, which held only the name "Andere", so the values read below can come only
    // from the image. V6.db is named but must not be made, as the image has no connections.
    ASSERT_EQ(run(file, "S1.db", 0, "V6.db", KONVERT_IMPORT_ETHERNET), 0);
    const std::vector<Call> expected{{11, "Presse 1           "}};
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(platform::fs::exists(dir_.path() / "V6.db"));
    Table s;
    s.setDatabaseName(dir_.path());
    s.setTableName("S1.db");
    s.open();
    s.first();
    EXPECT_EQ(s.fieldByName("Stationsname").asString(), "Presse 1           ");
    EXPECT_EQ(s.fieldByName("IPAdresse3").asInteger(), 10);
}

TEST_F(KonvertTest, ConnectionTableWithoutAFieldTheExportNeedsFails) {
    std::vector<platform::table::FieldDef> fields = schemas::fieldsOf(schemas::Family::Connection);
    fields.pop_back(); // no PDUSizeIPK
    Table v;
    open(v, "V3.db", fields);
    v.append();
    // A TCP row with a job, because the job record of that kind carries the PDU size (22 bytes,
    // against 18 for a transport).
    v.fieldByName("Verbindung").setAsInteger(2);
    v.fieldByName("Auftragsnummer0").setAsInteger(1);
    v.post();
    v.close();
    EXPECT_EQ(run(dir_.path() / "x.tpx", "S1.db", 1, "V3.db", KONVERT_EXPORT_ETHERNET), 10);
    EXPECT_FALSE(platform::fs::exists(dir_.path() / "x.tpx"));
}

TEST_F(KonvertTest, SerialStationRoundTrip) {
    std::vector<platform::table::FieldDef> stationFields = {
        {"StationIndex", platform::table::FieldType::Long, 0, false},
        {"Datum", platform::table::FieldType::Alpha, 20, false},
        {"Version", platform::table::FieldType::Alpha, 8, false},
        {"Stationsname", platform::table::FieldType::Alpha, 19, false},
        {"KachelBasisadresse", platform::table::FieldType::Long, 0, false},
        {"Kachelanzahl", platform::table::FieldType::Long, 0, false},
        {"Schnittstellen", platform::table::FieldType::Alpha, 10, false}};
    Table s;
    open(s, "S4.db", stationFields);
    s.append();
    s.fieldByName("Stationsname").setAsString("Waage");
    s.fieldByName("Kachelanzahl").setAsInteger(2);
    s.fieldByName("Schnittstellen").setAsString("BG 42");
    s.post();
    s.close();
    Table v;
    open(v, "V4.db", schemas::fieldsOf(schemas::Family::SerialConnection));
    v.append();
    v.fieldByName("Verbindungsname").setAsString("Port 2");
    // The baud rate goes in as "19K2" and is expected back as "19200", so this text doesn't
    // survive the round trip literally.
    v.fieldByName("Baudrate").setAsString("19K2");
    v.fieldByName("SchnittstelleTyp").setAsString("STX/ETX");
    v.fieldByName("SchnittstelleNr").setAsInteger(2);
    v.fieldByName("AuftragsnummerSend").setAsInteger(7);
    v.fieldByName("STX_StartAnzSend").setAsInteger(1);
    // Given as a character only; the import must fill the hex column too, with "41" for "A".
    v.fieldByName("STX_StartKennSend").setAsString("A");
    v.post();
    v.close();

    const auto file = dir_.path() / "serial.tpx";
    ASSERT_EQ(run(file, "S4.db", 0, "V4.db", KONVERT_EXPORT_SERIAL), 0);
    // 1280 bytes come before the connections here, then one page of 256 for the single port.
    EXPECT_EQ(std::filesystem::file_size(file), 1280u + 256);
    ASSERT_EQ(run(file, "S4.db", 0, "V5.db", KONVERT_IMPORT_SERIAL), 0);
    // The serial import reports the station as kind 15 and the connection as kind 16, not with the
    // Ethernet numbers.
    const std::vector<Call> expected{{15, "Waage              "}, {16, "Port 2"}};
    EXPECT_EQ(calls, expected);
    Table conn;
    conn.setDatabaseName(dir_.path());
    conn.setTableName("V5.db");
    conn.open();
    conn.first();
    EXPECT_EQ(conn.fieldByName("Baudrate").asString(), "19200");
    EXPECT_EQ(conn.fieldByName("STX_StartKennHexSend").asString(), "41");
    EXPECT_EQ(conn.fieldByName("AuftragsnummerSend").asInteger(), 7);
    // Only a send job was set, so the receive number must be null and not 0.
    EXPECT_TRUE(conn.fieldByName("AuftragsnummerReceive").isNull());
}

// The import writes its connection rows in one batch and is all or nothing: when the connection table
// cannot be written, the station row gets its old values back and the table stays as it was.
TEST_F(KonvertTest, AFailedImportLeavesTheTablesUnchanged) {
    const auto file = dir_.path() / "station.tpx";
    ASSERT_EQ(run(file, "S1.db", 1, "V1.db", KONVERT_EXPORT_ETHERNET), 0);
    // The station row to import into differs from the image, so a kept change would show.
    ASSERT_EQ(run(file, "S1.db", 0, "V7.db", KONVERT_IMPORT_ETHERNET), 0);
    ASSERT_EQ(rows("V7.db").size(), 3u);
    Table s;
    s.setDatabaseName(dir_.path());
    s.setTableName("S1.db");
    s.open();
    s.first();
    s.edit();
    s.fieldByName("Stationsname").setAsString("Vorher");
    s.fieldByName("IPAdresse3").setAsInteger(99);
    s.post();
    s.close();
    const auto stationBefore = rows("S1.db");

    // A folder where the new connection table would go: it cannot be created.
    std::filesystem::create_directory(dir_.path() / "V8.db");
    calls.clear();
    EXPECT_EQ(run(file, "S1.db", 0, "V8.db", KONVERT_IMPORT_ETHERNET), 10);
    EXPECT_EQ(calls.size(), 1u); // the station's callback only
    EXPECT_EQ(rows("S1.db"), stationBefore);
    // The failed import must not remove or replace what stood in the place of the table.
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "V8.db"));

    // An existing connection table: imported again, it holds the image's rows once, not twice.
    const auto connectionsBefore = rows("V7.db");
    ASSERT_EQ(run(file, "S1.db", 0, "V7.db", KONVERT_IMPORT_ETHERNET), 0);
    EXPECT_EQ(rows("V7.db"), connectionsBefore);

    // The batch of rows fails when it is written (the table file cannot be replaced): every callback
    // came, yet neither table changed.
    s.open();
    s.first();
    s.edit();
    // The successful import just above put the image's name back into row 0. It has to differ
    // again, or a station row that wasn't restored would go unnoticed.
    s.fieldByName("Stationsname").setAsString("Vorher");
    s.post();
    s.close();
    const auto stationNow = rows("S1.db");
    Unreplaceable locked(dir_.path() / "V7.db");
    // The checks above have already run by this point; only the locked-file part is skipped.
    if (!locked.set)
        GTEST_SKIP() << "the immutable attribute cannot be set here (needs root on ext4 or alike)";
    calls.clear();
    EXPECT_EQ(run(file, "S1.db", 0, "V7.db", KONVERT_IMPORT_ETHERNET), 10);
    // The station and all three connections: the failure comes after the last callback, so the
    // station row was already reported and has to be put back.
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(rows("S1.db"), stationNow);
    EXPECT_EQ(rows("V7.db"), connectionsBefore);
}
