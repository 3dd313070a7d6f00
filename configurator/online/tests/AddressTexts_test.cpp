// Address texts: MAC and IPv4 grammar, formatting, symbolic names and the windows they fill.
#include "configurator/online/AddressTexts.h"

#include "common/MIni.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ui = platform::ui;

namespace {

// Two lines per list: a named line and a line without a name.
class AddressTextsTest : public ::testing::Test {
protected:
    // The lists and SymAnzeige are globals, so each test starts from the same two lines per list
    // and with addresses, not names, displayed. The IP addresses are stored zero-padded, in the
    // form FormatIpAddress produces.
    void SetUp() override {
        MacAddressList = {{"02000000AB01", "Press1", "the press"}, {"080006010203", "", "no name"}};
        IpAddressList = {{"192.168.000.001", "Gateway", ""}, {"010.000.000.007", "Presse\xc3\x84", ""}};
        SymAnzeige = false;
    }
    // Forms and the INI file are global as well; left in place, they would feed the next test's
    // combo fills and status texts.
    void TearDown() override {
        MacAddressList.clear();
        IpAddressList.clear();
        SymAnzeige = false;
        ui::application().DestroyForms();
        ProgramIni.reset();
    }
};

// A wrong length gives 5822 and is tested first: the text with dashes has 17 characters and gets
// 5822, although a dash is no hex digit either. Only a text of 12 characters gets as far as 5821.
// The text with blanks around it separates the two functions: CheckMacAddress counts the blanks,
// ParseMacAddress ignores them.
TEST_F(AddressTextsTest, MacTextsFollowTheGrammarLengthBeforeCharacters) {
    const struct {
        const char* text;
        int check;
        int parse;
    } cases[] = {
        {"02000000ab01", 0, 0},
        {"02000000AB01", 0, 0},
        {"02000000AB0", 5822, 5822},
        {"02-00-00-00-AB-01", 5822, 5822},
        {"02000000AG01", 5821, 5821},
        {"G2000000AB01", 5821, 5821},
        {"02000000AB0G", 5821, 5821},
        {" 02000000AB01 ", 5822, 0},
        {"", 5822, 5822},
        {"press1", 0, 0}, // a symbolic name resolves to its line's address
        {"Press2", 5822, 5822},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckMacAddress(c.text), c.check);
        std::uint8_t bytes[6] = {};
        EXPECT_EQ(ParseMacAddress(c.text, bytes, 6), c.parse);
    }
    std::uint8_t bytes[6] = {};
    ASSERT_EQ(ParseMacAddress("PRESS1", bytes, 6), 0);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[4], 0xAB);
    EXPECT_EQ(bytes[5], 0x01);
    std::string hex;
    FormatHexBytes(bytes, hex, 6, 0);
    EXPECT_EQ(hex, "02000000AB01");
    // The third argument is the number of bytes and the fourth the offset of the first: two bytes
    // from index 4 are AB and 01.
    FormatHexBytes(bytes, hex, 2, 4);
    EXPECT_EQ(hex, "AB01");
}

// Blanks around the dots and leading zeros are accepted, and a name resolves first. Refused are
// too few or too many parts, an empty part, a sign, a letter, and a number above 255, including
// one too long for an int.
TEST_F(AddressTextsTest, IpTextsParseIntoFourBytesOrGive5820) {
    const struct {
        const char* text;
        int result;
        std::uint8_t bytes[4];
    } cases[] = {
        {"192.168.0.1", 0, {192, 168, 0, 1}},
        {"192.168.000.001", 0, {192, 168, 0, 1}},
        {"10 . 0 . 0 . 1", 0, {10, 0, 0, 1}},
        {"255.255.255.255", 0, {255, 255, 255, 255}},
        {"gateway", 0, {192, 168, 0, 1}},
        {"192.168.0", 5820, {}},
        {"1.2.3.4.5", 5820, {}},
        {"192.168..1", 5820, {}},
        {"256.1.1.1", 5820, {}},
        {"-1.0.0.0", 5820, {}},
        {"10.0.0.x", 5820, {}},
        {"10.0.0.-", 5820, {}},
        {"", 5820, {}},
        {"99999999999999.0.0.1", 5820, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The sevens show whether a refused text wrote anything, and 0xEE would be overwritten if
        // the fifth part of 1.2.3.4.5 were stored.
        std::uint8_t bytes[5] = {7, 7, 7, 7, 0xEE}; // the fifth byte is never written
        EXPECT_EQ(ParseIpAddress(c.text, bytes), c.result);
        EXPECT_EQ(bytes[4], 0xEE);
        if (c.result == 0) {
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(bytes[k], c.bytes[k]);
        } else {
            EXPECT_EQ(bytes[0], 7); // a refused text leaves the buffer alone
        }
    }
    EXPECT_EQ(CheckIpAddress(""), 5820);
    EXPECT_EQ(CheckIpAddress("1.2.3.4"), 0);
}

TEST_F(AddressTextsTest, FormattedIpAddressIsZeroPaddedAndParsesBack) {
    // The leading 0 is there to be skipped: offset 1 starts the address at 192, as when it sits
    // inside a longer reply.
    const std::uint8_t bytes[] = {0, 192, 168, 0, 1};
    std::string text;
    FormatIpAddress(bytes, text, 1);
    EXPECT_EQ(text, "192.168.000.001");
    std::uint8_t back[4] = {};
    ASSERT_EQ(ParseIpAddress(text, back), 0);
    EXPECT_EQ(back[0], 192);
    EXPECT_EQ(back[3], 1);
    const std::uint8_t zero[4] = {};
    EXPECT_EQ(FormatIpAddress(zero), "000.000.000.000");
}

// Resolving turns a name into its address and returns any other text unchanged; AddressToSymbol
// goes the other way and gives the name as the list spells it. Thus PRESS1 resolves to
// 02000000AB01 and is named Press1. The bytes C3 84 and C3 A4 are the UTF-8 capital and small a
// umlaut, which do not match each other.
TEST_F(AddressTextsTest, SymbolsResolveAndNameWithOnlyAToZFolded) {
    const struct {
        AddressList list;
        const char* text;
        const char* resolved;
        const char* symbol;
    } cases[] = {
        {AddressList::Mac, "PRESS1", "02000000AB01", "Press1"},
        {AddressList::Mac, "02000000ab01", "02000000ab01", "Press1"},
        {AddressList::Mac, "080006010203", "080006010203", "080006010203"}, // a line without a name
        {AddressList::Mac, "unknown", "unknown", "unknown"},
        {AddressList::Mac, "", "", ""},
        {AddressList::Ip, "GATEWAY", "192.168.000.001", "Gateway"},
        {AddressList::Ip, "presse\xc3\x84", "010.000.000.007", "Presse\xc3\x84"},
        {AddressList::Ip, "presse\xc3\xa4", "presse\xc3\xa4", "presse\xc3\xa4"}, // umlauts keep their case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string resolved;
        if (c.list == AddressList::Mac)
            ResolveMacSymbol(c.text, resolved);
        else
            ResolveIpSymbol(c.text, resolved);
        EXPECT_EQ(resolved, c.resolved);
        EXPECT_EQ(AddressToSymbol(c.list, c.text), c.symbol);
    }
    EXPECT_EQ(DisplayForm(AddressList::Mac, "press1"), "02000000AB01");
    // The switch alone decides the direction: before it a name was displayed as its address, from
    // here on an address is displayed as its name.
    SymAnzeige = true;
    EXPECT_EQ(DisplayForm(AddressList::Mac, "02000000ab01"), "Press1");
    // The line without a name is listed by its address, so it can still be chosen.
    EXPECT_EQ(DisplayNames(AddressList::Mac), (std::vector<std::string>{"Press1", "080006010203"}));
}

// The symbol manager checks a whole table through an index of its names: on lists with names that repeat
// in other cases, umlauts, lines without a name or without an address, the index resolves every text as
// the list itself does and names the lines of a name in list order.
TEST_F(AddressTextsTest, AnIndexOfTheNamesAnswersAsTheListDoes) {
    const char* names[] = {"", "Gw", "GW", "gw", "Presse\xc3\x84", "presse\xc3\xa4", "10.0.0.1", "x"};
    const char* addresses[] = {"", "10.0.0.1", "10.0.0.2", "GW", "192.168.0.1"};
    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t n) {
        // The fixed seed makes every run build the same lists, so a failing round can be repeated.
        // The result comes from the upper bits because the low bits of such a generator repeat
        // after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 50; ++round) {
        IpAddressList.clear();
        // The count runs from 0 to 11, so empty lists can occur too. Braces evaluate left to
        // right, so the address is drawn before the name on any compiler.
        for (std::uint32_t k = next(12); k > 0; --k)
            IpAddressList.push_back({addresses[next(5)], names[next(8)], ""});
        const AddressNames index(IpAddressList);
        for (const char* text : names) {
            SCOPED_TRACE(std::string(text) + " in round " + std::to_string(round));
            EXPECT_EQ(index.Resolve(text), ResolveIpSymbol(text));
            // Only A to Z fold.
            const auto folded = [](std::string t) {
                for (char& c : t)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                return t;
            };
            // Built by a plain scan of the list, independent of the index. For the empty text it
            // holds the lines without a name, so Named must return those as well.
            std::vector<std::size_t> expected;
            for (std::size_t j = 0; j < IpAddressList.size(); ++j)
                if (folded(IpAddressList[j].Symbol) == folded(text)) expected.push_back(j);
            EXPECT_EQ(index.Named(text), expected);
        }
    }
}

TEST_F(AddressTextsTest, ParameterFormCombosGetDisplayNamesAndKeepTheirAddress) {
    auto& form = ui::application().CreateForm<ui::Form>("DBForm");
    // Adds a combo under each name the parameter form's table gives, so the two looked up below
    // exist.
    for (const auto& ref : ParameterFormAddressCombos())
        form.add<ui::ComboBox>(ref.name);
    auto& ip = *dynamic_cast<ui::ComboBox*>(form.findComponent("StationIPAdresse"));
    auto& mac = *dynamic_cast<ui::ComboBox*>(form.findComponent("TransFremdeAdresse"));
    // One combo starts with an address and the other with a name in lower case, so the fill has to
    // recognise both forms.
    ip.SetText("192.168.000.001");
    mac.SetText("press1");
    SymAnzeige = true;
    FillAddressCombos(7);
    EXPECT_EQ(ip.Text(), "Gateway");
    EXPECT_EQ(ip.Items(), (std::vector<std::string>{"Gateway", "Presse\xc3\x84"}));
    EXPECT_EQ(mac.Text(), "Press1");
    SymAnzeige = false;
    FillAddressCombos(10); // the online windows do not exist: only the parameter form is filled
    EXPECT_EQ(ip.Text(), "192.168.000.001");
    EXPECT_EQ(mac.Text(), "02000000AB01");
    EXPECT_EQ(mac.Items(), (std::vector<std::string>{"02000000AB01", "080006010203"}));
}

TEST_F(AddressTextsTest, StatusHeaderTextsFollowTheProtocolWindow) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "address_texts_ini";
    std::filesystem::create_directories(dir);
    ProgramIni = std::make_unique<platform::ini::IniFile>(dir / "topaxa.ini");
    // Gives a local address to card 1 only; the test later selects card 4 to see what a missing
    // key yields.
    ASSERT_TRUE(ProgramIni->WriteString("OnlineAdressen", "StationsAdr1", "02000000AB01"));
    auto& init = ui::application().CreateForm<ui::Form>("CPInitForm");
    auto& protocol = init.add<ui::RadioGroup>("Protokoll");
    protocol.SetItems({"H1", "IP", "RS232", "RS485"});
    init.add<ui::ComboBox>("MacAdr").SetText("080006010203");
    init.add<ui::ComboBox>("IpAdr").SetText("192.168.000.001");
    auto& card = init.add<ui::Edit>("SpinKartenNr");

    // Marker texts tell a string that was left alone from one that was set to empty.
    std::string remote = "r", local = "l";
    protocol.SetItemIndex(0);
    card.SetText("1");
    SymAnzeige = true;
    GetStatusAddressTexts(remote, local);
    // The remote address belongs to the line without a name, so it stays an address although names
    // are switched on.
    EXPECT_EQ(remote, "080006010203");
    EXPECT_EQ(local, "Press1");
    card.SetText("4");
    GetStatusAddressTexts(remote, local);
    // Card 4 has no entry, so the local text is emptied and does not keep Press1 from the call
    // before.
    EXPECT_EQ(local, "");

    protocol.SetItemIndex(1);
    remote = "r", local = "l";
    GetStatusAddressTexts(remote, local); // no online library: the local text stays
    EXPECT_EQ(remote, "Gateway");
    EXPECT_EQ(local, "l");
    SetLocalAddressQuery([](std::uint8_t reply[15]) {
        const std::uint8_t ip[] = {10, 0, 0, 7};
        std::copy(ip, ip + 4, reply + 2);
        return true;
    });
    GetStatusAddressTexts(remote, local);
    EXPECT_EQ(local, "Presse\xc3\x84");
    SymAnzeige = false;
    GetStatusAddressTexts(remote, local);
    EXPECT_EQ(remote, "192.168.000.001");
    EXPECT_EQ(local, "010.000.000.007");
    // The query is kept outside the fixture and TearDown does not reset it, so it is removed here
    // before other tests run.
    SetLocalAddressQuery(nullptr);

    // With no protocol selected neither text is touched.
    protocol.SetItemIndex(-1);
    remote = "r", local = "l";
    GetStatusAddressTexts(remote, local);
    EXPECT_EQ(remote, "r");
    EXPECT_EQ(local, "l");
}

} // namespace
