// The Ethernet station and connection records on their pages: defaults, save and load, the page checks
// (message, tab, focus, reset text), the indirect addressing and the uniqueness of jobs, on real station
// and connection tables in a temporary folder and the pages built from their rows.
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

class EthPagesTest : public ::testing::Test {
protected:
    platform::fs::TempDir dir{"eth-checks"};
    TDBForm* form = nullptr;

    void SetUp() override {
        // The parameter form itself: its bound controls write the tables as they are changed.
        form = &ui::application().CreateForm<TDBForm>();
        DBForm = form;
        EthStation.CreateTable(dir.path().string(), "S0.db");
        EthStation.OpenTable(dir.path().string(), "S0.db", NodeStation);
        EthVerbindung.CreateTable(dir.path().string(), "V0.db");
        EthVerbindung.OpenTable(dir.path().string(), "V0.db", NodeTransport);
    }
    void TearDown() override {
        EthStation.CloseTable();
        EthVerbindung.CloseTable();
        DBForm = nullptr;
        ui::application().DestroyForms();
        IpAddressList.clear();
    }

    std::string text(const std::string& name) { return Need<ui::Control>(*form, name).Caption(); }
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
    void firstSheets() { form->ResetPageControls(true); }
    // A new station row with its defaults shown.
    void newStation() { EthStation.AppendRecord(NodeStation, 0, "CP 1"); }
    void newConnection(int kind, int index, const std::string& name = "V") {
        EthVerbindung.AppendRecord(kind, index, name);
    }
};

TEST_F(EthPagesTest, PagesHoldEveryNamedControlOnce) {
    EXPECT_EQ(MissingControls(*form, EthControlsUsed()), std::vector<std::string>{});
    for (const auto& r : ParameterFormAddressCombos())
        EXPECT_NE(dynamic_cast<ui::ComboBox*>(form->findComponent(r.name)), nullptr) << r.name;
}

TEST_F(EthPagesTest, NewStationShowsItsDefaultsAndPassesTheCheck) {
    newStation();
    EXPECT_EQ(text("StationIPAdresse"), "000.000.000.000");
    EXPECT_EQ(text("StationSubnet"), "255.255.000.000");
    EXPECT_EQ(text("StationStationsadresse"), "000000000000");
    EXPECT_EQ(text("UhrAdresse"), "FFFFFFFFFFFF");
    const char* gateway[] = {"RK512", "9600", "8", "even", "2", "Hardware"};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(text(GatewayBoxes()[i].box), gateway[i]);
    EXPECT_EQ(EthStation.CheckRecord(NodeStation), 0);
    ASSERT_TRUE(EthStation.SaveRecord(NodeStation));
    Table& t = DataModule1().StationTable1;
    EXPECT_EQ(t.fieldByName("Stationsname").asString(), "CP 1");
    EXPECT_EQ(t.fieldByName("SubnetMask1").asInteger(), 255);
    EXPECT_FALSE(t.fieldByName("Datum").asString().empty());
}

TEST_F(EthPagesTest, StationCheckGivesMessageTabFocusAndResetText) {
    const struct {
        const char* box;
        const char* value;
        int message;
        const char* sheet;
        const char* after; // the box's text after the check
    } cases[] = {
        {"StationKachelbasis", "6", 5401, "CPInit", "0"},
        {"StationKachelbasis", "256", 5400, "CPInit", "0"},
        {"StationKachelbasis", "", 5402, "CPInit", ""},
        {"StationKachelanzahl", "0", 5403, "CPInit", "0"},
        {"StationKachelanzahl", "5", 5403, "CPInit", "0"},
        {"StationStationsadresse", "", 5405, "CPInit", ""},
        {"StationIPAdresse", "", 5820, "CPInit", ""},
        {"Router1", "router-x", 5820, "CPInit", "router-x"},
        {"Router2", "1.2.3", 5820, "CPInit", "1.2.3"},
        {"StationSubnet", "255.255.0", 5820, "CPInit", "255.255.0"},
        {"Router3", "300.0.0.1", 5820, "CPInit", "300.0.0.1"},
        {"StationHugePacketsSize", "4095", 5540, "ParameterIP", "4096"},
        {"StationHugePacketsSize", "9217", 5540, "ParameterIP", "4096"},
        {"StationTimeoutTime", "0", 5422, "ParameterIP", "1000"},
        {"StationFlowControlWinTimeout", "70000", 5436, "ParameterH1", "3"},
        {"StationTPDUSize", "14", 5428, "ParameterH1", "10"},
        {"UhrAdresse", "", 5542, "UhrInit", ""},
        {"UhrZykluszeit", "100", 5543, "UhrInit", "10"},
        {"DBAnzIPKListe", "65536", 5556, "Syskonfig", "512"},
        {"DNSServer", "dns", 5820, "DomainNameSheet", "dns"},
        {"ParityGWBox", "ODD", 5863, "Gateway", "ODD"},
        {"DataBitsGWBox", "", 5862, "Gateway", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + "=" + c.value);
        newStation();
        firstSheets();
        set(c.box, c.value);
        EXPECT_EQ(EthStation.CheckRecord(NodeStation), c.message);
        EXPECT_EQ(activeSheet("StationPageControl"), c.sheet);
        EXPECT_TRUE(focused(c.box));
        EXPECT_EQ(text(c.box), c.after);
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
    IpAddressList = {{"010.001.002.003", "Gateway", ""}};
    newStation();
    set("Router1", "gateway");
    set("StationIPAdresse", "192.168.0.10");
    set("ProtokollGWBox", "RK512R");
    set("BaudrateGWBox", "115200");
    set("StopBitsGWBox", "1");
    ASSERT_EQ(EthStation.CheckRecord(NodeStation), 0);
    EthStation.SaveRecord(NodeStation);
    Table& t = DataModule1().StationTable1;
    EXPECT_EQ(t.fieldByName("Router1_0").asInteger(), 10);
    EXPECT_EQ(t.fieldByName("Router1_3").asInteger(), 3);
    EXPECT_EQ(t.fieldByName("IPAdresse3").asInteger(), 10);
    EXPECT_EQ(t.fieldByName("Protokoll").asInteger(), 6);
    EXPECT_EQ(t.fieldByName("Baudrate").asInteger(), 14);
    // One stop bit is stored as its image code 1 and comes back as "1".
    EXPECT_EQ(t.fieldByName("StopBits").asInteger(), 1);
    set("StopBitsGWBox", "2");
    set("Router1", "");
    EthStation.LoadRecord(NodeStation, 0);
    EXPECT_EQ(text("StopBitsGWBox"), "1");
    EXPECT_EQ(text("Router1"), "010.001.002.003");
    SymAnzeige = true;
    EthStation.LoadRecord(NodeStation, 0);
    EXPECT_EQ(text("Router1"), "Gateway");
    SymAnzeige = false;
}

TEST_F(EthPagesTest, ConnectionDefaultsDependOnKindAndPosition) {
    newConnection(NodeTcp, 2, "T");
    Table& t = DataModule1().VerbindungTable1;
    EXPECT_EQ(t.fieldByName("Verbindung").asInteger(), 2);
    EXPECT_EQ(t.fieldByName("LokalerTsapAsc").asString(), "00000002");
    EXPECT_EQ(t.fieldByName("FremderTsapHex").asString(), "3030303030303032");
    EXPECT_EQ(t.fieldByName("LokalerTsapLaenge").asInteger(), 8);
    EXPECT_EQ(t.fieldByName("LokalerPort").asString(), "1002");
    EXPECT_EQ(t.fieldByName("FremderPort").asString(), "1002");
    EXPECT_EQ(text("TcpFremdeIPAdresse"), "000.000.000.000");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(t.fieldByName("Prioritaet" + std::to_string(k)).asInteger(), 2);
    EXPECT_TRUE(t.fieldByName("Auftragsnummer0").isNull());
    t.cancel();
    newConnection(NodeTransport, 2);
    EXPECT_TRUE(t.fieldByName("LokalerPort").isNull());
    EXPECT_EQ(t.fieldByName("Prioritaet2").asInteger(), 0);
    EXPECT_EQ(t.fieldByName("AdresseFremd").asString(), "02A0B4000000");
    EXPECT_EQ(t.fieldByName("Auftragsart3").asInteger(), 1);
    t.cancel();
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
    EXPECT_EQ(t.fieldByName("Auftragsart0").asInteger(), 4);
    EXPECT_EQ(t.fieldByName("Auftragstyp").asInteger(), 3);
    set("TcpAuftragsartCBox", "");
    EthVerbindung.LoadRecord(NodeTcp, 0);
    EXPECT_EQ(text("TcpAuftragsartCBox"), JobKindItems()[4]);
    t.edit();
    t.fieldByName("Auftragstyp").setAsInteger(2); // not used: shows the single job
    t.post();
    EthVerbindung.LoadRecord(NodeTcp, 0);
    EXPECT_EQ(text("TcpAuftragstypCBox"), JobTypeItems(NodeTcp)[0]);

    newConnection(NodeUdp, 1);
    set("UdpAuftragstypCBox", "");
    EthVerbindung.SaveRecord(NodeUdp);
    EXPECT_EQ(text("UdpAuftragstypCBox"), "Multicast");
    EXPECT_EQ(t.fieldByName("Auftragstyp").asInteger(), 0);

    newConnection(NodeDatagram, 2);
    set("DataAuftragsartCBox", "Fetch");
    EthVerbindung.SaveRecord(NodeDatagram);
    EXPECT_EQ(text("DataAuftragsartCBox"), "Send");
    EXPECT_EQ(t.fieldByName("Auftragsart0").asInteger(), 0);
}

TEST_F(EthPagesTest, ConnectionChecksGiveMessageTabFocusAndResetText) {
    const struct {
        int kind;
        const char* box;
        const char* value;
        int message;
        const char* sheet;
        const char* after;
    } cases[] = {
        {NodeTcp, "TcpLokalerPort", "7777", 5519, "TcpTabSheet1", "7777"},
        {NodeTcp, "TcpFremderPort", "7777", 5519, "TcpTabSheet1", "7777"},
        {NodeTcp, "TcpLokalerPort", "65536", 5517, "TcpTabSheet1", "0"},
        {NodeTcp, "TcpLokalerPort", "", 5518, "TcpTabSheet1", ""},
        {NodeTcp, "TcpPrioritaet0", "0", 5509, "TcpTabSheet1", "1"},
        {NodeTcp, "TcpFremdeIPAdresse", "10.0.0.x", 5820, "TcpTabSheet1", "10.0.0.x"},
        {NodeTcp, "TcpAuftragsnummer0", "", 5503, "TcpTabSheet1", ""},
        {NodeTcp, "TcpAuftragsnummer0", "200", 5502, "TcpTabSheet1", "0"},
        {NodeUdp, "UdpPrioritaet0", "3", 5511, "UdpTabSheet1", "2"},
        {NodeUdp, "UdpKacheloffset0", "4", 5500, "UdpTabSheet1", "2"},
        {NodeUdp, "UdpFremderPort", "7777", 5519, "UdpTabSheet1", "7777"},
        {NodeDatagram, "DataPrioritaet0", "2", 5508, "DataTabSheet1", "1"},
        {NodeDatagram, "DataFremdTsapLaenge", "9", 5514, "DataTabSheet1", "0"},
        {NodeDatagram, "DataFremdeAdresse", "", 5516, "DataTabSheet1", ""},
        {NodeTransport, "TransPrioritaet0", "5", 5504, "TransTabSheet1", "2"},
        {NodeTransport, "TransLokalerTsapLaenge", "", 5515, "TransTabSheet1", ""},
        {NodeIcp, "IcpPrioritaet0", "4", 5509, "IcpTabSheet1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + "=" + c.value);
        newConnection(c.kind, 0);
        firstSheets();
        const std::string p = c.box[0] == 'T' && c.box[1] == 'r'
                                  ? "Trans"
                                  : std::string(c.box).substr(0, c.box[0] == 'D' ? 4 : 3);
        set(p + "Auftragsnummer0", "1");
        set(c.box, c.value);
        EXPECT_EQ(EthVerbindung.CheckRecord(c.kind), c.message);
        EXPECT_EQ(activeSheet((p + "PageControl").c_str()), c.sheet);
        EXPECT_TRUE(focused(c.box));
        EXPECT_EQ(text(c.box), c.after);
        DataModule1().VerbindungTable1.cancel();
    }
    // Ports 0 and 65535 pass; transport slot 2 priority 2 fails on the multi tab; slot 1 with a tile
    // offset and no job number is not tested.
    newConnection(NodeTcp, 0);
    set("TcpAuftragsnummer0", "1");
    set("TcpLokalerPort", "0");
    set("TcpFremderPort", "65535");
    EXPECT_EQ(EthVerbindung.CheckRecord(NodeTcp), 0);
    DataModule1().VerbindungTable1.cancel();
    newConnection(NodeTransport, 0);
    set("TransAuftragsnummer0", "1");
    set("TransKacheloffset1", "9");
    set("TransAuftragsnummer2", "5");
    set("TransPrioritaet2", "2");
    EXPECT_EQ(EthVerbindung.CheckRecord(NodeTransport), 5506);
    EXPECT_EQ(activeSheet("TransPageControl"), "TransTabSheet2");
    EXPECT_EQ(text("TransPrioritaet2"), "0");
    DataModule1().VerbindungTable1.cancel();
}

TEST_F(EthPagesTest, IndirectAddressingOnTheActiveTabOnly) {
    const struct {
        const char* operand;
        const char* db;
        const char* offset;
        const char* length;
        const char* word;
        const char* wordDb;
        const char* wordOffset;
        int message;
        const char* focus;
    } cases[] = {
        {"mb", "7", "199", "56", "", "", "", 0, nullptr},
        {"mb", "7", "200", "56", "", "", "", 5534, "TcpLaengeQZ"},
        {"DB", "0", "0", "1", "", "", "", 5531, "TcpDBNrQZ"},
        {"DB", "256", "0", "1", "", "", "", 5531, "TcpDBNrQZ"},
        {"DB", "1", "2039", "8", "", "", "", 0, nullptr},
        {"DB", "1", "2040", "8", "", "", "", 5534, "TcpLaengeQZ"},
        {"DB", "1", "0", "2048", "", "", "", 5534, "TcpLaengeQZ"},
        {"DB", "", "0", "8", "", "", "", 5531, "TcpDBNrQZ"}, // an emptied box: the range message
        {"EB", "", "128", "1", "", "", "", 5532, "TcpOffsetQZ"},
        {"AS", "", "0", "0", "", "", "", 5533, "TcpLaengeQZ"},
        {"XY", "", "", "", "", "", "", 5530, "TcpOperandQZ"},
        {"", "", "", "", "MW", "9", "253", 5537, "TcpOffsetAW"},
        {"", "", "", "", "DX", "12", "2040", 0, nullptr},
        {"", "", "", "", "DB", "1", "0", 0, nullptr},
        {"", "", "", "", "DB", "", "0", 5536, "TcpDBNrAW"},
        {"", "", "", "", "QQ", "", "", 5535, "TcpOperandAW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + c.offset + "/" + c.length + " " + c.word + c.wordOffset);
        newConnection(NodeTcp, 0);
        auto& page = Need<ui::PageControl>(*form, "TcpPageControl");
        page.SetActivePage(&Need<ui::TabSheet>(*form, "TcpTabSheet3"));
        set("TcpOperandQZ", c.operand);
        set("TcpDBNrQZ", c.db);
        set("TcpOffsetQZ", c.offset);
        set("TcpLaengeQZ", c.length);
        set("TcpOperandAW", c.word);
        set("TcpDBNrAW", c.wordDb);
        set("TcpOffsetAW", c.wordOffset);
        EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), c.message);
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
    EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), 0);
    Need<ui::PageControl>(*form, "TcpPageControl").SetActivePage(&Need<ui::TabSheet>(*form, "TcpTabSheet3"));
    set("TcpOffsetQZ", "199");
    EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), 0);
    EXPECT_EQ(text("TcpDBNrQZ"), "0"); // an area without data blocks
    set("DBTimeoutIPK", "");
    EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), 5559);
    set("DBTimeoutIPK", "0");
    set("DBPDUSizeIPK", "70000");
    EXPECT_EQ(EthVerbindung.CheckIndirectAddressing(), 5560);
    DataModule1().VerbindungTable1.cancel();
}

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
    EXPECT_EQ(EthVerbindung.CheckRecord(NodeTransport), 0);
    EthVerbindung.SaveRecord(NodeTransport);
    firstSheets();
    EXPECT_EQ(EthVerbindung.CheckRecordIndexed(NodeTransport, 1), 5552);
    EXPECT_EQ(activeSheet("TransPageControl"), "TransTabSheet2");
    EXPECT_EQ(text("TransAuftragsnummer2"), "");
    EXPECT_TRUE(focused("TransAuftragsnummer2"));
    EXPECT_EQ(t.recNo(), 2);
    // Cancel: the row's stored values come back and the stored duplicate is found again (its job number
    // emptied on the multi tab once more; the message is the tree tests' part); the cursor stays.
    firstSheets();
    EthVerbindung.CancelEdit(NodeTransport);
    EXPECT_EQ(activeSheet("TransPageControl"), "TransTabSheet2");
    EXPECT_TRUE(focused("TransAuftragsnummer2"));
    EXPECT_EQ(text("TransAuftragsnummer2"), "");
    t.cancel();
    EXPECT_EQ(t.fieldByName("Auftragsnummer2").asInteger(), 1); // the stored duplicate stays until changed
    EXPECT_EQ(t.recNo(), 2);

    // A second TCP connection with tile 1 and job 5: not unique; tile 2 is.
    newConnection(NodeTcp, 2, "C");
    set("TcpKacheloffset0", "1");
    set("TcpAuftragsnummer0", "5");
    EthVerbindung.SaveRecord(NodeTcp);
    EXPECT_EQ(EthVerbindung.CheckRecordIndexed(NodeTcp, 2), 5552);
    EXPECT_EQ(t.recNo(), 3);
    set("TcpKacheloffset0", "2");
    set("TcpAuftragsnummer0", "5");
    EthVerbindung.SaveRecord(NodeTcp);
    EXPECT_EQ(EthVerbindung.CheckRecordIndexed(NodeTcp, 2), 0);
    EXPECT_TRUE(EthVerbindung.CheckJobUnique(1, 5, 99, 0)); // not a connection
}

// A box that holds no integer (a lone sign; the bound edits refuse letters) gets its range message and
// reset text; without a reset text it keeps what it holds.
TEST(EthBoxTest, TextWithoutIntegerGivesTheRangeMessage) {
    ui::Form form("F");
    auto& page = form.add<ui::PageControl>("P");
    auto& sheet = page.add<ui::TabSheet>("S");
    auto& other = page.add<ui::TabSheet>("T");
    auto& box = sheet.add<ui::Edit>("B");
    page.SetActivePage(&other);
    for (const char* text : {"-", "+", "1x", " "}) {
        box.SetText(text);
        EXPECT_EQ(eth::TestBox(form, "P", "S", {"B", 0, 3, 5500, 5501, "0"}), 5500) << text;
        EXPECT_EQ(box.Text(), "0");
        EXPECT_EQ(page.ActivePage(), &sheet);
        box.SetText(text);
        EXPECT_EQ(eth::TestBox(form, "P", "S", {"B", 0, 3, 5531, 0, nullptr}), 5531) << text;
        EXPECT_EQ(box.Text(), text);
    }
    box.SetText(" 2 ");
    EXPECT_EQ(eth::TestBox(form, "P", "S", {"B", 0, 3, 5500, 5501, "0"}), 0);
}

} // namespace
