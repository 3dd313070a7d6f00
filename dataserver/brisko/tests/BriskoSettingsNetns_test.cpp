// Settings files from the generator, read by the servers as they run in a network of their own, checked
// from two hosts: one whose address the file admits (10.0.7.7) and one it excludes (10.0.8.8). Brisko's and
// Nimbo's CP request servers read registry.ini, Brisko's Dazolink server DZSL.ini: forms with characters an
// editor shows as nothing or as a blank at every place of the allow line, lines added (`>>`, `cat`) in
// another encoding with and without their mark and line end, mistyped keys, lines that show otherwise than
// they read, links, and a file replaced while the server reads it. Each is read as an editor shows it (the
// admitted host is served, the excluded one is not) or named with the server closed (neither is served),
// and the file stays byte for byte, also through -Service, -RegServer and -UnregServer. Needs root.
#include "BriskoProcessFixture.h"
#include "platform/ini/tests/LookAlikeForms.h"
#include "platform/ini/tests/SettingsForms.h"
#include "platform/settings/tests/KeyForms.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <thread>

namespace {

using namespace brisko_test;
using namespace settings_forms;

const std::string kRegistrySection = "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]";
const std::string kAdmitted = "10.0.7.7";
constexpr std::uint16_t kBriskoCp = 7777, kNimboCp = 7788;

std::string IpCommand() {
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// Three hosts: S runs the servers; A (10.0.7.7) and X (10.0.8.8) are clients, each on a link of its own
// to S (10.0.7.1 and 10.0.8.1). Removed again with the object.
class Hosts {
public:
    Hosts() : ip_(IpCommand()), tag_("st" + std::to_string(::getpid())) {
        if (ip_.empty()) {
            why_ = "ip (iproute2) is not installed";
            return;
        }
        const std::string s = S(), a = A(), x = X();
        const std::vector<std::string> steps = {
            "netns add " + s,
            "netns add " + a,
            "netns add " + x,
            "link add " + tag_ + "a netns " + s + " type veth peer name eth0 netns " + a,
            "link add " + tag_ + "x netns " + s + " type veth peer name eth0 netns " + x,
            "-n " + s + " addr add 10.0.7.1/24 dev " + tag_ + "a",
            "-n " + s + " addr add 10.0.8.1/24 dev " + tag_ + "x",
            "-n " + a + " addr add 10.0.7.7/24 dev eth0",
            "-n " + x + " addr add 10.0.8.8/24 dev eth0",
            "-n " + s + " link set lo up",
            "-n " + s + " link set " + tag_ + "a up",
            "-n " + s + " link set " + tag_ + "x up",
            "-n " + a + " link set lo up",
            "-n " + a + " link set eth0 up",
            "-n " + x + " link set lo up",
            "-n " + x + " link set eth0 up",
        };
        for (const auto& step : steps)
            if (std::system((ip_ + " " + step + " 2>/dev/null").c_str()) != 0) {
                why_ = "network namespaces or veth pairs are not available here (ip " + step + ")";
                return;
            }
    }
    ~Hosts() {
        for (const auto& n : {S(), A(), X()})
            if (!ip_.empty()) (void)!std::system((ip_ + " netns del " + n + " 2>/dev/null").c_str());
    }
    const std::string& Problem() const { return why_; }
    const std::string& Ip() const { return ip_; }
    std::string S() const { return tag_ + "s"; }
    std::string A() const { return tag_ + "a"; }
    std::string X() const { return tag_ + "x"; }

private:
    std::string ip_, tag_, why_;
};

// Whether a CP request server answers a request from host `ns` at `address`:`port` (a client it does not
// admit is closed at once, or finds no server listening).
bool CpServed(const std::string& ns, std::uint32_t address, std::uint16_t port) {
    bool served = false;
    std::thread client([&] {
        const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) return;
        ::close(fd);
        platform::net::TcpSocket s;
        if (s.connect({address, port}, 5000) != 0) return;
        cponline::CpRequestHeader h{cponline::GroupTest, 2, 1, 0, 0, 0};
        std::uint8_t reply[10 + 65];
        served = s.sendAll(h.encode(), 5000) == 0 && s.recvExact(reply, 10000) == 0 &&
                 reply[0] == cponline::GroupTest;
    });
    client.join();
    return served;
}

class BriskoSettingsNetns : public ::testing::Test {
protected:
    std::unique_ptr<Hosts> hosts;
    platform::fs::TempDir program{"prog"}, work{"work"}, run{"run"}, units{"units"}, nimbo{"nimbo"},
        nimboWork{"nimbowork"}, client{"client"};
    std::vector<std::string> env;
    int outputs = 0;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
        hosts = std::make_unique<Hosts>();
        if (!hosts->Problem().empty()) GTEST_SKIP() << hosts->Problem();
        const fs::path bin(SUITE_BINARY_DIR);
        for (const char* f : {"suite/brisko", "suite/DURED32A.so", "suite/DZSL.so", "suite/DZDEBUG.so"})
            fs::copy_file(bin / f, program.path() / fs::path(f).filename());
        fs::copy_file(bin / "suite/Nimbo.so", nimbo.path() / "Nimbo.so");
        for (const char* f : {"sim/dzslprobe", "suite/DZSL.so"})
            fs::copy_file(bin / f, client.path() / fs::path(f).filename());
        std::ofstream(client.path() / "DZSL.ini") << "[Brisko]\nPort=3551\n";
        // The connection PLC1, the Dazolink clients' topic (its PLC need not answer).
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((work.path() / "Brisko.db").c_str(), &db), SQLITE_OK);
        const std::string sql = ReadFile(std::string(SUITE_SOURCE_DIR) + "/dataserver/brisko/BriskoDb.sql") +
                                "INSERT INTO \"Verbindungskonfiguration TCP\" VALUES (1, '', 0, '127.0.0.1', "
                                "2000, 'PLC1', 0, 0);";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        env = {"XDG_RUNTIME_DIR=" + run.path().string(), "BRISKO_UNIT_DIR=" + units.path().string(),
               "NIMBO_CPSERVER_PORT=" + std::to_string(kNimboCp)};
        Write(program.path() / "DZSL.ini", "[Brisko]\nAddress=0.0.0.0\nAllow=" + kAdmitted + "\n");
        Write(program.path() / "registry.ini", kRegistrySection + "\nCpServerAllow=" + kAdmitted + "\n");
    }
    fs::path Out() { return work.path() / ("out" + std::to_string(++outputs) + ".txt"); }
    static void Write(const fs::path& file, const std::string& bytes) {
        fs::remove(file);
        ASSERT_TRUE(platform::fs::atomicReplace(file, bytes));
    }
    std::vector<std::string> InHostS(std::vector<std::string> args) {
        args.insert(args.begin(), {hosts->Ip(), "netns", "exec", hosts->S()});
        return args;
    }
    // The servers on host S, as a user starts them: brisko, and Nimbo.so in a program that loads it. Their
    // output once their servers listen or have been refused.
    struct Servers {
        std::string brisko, nimbo;
        bool briskoA, briskoX, nimboA, nimboX, dazolinkA, dazolinkX;
    };
    // `briskoEnv`, `nimboEnv`: more of the environment of each.
    Servers Start(const std::vector<std::string>& briskoEnv = {}, bool withNimbo = true,
                  const std::vector<std::string>& nimboEnv = {}) {
        auto e = env, n = env;
        e.insert(e.end(), briskoEnv.begin(), briskoEnv.end());
        n.insert(n.end(), nimboEnv.begin(), nimboEnv.end());
        Servers r{};
        fs::remove_all(run.path() / "dde");
        Process brisko(InHostS({(program.path() / "brisko").string(), "-DebugLevel1"}), work.path(), Out(),
                       e);
        EXPECT_TRUE(Eventually([&] {
            return fs::exists(run.path() / "dde" / "brisko") || brisko.Wait(0) >= 0;
        })) << brisko.Output();
        std::unique_ptr<Process> host;
        if (withNimbo) {
            host = std::make_unique<Process>(InHostS({std::string(SUITE_BINARY_DIR) + "/tests/library_host",
                                                      nimbo.path().string(), "Nimbo.dll"}),
                                             nimboWork.path(), Out(), n);
            EXPECT_TRUE(Eventually([&] {
                return host->Output().find("loaded") != std::string::npos || host->Wait(0) >= 0;
            })) << host->Output();
        }
        r.briskoA = CpServed(hosts->A(), 0x0A000701, kBriskoCp);
        r.briskoX = CpServed(hosts->X(), 0x0A000801, kBriskoCp);
        if (withNimbo) {
            r.nimboA = CpServed(hosts->A(), 0x0A000701, kNimboCp);
            r.nimboX = CpServed(hosts->X(), 0x0A000801, kNimboCp);
        }
        r.dazolinkA = Linked(hosts->A(), "10.0.7.1");
        r.dazolinkX = Linked(hosts->X(), "10.0.8.1");
        brisko.Signal(SIGTERM);
        EXPECT_EQ(brisko.Wait(10000), 0) << brisko.Output();
        r.brisko = brisko.Output();
        if (host) {
            host->Signal(SIGTERM);
            EXPECT_EQ(host->Wait(10000), 0) << host->Output();
            r.nimbo = host->Output();
        }
        return r;
    }
    // Whether a Dazolink client on host `ns` links to Brisko at `node` (its own DZSL.ini gives the port).
    bool Linked(const std::string& ns, const std::string& node) {
        Process p({hosts->Ip(), "netns", "exec", ns, (client.path() / "dzslprobe").string(), "--node", node,
                   "--topic", "PLC1", "--timeout", "5000"},
                  work.path(), Out(), env);
        const int status = p.Wait(30000);
        const bool linked = status == 0;
        if (std::getenv("SHOW_LINKS"))
            std::printf("link from %s (%d): %s\n", ns.c_str(), status, p.Output().c_str());
        return linked;
    }
    // brisko's switch on the program folder: its exit status and what it said.
    int Switch(const std::string& word, std::string& said) {
        return RunSwitch(program.path(), word, work.path(), Out(), env, said);
    }
};

} // namespace

TEST_F(BriskoSettingsNetns, EachRegistryFormIsServedAsShownOrNamedWithTheServersClosed) {
    const fs::path registry = program.path() / "registry.ini", nimboRegistry = nimbo.path() / "registry.ini";
    int read = 0, named = 0;
    for (const Form& f : SettingForms({kRegistrySection, "CpServerAddress=0.0.0.0"}, "CpServerAllow",
                                      kAdmitted, "10.0.0.0/8")) {
        SCOPED_TRACE(f.name + ": " + f.bytes);
        Write(registry, f.bytes);
        Write(nimboRegistry, f.bytes);
        const Servers r = Start();
        EXPECT_FALSE(r.briskoX) << r.brisko;
        EXPECT_FALSE(r.nimboX) << r.nimbo;
        // Named: the file, or a setting as read that the server refuses (a line joined to the next).
        const bool briskoNamed = r.brisko.find(registry.string()) != std::string::npos ||
                                 r.brisko.find("CP server settings refused") != std::string::npos;
        const bool nimboNamed = r.nimbo.find("Nimbo: CP request server not started") != std::string::npos;
        EXPECT_EQ(briskoNamed, nimboNamed) << r.brisko << r.nimbo;
        if (!briskoNamed) {
            ++read;
            EXPECT_EQ(ShownValue(f, kRegistrySection.substr(1, kRegistrySection.size() - 2), "CpServerAllow"),
                      kAdmitted);
            EXPECT_TRUE(r.briskoA) << r.brisko;
            EXPECT_TRUE(r.nimboA) << r.nimbo;
        } else {
            ++named;
            EXPECT_FALSE(
                MustRead(f, "HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko", "CpServerAllow", kAdmitted))
                << r.brisko;
            EXPECT_FALSE(r.briskoA) << r.brisko;
            EXPECT_FALSE(r.nimboA) << r.nimbo;
            // The switches change nothing in a file whose settings are not known (a value that is read and
            // refused by the server is known: a registration leaves it as it is).
            for (const char* word : {"-Service", "-RegServer", "-UnregServer"}) {
                if (r.brisko.find(registry.string()) == std::string::npos) break;
                std::string said;
                EXPECT_EQ(Switch(word, said), 1) << word << ": " << said;
                EXPECT_NE(said.find(registry.string()), std::string::npos) << word << ": " << said;
            }
            EXPECT_FALSE(fs::exists(units.path() / "Brisko_IOServer.service"));
        }
        if (r.brisko.find("CP server settings refused") == std::string::npos) {
            EXPECT_EQ(ReadFile(registry), f.bytes);
        }
        EXPECT_EQ(ReadFile(nimboRegistry), f.bytes);
        // Dazolink's settings are another file: its server serves as DZSL.ini says (the topic is the
        // database's, which a registry.ini that cannot be read does not name).
        EXPECT_TRUE(r.dazolinkA || briskoNamed) << r.brisko;
        EXPECT_FALSE(r.dazolinkX) << r.brisko;
    }
    std::printf("registry.ini: %d forms read, %d named\n", read, named);
    EXPECT_GT(read, 10);
    EXPECT_GT(named, 4);
}

TEST_F(BriskoSettingsNetns, EachDazolinkFormIsServedAsShownOrNamedWithTheServerClosed) {
    const fs::path dzsl = program.path() / "DZSL.ini";
    int read = 0, named = 0;
    for (const Form& f : SettingForms({"[Brisko]", "Address=0.0.0.0"}, "Allow", kAdmitted, "10.0.0.0/8")) {
        SCOPED_TRACE(f.name + ": " + f.bytes);
        Write(dzsl, f.bytes);
        const Servers r = Start({}, false);
        EXPECT_FALSE(r.dazolinkX) << r.brisko;
        if (r.brisko.find("Dazolink server not started") == std::string::npos) {
            ++read;
            EXPECT_EQ(ShownValue(f, "Brisko", "Allow"), kAdmitted);
            EXPECT_TRUE(r.dazolinkA) << r.brisko;
        } else {
            ++named;
            EXPECT_FALSE(MustRead(f, "Brisko", "Allow", kAdmitted)) << r.brisko;
            EXPECT_NE(r.brisko.find(dzsl.string()), std::string::npos) << r.brisko;
            EXPECT_FALSE(r.dazolinkA) << r.brisko;
        }
        EXPECT_EQ(ReadFile(dzsl), f.bytes);
        // The CP request server serves as registry.ini says.
        EXPECT_TRUE(r.briskoA) << r.brisko;
        EXPECT_FALSE(r.briskoX) << r.brisko;
    }
    std::printf("DZSL.ini: %d forms read, %d named\n", read, named);
    EXPECT_GT(read, 10);
    EXPECT_GT(named, 4);
}

// A link is followed, one whose target is not there is named; a file replaced while a server starts (by
// one that cannot be read, or by one that admits every host) gives none of its settings: each server takes
// every setting from the one reading it checked.
TEST_F(BriskoSettingsNetns, LinksAndAFileReplacedWhileReadAreReadOnce) {
    const fs::path registry = program.path() / "registry.ini", nimboRegistry = nimbo.path() / "registry.ini";
    const std::string narrow = kRegistrySection + "\nCpServerAllow=" + kAdmitted + "\n";
    {
        SCOPED_TRACE("links whose target is not there");
        fs::remove(registry);
        fs::remove(nimboRegistry);
        fs::create_symlink("/nonexistent-volume/registry.ini", registry);
        fs::create_symlink("/nonexistent-volume/registry.ini", nimboRegistry);
        const Servers r = Start();
        EXPECT_FALSE(r.briskoA || r.briskoX || r.nimboA || r.nimboX) << r.brisko << r.nimbo;
        EXPECT_NE(r.brisko.find("is a link to /nonexistent-volume/registry.ini, which is not there"),
                  std::string::npos)
            << r.brisko;
        EXPECT_NE(r.nimbo.find("which is not there"), std::string::npos) << r.nimbo;
        std::string said;
        EXPECT_EQ(Switch("-RegServer", said), 1) << said;
        EXPECT_TRUE(fs::is_symlink(registry));
    }
    {
        SCOPED_TRACE("links to a file of another folder");
        fs::remove(registry);
        fs::remove(nimboRegistry);
        Write(work.path() / "shared.ini", narrow);
        fs::create_symlink(work.path() / "shared.ini", registry);
        fs::create_symlink(work.path() / "shared.ini", nimboRegistry);
        const Servers r = Start();
        EXPECT_TRUE(r.briskoA && r.nimboA) << r.brisko << r.nimbo;
        EXPECT_FALSE(r.briskoX || r.nimboX) << r.brisko << r.nimbo;
        std::string said;
        EXPECT_EQ(Switch("-Service", said), 0) << said;
        EXPECT_TRUE(fs::is_symlink(registry));
        EXPECT_NE(ReadFile(work.path() / "shared.ini").find("Version="), std::string::npos);
        EXPECT_EQ(Switch("-UnregServer", said), 0) << said;
    }
    const std::string swap = std::string(SUITE_BINARY_DIR) + "/tests/settings_swap.so";
    for (const std::string& next : {std::string(64, '\0'), kRegistrySection + "\nCpServerAllow=\n",
                                    kRegistrySection + "\nCpServerAllow 10.0.8.8\n"}) {
        SCOPED_TRACE("replaced while read by " + next);
        for (const fs::path& file : {registry, nimboRegistry}) {
            fs::remove(file);
            Write(file, narrow);
            Write(fs::path(file).replace_filename("next.ini"), next);
        }
        // The file is replaced just after the program's first open of it.
        const auto swapping = [&](const fs::path& folder) {
            return std::vector<std::string>{"LD_PRELOAD=" + swap, "SETTINGS_SWAP_NAME=registry.ini",
                                            "SETTINGS_SWAP_NEXT=" + (folder / "next.ini").string(),
                                            "ASAN_OPTIONS=verify_asan_link_order=0"};
        };
        const Servers r = Start(swapping(program.path()), true, swapping(nimbo.path()));
        EXPECT_EQ(ReadFile(registry), next) << "the file was not replaced";
        EXPECT_EQ(ReadFile(nimboRegistry), next) << "the file was not replaced";
        EXPECT_TRUE(r.briskoA) << r.brisko;
        EXPECT_FALSE(r.briskoX) << r.brisko;
        EXPECT_TRUE(r.nimboA) << r.nimbo;
        EXPECT_FALSE(r.nimboX) << r.nimbo;
    }
}

// DZSL.ini as a link is followed, or named where its target is not there; replaced while Brisko starts (just
// after the program's first open of it), the Dazolink server takes where it listens and who may link from
// one whole reading: the excluded host never links, and a version it cannot take keeps it closed, named.
TEST_F(BriskoSettingsNetns, DazolinkLinksAndAFileReplacedWhileReadAreReadWholeOrNamed) {
    const fs::path dzsl = program.path() / "DZSL.ini";
    const std::string narrow = "[Brisko]\nAddress=0.0.0.0\nAllow=" + kAdmitted + "\n";
    {
        SCOPED_TRACE("a link whose target is not there");
        fs::remove(dzsl);
        fs::create_symlink("/nonexistent-volume/DZSL.ini", dzsl);
        const Servers r = Start({}, false);
        EXPECT_FALSE(r.dazolinkA || r.dazolinkX) << r.brisko;
        EXPECT_NE(r.brisko.find("Dazolink server not started"), std::string::npos) << r.brisko;
        EXPECT_NE(r.brisko.find("which is not there"), std::string::npos) << r.brisko;
        EXPECT_TRUE(fs::is_symlink(dzsl));
    }
    {
        SCOPED_TRACE("a link to a file of another folder");
        fs::remove(dzsl);
        Write(work.path() / "shared-dzsl.ini", narrow);
        fs::create_symlink(work.path() / "shared-dzsl.ini", dzsl);
        const Servers r = Start({}, false);
        EXPECT_TRUE(r.dazolinkA) << r.brisko;
        EXPECT_FALSE(r.dazolinkX) << r.brisko;
    }
    const std::string swap = std::string(SUITE_BINARY_DIR) + "/tests/settings_swap.so";
    for (const std::string& next :
         {std::string(64, '\0'), "[Brisko]\nAddress=0.0.0.0\nAllow=" + kAdmitted + "\nAllow 10.0.8.8\n"}) {
        SCOPED_TRACE("replaced while read by " + next);
        fs::remove(dzsl);
        Write(dzsl, narrow);
        Write(program.path() / "next.ini", next);
        const Servers r = Start({"LD_PRELOAD=" + swap, "SETTINGS_SWAP_NAME=DZSL.ini",
                                 "SETTINGS_SWAP_NEXT=" + (program.path() / "next.ini").string(),
                                 "ASAN_OPTIONS=verify_asan_link_order=0"},
                                false);
        EXPECT_EQ(ReadFile(dzsl), next) << "the file was not replaced";
        EXPECT_FALSE(r.dazolinkX) << r.brisko;
        EXPECT_EQ(r.dazolinkA, r.brisko.find("Dazolink server not started") == std::string::npos) << r.brisko;
    }
}

// Sections and keys written with a letter that looks like another: the forms that opened the servers to
// every host (Brisko's section with a Cyrillic "о", a Greek "ο" or a full-width "Ｂ" holding a narrow allow
// list, alone or behind the real one; DZSL.ini's [Brisko] followed by a look-alike one that narrows), and a
// sample of the generator's others. The servers name the name and stay closed to both hosts; the switches
// change nothing in the file. (Every generated form goes through the readers in brisko_lookalike_test and
// dzsl_access_test.)
TEST_F(BriskoSettingsNetns, LookAlikeNamesKeepTheServersClosedToEveryHost) {
    const fs::path registry = program.path() / "registry.ini", nimboRegistry = nimbo.path() / "registry.ini",
                   dzsl = program.path() / "DZSL.ini";
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko";
    const std::vector<lookalike_forms::Section> real = {
        {key, {{"CpServerAddress", "0.0.0.0", "127.0.0.1"}, {"CpServerAllow", "10.0.0.0/8", kAdmitted}}}};
    const std::string narrow = "\nCpServerAddress=127.0.0.1\nCpServerAllow=" + kAdmitted + "\n";
    std::vector<lookalike_forms::Form> forms = {
        {"Cyrillic o", "[HKEY_LOCAL_MACHINE\\Software\\Drav\u043E\\Brisko]" + narrow},
        {"Greek omicron", "[HKEY_LOCAL_MACHINE\\S\u03BFftware\\Dravo\\Brisko]" + narrow},
        {"full-width B", "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\\uFF22risko]" + narrow},
        {"behind the real section",
         lookalike_forms::TextOf(real) + "[HKEY_LOCAL_MACHINE\\Software\\Drav\u043E\\Brisko]" + narrow},
    };
    const auto generated = lookalike_forms::LookAlikeFiles(real);
    for (std::size_t i = 0; i < generated.size(); i += generated.size() / 6)
        forms.push_back(generated[i]);
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name + ": " + f.text);
        Write(registry, f.text);
        Write(nimboRegistry, f.text);
        const Servers r = Start();
        EXPECT_FALSE(r.briskoA || r.briskoX) << r.brisko;
        EXPECT_FALSE(r.nimboA || r.nimboX) << r.nimbo;
        EXPECT_NE(r.brisko.find(registry.string() + " shows as"), std::string::npos) << r.brisko;
        EXPECT_NE(r.nimbo.find("Nimbo: CP request server not started"), std::string::npos) << r.nimbo;
        for (const char* word : {"-Service", "-RegServer", "-UnregServer"}) {
            std::string said;
            EXPECT_EQ(Switch(word, said), 1) << word << ": " << said;
            EXPECT_NE(said.find(registry.string() + " shows as"), std::string::npos) << word << ": " << said;
        }
        EXPECT_FALSE(fs::exists(units.path() / "Brisko_IOServer.service"));
        EXPECT_EQ(ReadFile(registry), f.text);
        EXPECT_EQ(ReadFile(nimboRegistry), f.text);
    }
    Write(registry, kRegistrySection + "\nCpServerAllow=" + kAdmitted + "\n");
    const std::vector<lookalike_forms::Section> dazolink = {
        {"Brisko", {{"Address", "0.0.0.0", "0.0.0.0"}, {"Allow", "10.0.0.0/8", kAdmitted}}}};
    forms = {{"behind the real section",
              lookalike_forms::TextOf(dazolink) + "[Brisk\u043E]\nAllow=" + kAdmitted + "\n"}};
    const auto generatedDazolink = lookalike_forms::LookAlikeFiles(dazolink);
    for (std::size_t i = 0; i < generatedDazolink.size(); i += generatedDazolink.size() / 4)
        forms.push_back(generatedDazolink[i]);
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name + ": " + f.text);
        Write(dzsl, f.text);
        const Servers r = Start({}, false);
        EXPECT_FALSE(r.dazolinkA || r.dazolinkX) << r.brisko;
        EXPECT_NE(r.brisko.find("Dazolink server not started"), std::string::npos) << r.brisko;
        EXPECT_NE(r.brisko.find(dzsl.string() + " shows as"), std::string::npos) << r.brisko;
        EXPECT_EQ(ReadFile(dzsl), f.text);
        // The CP request server serves as registry.ini says.
        EXPECT_TRUE(r.briskoA) << r.brisko;
        EXPECT_FALSE(r.briskoX) << r.brisko;
    }
}

// The keys that open a server, mistyped or written with a look-alike letter, and their section's name so
// changed, as the report tried them from an excluded host: the Dazolink switch of the framework's key that
// keeps the server closed (under "[...\\Brisкo]", as "EnаbleDazolink" or "EnableDazolnk": the server opened
// and a host that DZSL.ini admits linked), DZSL.ini's application section with a narrower list in another
// section or under a mistyped key, and a sample of the generator's forms of each, the CP request server's
// key among them. Each is named, and the server it opens is closed to both hosts; the other serves on.
TEST_F(BriskoSettingsNetns, MistypedOrLookAlikeKeysKeepTheirServerClosedToEveryHost) {
    const fs::path registry = program.path() / "registry.ini", nimboRegistry = nimbo.path() / "registry.ini",
                   dzsl = program.path() / "DZSL.ini";
    const std::string cp = kRegistrySection + "\nCpServerAllow=" + kAdmitted + "\n";
    const std::string framework = "HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Brisko";
    const std::vector<key_forms::Section> off = {{framework, {{"EnableDazolink", "dword:00000000"}}}};
    std::vector<key_forms::Form> forms = {
        {"a look-alike section", "[HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Bris\u043Ao]\n"
                                 "EnableDazolink=dword:00000000\n"},
        {"a look-alike key", "[" + framework + "]\nEn\u0430bleDazolink=dword:00000000\n"},
        {"a mistyped key", "[" + framework + "]\nEnableDazolnk=dword:00000000\n"},
        {"the key of an old driver name", "[" + framework + "X]\nEnableDazolink=dword:00000000\n"},
    };
    const auto sample = [](const std::vector<key_forms::Form>& all, std::size_t n,
                           std::vector<key_forms::Form>& to) {
        for (std::size_t i = 0; i < all.size(); i += all.size() / n + 1)
            to.push_back(all[i]);
    };
    sample(key_forms::FilesWith(off, [](const std::string& n) { return key_forms::Mistyped(n); }), 4, forms);
    sample(key_forms::FilesWith(off, [](const std::string& n) { return lookalike_forms::LookAlikes(n); }), 3,
           forms);
    std::size_t tried = forms.size();
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name + ": " + f.text);
        Write(registry, cp + f.text);
        const Servers r = Start({}, false);
        EXPECT_FALSE(r.dazolinkA || r.dazolinkX) << r.brisko;
        EXPECT_NE(r.brisko.find("Dazolink server not started: "), std::string::npos) << r.brisko;
        EXPECT_NE(r.brisko.find(registry.string()), std::string::npos) << r.brisko;
        EXPECT_EQ(ReadFile(registry), cp + f.text);
        // The CP request server serves as its own key says.
        EXPECT_TRUE(r.briskoA) << r.brisko;
        EXPECT_FALSE(r.briskoX) << r.brisko;
    }
    Write(registry, cp);

    const std::vector<key_forms::Section> wide = {
        {"Brisko", {{"Address", "0.0.0.0"}, {"Allow", "10.0.0.0/8"}}}};
    forms = {{"a narrower list in a mistyped section",
              key_forms::TextOf(wide) + "[Brisco]\nAllow=" + kAdmitted + "\n"},
             {"a narrower list under a mistyped key", key_forms::TextOf(wide) + "Alow=" + kAdmitted + "\n"}};
    sample(key_forms::FilesWith(wide, [](const std::string& n) { return key_forms::Mistyped(n); }), 3, forms);
    sample(key_forms::FilesWith(wide, [](const std::string& n) { return lookalike_forms::LookAlikes(n); }), 2,
           forms);
    tried += forms.size();
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name + ": " + f.text);
        Write(dzsl, f.text);
        const Servers r = Start({}, false);
        EXPECT_FALSE(r.dazolinkA || r.dazolinkX) << r.brisko;
        EXPECT_NE(r.brisko.find("Dazolink server not started: "), std::string::npos) << r.brisko;
        EXPECT_NE(r.brisko.find(dzsl.string()), std::string::npos) << r.brisko;
        EXPECT_EQ(ReadFile(dzsl), f.text);
        EXPECT_TRUE(r.briskoA) << r.brisko;
        EXPECT_FALSE(r.briskoX) << r.brisko;
    }
    Write(dzsl, "[Brisko]\nAddress=0.0.0.0\nAllow=" + kAdmitted + "\n");

    const std::vector<key_forms::Section> open = {
        {kRegistrySection.substr(1, kRegistrySection.size() - 2),
         {{"CpServerAddress", "0.0.0.0"}, {"CpServerAllow", "10.0.0.0/8"}}}};
    forms.clear();
    sample(key_forms::FilesWith(open, [](const std::string& n) { return key_forms::Mistyped(n); }), 3, forms);
    tried += forms.size();
    std::printf("%zu forms of the keys that open a server, each named with its server closed\n", tried);
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name + ": " + f.text);
        Write(registry, f.text);
        Write(nimboRegistry, f.text);
        const Servers r = Start();
        EXPECT_FALSE(r.briskoA || r.briskoX) << r.brisko;
        EXPECT_FALSE(r.nimboA || r.nimboX) << r.nimbo;
        EXPECT_NE(r.brisko.find(registry.string()), std::string::npos) << r.brisko;
        EXPECT_NE(r.nimbo.find("Nimbo: CP request server not started"), std::string::npos) << r.nimbo;
        EXPECT_EQ(ReadFile(registry), f.text);
        EXPECT_EQ(ReadFile(nimboRegistry), f.text);
        // Dazolink's server serves as DZSL.ini says.
        EXPECT_TRUE(r.dazolinkA) << r.brisko;
        EXPECT_FALSE(r.dazolinkX) << r.brisko;
    }
}

// Names that draw as the known ones with a character an editor does not draw inside (a variation selector, a
// Hangul filler, a dot above over an "i"), holding settings that narrow: the servers name the character with
// its line and stay closed to both hosts; the switches change nothing in the file. (Every drawn form goes
// through the readers in brisko_lookalike_test and dzsl_drawn_test.)
TEST_F(BriskoSettingsNetns, NamesWithCharactersThatDrawAsNothingKeepTheServersClosedToEveryHost) {
    const fs::path registry = program.path() / "registry.ini", nimboRegistry = nimbo.path() / "registry.ini",
                   dzsl = program.path() / "DZSL.ini";
    const struct {
        std::string text, said;
    } forms[] = {
        {"[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko\uFE0F]\nCpServerAddress\uFE0F=127.0.0.1\n"
         "CpServerAllow\uFE0F=127.0.0.1\n",
         "line 1 \"[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko<U+FE0F>]\" holds U+FE0F as character 41"},
        {kRegistrySection +
             "\nCpServerAddress=0.0.0.0\n[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Bri\u3164sko]\n"
             "CpServerAllow=" +
             kAdmitted + "\n",
         "line 3 \"[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Bri<U+3164>sko]\" holds U+3164"},
        {kRegistrySection +
             "\nCpServerAddress=0.0.0.0\n[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Bri\u0307sko]\n"
             "CpServerAllow=" +
             kAdmitted + "\n",
         "line 3 \"[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Bri<U+0307>sko]\" holds U+0307 as character 38"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.text);
        Write(registry, f.text);
        Write(nimboRegistry, f.text);
        const Servers r = Start();
        EXPECT_FALSE(r.briskoA || r.briskoX) << r.brisko;
        EXPECT_FALSE(r.nimboA || r.nimboX) << r.nimbo;
        EXPECT_NE(r.brisko.find(f.said), std::string::npos) << r.brisko;
        EXPECT_NE(r.nimbo.find("Nimbo: CP request server not started"), std::string::npos) << r.nimbo;
        for (const char* word : {"-Service", "-RegServer", "-UnregServer"}) {
            std::string said;
            EXPECT_EQ(Switch(word, said), 1) << word << ": " << said;
            EXPECT_NE(said.find(f.said), std::string::npos) << word << ": " << said;
        }
        EXPECT_FALSE(fs::exists(units.path() / "Brisko_IOServer.service"));
        EXPECT_EQ(ReadFile(registry), f.text);
        EXPECT_EQ(ReadFile(nimboRegistry), f.text);
    }
    Write(registry, kRegistrySection + "\nCpServerAllow=" + kAdmitted + "\n");
    for (const std::string inside : {"\u3164", "\uFE0F", "\u0307"}) {
        const std::string text =
            "[Brisko]\nAddress=0.0.0.0\nAllow=10.0.0.0/8\n[Bri" + inside + "sko]\nAllow=" + kAdmitted + "\n";
        SCOPED_TRACE(text);
        Write(dzsl, text);
        const Servers r = Start({}, false);
        EXPECT_FALSE(r.dazolinkA || r.dazolinkX) << r.brisko;
        EXPECT_NE(r.brisko.find("Dazolink server not started"), std::string::npos) << r.brisko;
        EXPECT_NE(r.brisko.find(dzsl.string() + " cannot be read: line 4"), std::string::npos) << r.brisko;
        EXPECT_EQ(ReadFile(dzsl), text);
    }
}
