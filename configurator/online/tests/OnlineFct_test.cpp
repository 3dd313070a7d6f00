// The online function interface on a stand-in library that records its calls: the opened flag through
// connect and disconnect, the H1 and IP connect sequences, requests routed to the serial link without
// binding the library, a test reply larger than the window's buffer, and the result-to-message maps.
#include "configurator/online/OnlineFct.h"

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ui = platform::ui;
using platform::dynlib::Library;

namespace {

class OnlineFctTest : public ::testing::Test {
protected:
    Library lib = Library::loadPath(ONLINE_STANDIN);
    void SetUp() override {
        ASSERT_TRUE(lib.loaded()) << lib.error();
        reset();
        OnlineOpened = 0;
        OnlineProtocol = 1;
    }
    void TearDown() override {
        OnlineOpened = 0;
        OnlineProtocol = 1;
        SetSerialCpLink(nullptr);
        ui::application().DestroyForms();
    }
    void reset(std::uint16_t open = 0, std::uint32_t replyBytes = 0) {
        lib.bind<void (*)(std::uint16_t, std::uint32_t)>("StandInReset")(open, replyBytes);
    }
    std::string calls() { return lib.bind<const char* (*)()>("StandInCalls")(); }
};

TEST_F(OnlineFctTest, TheOpenedFlagDecidesWhatConnectAndDisconnectCall) {
    // No library loaded: 5333, nothing opened.
    Library none;
    EXPECT_EQ(OnlineConnect(&none, "127.0.0.1", 1), 5333);
    EXPECT_EQ(OnlineConnect(nullptr, "127.0.0.1", 1), 5333);
    EXPECT_EQ(OnlineOpened, 0);

    // Disconnect with nothing open: no call at all.
    EXPECT_EQ(OnlineConnect(&lib, "", 0), 0);
    EXPECT_EQ(calls(), "");

    // A refused open leaves the flag clear.
    reset(18);
    EXPECT_EQ(OnlineConnect(&lib, "127.0.0.1", 1), 18);
    EXPECT_EQ(OnlineOpened, 0);
    EXPECT_EQ(calls(), "connect 1 000000000000;");

    // A bad address after a good open: 5820, the flag stays set, so the next connect does not open again
    // and the disconnect closes.
    reset();
    EXPECT_EQ(OnlineConnect(&lib, "10.1.2", 1), 5820);
    EXPECT_EQ(OnlineOpened, 1);
    EXPECT_EQ(OnlineConnect(&lib, "10.1.2.3", 1), 0);
    EXPECT_EQ(calls(), "connect 1 000000000000;connect 2 0A0102030000;");
    reset();
    EXPECT_EQ(OnlineConnect(&lib, "", 0), 0);
    EXPECT_EQ(OnlineOpened, 0);
    EXPECT_EQ(calls(), "connect 3 000000000000;");
}

// The hourglass shows for the whole call: it comes before the library is called and goes after its last
// call, also when the call fails; the cursor found before comes back.
TEST_F(OnlineFctTest, TheHourglassShowsForTheWholeConnectAndDisconnect) {
    std::vector<std::pair<ui::ScreenCursor, std::string>> shown; // each change and the library's calls then
    ui::screen().CursorHook = [&](ui::ScreenCursor c) { shown.emplace_back(c, calls()); };
    using Shown = decltype(shown);
    EXPECT_EQ(OnlineConnect(&lib, "10.1.2.3", 1), 0);
    EXPECT_EQ(shown, (Shown{{ui::crHourGlass, ""},
                            {ui::crDefault, "connect 1 000000000000;connect 2 0A0102030000;"}}));
    shown.clear();
    reset();
    EXPECT_EQ(OnlineConnect(&lib, "", 0), 0);
    EXPECT_EQ(shown, (Shown{{ui::crHourGlass, ""}, {ui::crDefault, "connect 3 000000000000;"}}));
    // Failures: a bad address, a missing library.
    shown.clear();
    reset();
    EXPECT_EQ(OnlineConnect(&lib, "10.1.2", 1), 5820);
    Library none;
    EXPECT_EQ(OnlineConnect(&none, "10.1.2.3", 1), 5333);
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(ui::screen().Cursor(), ui::crDefault);
    ui::screen().CursorHook = nullptr;
}

TEST_F(OnlineFctTest, H1ConnectSetsTheCardsStationAddressThenConnectsToTheMac) {
    auto& init = ui::application().CreateForm<ui::Form>("CPInitForm");
    init.add<ui::ComboBox>("MacAdrLokal").SetText("080006AABBCC");
    init.add<ui::SpinEdit>("SpinKartenNr").SetValue(2);
    OnlineProtocol = 0;
    EXPECT_EQ(OnlineConnect(&lib, "020000001234", 1), 0);
    EXPECT_EQ(calls(), "connect 1 000000000000;adr 0 2 080006AABBCC;connect 2 020000001234;");
    // A local address of the wrong length stops before the card is touched.
    OnlineConnect(&lib, "", 0);
    reset();
    ui::control<ui::ComboBox>(init, "MacAdrLokal")->SetText("0800");
    EXPECT_EQ(OnlineConnect(&lib, "020000001234", 1), 5822);
    EXPECT_EQ(calls(), "connect 1 000000000000;");
}

// A serial link that counts its requests.
struct CountingLink : SerialCpLink {
    int system = 0, modul = 0, test = 0;
    std::uint16_t SystemFunction(std::uint8_t, std::uint8_t* state) override {
        ++system;
        *state = 2;
        return 0;
    }
    std::uint16_t ModulFunction(std::uint8_t, std::uint8_t, std::uint8_t*, std::uint32_t*,
                                std::uint8_t*) override {
        ++modul;
        return 0;
    }
    std::uint16_t TestFunction(std::uint8_t, std::uint8_t, std::uint8_t*, std::uint32_t* length,
                               std::uint8_t*) override {
        ++test;
        EXPECT_TRUE(CpRequestMark);
        *length = 0;
        return 0;
    }
};

TEST_F(OnlineFctTest, SerialProtocolsUseTheLinkAndNeverBindTheLibrary) {
    CountingLink link;
    std::uint8_t state = 0, buffer[16] = {};
    std::uint32_t length = 0;
    for (std::uint8_t protocol : {2, 3}) {
        OnlineProtocol = protocol;
        // Without a link the port cannot be opened.
        SetSerialCpLink(nullptr);
        EXPECT_EQ(CallCpSystem(&lib, 1, &state), 5338);
        SetSerialCpLink(&link);
        EXPECT_EQ(CallCpSystem(&lib, 1, &state), 0);
        EXPECT_EQ(CallCpModul(&lib, 1, 1, buffer, &length, &state), 0);
        EXPECT_EQ(CallCpTest(&lib, 1, 6, buffer, &length, &state, sizeof buffer), 0);
        EXPECT_FALSE(CpRequestMark);
    }
    EXPECT_EQ(link.system, 2);
    EXPECT_EQ(link.modul, 2);
    EXPECT_EQ(link.test, 2);
    EXPECT_EQ(calls(), "");
    // The address call has no serial form: it still goes to the library.
    std::uint8_t adr[16] = {};
    EXPECT_EQ(CallCpAdr(&lib, 0, 0, adr, sizeof adr), 0);
    EXPECT_EQ(calls(), "adr 0 0 000000000000;");
}

TEST_F(OnlineFctTest, ATestReplyLargerThanTheWindowsBufferStopsAtItsEnd) {
    reset(0, 5000);
    std::vector<std::uint8_t> window(100 + 16, 0x11);
    std::uint32_t length = 0;
    std::uint8_t state = 0;
    EXPECT_EQ(CallCpTest(&lib, 3, 5, window.data(), &length, &state, 100), 0);
    EXPECT_EQ(length, 5000u);
    EXPECT_EQ(window[99], 0xAB);
    for (std::size_t i = 100; i < window.size(); ++i)
        ASSERT_EQ(window[i], 0x11) << i;
    EXPECT_FALSE(CpRequestMark);
}

TEST_F(OnlineFctTest, ResultsMapToTheirMessages) {
    const struct {
        std::uint16_t result;
        unsigned h1, ip;
    } cases[] = {
        {0, 5119, 5122},      {3, 5103, 5123},      {6, 5106, 5120},      {16, 9, 0},
        {17, 5117, 0},        {18, 5118, 5121},     {19, 9, 5124},        {5106, 5106, 0},
        {5330, 9, 5330},      {5331, 5331, 0},      {5333, 5333, 5333},   {5338, 5338, 0},
        {5820, 9, 5820},      {5821, 5821, 0},      {5824, 5824, 0},      {5825, 5825, 0},
        {0xFFFF, 5200, 5200}, {0xFFFD, 5202, 5202}, {0xFFF9, 5206, 5206}, {10060, 9, 5162},
        {10061, 9, 5136},     {11004, 9, 5166},     {12345, 9, 0},        {5011, 5011, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(H1ErrorNumber(c.result), c.h1) << c.result;
        EXPECT_EQ(IpErrorNumber(c.result), c.ip) << c.result;
    }
}

} // namespace
