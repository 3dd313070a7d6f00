#include "configurator/ethernet/EthStations.h"

#include "common/FormLayout.h"
#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/ethernet/EthCheck.h"
#include "configurator/ethernet/EthGateway.h"
#include "configurator/online/AddressTexts.h"
#include "platform/clock/clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"

TETHStation EthStation;

namespace {

namespace ui = platform::ui;
using platform::table::Table;

// The address boxes and the four fields each fills, most significant byte first.
const struct {
    const char* box;
    const char* field;
} AddressGroups[] = {{"StationIPAdresse", "IPAdresse"}, {"StationSubnet", "SubnetMask"},
                     {"Router1", "Router1_"},           {"Router2", "Router2_"},
                     {"Router3", "Router3_"},           {"DNSServer", "DnsSvr"}};

// The defaults of a new station row (besides the date, the name and the link).
const struct {
    const char* field;
    int value;
} IntegerDefaults[] = {
    {"StationIndex", 0},
    {"KachelBasisadresse", 0},
    {"Kachelanzahl", 1},
    {"IPAdresse0", 0},
    {"IPAdresse1", 0},
    {"IPAdresse2", 0},
    {"IPAdresse3", 0},
    {"SubnetMask0", 255},
    {"SubnetMask1", 255},
    {"SubnetMask2", 0},
    {"SubnetMask3", 0},
    {"Router1_0", 0},
    {"Router1_1", 0},
    {"Router1_2", 0},
    {"Router1_3", 0},
    {"Router2_0", 0},
    {"Router2_1", 0},
    {"Router2_2", 0},
    {"Router2_3", 0},
    {"Router3_0", 0},
    {"Router3_1", 0},
    {"Router3_2", 0},
    {"Router3_3", 0},
    {"KeepAliveTime", 30000},
    {"WindowSize", 1024},
    {"LargePacketsNum", 5},
    {"LargePacketsSize", 1514},
    {"SmallPacketsNum", 5},
    {"SmallPacketsSize", 160},
    {"HugePacketsNum", 0},
    {"HugePacketsSize", 4096},
    {"TimeoutTime", 10000},
    {"MinCredit", 0},
    {"PersistenceCount", 1},
    {"AbortTimeout", 6000},
    {"ProtocolOption", 2},
    {"ProtocolClass", 4},
    {"TpduSize", 10},
    {"TpduAdditional", 3},
    {"RetransTimeout", 100},
    {"MinRetransTime", 10},
    {"ClosingAbortTimeout", 600},
    {"FlowControlWinTimeout", 1000},
    {"InactivityMaxCount", 3},
    {"OpenWinTimeout", 10},
    {"MaxOpenWinCount", 8},
    {"UhrZykluszeit", 10},
    {"UhrZieladresseTyp", 0},
    {"UhrZeitformat", 0},
    {"SysH1PduSize", 512},
    {"SysIPPduSize", 512},
    {"DnsSvr0", 0},
    {"DnsSvr1", 0},
    {"DnsSvr2", 0},
    {"DnsSvr3", 0},
    {"AnzIPKListen", 0},
    {"Protokoll", 5},
    {"Baudrate", 9},
    {"DataBits", 3},
    {"Parity", 3},
    {"StopBits", 3},
    {"FlowControl", 1},
    {"RK512_ZNA", 0},
    {"RK512_ZVZ", 200},
    {"RK512_QVZSend", 500},
    {"RK512_BWZ", 10000},
    {"RK512_STX", 3},
    {"RK512_DBL", 6},
    {"RK512_Prio", 1},
    {"RK512_QVZReceive", 5000},
    {"RK512_BufferSize", 128},
};

// The page's tests in order: tab sheet, box, range, messages and reset text (Part of the record check).
struct StationTest {
    const char* sheet;
    eth::BoxTest test;
};
const StationTest NumericTests[] = {
    {"ParameterIP", {"StationKeepAliveTime", 0, 999999, MsgNo(5412), MsgNo(5413), "30000"}},
    {"ParameterIP", {"StationWindowSize", 1, 65535, MsgNo(5414), MsgNo(5415), "1024"}},
    {"ParameterIP", {"StationLargePacketsNum", 1, 65535, MsgNo(5416), MsgNo(5417), "5"}},
    {"ParameterIP", {"StationSmallPacketsNum", 1, 65535, MsgNo(5418), MsgNo(5419), "5"}},
    {"ParameterIP", {"StationSmallPacketsSize", 1, 65535, MsgNo(5420), MsgNo(5421), "160"}},
    {"ParameterIP", {"StationHugePacketsNum", 0, 65535, MsgNo(5538), MsgNo(5539), "0"}},
    {"ParameterIP", {"StationHugePacketsSize", 4096, 9216, MsgNo(5540), MsgNo(5541), "4096"}},
    {"ParameterIP", {"StationTimeoutTime", 1, 999999, MsgNo(5422), MsgNo(5423), "1000"}},
    {"ParameterH1", {"StationPersistenceCount", 0, 65535, MsgNo(5424), MsgNo(5425), "1"}},
    {"ParameterH1", {"StationAbortTimeout", 0, 65535, MsgNo(5426), MsgNo(5427), "6000"}},
    {"ParameterH1", {"StationTPDUSize", 0, 13, MsgNo(5428), MsgNo(5429), "10"}},
    {"ParameterH1", {"StationRetransTimeout", 0, 65535, MsgNo(5430), MsgNo(5431), "100"}},
    {"ParameterH1", {"StationMinRetansTime", 0, 65535, MsgNo(5432), MsgNo(5433), "10"}},
    {"ParameterH1", {"StationClosingAbortTimeout", 0, 65535, MsgNo(5434), MsgNo(5435), "600"}},
    {"ParameterH1", {"StationFlowControlWinTimeout", 0, 65535, MsgNo(5436), MsgNo(5437), "3"}},
    {"ParameterH1", {"StationInactivityMaxCount", 1, 65535, MsgNo(5438), MsgNo(5439), "3"}},
    {"ParameterH1", {"StationOpenWinTimeout", 0, 65535, MsgNo(5440), MsgNo(5441), "10"}},
    {"ParameterH1", {"StationMaxOpenWinCount", 1, 65535, MsgNo(5442), MsgNo(5443), "8"}},
    {"UhrInit", {"UhrAdresse", 0, 0, 0, MsgNo(5542), nullptr}}, // not empty, an Ethernet address
    {"UhrInit", {"UhrZykluszeit", 0, 99, MsgNo(5543), MsgNo(5544), "10"}},
    {"Syskonfig", {"SysH1PduSize", 0, 65535, MsgNo(5545), MsgNo(5546), "512"}},
    {"Syskonfig", {"SysIpPduSize", 0, 65535, MsgNo(5547), MsgNo(5548), "512"}},
    {"Syskonfig", {"DBAnzIPKListe", 0, 65535, MsgNo(5556), MsgNo(5557), "512"}},
};

constexpr const char* Page = "StationPageControl";

int Fail(ui::Component& form, const char* sheet, const char* box, int msg) {
    eth::Fail(form, Page, sheet, box);
    return msg;
}

int CheckAddress(ui::Component& form, const char* sheet, const char* box) {
    std::uint8_t b[4];
    if (ParseIpAddress(eth::Text(form, box), b) != 0) return Fail(form, sheet, box, MsgNo(5820));
    return 0;
}

} // namespace

TETHStation::TETHStation() : TFamilyRecord(NodeStation, "DBVerbindungen") {}

ui::Component& TETHStation::Form() const {
    if (!DBForm) throw ControlMissing("DBForm", "DBForm");
    return *DBForm;
}

void TETHStation::SetDefaults(int, int, const std::string& caption) {
    Table& t = FamilyTable();
    t.edit();
    for (const auto& d : IntegerDefaults)
        t.fieldByName(d.field).setAsInteger(d.value);
    t.fieldByName("Datum").setAsString(platform::clock::shortDateText(ui::application().clock().now()));
    t.fieldByName("Version").setAsString("V 1.0");
    t.fieldByName("Stationsname").setAsString(caption);
    t.fieldByName("Stationsadresse").setAsString("000000000000");
    t.fieldByName("UhrMaster").setAsBoolean(false);
    t.fieldByName("UhrZieladresse").setAsString("FFFFFFFFFFFF");
    t.fieldByName("SysSSNPAktiv").setAsBoolean(true);
    t.fieldByName("DBVerbindungen").setAsString("");
    t.fieldByName("SysDNSAktiv").setAsBoolean(false);
    t.fieldByName("SysDHCPAktiv").setAsBoolean(false);
    t.fieldByName("HostName").setAsString("");
    t.fieldByName("DomainName").setAsString("");
    t.fieldByName("IPKActive").setAsBoolean(false);
    if (DBForm) DBForm->ShowFields(NodeStation);
    if (DBForm) {
        showAddresses(false);
        LoadGatewaySettings(Form(), t);
    }
}

bool TETHStation::SaveRecord(int) {
    Table& t = FamilyTable();
    ui::Component& form = Form();
    t.edit();
    t.fieldByName("Stationsadresse").setAsString(ResolveMacSymbol(eth::Text(form, "StationStationsadresse")));
    for (const auto& g : AddressGroups) {
        std::uint8_t b[4];
        // The check refused every text that does not parse; a group is never written from another's bytes.
        if (ParseIpAddress(eth::Text(form, g.box), b) != 0) continue;
        for (int k = 0; k < 4; ++k)
            t.fieldByName(g.field + std::to_string(k)).setAsInteger(b[k]);
    }
    SaveGatewaySettings(form, t);
    t.post();
    if (TVForm1) TVForm1->SetSelectedCaption(eth::Text(form, "StationStationsname"));
    return true;
}

bool TETHStation::AppendRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, true);
}

bool TETHStation::InsertRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, false);
}

bool TETHStation::newRecord(int kind, int position, const std::string& caption, bool append) {
    Table& t = FamilyTable();
    if (t.state() == platform::table::State::Edit || t.state() == platform::table::State::Insert)
        SaveRecord(kind);
    if (append)
        t.append();
    else
        t.insert();
    SetDefaults(kind, position, caption);
    return true;
}

void TETHStation::showAddresses(bool dnsSymbolic) {
    Table& t = FamilyTable();
    ui::Component& form = Form();
    const std::string mac = t.fieldByName("Stationsadresse").asString();
    eth::SetText(form, "StationStationsadresse", SymAnzeige ? AddressToSymbol(AddressList::Mac, mac) : mac);
    for (const auto& g : AddressGroups) {
        std::uint8_t b[4];
        for (int k = 0; k < 4; ++k) {
            platform::table::Field& f = t.fieldByName(g.field + std::to_string(k));
            b[k] = static_cast<std::uint8_t>(f.isNull() ? 0 : f.asInteger());
        }
        const std::string text = FormatIpAddress(b);
        const bool symbolic = SymAnzeige && (dnsSymbolic || std::string(g.box) != "DNSServer");
        eth::SetText(form, g.box, symbolic ? AddressToSymbol(AddressList::Ip, text) : text);
    }
}

void TETHStation::CancelEdit(int) {
    Table& t = FamilyTable();
    if (TVForm1) TVForm1->EndEdit(1);
    if (!t.active()) return;
    t.cancel();
    if (t.isEmpty()) return;
    if (DBForm) DBForm->ShowFields(NodeStation);
    if (DBForm) {
        showAddresses(true);
        LoadGatewaySettings(Form(), t);
    }
}

void TETHStation::LoadRecord(int, int position) {
    Table& t = FamilyTable();
    if (!t.active()) return;
    MoveToRecord(position);
    if (t.isEmpty()) return;
    if (DBForm) DBForm->ShowFields(NodeStation);
    if (DBForm) {
        showAddresses(false);
        LoadGatewaySettings(Form(), t);
    }
}

void TETHStation::ShowPage(int) {
    if (!DBForm) return;
    DBForm->ShowOnly(DBForm->StationPageControl);
    if (auto* name = dynamic_cast<ui::Control*>(DBForm->findComponent("StationStationsname")))
        name->SetFocus();
}

void TETHStation::AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) {
    OpenTable(dir, table, NodeStation);
    Table& t = FamilyTable();
    auto* node = static_cast<ui::TreeNode*>(const_cast<void*>(parent));
    if (TVForm1 && node)
        for (t.first(); !t.eof(); t.next())
            TVForm1->AddTableNode(node, t.fieldByName("Stationsname").asString(), NodeStation,
                                  t.fieldByName("DBVerbindungen").asString());
    CloseTable();
}

int TETHStation::CheckRecord(int) {
    ui::Component& form = Form();
    // 1. Tile base: the range, then a multiple of 4 (a reset value passes).
    if (const int msg =
            eth::TestBox(form, Page, "CPInit", {"StationKachelbasis", 0, 252, MsgNo(5400), MsgNo(5402), "0"}))
        return msg;
    if (eth::IntOr(eth::Text(form, "StationKachelbasis"), 0) % 4 != 0) {
        eth::SetText(form, "StationKachelbasis", "0");
        return Fail(form, "CPInit", "StationKachelbasis", MsgNo(5401));
    }
    if (const int msg =
            eth::TestBox(form, Page, "CPInit", {"StationKachelanzahl", 1, 4, MsgNo(5403), MsgNo(5404), "0"}))
        return msg;
    if (eth::Text(form, "StationStationsadresse").empty())
        return Fail(form, "CPInit", "StationStationsadresse", MsgNo(5405));
    // The station address and the clock's target address are Ethernet addresses (or the name of one): a
    // text of other characters or of another length is answered, not stored as the CP's address.
    if (const int msg = CheckMacAddress(eth::Text(form, "StationStationsadresse")))
        return Fail(form, "CPInit", "StationStationsadresse", msg);
    // The IP address, the routers and the subnet mask: a text that does not parse would leave other bytes
    // in its fields, so the subnet mask and the third router are tested too, after the second router.
    for (const char* box : {"StationIPAdresse", "Router1", "Router2", "StationSubnet", "Router3"})
        if (const int msg = CheckAddress(form, "CPInit", box)) return msg;
    for (const auto& s : NumericTests) {
        if (!s.test.rangeMsg) { // not empty only
            if (eth::Text(form, s.test.box).empty())
                return Fail(form, s.sheet, s.test.box.c_str(), s.test.emptyMsg);
            if (const int msg = CheckMacAddress(eth::Text(form, s.test.box)))
                return Fail(form, s.sheet, s.test.box.c_str(), msg);
            continue;
        }
        if (const int msg = eth::TestBox(form, Page, s.sheet, s.test)) return msg;
    }
    if (const int msg = CheckAddress(form, "DomainNameSheet", "DNSServer")) return msg;
    return CheckGatewaySettings(form);
}
