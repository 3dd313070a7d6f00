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

} // namespace
