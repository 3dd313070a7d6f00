// Who may link to a Dazolink server: the owner of a loopback client's socket, the Allow list for other
// hosts, at most MaxLinks links at once, and a finished link's descriptors freed when it ends. The
// library is a private copy loaded by name; its log lines (standard error) are caught in a file.
#include "DzslTestLib.h"
#include "platform/ini/tests/LookAlikeForms.h"

#include "outside/dzsl/Access.h"
#include "outside/dzsl/Wire.h"

#include "platform/net/wsaerror.h"
#include "sim/ListeningPorts.h"

#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dzsl::testing;
namespace net = platform::net;

namespace {

// Standard error goes to a file while the object lives.
class CaughtStderr {
public:
    explicit CaughtStderr(const std::filesystem::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CaughtStderr() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    std::string Text() const {
        std::ifstream in(file_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path file_;
    int saved_ = -1;
};

int OpenDescriptors() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

template <class F> bool Eventually(F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class DzslAccess : public ::testing::Test {
protected:
    void SetUp() override {
        port = ReservedPort();
        dir = std::filesystem::temp_directory_path() /
              ("dzsl_access_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        caught = std::make_unique<CaughtStderr>(dir / "stderr.txt");
    }
    void Start(const std::string& extra = "", SL_EVENT_CALLBACK callback = Recorder::Callback) {
        std::string ini = "[Srv]\nAddress=127.0.0.1\nPort=" + std::to_string(port) + "\n" + extra;
        ASSERT_NO_FATAL_FAILURE(dz.Load(dir / "lib", ini));
        ASSERT_EQ(dz.slInit(0, 14), SL_OK);
        ASSERT_EQ(dz.slOpenServer(P(app), callback, 0, &server), SL_OK);
    }
    void TearDown() override {
        if (dz.slTerm) dz.slTerm();
        caught.reset();
        std::filesystem::remove_all(dir);
    }
    // A raw client that sends a link request.
    net::TcpSocket Request() {
        net::TcpSocket raw;
        EXPECT_EQ(raw.connect({0x7F000001, port}, 5000), 0);
        dzsl::wire::Frame f;
        f.type = dzsl::wire::Type::LinkRequest;
        f.linkInfo = LinkInfo("Srv", "PLC1");
        raw.sendAll(dzsl::wire::Encode(f), 5000);
        return raw;
    }
    int Requests() {
        int n = 0;
        rec.WaitFor([&](const std::vector<Got>& all) {
            n = 0;
            for (auto& g : all)
                n += g.code == SL_EVT_CONN_LINK;
            return true;
        });
        return n;
    }
    static bool ClosedWithoutAnswer(net::TcpSocket& s) {
        std::uint8_t b;
        int e = s.recvExact({&b, 1}, 10000);
        return e == net::WSAEDISCON || e == net::WSAECONNRESET;
    }

    Recorder rec;
    DzslLib dz;
    std::unique_ptr<CaughtStderr> caught;
    std::filesystem::path dir;
    std::uint16_t port = 0;
    std::u16string app = u"Srv";
    SL_HSERVER server = 0;
};

} // namespace

TEST(DzslAdmit, DecidesByTheClientsOwnerOnThisMachineAndByTheAllowListElsewhere) {
    const std::uint32_t own = 1000, loopback = 0x7F000001, lan = 0xC0A80114; // 192.168.1.20
    auto lanList = *net::parseAddressList("192.168.1.0/24");
    struct Case {
        const char* name;
        dzsl::ServerAccess access;
        std::uint32_t ip;
        std::optional<std::uint32_t> uid;
        bool admitted;
    } cases[] = {
        {"own user over loopback", {}, loopback, own, true},
        {"root over loopback", {}, loopback, 0u, true},
        {"another user over loopback", {}, loopback, 1001u, false},
        {"loopback, owner unknown", {}, loopback, std::nullopt, false},
        {"another user over this machine's LAN address", {true, lanList, false, 64}, lan, 1001u, false},
        {"another host, no address named", {false, lanList, false, 64}, lan, std::nullopt, false},
        {"another host, empty Allow", {true, {}, false, 64}, lan, std::nullopt, false},
        {"another host in Allow", {true, lanList, false, 64}, lan, std::nullopt, true},
        {"another host outside Allow", {true, lanList, false, 64}, 0x0A000001, std::nullopt, false},
        {"another host, Allow unreadable", {true, {}, true, 64}, lan, std::nullopt, false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(dzsl::AdmitLink(c.access, c.ip, c.uid, own, why), c.admitted) << c.name;
        EXPECT_EQ(why.empty(), c.admitted) << c.name;
    }
}

TEST_F(DzslAccess, AnotherLocalUserIsRefusedBeforeItsLinkRequestIsRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as user nobody";
    Start();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        net::TcpSocket raw = Request();
        ::_exit(ClosedWithoutAnswer(raw) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Requests(), 0);
    EXPECT_NE(caught->Text().find("refused: user 65534 is neither the server's user nor root"),
              std::string::npos)
        << caught->Text();
    // The server's own user still links.
    auto own = Request();
    EXPECT_EQ(rec.Wait(SL_EVT_CONN_LINK).code, SL_EVT_CONN_LINK);
}

TEST_F(DzslAccess, AtMostMaxLinksAreOpenAndAFinishedLinkMakesRoomAtOnce) {
    Start("MaxLinks=3\n");
    int before = OpenDescriptors();
    std::vector<net::TcpSocket> links;
    for (int i = 0; i < 3; ++i)
        links.push_back(Request());
    ASSERT_TRUE(rec.WaitFor([](const std::vector<Got>& all) {
        int n = 0;
        for (auto& g : all)
            n += g.code == SL_EVT_CONN_LINK;
        return n == 3;
    }));
    auto fourth = Request();
    EXPECT_TRUE(ClosedWithoutAnswer(fourth));
    fourth.close();
    EXPECT_TRUE(Eventually([&] {
        return caught->Text().find("3 links (MaxLinks) are open") != std::string::npos;
    })) << caught->Text();
    EXPECT_EQ(Requests(), 3);

    // The clients go: each link's thread and descriptors are freed as it ends, with no accept after.
    links.clear();
    EXPECT_TRUE(rec.WaitFor([](const std::vector<Got>& all) {
        int n = 0;
        for (auto& g : all)
            n += g.code == SL_EVT_CLOSE;
        return n == 3;
    }));
    EXPECT_TRUE(Eventually([&] { return OpenDescriptors() <= before; }))
        << OpenDescriptors() << " " << before;
    // And a new link is taken again.
    auto again = Request();
    EXPECT_EQ(rec.Wait(SL_EVT_CONN_LINK, 4).code, SL_EVT_CONN_LINK);
}

TEST_F(DzslAccess, AClientWithoutAWholeLinkRequestInTimeIsClosedAndGivesItsPlaceBack) {
    Start("MaxLinks=2\n[Dazolink]\nLinkRequestWait=300\n");
    dzsl::wire::Frame f;
    f.type = dzsl::wire::Type::LinkRequest;
    f.linkInfo = LinkInfo("Srv", "PLC1");
    const auto frame = dzsl::wire::Encode(f);
    // Both places taken: one client sends 100 bytes of its link frame and stops, the other only connects.
    std::vector<net::TcpSocket> stuck(2);
    for (auto& s : stuck)
        ASSERT_EQ(s.connect({0x7F000001, port}, 5000), 0);
    ASSERT_EQ(stuck[0].sendAll(std::span(frame.data(), 100), 5000), 0);
    for (auto& s : stuck)
        EXPECT_TRUE(ClosedWithoutAnswer(s));
    EXPECT_TRUE(Eventually([&] {
        auto text = caught->Text();
        std::size_t n = 0;
        for (auto at = text.find("closed: no link request within 300 ms"); at != std::string::npos;
             at = text.find("closed: no link request within 300 ms", at + 1))
            ++n;
        return n == 2;
    })) << caught->Text();
    EXPECT_NE(caught->Text().find("Srv: link from 127.0.0.1:"), std::string::npos) << caught->Text();
    EXPECT_EQ(Requests(), 0);

    // Their places are free again: a whole request links.
    auto own = Request();
    EXPECT_EQ(rec.Wait(SL_EVT_CONN_LINK).code, SL_EVT_CONN_LINK);
}

// The owner's callback may take its time over the events of a link that ended (they come on the link's
// thread here): the link's place is free from the moment its client sees the close, so that a client
// that links again at once is taken, not refused as one too many.
namespace {
// Holds the link's thread inside its corrupt-packet event until the test lets it go (or the test ends).
struct HeldCorruptEvent {
    std::mutex m; // guards inside and released
    std::condition_variable changed;
    bool inside = false, released = false;
    void Release() {
        std::lock_guard lock(m);
        released = true;
        changed.notify_all();
    }
};
HeldCorruptEvent held; // outlives every link thread of the test
void HoldCorruptEvent(SL_HIOT hiot, std::uint16_t code, void* appData, const void* data) {
    Recorder::Callback(hiot, code, appData, data);
    if (code != SL_EVT_CORRUPT_PACKET) return;
    std::unique_lock lock(held.m);
    held.inside = true;
    held.changed.notify_all();
    held.changed.wait_for(lock, std::chrono::seconds(20), [] { return held.released; });
}
} // namespace

TEST_F(DzslAccess, AClosedLinksPlaceIsFreeBeforeItsClientSeesTheClose) {
    struct ReleaseAtEnd {
        ~ReleaseAtEnd() { held.Release(); }
    } releaseAtEnd;
    Start("MaxLinks=1\n", HoldCorruptEvent);
    // The only place: a client that sends an item request before its link request is closed as corrupt.
    net::TcpSocket first;
    ASSERT_EQ(first.connect({0x7F000001, port}, 5000), 0);
    dzsl::wire::Frame read;
    read.type = dzsl::wire::Type::ReadData;
    read.entries.resize(1);
    ASSERT_EQ(first.sendAll(dzsl::wire::Encode(read), 5000), 0);
    EXPECT_TRUE(ClosedWithoutAnswer(first));
    {
        std::unique_lock lock(held.m);
        ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(10), [] { return held.inside; }));
    }
    // While the owner still holds the corrupt-packet event, the client comes again and is linked.
    auto again = Request();
    const bool linked = rec.WaitFor([](const std::vector<Got>& all) {
        for (auto& g : all)
            if (g.code == SL_EVT_CONN_LINK) return true;
        return false;
    });
    held.Release();
    EXPECT_TRUE(linked) << caught->Text();
    EXPECT_EQ(caught->Text().find("(MaxLinks) are open"), std::string::npos) << caught->Text();
    EXPECT_EQ(rec.Wait(SL_EVT_CLOSE).code, SL_EVT_CLOSE);
}

// A listen port or address of DZSL.ini that cannot be read is named, and neither a server nor a client
// takes some other port or address for it (99999 once became port 34463, "abc" and "" port 3551, 0 a port
// the system chose, a mistyped address 127.0.0.1).
TEST_F(DzslAccess, APortOrAddressThatCannotBeReadOpensNothingAndIsNamed) {
    ASSERT_NO_FATAL_FAILURE(dz.Load(dir / "lib", ""));
    ASSERT_EQ(dz.slInit(0, 14), SL_OK);
    const auto before = sim::ListeningPorts();
    struct Case {
        std::string ini, named;
    } cases[] = {
        {"Port=99999", "Port \"99999\" at line 2 in [Srv] of "},
        {"Port=abc", "Port \"abc\" at line 2 in [Srv] of "},
        {"Port=0", "Port \"0\" at line 2 in [Srv] of "},
        {"Port=", "Port \"\" at line 2 in [Srv] of "},
        {"Port=" + std::to_string(port) + "\nAddress=127.0.0.300",
         "Address \"127.0.0.300\" at line 3 in [Srv] of "},
    };
    const auto info = LinkInfo("Srv", "PLC1");
    for (const auto& c : cases) {
        std::ofstream(dir / "lib" / "DZSL.ini") << "[Srv]\n" << c.ini << "\n";
        const std::string file = (dir / "lib" / "DZSL.ini").string();
        SL_HSERVER s = 0;
        EXPECT_EQ(dz.slOpenServer(P(app), Recorder::Callback, 0, &s), SL_FAILED(SL_ERR_CONFIG)) << c.ini;
        std::int32_t code = 0;
        std::uint16_t text[400] = {};
        dz.slGetSlsError(&code, text, 400);
        EXPECT_EQ(code, SL_ERR_CONFIG) << c.ini;
        EXPECT_NE(Narrow(text).find(c.named + file + " cannot be read"), std::string::npos)
            << c.ini << ": " << Narrow(text);
        EXPECT_NE(caught->Text().find("DZSL: Srv: " + c.named + file), std::string::npos) << caught->Text();
        EXPECT_EQ(sim::ListeningPorts(), before) << c.ini;
        if (s) dz.slCloseServer(s, 0);

        SL_HIOT hiot = 0;
        EXPECT_EQ(dz.slConnLink(nullptr, P(app), info.data(), Recorder::Callback, nullptr, &hiot),
                  SL_FAILED(SL_ERR_CONFIG))
            << c.ini;
        if (hiot) dz.slDisconnLink(hiot);
    }
    EXPECT_EQ(rec.Count(SL_EVT_CONN_LINK_RESP), 0u);
    // The same section with a port that can be read opens it.
    std::ofstream(dir / "lib" / "DZSL.ini") << "[Srv]\nPort=" << port << "\n";
    ASSERT_EQ(dz.slOpenServer(P(app), Recorder::Callback, 0, &server), SL_OK);
    EXPECT_EQ(sim::ListeningPorts().count(port), 1u);
}

// A MaxLinks or link setting that cannot be read is named and its default taken: 64 links at once.
TEST_F(DzslAccess, ALinkSettingThatCannotBeReadIsNamedAndItsDefaultUsed) {
    Start("MaxLinks=abc\n[Dazolink]\nLinkRequestWait=0\n");
    const std::string file = (dir / "lib" / "DZSL.ini").string();
    EXPECT_NE(caught->Text().find("DZSL: Srv: MaxLinks \"abc\" at line 4 in [Srv] of " + file +
                                  " cannot be read (a number of links from 1 to 2147483647); 64 is used"),
              std::string::npos)
        << caught->Text();
    EXPECT_NE(caught->Text().find("DZSL: LinkRequestWait \"0\" at line 6 in [Dazolink] of " + file +
                                  " cannot be read (a number of milliseconds from 1 to 2147483647); 10000 is "
                                  "used"),
              std::string::npos)
        << caught->Text();
    std::vector<net::TcpSocket> links;
    for (int i = 0; i < 64; ++i)
        links.push_back(Request());
    ASSERT_TRUE(rec.WaitFor([](const std::vector<Got>& all) {
        int n = 0;
        for (auto& g : all)
            n += g.code == SL_EVT_CONN_LINK;
        return n == 64;
    }));
    auto further = Request();
    EXPECT_TRUE(ClosedWithoutAnswer(further));
    EXPECT_TRUE(Eventually([&] {
        return caught->Text().find("64 links (MaxLinks) are open") != std::string::npos;
    })) << caught->Text();
}

// DZSL.ini with the application's section, [Dazolink] or one of their keys written with a letter that looks
// like another ("[Briskо]" with a Cyrillic "о"), alone or behind the real one, every such name from the
// generator: named, and neither a server opened nor a link made on it.
TEST_F(DzslAccess, LookAlikeSectionAndKeyNamesOpenNothingAndAreNamed) {
    app = u"Brisko";
    const std::vector<lookalike_forms::Section> real = {{"Brisko",
                                                         {{"Address", "127.0.0.1", "0.0.0.0"},
                                                          {"Port", std::to_string(port), "3551"},
                                                          {"Allow", "10.0.0.0/8", "10.0.0.7"}}},
                                                        {"Dazolink", {{"LinkRequestWait", "10000", "5000"}}}};
    ASSERT_NO_FATAL_FAILURE(dz.Load(dir / "lib", lookalike_forms::TextOf(real)));
    ASSERT_EQ(dz.slInit(0, 14), SL_OK);
    const auto before = sim::ListeningPorts();
    ASSERT_EQ(dz.slOpenServer(P(app), Recorder::Callback, 0, &server), SL_OK) << caught->Text();
    dz.slCloseServer(server, 0);
    server = 0;
    const std::string file = (dir / "lib" / "DZSL.ini").string();
    const auto info = LinkInfo("Brisko", "PLC1");
    const auto forms = lookalike_forms::LookAlikeFiles(real);
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(lookalike_forms::WriteForm(dir / "lib" / "DZSL.ini", f.text));
        SL_HSERVER s = 0;
        EXPECT_EQ(dz.slOpenServer(P(app), Recorder::Callback, 0, &s), SL_FAILED(SL_ERR_CONFIG));
        std::int32_t code = 0;
        std::uint16_t text[400] = {};
        dz.slGetSlsError(&code, text, 400);
        EXPECT_NE(Narrow(text).find(file + " shows as"), std::string::npos) << Narrow(text);
        if (s) dz.slCloseServer(s, 0);
        SL_HIOT hiot = 0;
        EXPECT_EQ(dz.slConnLink(nullptr, P(app), info.data(), Recorder::Callback, nullptr, &hiot),
                  SL_FAILED(SL_ERR_CONFIG));
        if (hiot) dz.slDisconnLink(hiot);
        EXPECT_EQ(sim::ListeningPorts(), before);
    }
    EXPECT_EQ(rec.Count(SL_EVT_CONN_LINK_RESP), 0u);
    std::printf("DZSL.ini: %zu look-alike forms named\n", forms.size());
}
