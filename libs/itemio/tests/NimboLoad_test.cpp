// Nimbo.so as the variable table program uses it: loaded by file name, bound by name in the caller's
// order, started at load and stopped at unload (twice); and the configurator's online library on the
// library's CP request server.
#include "dataserver/cpserver/tests/FakeCpHost.h"
#include "libs/cponline/include/Sorvi.h"
#include "libs/itemio/tests/NimboFixture.h"
#include "platform/dynlib/dynlib.h"
#include "platform/ini/tests/RegistryForms.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "protocol/cpimage/CpImage.h"
#include "sim/ListeningPorts.h"
#include "sim/S5PlcSim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace nimbo::test;
using platform::net::testing::ReservedPort;

// The program folder's Nimbo.so; the sanitizer build of this test loads the library's sanitizer build.
#ifndef NIMBO_FOLDER
#define NIMBO_FOLDER SUITE_DIR
#endif

namespace {

struct NimboSo {
    platform::dynlib::Library lib = platform::dynlib::Library::load(NIMBO_FOLDER, "Nimbo.dll");
    IPQXInitType init = lib.bind<IPQXInitType>("IPQXInit");
    IPQXNewVCType newVC = lib.bind<IPQXNewVCType>("IPQXNewVC");
    IPQXInfoVCType infoVC = lib.bind<IPQXInfoVCType>("IPQXInfoVC");
    IPQXNewLogDevType newLogDev = lib.bind<IPQXNewLogDevType>("IPQXNewLogDev");
    IPQXNewItemType newItem = lib.bind<IPQXNewItemType>("IPQXNewItem");
    IPQXReadItemType readItem = lib.bind<IPQXReadItemType>("IPQXReadItem");
    IPQXWriteItemType writeItem = lib.bind<IPQXWriteItemType>("IPQXWriteItem");
    IPQXDelItemType delItem = lib.bind<IPQXDelItemType>("IPQXDelItem");
    IPQXDelLogDevType delLogDev = lib.bind<IPQXDelLogDevType>("IPQXDelLogDev");
    IPQXDelVCType delVC = lib.bind<IPQXDelVCType>("IPQXDelVC");
    IPQXExitType exit = lib.bind<IPQXExitType>("IPQXExit");
    NimboPingFctType ping = lib.bind<NimboPingFctType>("PingFct");
};

std::string FileText(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Standard error goes to a file while the object lives.
class CaughtStderr {
public:
    explicit CaughtStderr(const std::filesystem::path& file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CaughtStderr() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

} // namespace

TEST(NimboLoad, CallerOrderAcrossTwoLoadCycles) {
    platform::fs::TempDir dir;
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    sim::S5PlcSim plc;
    ASSERT_EQ(plc.start(), 0);
    std::uint8_t v[2] = {0x0A, 0x0B};
    plc.setBytes(1, 10, 0, v);
    for (int cycle = 0; cycle < 2; ++cycle) {
        const std::uint16_t cpPort = ReservedPort();
        ::setenv("NIMBO_CPSERVER_PORT", std::to_string(cpPort).c_str(), 1);
        {
            NimboSo n;
            ASSERT_TRUE(n.lib.loaded()) << n.lib.error();
            ASSERT_TRUE(n.init && n.newVC && n.infoVC && n.newLogDev && n.newItem && n.readItem &&
                        n.writeItem && n.delItem && n.delLogDev && n.delVC && n.exit && n.ping);
            // The CP request server listens once the library is loaded (a failed listen is in the ring log).
            platform::net::TcpSocket probe;
            EXPECT_EQ(probe.connect({0x7F000001, cpPort}, 5000), 0) << FileText(dir.path() / "dravolog.log");
            probe.close();

            EXPECT_EQ(n.init(), 0);
            auto vc = Vc(12, "TABELLE", plc.port());
            ASSERT_EQ(n.newVC(vc.data()), 0);
            std::int32_t state = 0;
            EXPECT_TRUE(Eventually([&] { return n.infoVC(12, &state) == 0 && state == 1; }));
            std::uint32_t dev = n.newLogDev("TABELLE", 80);
            ASSERT_NE(dev, 0u);
            std::uint32_t item = n.newItem(dev, ItemDef("DB10DW0").data());
            ASSERT_NE(item, 0u);
            std::vector<std::uint8_t> buf(16 + 2);
            std::int32_t count = 2, update = -1;
            EXPECT_TRUE(Eventually([&] {
                return n.readItem(dev, item, buf.data(), &count, &update) == 0 && buf[16] == v[0] + cycle;
            }));
            std::uint8_t w[2] = {static_cast<std::uint8_t>(v[0] + cycle + 1), 0x0B};
            EXPECT_EQ(n.writeItem(dev, item, w, 2), 0);
            EXPECT_TRUE(Eventually([&] { return plc.bytes(1, 10, 0, 1)[0] == w[0]; }));
            EXPECT_EQ(n.delItem(dev, item), 0);
            EXPECT_EQ(n.delLogDev(dev), 0);
            EXPECT_EQ(n.delVC(12), 0);
            EXPECT_EQ(n.exit(), 0);
            EXPECT_EQ(n.infoVC(12, &state), 5900);
        }
        // Unloaded: the CP request server is gone.
        platform::net::TcpSocket probe;
        EXPECT_NE(probe.connect({0x7F000001, cpPort}, 2000), 0);
    }
    EXPECT_NE(FileText(dir.path() / "dravolog.log")
                  .find("Dravo  Server with open DLL Architecture  v1.0  (Build 0001)"),
              std::string::npos);
    EXPECT_NE(FileText(dir.path() / "dravolog.log").find("tcp_ScanTPX failed"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "Keltrix.tpx"), 65536u);
    // The image made at the first load carries the default header with the channel name; the second
    // load finds the file and leaves it as it is.
    const auto header = cpimage::MakeImageHeader({"", "KELTRIX", "", "", nullptr});
    EXPECT_EQ(FileText(dir.path() / "Keltrix.tpx").substr(0, 192), std::string(header.begin(), header.end()));
    ::unsetenv("NIMBO_CPSERVER_PORT");
    std::filesystem::current_path(before);
}

// A port or deadline of the library's CP request server from the environment that cannot be read is named
// in the ring log and on standard error, and the server stays closed rather than listening with another
// (NIMBO_CPSERVER_PORT=99999 once listened on 7777, a deadline "abc" silently was the default).
TEST(NimboLoad, AServerSettingFromTheEnvironmentThatCannotBeReadIsNamedAndOpensNothing) {
    platform::fs::TempDir dir;
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string port = std::to_string(ReservedPort());
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"NIMBO_CPSERVER_PORT", "99999"},
        {"NIMBO_CPSERVER_PORT", "0"},
        {"NIMBO_CPSERVER_PORT", "-7777"},
        {"NIMBO_CPSERVER_PORT", "7777x"},
        {"NIMBO_CPSERVER_PORT", "18446744073709559393"},
        {"CPSERVER_IDLE_MS", "abc"},
        {"CPSERVER_IDLE_MS", "3600001"},
        {"CPSERVER_REQUEST_MS", "0"},
        {"CPSERVER_REQUEST_MS", "500ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        ::setenv("NIMBO_CPSERVER_PORT", port.c_str(), 1);
        ::setenv(c.name, c.value, 1);
        {
            CaughtStderr caught(dir.path() / "stderr.txt");
            NimboSo n;
            ASSERT_TRUE(n.lib.loaded()) << n.lib.error();
            EXPECT_EQ(sim::ListeningPorts(), std::set<unsigned>{});
        }
        ::unsetenv(c.name);
        const std::string named = std::string(c.name) + " \"" + c.value + "\" cannot be read";
        EXPECT_NE(FileText(dir.path() / "dravolog.log").find("CP request server failed: " + named),
                  std::string::npos);
        EXPECT_NE(FileText(dir.path() / "stderr.txt").find("Nimbo: CP request server not started: " + named),
                  std::string::npos)
            << FileText(dir.path() / "stderr.txt");
    }
    ::unsetenv("NIMBO_CPSERVER_PORT");
    std::filesystem::current_path(before);
}

// registry.ini beside the library (the data server's) decides where the CP request server listens, as it
// does for the data server: one that cannot be read keeps it closed and is named (it listened on 0.0.0.0
// for every host while a NUL dropped the line).
TEST(NimboLoad, RegistryIniBesideTheLibraryKeepsTheServerAsItSays) {
    platform::fs::TempDir dir, folder;
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::copy_file(std::filesystem::path(NIMBO_FOLDER) / "Nimbo.so", folder.path() / "Nimbo.so");
    const std::uint16_t port = ReservedPort();
    ::setenv("NIMBO_CPSERVER_PORT", std::to_string(port).c_str(), 1);
    const std::string section = "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\n";
    const std::string registry = (folder.path() / "registry.ini").string();
    struct Case {
        const char* name;
        std::string text;
        std::set<std::string> listening;
        std::string says;
    } cases[] = {
        {"a NUL in CpServerAddress",
         section + "CpServerAddress=127.0.0.1" + std::string(1, '\0') + "\n",
         {},
         "Nimbo: CP request server not started: " + registry + " cannot be read: NUL bytes in its text"},
        // The README's printf ... >> registry.ini behind the section as brisko -Service writes it.
        {"the section given again with CpServerAddress",
         section + "CpServerAddress=0.0.0.0\nVersion=sz:1.0\n" + section + "CpServerAddress=127.0.0.1\n",
         {"127.0.0.1:" + std::to_string(port)},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::fs::atomicReplace(registry, c.text));
        {
            CaughtStderr caught(dir.path() / "stderr.txt");
            platform::dynlib::Library lib = platform::dynlib::Library::load(folder.path(), "Nimbo.dll");
            ASSERT_TRUE(lib.loaded()) << lib.error();
            EXPECT_EQ(sim::ListeningAddresses(::getpid()), c.listening);
        }
        EXPECT_NE(FileText(dir.path() / "stderr.txt").find(c.says), std::string::npos)
            << FileText(dir.path() / "stderr.txt");
        EXPECT_EQ(FileText(registry), c.text);
    }
    ::unsetenv("NIMBO_CPSERVER_PORT");
    std::filesystem::current_path(before);
}

// The registry.ini forms of every reader of the CP request settings: the server listens where the file says
// as an editor shows it, or the file (or the refused setting) is named and the server stays closed.
TEST(NimboLoad, EachRegistryFormIsReadAsAnEditorShowsItOrNamedWithTheServerClosed) {
    platform::fs::TempDir dir, folder;
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::copy_file(std::filesystem::path(NIMBO_FOLDER) / "Nimbo.so", folder.path() / "Nimbo.so");
    const std::uint16_t port = ReservedPort();
    ::setenv("NIMBO_CPSERVER_PORT", std::to_string(port).c_str(), 1);
    const auto registry = folder.path() / "registry.ini";
    for (const registry_forms::Form& f : registry_forms::Forms("8888")) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(platform::fs::atomicReplace(registry, f.bytes));
        const auto said = dir.path() / "stderr.txt";
        std::filesystem::remove(said);
        {
            CaughtStderr caught(said);
            platform::dynlib::Library lib = platform::dynlib::Library::load(folder.path(), "Nimbo.dll");
            ASSERT_TRUE(lib.loaded()) << lib.error();
            const bool open = f.read && !f.serverRefuses;
            EXPECT_EQ(sim::ListeningAddresses(::getpid()),
                      open ? std::set<std::string>{"127.0.0.1:" + std::to_string(port)}
                           : std::set<std::string>{});
        }
        const std::string text = FileText(said);
        if (!f.read) {
            EXPECT_NE(
                text.find("Nimbo: CP request server not started: " + registry.string() + " cannot be read: "),
                std::string::npos)
                << text;
            EXPECT_NE(text.find(f.why), std::string::npos) << text;
        }
        if (f.serverRefuses) {
            EXPECT_NE(text.find("CpServerAllow \"" + f.allow + "\""), std::string::npos) << text;
        }
        EXPECT_EQ(FileText(registry), f.bytes);
    }
    ::unsetenv("NIMBO_CPSERVER_PORT");
    std::filesystem::current_path(before);
}

namespace {
struct SorviLibrary {
    platform::dynlib::Library lib = platform::dynlib::Library::load(SUITE_DIR, "Sorvi.dll");
    CpConnectFctType connect = lib.bind<CpConnectFctType>("CpConnectFct");
    CpSystemFctType system = lib.bind<CpSystemFctType>("CpSystemFct");
    CpModulFctType modul = lib.bind<CpModulFctType>("CpModulFct");
    CpTestFctType test = lib.bind<CpTestFctType>("CpTestFct");
};
} // namespace

TEST(NimboLoad, OnlineLibraryOnTheLibrarysPort) {
    platform::fs::TempDir dir;
    sim::S5PlcSim plc;
    ASSERT_EQ(plc.start(), 0);
    // Port 7777 is fixed (the online library knows no other): held for this test on this computer; a
    // program that does not ask may still hold it a moment.
    const platform::fs::FileLock held = platform::net::testing::HoldFixedPort(7777);
    std::unique_ptr<nimbo::Library> lib;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto o = Options(dir);
        o.startCpServer = true;
        o.cpServerPort = 7777;
        lib = std::make_unique<nimbo::Library>(o);
        if (lib->CpServerPort() == 7777) break;
        lib.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(lib) << "port 7777 stays taken";
    auto vc = Vc(40, "OWN", plc.port());
    ASSERT_EQ(lib->NewVC(vc.data()), 0);

    SorviLibrary sorvi;
    ASSERT_TRUE(sorvi.lib.loaded()) << sorvi.lib.error();
    std::uint8_t address[20] = {127, 0, 0, 1};
    ASSERT_EQ(sorvi.connect(1, address, 20), 0);
    ASSERT_EQ(sorvi.connect(2, address, 20), 0);
    std::uint8_t state = 0;
    EXPECT_EQ(sorvi.system(0, &state), 0);
    EXPECT_EQ(state, 2) << "running from the start, whatever the image holds";

    std::vector<std::uint8_t> buf(SORVI_MAX_REPLY_BYTES);
    std::uint32_t len = 0;
    ASSERT_EQ(sorvi.test(1, 2, buf.data(), &len, &state), 0); // identification
    ASSERT_EQ(len, 65u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 32), "KELTRIX" + std::string(25, ' '))
        << "the name of the library's new image";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()) + 32, 16), "v1.0  (Build 01)");

    auto image = FakeCpHost::MakeImage(3000, "NIMBO", 7);
    EXPECT_EQ(sorvi.system(2, &state), 0); // stop
    std::copy(image.begin(), image.end(), buf.begin());
    len = static_cast<std::uint32_t>(image.size());
    ASSERT_EQ(sorvi.modul(2, 0, buf.data(), &len, &state), 0); // download
    ASSERT_EQ(sorvi.system(3, &state), 0);                     // start: the image's connections again
    EXPECT_EQ(state, 2);
    len = 0;
    std::fill(buf.begin(), buf.end(), 0);
    ASSERT_EQ(sorvi.modul(1, 0, buf.data(), &len, &state), 0); // upload
    ASSERT_EQ(len, image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), buf.begin()));
    sorvi.connect(3, address, 20);

    // The restart left the connection of IPQXNewVC running.
    std::int32_t connected = 0;
    EXPECT_EQ(lib->InfoVC(40, &connected), 0);
    EXPECT_TRUE(Eventually([&] { return lib->InfoVC(40, &connected) == 0 && connected == 1; }));
    // The image file holds the downloaded bytes.
    lib.reset();
    std::string file = FileText(dir.path() / "Keltrix.tpx");
    ASSERT_EQ(file.size(), 65536u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), reinterpret_cast<const std::uint8_t*>(file.data())));
}
