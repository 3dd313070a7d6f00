// A copy of the Profibus demo whose LAN table has one wrong byte in its header, opened by dpimage as Topaxa
// opens a project: the damaged table is rebuilt with every row, so the export gives the image of the sound
// project; the user is told, and the damaged file lies byte for byte in the backup folder.
#include "configurator/wiring/tests/ImportTools.h"

#include <gtest/gtest.h>

using namespace import_tools;
namespace stdfs = std::filesystem;

namespace {

TEST(DamagedTable, ALanTableWithAWrongHeaderByteIsRebuiltWithEveryRowAndKeptInTheBackup) {
    pfs::TempDir work{"damaged-table"};
    ASSERT_EQ(
        std::system((kBin + "/tools/make_demo_project " + work.path().string() + " >/dev/null").c_str()), 0);
    const stdfs::path demo = work.path() / "Demo", data = demo / "Profibus";
    const std::string project = (demo / "Profibus.kpj").string();
    const std::string image = (work.path() / "o.2bf").string();
    const std::string export_ = kBin + "/tests/dpimage export " + project + " 0 " + image + " 2>&1";
    const auto pristine = FolderBytes(demo);
    std::string said;
    ASSERT_EQ(RunTool(export_, said), 0) << said;
    const auto soundImage = pfs::readFile(image);
    ASSERT_TRUE(soundImage);
    const Dump soundTables = DumpTables(data);

    const struct {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } damages[] = {
        {"record size", 0x00, 0x01},    {"header size", 0x02, 0xFF}, {"block size", 0x05, 0x05},
        {"row count", 0x06, 0x07},      {"first block", 0x0E, 0x02}, {"field count", 0x21, 0x03},
        {"a field's type", 0x78, 0x02}, {"code page", 0x6B, 0x07},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        for (const auto& [name, bytes] : pristine)
            ASSERT_TRUE(pfs::atomicReplace(demo / name, bytes));
        stdfs::remove_all(data / "backup");
        std::string lans = pristine.at("Profibus/LANS.DB");
        ASSERT_NE(static_cast<std::uint8_t>(lans[d.at]), d.value);
        lans[d.at] = static_cast<char>(d.value);
        ASSERT_TRUE(pfs::atomicReplace(data / "LANS.DB", lans));

        ASSERT_EQ(RunTool(export_, said), 0) << said;
        EXPECT_NE(said.find("message: Eine beschädigte Projekttabelle wurde neu angelegt"), std::string::npos)
            << said;
        EXPECT_EQ(pfs::readFile(image), soundImage);
        EXPECT_EQ(DumpTables(data), soundTables);
        EXPECT_EQ(pfs::readFile(data / "backup" / "LANS.DB"), lans);
    }
}

// A copy of the demo whose table is damaged so that the file cannot vouch for all it holds, opened by dpimage
// as Topaxa opens a project: the export gives the image of the sound project, and the message says how many
// rows did not come along, never that every row did.
struct RebuiltTable : ::testing::Test {
    pfs::TempDir work{"rebuilt-table"};
    stdfs::path demo, data;
    std::string export_, image;
    void SetUp() override {
        ASSERT_EQ(
            std::system((kBin + "/tools/make_demo_project " + work.path().string() + " >/dev/null").c_str()),
            0);
        demo = work.path() / "Demo", data = demo / "Profibus";
        image = (work.path() / "o.2bf").string();
        export_ =
            kBin + "/tests/dpimage export " + (demo / "Profibus.kpj").string() + " 0 " + image + " 2>&1";
    }
    // Exports the damaged project; the image and the tables are the sound project's, and the message the one
    // that names `lost` rows as not come along.
    void expectSoundExportSaying(const std::string& table, const std::string& damaged, int lost) {
        std::string said;
        ASSERT_EQ(RunTool(export_, said), 0) << said;
        const auto soundImage = pfs::readFile(image);
        const Dump soundTables = DumpTables(data);
        ASSERT_TRUE(pfs::atomicReplace(data / table, damaged));
        ASSERT_EQ(RunTool(export_, said), 0) << said;
        EXPECT_NE(said.find(", " + std::to_string(lost) + " Zeilen konnten nicht gelesen werden"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("Eine beschädigte Projekttabelle wurde neu angelegt. "), std::string::npos)
            << said;
        EXPECT_EQ(pfs::readFile(image), soundImage);
        EXPECT_EQ(DumpTables(data), soundTables);
        EXPECT_EQ(pfs::readFile(data / "backup" / table), damaged);
    }
};

// Another project's slave table (the same fields) lent its block, which lies behind the only block of the
// project's own; the row count of the header is damaged. The other project's slave stays out.
TEST_F(RebuiltTable, AnotherProjectsSlaveBlockBehindTheTableStaysOut) {
    const stdfs::path other = work.path() / "other";
    stdfs::create_directories(other);
    stdfs::copy_file(data / "K0.db", other / "K0.db");
    {
        Table t;
        t.setDatabaseName(other);
        t.setTableName("K0.db");
        t.open();
        t.first();
        t.edit();
        t.fieldByName("SlaveName").setAsString("7 - Kompakt");
        t.fieldByName("BusAdresse").setAsInteger(7);
        t.post();
    }
    const std::string own = *pfs::readFile(data / "K0.db"), lent = *pfs::readFile(other / "K0.db");
    const std::size_t header = static_cast<std::uint8_t>(own[2]) | static_cast<std::uint8_t>(own[3]) << 8;
    ASSERT_EQ(own.size(), header + 4096);
    std::string damaged = own + lent.substr(header, 4096);
    ++damaged[0x06];
    expectSoundExportSaying("K0.db", damaged, 1);
}

// A LAN table of another structure (its last field a text) with one row more, whose text is no number: the
// rebuild moves every other row, and counts the one its move skipped as not come along.
TEST_F(RebuiltTable, ARowTheMoveSkipsIsCountedAsNotComeAlong) {
    const stdfs::path other = work.path() / "other";
    stdfs::create_directories(other);
    Table lans;
    lans.setDatabaseName(data);
    lans.setTableName("LANS.DB");
    lans.open();
    Table t;
    t.setDatabaseName(other);
    t.setTableName("LANS.DB");
    t.fieldDefs() = lans.fieldDefs();
    t.fieldDefs().back() = {t.fieldDefs().back().name, platform::table::FieldType::Alpha, 10};
    t.createTable();
    t.open();
    for (lans.first(); !lans.eof(); lans.next()) {
        t.append();
        for (int i = 0; i < t.fieldCount(); ++i)
            if (!lans.field(i).isNull()) t.field(i).setAsString(lans.field(i).asString());
        t.post();
    }
    t.append();
    t.field(0).setAsInteger(99);
    t.field(t.fieldCount() - 1).setAsString("x");
    t.post();
    t.close();
    lans.close();
    expectSoundExportSaying("LANS.DB", *pfs::readFile(other / "LANS.DB"), 1);
}

// The same demo's slaves in another project, at the same bus addresses, lent their block, which lies behind
// the project's own; the header's words for the first and the last block are zeroed, so that nothing in the
// file tells which block is the table's. The slaves that would put two at one bus address stay out (in the
// backup), the export is the sound project's, and the box never says that every row came along.
struct UnvouchedRows : RebuiltTable {};

TEST_F(UnvouchedRows, AnotherProjectsSlavesAtTheSameBusAddressesStayOutOfTheExport) {
    const stdfs::path other = work.path() / "other";
    stdfs::create_directories(other);
    stdfs::copy_file(data / "K0.db", other / "K0.db");
    {
        Table t;
        t.setDatabaseName(other);
        t.setTableName("K0.db");
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            t.edit();
            t.fieldByName("SlaveName").setAsString("Fremd " + t.fieldByName("SlaveName").asString());
            t.post();
        }
    }
    std::string said;
    ASSERT_EQ(RunTool(export_, said), 0) << said;
    const auto soundImage = pfs::readFile(image);
    const Dump soundTables = DumpTables(data);
    const std::string own = *pfs::readFile(data / "K0.db"), lent = *pfs::readFile(other / "K0.db");
    const std::size_t header = static_cast<std::uint8_t>(own[2]) | static_cast<std::uint8_t>(own[3]) << 8;
    ASSERT_EQ(own.size(), header + 4096);
    std::string damaged = own + lent.substr(header, 4096);
    std::fill_n(damaged.begin() + 0x0E, 4, '\0');
    ASSERT_TRUE(pfs::atomicReplace(data / "K0.db", damaged));
    ASSERT_EQ(RunTool(export_, said), 0) << said;
    EXPECT_NE(said.find("Zeilen verstoßen gegen die Regeln des Projekts"), std::string::npos) << said;
    EXPECT_EQ(said.find("Eine beschädigte Projekttabelle wurde neu angelegt. "), std::string::npos) << said;
    EXPECT_EQ(pfs::readFile(image), soundImage);
    EXPECT_EQ(DumpTables(data), soundTables);
    EXPECT_EQ(pfs::readFile(data / "backup" / "K0.db"), damaged);
}

} // namespace
