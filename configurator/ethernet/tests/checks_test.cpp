// The Ethernet station and connection records on their pages: defaults, save and load, the page checks
// (the box focused on its tab, its text kept), the indirect addressing and the uniqueness of jobs, on real
// station and connection tables in a temporary folder and the pages built from their rows.
#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/ethernet/EthCheck.h"
#include "configurator/ethernet/EthGateway.h"
#include "configurator/ethernet/EthPages.h"
#include "configurator/ethernet/EthStations.h"
#include "configurator/ethernet/EthVerbindung.h"
#include "configurator/online/AddressTexts.h"
#include "platform/fs/fs.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBoxService.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;
using platform::table::Table;

namespace {

// Each test starts with its own folder, one empty station table, one empty connection table and a
// fresh form. A test types into the boxes with `set`, runs the record class, and then reads the
// result back from the boxes or from the tables of `DataModule1()`. An appended row stays pending
// until `SaveRecord` posts it, so a test that does not save calls `cancel()` before it appends the
// next row.
class EthPagesTest : public ::testing::Test {
protected:
    // As a member this outlives `TearDown`, so both tables are closed before the folder object is
    // destroyed.
    platform::fs::TempDir dir{"eth-checks"};
    TDBForm* form = nullptr;

    void SetUp() override {
        // The parameter form itself: its bound controls write the tables as they are changed.
        form = &ui::application().CreateForm<TDBForm>();
        // The global has to name this form before the records below are used, because the tests
        // reach the same boxes through `form`.
        DBForm = form;
        EthStation.CreateTable(dir.path().string(), "S0.db");
        EthStation.OpenTable(dir.path().string(), "S0.db", NodeStation);
        EthVerbindung.CreateTable(dir.path().string(), "V0.db");
        // Connections of every kind are rows of this one table, so opening it once with the
        // transport type also serves the tests that append TCP, ICP, UDP or datagram rows.
        EthVerbindung.OpenTable(dir.path().string(), "V0.db", NodeTransport);
    }
    // The order matters: the tables are closed while the form with its bound controls still
    // exists, and the global pointer is cleared before the form it names is destroyed.
    void TearDown() override {
        EthStation.CloseTable();
        EthVerbindung.CloseTable();
        DBForm = nullptr;
        ui::application().DestroyForms();
        // The list is global and one test fills it; left filled, its symbolic names would be known
        // to the tests that run later.
        IpAddressList.clear();
    }

    // Works for edits and combo boxes alike, since both give their text as the caption.
    std::string text(const std::string& name) { return Need<ui::Control>(*form, name).Caption(); }
    // A name that is neither an edit nor a combo box makes the reference cast throw, so a mistyped
    // box name fails the test and does not pass as an input that was never made.
    void set(const std::string& name, const std::string& value) {
        ui::Control& c = Need<ui::Control>(*form, name);
        if (auto* e = dynamic_cast<ui::Edit*>(&c))
            e->SetText(value);
        else
            dynamic_cast<ui::ComboBox&>(c).SetText(value);
    }
    std::string activeSheet(const char* page) {
        return Need<ui::PageControl>(*form, page).ActivePage()->Name();
    }
    bool focused(const std::string& name) { return Need<ui::Control>(*form, name).Focused(); }
    // Called before a check so that a later tab in front can only be the work of the check itself.
    void firstSheets() { form->ResetPageControls(true); }
    // A new station row with its defaults shown.
    void newStation() { EthStation.AppendRecord(NodeStation, 0, "CP 1"); }
    // `index` is the position handed to the defaults, not a row to look up: position 2 in an empty
    // table still yields the TSAP 00000002 and port 1002. Tests that compare table rows must
    // therefore pass the row's real position.
    void newConnection(int kind, int index, const std::string& name = "V") {
        EthVerbindung.AppendRecord(kind, index, name);
    }
};

TEST_F(EthPagesTest, PagesHoldEveryNamedControlOnce) {
    EXPECT_EQ(MissingControls(*form, EthControlsUsed()), std::vector<std::string>{});
    // The address boxes must also be combo boxes; the cast gives nullptr both for a missing
    // component and for one of another class.
    for (const auto& r : ParameterFormAddressCombos())
        EXPECT_NE(dynamic_cast<ui::ComboBox*>(form->findComponent(r.name)), nullptr) << r.name;
}

TEST_F(EthPagesTest, NewStationShowsItsDefaultsAndPassesTheCheck) {
    newStation();
    EXPECT_EQ(text("StationIPAdresse"), "000.000.000.000");
    EXPECT_EQ(text("StationSubnet"), "255.255.000.000");
    EXPECT_EQ(text("StationStationsadresse"), "000000000000");
    EXPECT_EQ(text("UhrAdresse"), "FFFFFFFFFFFF");
    // The texts stand in the order of the first six entries of `GatewayBoxes()`, so a change of
    // that order has to be made here too.
    const char* gateway[] = {"RK512", "9600", "8", "even", "2", "Hardware"};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(text(GatewayBoxes()[i].box), gateway[i]);
    // A station that the user creates and confirms without typing anything has to be accepted.
    EXPECT_EQ(EthStation.CheckRecord(NodeStation), 0);
    // Asserted, because the field values below say nothing if the row was not stored.
    ASSERT_TRUE(EthStation.SaveRecord(NodeStation));
    Table& t = DataModule1().StationTable1;
    EXPECT_EQ(t.fieldByName("Stationsname").asString(), "CP 1");
    EXPECT_EQ(t.fieldByName("SubnetMask1").asInteger(), 255);
    EXPECT_FALSE(t.fieldByName("Datum").asString().empty());
}

// A refused station page: the check answers -1 (its message shown), the box's tab in front, the box focused
// and keeping what the user typed, so that OK again answers the same.
TEST_F(EthPagesTest, StationCheckRefusesOnTheBoxsTabAndKeepsTheText) {
    // Each row puts one bad value into an otherwise default page. The values sit next to a limit
    // where there is one: 4095 and 9217 are refused while 4096 and 9216 pass further down, so the
    // packet size runs from 4096 to 9216 inclusive. Others are malformed: an address of ten hex
    // digits where twelve are needed, three address parts, or a part of 300.
    const struct {
        const char* box;
        const char* value;
        const char* sheet;
    } cases[] = {
        {"StationKachelbasis", "6", "CPInit"},
        {"StationKachelbasis", "256", "CPInit"},
        {"StationKachelbasis", "", "CPInit"},
        {"StationKachelanzahl", "0", "CPInit"},
        {"StationKachelanzahl", "5", "CPInit"},
        {"StationStationsadresse", "", "CPInit"},
        {"StationStationsadresse", "0800060102", "CPInit"},
        {"StationIPAdresse", "", "CPInit"},
        {"Router1", "router-x", "CPInit"},
        {"Router2", "1.2.3", "CPInit"},
        {"StationSubnet", "255.255.0", "CPInit"},
        {"Router3", "300.0.0.1", "CPInit"},
        {"StationHugePacketsSize", "4095", "ParameterIP"},
        {"StationHugePacketsSize", "9217", "ParameterIP"},
        {"StationTimeoutTime", "0", "ParameterIP"},
        {"StationFlowControlWinTimeout", "70000", "ParameterH1"},
        {"StationTPDUSize", "14", "ParameterH1"},
        {"UhrAdresse", "", "UhrInit"},
        {"UhrZykluszeit", "100", "UhrInit"},
        {"DBAnzIPKListe", "65536", "Syskonfig"},
        {"DNSServer", "dns", "DomainNameSheet"},
        {"ParityGWBox", "ODD", "Gateway"},
        {"DataBitsGWBox", "", "Gateway"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + "=" + c.value);
        // A fresh default row for each case keeps the previous bad value out, so the refusal can
        // come only from the box under test.
        newStation();
        firstSheets();
        set(c.box, c.value);
        EXPECT_EQ(EthStation.CheckRecord(NodeStation), -1);
        EXPECT_EQ(activeSheet("StationPageControl"), c.sheet);
        EXPECT_TRUE(focused(c.box));
        EXPECT_EQ(text(c.box), c.value);
        // Drops the pending row; the next case appends at position 0 again.
        DataModule1().StationTable1.cancel();
    }
    // Edges that pass.
    for (const auto& [box, value] :
         std::vector<std::pair<const char*, const char*>>{{"StationHugePacketsSize", "4096"},
                                                          {"StationHugePacketsSize", "9216"},
                                                          {"StationKachelbasis", "252"}}) {
        newStation();
        set(box, value);
        EXPECT_EQ(EthStation.CheckRecord(NodeStation), 0) << box << "=" << value;
        DataModule1().StationTable1.cancel();
    }
}

TEST_F(EthPagesTest, StationStoresAbsoluteAddressesAndGatewayCodes) {
    // The list is filled before the row is made. The name is typed below as "gateway" and still
    // finds this entry, so the case of the letters does not count.
    IpAddressList = {{"010.001.002.003", "Gateway", ""}};
    newStation();
    set("Router1", "gateway");
    set("StationIPAdresse", "192.168.0.10");
    set("ProtokollGWBox", "RK512R");
    set("BaudrateGWBox", "115200");
    set("StopBitsGWBox", "1");
    // The symbolic name has to pass the check as well as a dotted address does.
    ASSERT_EQ(EthStation.CheckRecord(NodeStation), 0);
    EthStation.SaveRecord(NodeStation);
    Table& t = DataModule1().StationTable1;
    EXPECT_EQ(t.fieldByName("Router1_0").asInteger(), 10);
    EXPECT_EQ(t.fieldByName("Router1_3").asInteger(), 3);
    EXPECT_EQ(t.fieldByName("IPAdresse3").asInteger(), 10);
    // The gateway boxes are stored as codes, not as the number shown: "RK512R" becomes 6 and
    // 115200 becomes 14.
    EXPECT_EQ(t.fieldByName("Protokoll").asInteger(), 6);
    EXPECT_EQ(t.fieldByName("Baudrate").asInteger(), 14);
    // One stop bit is stored as its image code 1 and comes back as "1".
    EXPECT_EQ(t.fieldByName("StopBits").asInteger(), 1);
    set("StopBitsGWBox", "2");
    set("Router1", "");
    // Both boxes were changed just before, so the expected texts can come only from the stored
    // row.
    EthStation.LoadRecord(NodeStation, 0);
    EXPECT_EQ(text("StopBitsGWBox"), "1");
    EXPECT_EQ(text("Router1"), "010.001.002.003");
    // With this global switch on, the same stored address is shown by its list name, spelled as in
    // the list. `TearDown` does not reset the switch, so the test has to turn it off itself.
    SymAnzeige = true;
    EthStation.LoadRecord(NodeStation, 0);
    EXPECT_EQ(text("Router1"), "Gateway");
    SymAnzeige = false;
}

// Position 2 is used because it shows up in the derived values, which position 0 would hide among
// the zeros.
TEST_F(EthPagesTest, ConnectionDefaultsDependOnKindAndPosition) {
    newConnection(NodeTcp, 2, "T");
    Table& t = DataModule1().VerbindungTable1;
    EXPECT_EQ(t.fieldByName("Verbindung").asInteger(), 2);
    EXPECT_EQ(t.fieldByName("LokalerTsapAsc").asString(), "00000002");
    // The hex text is the character codes of the ASCII TSAP: "0" is 30 and "2" is 32, so 00000002
    // becomes seven times 30 and then 32. The length field counts the 8 characters, not the 16
    // digits.
    EXPECT_EQ(t.fieldByName("FremderTsapHex").asString(), "3030303030303032");
    EXPECT_EQ(t.fieldByName("LokalerTsapLaenge").asInteger(), 8);
    EXPECT_EQ(t.fieldByName("LokalerPort").asString(), "1002");
    EXPECT_EQ(t.fieldByName("FremderPort").asString(), "1002");
    EXPECT_EQ(text("TcpFremdeIPAdresse"), "000.000.000.000");
    // All four job slots get the priority of the kind, 2 for TCP and 0 for transport, although a
    // TCP page is tested with slot 0 only.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(t.fieldByName("Prioritaet" + std::to_string(k)).asInteger(), 2);
    // The job number has no default; the user must enter one before the page passes its check.
    EXPECT_TRUE(t.fieldByName("Auftragsnummer0").isNull());
    t.cancel();
    newConnection(NodeTransport, 2);
    EXPECT_TRUE(t.fieldByName("LokalerPort").isNull());
    EXPECT_EQ(t.fieldByName("Prioritaet2").asInteger(), 0);
    EXPECT_EQ(t.fieldByName("AdresseFremd").asString(), "02A0B4000000");
    EXPECT_EQ(t.fieldByName("Auftragsart3").asInteger(), 1);
    t.cancel();
    // The stored code does not follow one simple order of the kinds: ICP is 4 and UDP is 3. Stored
    // rows depend on these numbers, and `NodeTypeOfCode` has to undo each of them.
    const std::pair<int, int> codes[] = {
        {NodeTransport, 0}, {NodeDatagram, 1}, {NodeTcp, 2}, {NodeIcp, 4}, {NodeUdp, 3}};
    for (auto [kind, code] : codes) {
        newConnection(kind, 0);
        EXPECT_EQ(t.fieldByName("Verbindung").asInteger(), code);
        EXPECT_EQ(TETHVerbindung::NodeTypeOfCode(code), kind);
        t.cancel();
    }
}

TEST_F(EthPagesTest, JobKindsAndTypesRoundTripThroughTheirBoxes) {
    newConnection(NodeTcp, 0);
    set("TcpAuftragsartCBox", JobKindItems()[4]); // "Fetch " + passive
    set("TcpAuftragstypCBox", JobTypeItems(NodeTcp)[2]);
    EthVerbindung.SaveRecord(NodeTcp);
    Table& t = DataModule1().VerbindungTable1;
    // For the job kind the stored code equals the position in the list, here 4.
    EXPECT_EQ(t.fieldByName("Auftragsart0").asInteger(), 4);
    // For the job type it does not: code 2 is skipped, so the item at position 2 is stored as 3.
    EXPECT_EQ(t.fieldByName("Auftragstyp").asInteger(), 3);
    set("TcpAuftragsartCBox", "");
    // The box was emptied first, so its text must come from the stored code.
    EthVerbindung.LoadRecord(NodeTcp, 0);
    EXPECT_EQ(text("TcpAuftragsartCBox"), JobKindItems()[4]);
    // The value is written past the form, since no item of the box would store a 2.
    t.edit();
    t.fieldByName("Auftragstyp").setAsInteger(2); // not used: shows the single job
    t.post();
    EthVerbindung.LoadRecord(NodeTcp, 0);
    EXPECT_EQ(text("TcpAuftragstypCBox"), JobTypeItems(NodeTcp)[0]);

    newConnection(NodeUdp, 1);
    set("UdpAuftragstypCBox", "");
    // Saving also repairs the page: an empty UDP job type is stored as 0 and the box then shows
    // the text that belongs to it.
    EthVerbindung.SaveRecord(NodeUdp);
    EXPECT_EQ(text("UdpAuftragstypCBox"), "Multicast");
    EXPECT_EQ(t.fieldByName("Auftragstyp").asInteger(), 0);

    newConnection(NodeDatagram, 2);
    set("DataAuftragsartCBox", "Fetch");
    // "Fetch" is not kept for a datagram connection; saving puts "Send" into the box and stores
    // its code 0.
    EthVerbindung.SaveRecord(NodeDatagram);
    EXPECT_EQ(text("DataAuftragsartCBox"), "Send");
    EXPECT_EQ(t.fieldByName("Auftragsart0").asInteger(), 0);
}

// A refused connection page: -1 (its message shown), the box's tab in front, the box focused and keeping
// what the user typed.
TEST_F(EthPagesTest, ConnectionChecksRefuseOnTheBoxsTabAndKeepTheText) {
    // The limits depend on the kind: priority 0 is refused for TCP, while transport starts with 0
    // as its default, and 2 is refused for datagram, while TCP starts with it. A value must
    // therefore be judged together with the kind in its row.
    const struct {
        int kind;
        const char* box;
        const char* value;
        const char* sheet;
    } cases[] = {
        {NodeTcp, "TcpLokalerPort", "7777", "TcpTabSheet1"},
        {NodeTcp, "TcpFremderPort", "7777", "TcpTabSheet1"},
        {NodeTcp, "TcpLokalerPort", "65536", "TcpTabSheet1"},
        {NodeTcp, "TcpLokalerPort", "", "TcpTabSheet1"},
        {NodeTcp, "TcpPrioritaet0", "0", "TcpTabSheet1"},
        {NodeTcp, "TcpFremdeIPAdresse", "10.0.0.x", "TcpTabSheet1"},
        {NodeTcp, "TcpAuftragsnummer0", "", "TcpTabSheet1"},
        {NodeTcp, "TcpAuftragsnummer0", "200", "TcpTabSheet1"},
        {NodeTcp, "DBRetryTcp", "", "TcpTabSheet1"},
        {NodeTcp, "DBRetryTcp", "256", "TcpTabSheet1"},
        {NodeUdp, "UdpPrioritaet0", "3", "UdpTabSheet1"},
        {NodeUdp, "UdpKacheloffset0", "4", "UdpTabSheet1"},
        {NodeUdp, "UdpFremderPort", "7777", "UdpTabSheet1"},
        {NodeDatagram, "DataPrioritaet0", "2", "DataTabSheet1"},
        {NodeDatagram, "DataFremdTsapLaenge", "9", "DataTabSheet1"},
        {NodeDatagram, "DataFremdeAdresse", "", "DataTabSheet1"},
        {NodeTransport, "TransPrioritaet0", "5", "TransTabSheet1"},
        {NodeTransport, "TransLokalerTsapLaenge", "", "TransTabSheet1"},
        {NodeIcp, "IcpPrioritaet0", "4", "IcpTabSheet1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + "=" + c.value);
        newConnection(c.kind, 0);
        firstSheets();
        // The names of a page's controls share this prefix. It is used to give slot 0 a job number
        // first, since an empty one would be refused by itself and hide the fault under test. The
        // case's own value is set afterwards, so the cases about the job number still take effect.
        const std::string p = c.kind == NodeTransport  ? "Trans"
                              : c.kind == NodeDatagram ? "Data"
                              : c.kind == NodeTcp      ? "Tcp"
                              : c.kind == NodeIcp      ? "Icp"
                                                       : "Udp";
        set(p + "Auftragsnummer0", "1");
        set(c.box, c.value);
        EXPECT_EQ(EthVerbindung.CheckRecord(c.kind), -1);
        EXPECT_EQ(activeSheet((p + "PageControl").c_str()), c.sheet);
        EXPECT_TRUE(focused(c.box));
        EXPECT_EQ(text(c.box), c.value);
        DataModule1().VerbindungTable1.cancel();
    }
    // Ports 0 and 65535 pass; transport slot 2 priority 2 fails on the multi tab, and so does the empty
    // priority of a slot in use; slot 1 with a tile offset of its range and no job number is not tested.
    newConnection(NodeTcp, 0);
    set("TcpAuftragsnummer0", "1");
    set("TcpLokalerPort", "0");
    set("TcpFremderPort", "65535");
    // Both ends of the port range are tried in one row.
    EXPECT_EQ(EthVerbindung.CheckRecord(NodeTcp), 0);
    DataModule1().VerbindungTable1.cancel();
    newConnection(NodeTransport, 0);
    set("TransAuftragsnummer0", "1");
    set("TransKacheloffset1", "3");
    set("TransAuftragsnummer2", "5");
    set("TransPrioritaet2", "2");
    // Slot 2 has a job number and is therefore tested; its priority 2 is above what transport
    // allows. The box lies on the second tab, which the check has to bring to the front.
    EXPECT_EQ(EthVerbindung.CheckRecord(NodeTransport), -1);
    EXPECT_EQ(activeSheet("TransPageControl"), "TransTabSheet2");
    EXPECT_TRUE(focused("TransPrioritaet2"));
    EXPECT_EQ(text("TransPrioritaet2"), "2");
    set("TransPrioritaet2", "");
    firstSheets();
    EXPECT_EQ(EthVerbindung.CheckRecord(NodeTransport), -1);
    EXPECT_TRUE(focused("TransPrioritaet2"));
    set("TransPrioritaet2", "1");
    // With priority 1 the same row passes, which shows that slot 2 was the only obstacle and that
    // the half-filled slot 1 was none.
    EXPECT_EQ(EthVerbindung.CheckRecord(NodeTransport), 0);
    DataModule1().VerbindungTable1.cancel();
}

// The indirect addressing: tested only on its active tab, against the ranges of the area its operand names;
// a refusal focuses the box that holds the fault and keeps its text (-1, its message shown).
TEST_F(EthPagesTest, IndirectAddressingOnTheActiveTabOnly) {
    // The length is tested together with the offset. For "mb", 199 + 56 = 255 passes and 200 + 56
    // = 256 does not; for "DB", 2039 + 8 = 2047 passes and 2040 + 8 = 2048 does not. When the sum
    // is too large the length box gets the focus, but an offset outside its own range, such as 128
    // for "EB", focuses the offset box.
    const struct {
        const char* operand;
        const char* db;
        const char* offset;
        const char* length;
        const char* word;
        const char* wordDb;
        const char* wordOffset;
        const char* focus; // nullptr: passes
    } cases[] = {
        {"mb", "7", "199", "56", "", "", "", nullptr},
        {"mb", "7", "200", "56", "", "", "", "TcpLaengeQZ"},
        {"DB", "0", "0", "1", "", "", "", "TcpDBNrQZ"},
        {"DB", "256", "0", "1", "", "", "", "TcpDBNrQZ"},
        {"DB", "1", "2039", "8", "", "", "", nullptr},
        {"DB", "1", "2040", "8", "", "", "", "TcpLaengeQZ"},
        {"DB", "1", "0", "2048", "", "", "", "TcpLaengeQZ"},
        {"DB", "", "0", "8", "", "", "", "TcpDBNrQZ"}, // an emptied box: the area needs it
        {"EB", "", "128", "1", "", "", "", "TcpOffsetQZ"},
        {"AS", "", "0", "0", "", "", "", "TcpLaengeQZ"},
        {"XY", "", "", "", "", "", "", "TcpOperandQZ"},
        {"", "", "", "", "MW", "9", "253", "TcpOffsetAW"},
        {"", "", "", "", "DX", "12", "255", nullptr},
        {"", "", "", "", "DB", "12", "256", "TcpOffsetAW"}, // the status word's offset is a byte of the image
        {"", "", "", "", "DB", "1", "0", nullptr},
        {"", "", "", "", "DB", "", "0", "TcpDBNrAW"},
        {"", "", "", "", "QQ", "", "", "TcpOperandAW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + c.offset + "/" + c.length + " " + c.word + c.wordOffset);
        newConnection(NodeTcp, 0);
        auto& page = Need<ui::PageControl>(*form, "TcpPageControl");
        // Has to come before the check, which passes over the boxes unless this tab is in front.
        page.SetActivePage(&Need<ui::TabSheet>(*form, "TcpTabSheet3"));
        set("TcpOperandQZ", c.operand);
        set("TcpDBNrQZ", c.db);
        set("TcpOffsetQZ", c.offset);
        set("TcpLaengeQZ", c.length);
        set("TcpOperandAW", c.word);
        set("TcpDBNrAW", c.wordDb);
        set("TcpOffsetAW", c.wordOffset);
        // Called directly and not through `CheckRecord`, so the job number that a new row lacks
        // does not get in the way.
        EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), c.focus ? -1 : 0);
        if (c.focus) {
            EXPECT_TRUE(focused(c.focus));
        }
        EXPECT_EQ(activeSheet("TcpPageControl"), "TcpTabSheet3");
        DataModule1().VerbindungTable1.cancel();
    }
    newConnection(NodeTcp, 0);
    set("TcpOperandQZ", "mb");
    set("TcpDBNrQZ", "7");
    set("TcpOffsetQZ", "199");
    set("TcpLaengeQZ", "56");
    // Not the active tab: not tested at all.
    firstSheets();
    set("TcpOffsetQZ", "999");
    // 999 would be refused for this operand, so the 0 shows that the boxes were not looked at.
    EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), 0);
    Need<ui::PageControl>(*form, "TcpPageControl").SetActivePage(&Need<ui::TabSheet>(*form, "TcpTabSheet3"));
    set("TcpOffsetQZ", "199");
    EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), 0);
    // The 7 typed above was not refused but replaced when the check passed.
    EXPECT_EQ(text("TcpDBNrQZ"), "0"); // an area without data blocks
    set("DBTimeoutIPK", "");
    EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), -1);
    EXPECT_TRUE(focused("DBTimeoutIPK"));
    set("DBTimeoutIPK", "0");
    set("DBPDUSizeIPK", "70000");
    // The timeout was set back to 0 first; otherwise its box would be refused again and the size
    // never reached.
    EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), -1);
    EXPECT_TRUE(focused("DBPDUSizeIPK"));
    DataModule1().VerbindungTable1.cancel();
}

// Uniqueness is judged on stored rows, so each connection is saved before it is checked. Every
// step also looks at the record number, because the search walks the table and must return to the
// row being edited.
TEST_F(EthPagesTest, DuplicateJobIsFoundOnItsSlotAndTheCursorComesBack) {
    Table& t = DataModule1().VerbindungTable1;
    // Row 0: a TCP connection with tile 1, job 5. Row 1: a transport connection with slot 0 and slot 2
    // both (0, 1).
    newConnection(NodeTcp, 0, "A");
    set("TcpKacheloffset0", "1");
    set("TcpAuftragsnummer0", "5");
    EthVerbindung.SaveRecord(NodeTcp);
    newConnection(NodeTransport, 1, "B");
    set("TransAuftragsnummer0", "1");
    set("TransKacheloffset2", "0");
    set("TransAuftragsnummer2", "1");
    // `CheckRecord` accepts the page although two of its slots hold the same job: it tests the
    // values, and only `CheckRecordIndexed` compares jobs.
    EXPECT_EQ(EthVerbindung.CheckRecord(NodeTransport), 0);
    EthVerbindung.SaveRecord(NodeTransport);
    firstSheets();
    // Of the two equal slots the later one is reported, so the second tab comes to the front with
    // the box of slot 2.
    EXPECT_EQ(EthVerbindung.CheckRecordIndexed(NodeTransport, 1), -1);
    EXPECT_EQ(activeSheet("TransPageControl"), "TransTabSheet2");
    EXPECT_EQ(text("TransAuftragsnummer2"), "1"); // kept: OK again answers the same
    EXPECT_TRUE(focused("TransAuftragsnummer2"));
    // Record numbers count from 1 and positions from 0, so position 1 is record 2.
    EXPECT_EQ(t.recNo(), 2);
    std::string holder;
    // A row can clash with itself. No other row holds (0, 1), so the name returned is that of the
    // row being checked.
    EXPECT_FALSE(EthVerbindung.CheckJobUnique(0, 1, NodeTransport, 1, &holder));
    EXPECT_EQ(holder, "B"); // two of its own slots
    // Cancel: the row's stored values come back and the stored duplicate is found again; the cursor and
    // the row stay.
    firstSheets();
    EthVerbindung.CancelEdit(NodeTransport);
    EXPECT_EQ(activeSheet("TransPageControl"), "TransTabSheet2");
    EXPECT_TRUE(focused("TransAuftragsnummer2"));
    EXPECT_EQ(t.state(), platform::table::State::Browse);
    EXPECT_EQ(t.fieldByName("Auftragsnummer2").asInteger(), 1); // the stored duplicate stays until changed
    EXPECT_EQ(t.recNo(), 2);

    // A second TCP connection with tile 1 and job 5: not unique, held by "A"; tile 2 is unique.
    newConnection(NodeTcp, 2, "C");
    set("TcpKacheloffset0", "1");
    set("TcpAuftragsnummer0", "5");
    EthVerbindung.SaveRecord(NodeTcp);
    EXPECT_EQ(EthVerbindung.CheckRecordIndexed(NodeTcp, 2), -1);
    // Here the pair (1, 5) is also in row 0, and the name returned is that of the other row, not
    // the "C" being checked.
    EXPECT_FALSE(EthVerbindung.CheckJobUnique(1, 5, NodeTcp, 2, &holder));
    EXPECT_EQ(holder, "A");
    EXPECT_EQ(t.recNo(), 3);
    set("TcpKacheloffset0", "2");
    set("TcpAuftragsnummer0", "5");
    EthVerbindung.SaveRecord(NodeTcp);
    // Job 5 is still in use by "A", but with tile offset 1; (2, 5) is a different pair, so only
    // both numbers together have to be unique.
    EXPECT_EQ(EthVerbindung.CheckRecordIndexed(NodeTcp, 2), 0);
    EXPECT_TRUE(EthVerbindung.CheckJobUnique(1, 5, 99, 0)); // not a connection
}

} // namespace
