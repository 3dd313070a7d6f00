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
#include <optional>
#include <sstream>

using namespace dataserver;
using namespace dataserver::brisko;
using platform::registry::Registry;
using platform::registry::Root;

namespace {

// Each row goes through EvaluateCommandLine as a ready-split argument list, so quoting matters:
// "-DebugLevel2 -Service" in one string is a single unknown argument and is refused. A switch may
// start with a dash or a slash, in upper or lower case. Help ends the run with code 0 even after a
// valid switch, and a refusal ends it with code 2, also when two valid actions such as -Service
// and -UnregServer are given together.
TEST(CommandLine, SwitchesAreWholeArgumentsAndAnythingElseIsRefused) {
    const auto End = Action::End;
    struct Case {
        std::vector<std::string> args;
        // A level n from 1 to 3 gives a mask with the n + 1 lowest bits set: level 1 is 3, level 2
        // is 7, level 3 is 15. The column is compared only for rows that don't end the program, so
        // the 0 in the End rows is a filler.
        std::uint32_t mask;
        Action action;
        // Compared only in the End rows; elsewhere the 0 is a filler.
        int exitCode;
    } cases[] = {
        {{}, 0, Action::Run, 0},
        {{"-DebugLevel3"}, 15, Action::Run, 0},
        {{"/debuglevel1"}, 3, Action::Run, 0},
        {{"-DebugLevel0", "-DebugLevel2"}, 7, Action::Run, 0},
        {{"-DebugLevel3", "-Service"}, 15, Action::Service, 0},
        {{"-RegServer"}, 0, Action::RegServer, 0},
        {{"/UNREGSERVER"}, 0, Action::UnregServer, 0},
        {{"--help"}, 0, End, 0},
        {{"-DebugLevel3", "-h"}, 0, End, 0},
        // A path or a word holding a switch's text is no switch: nothing is registered.
        {{"conf/service"}, 0, End, 2},
        {{"my-service"}, 0, End, 2},
        {{"/srv/brisko/-RegServer"}, 0, End, 2},
        {{"-DebugLevel2 -Service"}, 0, End, 2},
        {{"-ServiceX"}, 0, End, 2},
        {{"-DebugLevel3", "-x"}, 0, End, 2},
        {{"-Service", "-UnregServer"}, 0, End, 2},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        CommandLine cl = EvaluateCommandLine(c.args, out, err);
        // front() on an empty vector is undefined, so the row without arguments needs a label of
        // its own.
        const std::string text = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(cl.action, c.action) << text;
        if (cl.action == End) {
            EXPECT_EQ(cl.exitCode, c.exitCode) << text;
            // Help on standard output, a refusal on standard error, each with the usage line.
            EXPECT_NE((c.exitCode == 0 ? out : err).str().find("usage: brisko"), std::string::npos) << text;
            // The other stream has to stay empty, so a script reading standard output never gets a
            // refusal mixed into it.
            EXPECT_TRUE((c.exitCode == 0 ? err : out).str().empty()) << text;
        } else {
            EXPECT_EQ(cl.traceMask, c.mask) << text;
        }
    }
}

class Registration : public ::testing::Test {
protected:
    // The unit folder is apart from the program folder, and BRISKO_UNIT_DIR points the
    // registration at it, so the test's unit files land in a temporary folder. The variable
    // belongs to the whole process, hence its removal after each test.
    platform::fs::TempDir program, units{"units"};
    void SetUp() override { ::setenv("BRISKO_UNIT_DIR", units.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("BRISKO_UNIT_DIR"); }
};

TEST_F(Registration, AServiceIsInstalledEnabledReinstalledAndRemoved) {
    auto exe = program.path() / "brisko";
    auto unit = units.path() / "Brisko_IOServer.service";
    auto wants = units.path() / "multi-user.target.wants" / "Brisko_IOServer.service";
    // An ASSERT, since the steps below read the unit file and the registry entries this call
    // leaves behind.
    ASSERT_EQ(RegisterServer(program.path(), exe, "/srv/brisko", true), 0);
    ASSERT_TRUE(std::filesystem::exists(unit));
    EXPECT_TRUE(std::filesystem::is_symlink(wants));
    std::ifstream in(unit);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Type=notify\n"), std::string::npos);
    // The line break straight after the closing quote also proves that the unit starts the program
    // without any switch.
    EXPECT_NE(text.str().find("ExecStart=\"" + exe.string() + "\"\n"), std::string::npos);
    EXPECT_NE(text.str().find("WorkingDirectory=/srv/brisko\n"), std::string::npos);
    EXPECT_TRUE(RegisteredAsService(program.path()));
    // This one object is queried again after the later registrations and the removal, so it has to
    // see changes made to the registry by those calls.
    Registry r(program.path());
    EXPECT_EQ(r.QueryString(Root::LocalMachine, "Software\\Dravo\\Brisko", "Version"), kBanner);
    EXPECT_EQ(r.QueryDword(Root::LocalMachine, "Software\\Dazovuride\\Brisko_IOServer", "NTService"), 1u);
    EXPECT_EQ(r.QueryString(Root::ClassesRoot, std::string("AppID\\") + kAppId, "ServiceParameters"),
              "-Service");

    // Again: removed and installed anew (a changed working folder shows it).
    ASSERT_EQ(RegisterServer(program.path(), exe, "/srv/other", true), 0);
    // Opened anew because the first stream already stands at the end of what it read.
    std::ifstream again(unit);
    std::stringstream text2;
    text2 << again.rdbuf();
    EXPECT_NE(text2.str().find("WorkingDirectory=/srv/other\n"), std::string::npos);

    // As a program: no service, LocalService gone, NTService 0.
    ASSERT_EQ(RegisterServer(program.path(), exe, "/srv/brisko", false), 0);
    EXPECT_FALSE(std::filesystem::exists(unit));
    EXPECT_FALSE(RegisteredAsService(program.path()));
    EXPECT_EQ(r.QueryDword(Root::LocalMachine, "Software\\Dazovuride\\Brisko_IOServer", "NTService"), 0u);

    // The step before took the unit away, so the service is installed once more to give
    // UnregisterServer something to remove.
    ASSERT_EQ(RegisterServer(program.path(), exe, "/srv/brisko", true), 0);
    EXPECT_EQ(UnregisterServer(program.path()), 0);
    EXPECT_FALSE(std::filesystem::exists(unit));
    EXPECT_FALSE(std::filesystem::exists(wants, *std::make_unique<std::error_code>()));
    EXPECT_FALSE(r.KeyExists(Root::LocalMachine, "Software\\Dravo\\Brisko"));
}

TEST_F(Registration, AsAProgramWithoutTheServiceKeyFails) {
    // Registering as a program succeeded in the test above only after a service registration; here
    // the program folder is fresh, and the call has to report failure.
    EXPECT_NE(RegisterServer(program.path(), program.path() / "brisko", "/", false), 0);
}

TEST(Settings, PortAndDatabaseComeFromTheRegistryWithDefaults) {
    platform::fs::TempDir program;
    // Nothing has been written to the registry yet, so both values are defaults, the database's
    // being placed in the working folder passed as the second argument.
    Settings s = ReadSettings(program.path(), "/work");
    EXPECT_EQ(s.cpServerPort, 7777);
    EXPECT_EQ(s.database, std::filesystem::path("/work/Brisko.db"));
    Registry r(program.path());
    ASSERT_TRUE(r.SetDword(Root::LocalMachine, "Software\\Dravo\\Brisko", "CpServerPort", 17777));
    ASSERT_TRUE(r.SetString(Root::LocalMachine, "Software\\Dravo\\Brisko", "Database", "/data/x.db"));
    s = ReadSettings(program.path(), "/work");
    EXPECT_EQ(s.cpServerPort, 17777);
    EXPECT_EQ(s.database, std::filesystem::path("/data/x.db"));
    EXPECT_TRUE(s.problems.empty());
}

// registry.ini as a user writes it by hand: each value in the forms the README gives, and values that
// cannot be read named (value and all) instead of a silent default.
TEST(Settings, HandWrittenValuesAreReadOrNamed) {
    // Each row sets one value and leaves the other at its default; nullopt marks the value that
    // must be refused. The dword form is hexadecimal: 22b8 is 8888. 99999 exceeds the 65535 a
    // 16-bit port can hold, and port 0 is refused too. A relative database path is taken from the
    // working folder, so conf/x.db becomes /work/conf/x.db.
    struct Case {
        const char* line;
        std::optional<std::uint16_t> port;
        std::optional<std::filesystem::path> database;
    } cases[] = {
        {"CpServerPort=8888", 8888, "/work/Brisko.db"},
        {"CpServerPort=dword:000022b8", 8888, "/work/Brisko.db"},
        {"CpServerPort=sz:8888", 8888, "/work/Brisko.db"},
        {"CpServerPort=99999", std::nullopt, "/work/Brisko.db"},
        {"CpServerPort=dword:00000000", std::nullopt, "/work/Brisko.db"},
        {"CpServerPort=8888x", std::nullopt, "/work/Brisko.db"},
        {"CpServerPort=", std::nullopt, "/work/Brisko.db"},
        {"Database=/data/Brisko.db", 7777, "/data/Brisko.db"},
        {"Database=sz:conf/x.db", 7777, "/work/conf/x.db"},
        {"Database=dword:00000001", 7777, std::nullopt},
        {"Database=", 7777, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps one row's registry.ini from reaching the next.
        platform::fs::TempDir program;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before ReadSettings opens it.
        std::ofstream(program.path() / "registry.ini") << "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\n"
                                                       << c.line << "\n";
        Settings s = ReadSettings(program.path(), "/work");
        EXPECT_EQ(s.cpServerPort, c.port) << c.line;
        EXPECT_EQ(s.database, c.database) << c.line;
        const bool named = !c.port || !c.database;
        // The size must be certain before problems[0] is read below.
        ASSERT_EQ(s.problems.size(), named ? 1u : 0u) << c.line;
        if (named) {
            const std::string line = c.line;
            const std::string name = line.substr(0, line.find('='));
            // The value is quoted as written, type prefix included: "Database=dword:00000001" must
            // be reported as Database "dword:00000001", and "CpServerPort=" as CpServerPort "".
            const std::string value = line.substr(line.find('=') + 1);
            EXPECT_NE(s.problems[0].find(name + " \"" + value + "\""), std::string::npos) << s.problems[0];
            EXPECT_NE(s.problems[0].find("cannot be read"), std::string::npos) << s.problems[0];
        }
    }
}

// A registry.ini that cannot be read names neither port nor database: no CP request server and no database,
// not the defaults, which may not be what the file says.
TEST(Settings, ARegistryFileThatCannotBeReadGivesNoServerAndNoDatabase) {
    platform::fs::TempDir program;
    // The length 7 is given because the text holds zero bytes, at the first of which a plain C
    // string would end. After the two-byte UTF-16 mark come five bytes, so the final \r lacks its
    // second half.
    ASSERT_TRUE(
        platform::fs::atomicReplace(program.path() / "registry.ini", std::string("\xFF\xFE[\0H\0\r", 7)));
    Settings s = ReadSettings(program.path(), "/work");
    EXPECT_EQ(s.cpServerPort, std::nullopt);
    EXPECT_EQ(s.database, std::nullopt);
    // One message stands for the whole file, not one for each setting.
    ASSERT_EQ(s.problems.size(), 1u);
    EXPECT_NE(s.problems[0].find(
                  "registry.ini cannot be read: UTF-16 text of an odd number of bytes; the CP request "
                  "server is not started and no connections are read from a database"),
              std::string::npos)
        << s.problems[0];
}

} // namespace
