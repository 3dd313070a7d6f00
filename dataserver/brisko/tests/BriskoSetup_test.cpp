// The program's switches and registration, and the database source of connections on real SQLite
// files made from BriskoDb.sql.
#include "dataserver/H1Channel.h"
#include "dataserver/RingLog.h"
#include "dataserver/brisko/BriskoDb.h"
#include "dataserver/brisko/BriskoSetup.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace dataserver;
using namespace dataserver::brisko;
using platform::registry::Registry;
using platform::registry::Root;

namespace {

TEST(CommandLine, OnlyTheLastSwitchTakesEffect) {
    struct Case {
        const char* text;
        std::uint32_t mask;
        Action action;
    } cases[] = {
        {"", 0, Action::Run},
        {"-DebugLevel3", 15, Action::Run},
        {"/debuglevel1", 3, Action::Run},
        {"-DebugLevel0 ", 1, Action::Run},
        {"-DebugLevel3 -Service", 0, Action::Service},
        {"-Service -DebugLevel3", 15, Action::Run},
        {"-RegServer", 0, Action::RegServer},
        {"/UNREGSERVER", 0, Action::UnregServer},
        {"-ServiceX", 0, Action::Run},
        {"-DebugLevel2 x", 0, Action::Run},
    };
    for (const auto& c : cases) {
        CommandLine cl = EvaluateCommandLine(c.text);
        EXPECT_EQ(cl.traceMask, c.mask) << c.text;
        EXPECT_EQ(cl.action, c.action) << c.text;
    }
}

TEST(DatabaseRows, MacAddressesAreTwelveHexDigits) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"080006010203", true},
                 {"08:00:06:01:02:03", true},
                 {"08-00-06-01-02-0A", true},
                 {"0800060102", false},
                 {"08000601020304", false},
                 {"08000601020G", false},
                 {"", false},
                 {"080006010203:", false}};
    for (const auto& c : cases) {
        std::array<std::uint8_t, 6> mac{};
        EXPECT_EQ(ParseMacColumn(c.text, mac), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(mac[0], 0x08);
        }
    }
}

TEST(DatabaseRows, TheH1HeadTakesTheImageLayout) {
    std::array<std::uint8_t, 76> head{};
    ASSERT_TRUE(BuildH1Head("AB", {1, 2, 3, 4, 5, 6}, "XYZ", head));
    // Where the H1 channel reads them: local length at 1, MAC at L + 7, remote length at L + 15.
    std::vector<std::uint8_t> expected{0, 2, 'A', 'B', 12, 0, 0, 0,   1,   1,  2,
                                       3, 4, 5,   6,   0,  1, 3, 'X', 'Y', 'Z'};
    EXPECT_EQ(std::vector<std::uint8_t>(head.begin(), head.begin() + 21), expected);
    EXPECT_EQ(head[21], 0);
    EXPECT_TRUE(BuildH1Head(std::string(16, 'L'), {}, std::string(16, 'R'), head));
    EXPECT_FALSE(BuildH1Head(std::string(17, 'L'), {}, "R", head));
    std::string longer(33, 'T');
    EXPECT_FALSE(BuildH1Head(longer.substr(0, 16), {}, longer, head));
}

TEST(DatabaseRows, TheH1ChannelConnectsWithTheRowsAddresses) {
    std::array<std::uint8_t, 76> head{};
    const std::array<std::uint8_t, 6> mac{0x08, 0x00, 0x06, 0x01, 0x02, 0x03};
    ASSERT_TRUE(BuildH1Head("AB", mac, "XYZ", head));
    auto block = BuildH1ConnectBlock(std::span(head.data(), 65));
    ASSERT_TRUE(block);
    const auto& b = *block;
    EXPECT_TRUE(std::equal(mac.begin(), mac.end(), b.begin() + 5));
    EXPECT_EQ(b[25], 3);
    EXPECT_EQ(std::string(b.begin() + 26, b.begin() + 29), "XYZ");
    EXPECT_EQ(b[42], 2);
    EXPECT_EQ(std::string(b.begin() + 43, b.begin() + 45), "AB");
    // The longest TSAPs a row may have still fit the 65 bytes the channel reads.
    ASSERT_TRUE(BuildH1Head(std::string(16, 'L'), mac, std::string(16, 'R'), head));
    EXPECT_TRUE(BuildH1ConnectBlock(std::span(head.data(), 65)));
}

class DatabaseScan : public ::testing::Test {
protected:
    platform::fs::TempDir dir;
    std::filesystem::path file = dir.path() / "Brisko.db";
    ConnContext ctx;
    RingLog log;

    void SetUp() override {
        ctx.log = &log;
        log.setTraceMask(15);
        ASSERT_TRUE(log.RingLogOpen(dir.path() / "dravolog.log"));
    }
    void Exec(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    void CreateSchema() {
        std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/dataserver/brisko/BriskoDb.sql");
        std::stringstream ss;
        ss << in.rdbuf();
        Exec(ss.str());
    }
    std::string Log() {
        std::ifstream in(dir.path() / "dravolog.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(DatabaseScan, MissingFileOrEmptyTableFails) {
    EXPECT_EQ(tcp_ScanDB(ctx, file, nullptr), DbScanCannotOpen);
    std::ofstream(file) << "no database at all";
    EXPECT_EQ(tcp_ScanDB(ctx, file, nullptr), DbScanCannotOpen);
    std::filesystem::remove(file);
    CreateSchema();
    EXPECT_EQ(tcp_ScanDB(ctx, file, nullptr), DbScanNoRow);
    Exec("DROP TABLE \"Verbindungskonfiguration IPC\"");
    EXPECT_EQ(ipc_ScanDB(ctx, file, nullptr), DbScanCannotOpen);
    EXPECT_TRUE(ctx.connections.empty());
}

TEST_F(DatabaseScan, RowsBecomePollingConnectionsAndBadRowsAreSkipped) {
    CreateSchema();
    Exec(R"(INSERT INTO "Verbindungskonfiguration TCP" VALUES
            (229, 'x', 2000, '127.0.0.1', 2001, 'PLC1', 0, 0),
            (230, 'x', 2000, '127.0.0.300', 2001, 'BADIP', 0, 0),
            (231, 'x', 2000, '10.1.2.3', 102, 'PLC2', 1, 0);
            INSERT INTO "Verbindungskonfiguration TP4" VALUES
            (5, 'x', 'AB', '080006010203', 'XYZ', 'H1A', 0, 0),
            (6, 'x', 'AB', '0800060102', 'XYZ', 'BADMAC', 0, 0),
            (7, 'x', 'ABCDEFGHIJKLMNOPQ', '080006010203', 'XYZ', 'LONGTSAP', 0, 0);
            INSERT INTO "Verbindungskonfiguration IPC" VALUES (1, 0, 9, 'x', 'IPC1', 1, 0);)");
    EXPECT_EQ(tcp_ScanDB(ctx, file, nullptr), 0);
    EXPECT_EQ(tp4_ScanDB(ctx, file, nullptr), 0);
    EXPECT_EQ(ipc_ScanDB(ctx, file, nullptr), 0);
    ASSERT_EQ(ctx.connections.size(), 4u);

    ConnRecord* plc1 = FindConnection(ctx, "PLC1");
    ASSERT_NE(plc1, nullptr);
    EXPECT_EQ(plc1->remote.ip, 0x7F000001u);
    EXPECT_EQ(plc1->remote.port, 2001);
    EXPECT_EQ(plc1->kind, KindFetch);
    EXPECT_EQ(plc1->role, 2);
    EXPECT_EQ(plc1->trace.state.load() >> 12, 1);
    EXPECT_EQ(plc1->pollPeriod(), 0);
    auto entry = ctx.table.ConnTableGet(1, 5); // 229 = 1 * 224 + 5
    EXPECT_EQ(entry.record, plc1);
    EXPECT_EQ(entry.type, EntryTcp);
    EXPECT_EQ(FindConnection(ctx, "PLC2")->kind, KindIpkFetch);

    ConnRecord* h1 = FindConnection(ctx, "H1A");
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->head[1], 2);
    EXPECT_EQ(h1->head[2 + 2 + 5], 0x08); // the MAC at L + 7
    EXPECT_EQ(ctx.table.ConnTableGet(0, 5).record, h1);
    EXPECT_EQ(ctx.table.ConnTableGet(0, 9).record, FindConnection(ctx, "IPC1"));
    EXPECT_EQ(FindConnection(ctx, "BADIP"), nullptr);
    EXPECT_EQ(FindConnection(ctx, "BADMAC"), nullptr);
    EXPECT_EQ(FindConnection(ctx, "LONGTSAP"), nullptr);
    std::string text = Log();
    EXPECT_NE(text.find("Verbindungskonfiguration TCP: row 2 skipped"), std::string::npos) << text;
    EXPECT_NE(text.find("Verbindungskonfiguration TP4: row 2 skipped"), std::string::npos);
    EXPECT_NE(text.find("Verbindungskonfiguration TP4: row 3 skipped"), std::string::npos);
}

TEST_F(DatabaseScan, ARowWithoutATableSlotIsSkippedAndLoggedAndTheNextRowsAreRead) {
    CreateSchema();
    const int past = ctx.table.blocks() * kConnTableSlots; // the first index beyond the table
    Exec("INSERT INTO \"Verbindungskonfiguration TCP\" VALUES"
         " (0, 'x', 2000, '127.0.0.1', 2001, 'ZERO', 0, 0),"
         " (-3, 'x', 2000, '127.0.0.1', 2001, 'NEGATIVE', 0, 0),"
         " (" +
         std::to_string(past) +
         ", 'x', 2000, '127.0.0.1', 2001, 'PAST', 0, 0),"
         " (12, 'x', 2000, '127.0.0.1', 2001, 'PLC1', 0, 0);"
         "INSERT INTO \"Verbindungskonfiguration TP4\" VALUES"
         " (0, 'x', 'AB', '080006010203', 'XYZ', 'H1ZERO', 0, 0),"
         " (13, 'x', 'AB', '080006010203', 'XYZ', 'H1A', 0, 0);");
    EXPECT_EQ(tcp_ScanDB(ctx, file, nullptr), 0);
    EXPECT_EQ(tp4_ScanDB(ctx, file, nullptr), 0);
    ASSERT_EQ(ctx.connections.size(), 2u);
    EXPECT_EQ(ctx.table.ConnTableGet(0, 12).record, FindConnection(ctx, "PLC1"));
    EXPECT_EQ(ctx.table.ConnTableGet(0, 13).record, FindConnection(ctx, "H1A"));
    const std::string text = Log();
    for (const char* line : {"Verbindungskonfiguration TCP: row 1 skipped: bad Index 0",
                             "Verbindungskonfiguration TCP: row 2 skipped: bad Index -3",
                             "Verbindungskonfiguration TCP: row 3 skipped: bad Index ",
                             "Verbindungskonfiguration TP4: row 1 skipped: bad Index 0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(DatabaseScan, ARefusedTableSlotEndsTheScanKeepingEarlierRows) {
    CreateSchema();
    Exec(R"(INSERT INTO "Verbindungskonfiguration IPC" VALUES
            (1, 0, 3, 'x', 'A', 0, 0), (2, 0, 3, 'x', 'B', 0, 0), (3, 0, 4, 'x', 'C', 0, 0);)");
    EXPECT_EQ(ipc_ScanDB(ctx, file, nullptr), ScanTableRefused); // slot (0, 3) is taken by A
    EXPECT_NE(FindConnection(ctx, "A"), nullptr);
    EXPECT_EQ(FindConnection(ctx, "B"), nullptr);
    EXPECT_EQ(FindConnection(ctx, "C"), nullptr);
}

class Registration : public ::testing::Test {
protected:
    platform::fs::TempDir program, units{"units"};
    void SetUp() override { ::setenv("BRISKO_UNIT_DIR", units.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("BRISKO_UNIT_DIR"); }
};

TEST_F(Registration, AServiceIsInstalledEnabledReinstalledAndRemoved) {
    auto exe = program.path() / "brisko";
    auto unit = units.path() / "Brisko_IOServer.service";
    auto wants = units.path() / "multi-user.target.wants" / "Brisko_IOServer.service";
    ASSERT_EQ(RegisterServer(program.path(), exe, "/srv/brisko", true), 0);
    ASSERT_TRUE(std::filesystem::exists(unit));
    EXPECT_TRUE(std::filesystem::is_symlink(wants));
    std::ifstream in(unit);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Type=notify\n"), std::string::npos);
    EXPECT_NE(text.str().find("ExecStart=\"" + exe.string() + "\"\n"), std::string::npos);
    EXPECT_NE(text.str().find("WorkingDirectory=/srv/brisko\n"), std::string::npos);
    EXPECT_TRUE(RegisteredAsService(program.path()));
    Registry r(program.path());
    EXPECT_EQ(r.QueryString(Root::LocalMachine, "Software\\Dravo\\Brisko", "Version"), kBanner);
    EXPECT_EQ(r.QueryDword(Root::LocalMachine, "Software\\Dazovuride\\Brisko_IOServer", "NTService"), 1u);
    EXPECT_EQ(r.QueryString(Root::ClassesRoot, std::string("AppID\\") + kAppId, "ServiceParameters"),
              "-Service");

    // Again: removed and installed anew (a changed working folder shows it).
    ASSERT_EQ(RegisterServer(program.path(), exe, "/srv/other", true), 0);
    std::ifstream again(unit);
    std::stringstream text2;
    text2 << again.rdbuf();
    EXPECT_NE(text2.str().find("WorkingDirectory=/srv/other\n"), std::string::npos);

    // As a program: no service, LocalService gone, NTService 0.
    ASSERT_EQ(RegisterServer(program.path(), exe, "/srv/brisko", false), 0);
    EXPECT_FALSE(std::filesystem::exists(unit));
    EXPECT_FALSE(RegisteredAsService(program.path()));
    EXPECT_EQ(r.QueryDword(Root::LocalMachine, "Software\\Dazovuride\\Brisko_IOServer", "NTService"), 0u);

    ASSERT_EQ(RegisterServer(program.path(), exe, "/srv/brisko", true), 0);
    EXPECT_EQ(UnregisterServer(program.path()), 0);
    EXPECT_FALSE(std::filesystem::exists(unit));
    EXPECT_FALSE(std::filesystem::exists(wants, *std::make_unique<std::error_code>()));
    EXPECT_FALSE(r.KeyExists(Root::LocalMachine, "Software\\Dravo\\Brisko"));
}

TEST_F(Registration, AsAProgramWithoutTheServiceKeyFails) {
    EXPECT_NE(RegisterServer(program.path(), program.path() / "brisko", "/", false), 0);
}

TEST(Settings, PortAndDatabaseComeFromTheRegistryWithDefaults) {
    platform::fs::TempDir program;
    Settings s = ReadSettings(program.path(), "/work");
    EXPECT_EQ(s.cpServerPort, 7777);
    EXPECT_EQ(s.database, std::filesystem::path("/work/Brisko.db"));
    Registry r(program.path());
    ASSERT_TRUE(r.SetDword(Root::LocalMachine, "Software\\Dravo\\Brisko", "CpServerPort", 17777));
    ASSERT_TRUE(r.SetString(Root::LocalMachine, "Software\\Dravo\\Brisko", "Database", "/data/x.db"));
    s = ReadSettings(program.path(), "/work");
    EXPECT_EQ(s.cpServerPort, 17777);
    EXPECT_EQ(s.database, std::filesystem::path("/data/x.db"));
}

} // namespace
