/*
 * Keeps a row of the station table and the station page in step: a new row gets its defaults, a
 * stored row is shown, and the page is checked and written back. The address and gateway boxes are
 * copied by code here, so a display calls ShowFields for the bound controls first and fills those
 * boxes afterwards. The methods share the family table's current row and edit state, the form
 * pointer DBForm and the switch SymAnzeige, which chooses between symbolic names and absolute
 * addresses. CheckRecord has to pass before SaveRecord, because saving skips an IP address that
 * does not parse and reports nothing.
 */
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
    // A stem, not a whole field name: the digits 0 to 3 are appended for the four bytes, so
    // Router1_ stands for Router1_0 to Router1_3.
    const char* field;
} AddressGroups[] = {{"StationIPAdresse", "IPAdresse"}, {"StationSubnet", "SubnetMask"},
                     {"Router1", "Router1_"},           {"Router2", "Router2_"},
                     {"Router3", "Router3_"},           {"DNSServer", "DnsSvr"}};

// The defaults of a new station row (besides the date, the name and the link).
const struct {
    const char* field;
    // SetDefaults writes these in one loop with setAsInteger, so text and boolean defaults do not
    // belong here; they have their own statements there.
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

// The page's number boxes in the order of the check (their ranges are the boxes' own); the clock's
// target address, an Ethernet address, is tested at its place among them.
const char* const NumberBoxes[] = {"StationKeepAliveTime",
                                   "StationWindowSize",
                                   "StationLargePacketsNum",
                                   "StationSmallPacketsNum",
                                   "StationSmallPacketsSize",
                                   "StationHugePacketsNum",
                                   "StationHugePacketsSize",
                                   "StationTimeoutTime",
                                   "StationPersistenceCount",
                                   "StationAbortTimeout",
                                   "StationTPDUSize",
                                   "StationRetransTimeout",
                                   "StationMinRetansTime",
                                   "StationClosingAbortTimeout",
                                   "StationFlowControlWinTimeout",
                                   "StationInactivityMaxCount",
                                   "StationOpenWinTimeout",
                                   "StationMaxOpenWinCount",
                                   "UhrAdresse",
                                   "UhrZykluszeit",
                                   "SysH1PduSize",
                                   "SysIpPduSize",
                                   "DBAnzIPKListe"};

} // namespace

// The second argument is the field in which a station row names its connection table, the same
// field AddChildNodes reads for the tree node.
TETHStation::TETHStation() : TFamilyRecord(NodeStation, "DBVerbindungen") {}

// Throws ControlMissing when there is no form. Methods that also work without one test DBForm
// before they call this; SaveRecord and CheckRecord cannot do without the page and let the
// exception through.
ui::Component& TETHStation::Form() const {
    if (!DBForm) throw ControlMissing("DBForm", "DBForm");
    return *DBForm;
}

// Overwrites the current row, so the caller must already stand on the new one, as newRecord does
// after append or insert. The row is not posted here; that is left to SaveRecord.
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
    // The Ethernet broadcast address, written like Stationsadresse as twelve hex digits without
    // separators.
    t.fieldByName("UhrZieladresse").setAsString("FFFFFFFFFFFF");
    t.fieldByName("SysSSNPAktiv").setAsBoolean(true);
    t.fieldByName("DBVerbindungen").setAsString("");
    t.fieldByName("SysDNSAktiv").setAsBoolean(false);
    t.fieldByName("SysDHCPAktiv").setAsBoolean(false);
    t.fieldByName("HostName").setAsString("");
    t.fieldByName("DomainName").setAsString("");
    t.fieldByName("IPKActive").setAsBoolean(false);
    // Without a form the row still gets its defaults and just the display is skipped. The boxes
    // are filled from the row, so this has to follow the assignments above.
    if (DBForm) DBForm->ShowFields(NodeStation);
    if (DBForm) {
        showAddresses(false);
        LoadGatewaySettings(Form(), t);
    }
}

// Expects a page that CheckRecord has accepted, since nothing is refused here and the result is
// always true. The unbound boxes are copied first, then one post stores them together with the
// bound fields.
bool TETHStation::SaveRecord(int) {
    Table& t = FamilyTable();
    ui::Component& form = Form();
    t.edit();
    // The box may show a symbolic name while SymAnzeige is on; the row gets the address it stands
    // for.
    t.fieldByName("Stationsadresse").setAsString(ResolveMacSymbol(eth::Text(form, "StationStationsadresse")));
    for (const auto& g : AddressGroups) {
        std::uint8_t b[4];
        // The check refused every text that does not parse; a group is never written from another's bytes.
        if (ParseIpAddress(eth::Text(form, g.box), b) != 0) continue;
        for (int k = 0; k < 4; ++k)
            t.fieldByName(g.field + std::to_string(k)).setAsInteger(b[k]);
    }
    // Must come before the post, so that the gateway values go into the same edit of the row.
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

// Shared path of AppendRecord and InsertRecord, which differ just in how the table places the new
// row. On return the row holds the defaults but is still unposted.
bool TETHStation::newRecord(int kind, int position, const std::string& caption, bool append) {
    Table& t = FamilyTable();
    // A pending row goes through SaveRecord and not through a plain post, because the address and
    // gateway boxes reach their fields only there. It has to happen before the cursor moves to the
    // new row.
    if (t.state() == platform::table::State::Edit || t.state() == platform::table::State::Insert)
        SaveRecord(kind);
    if (append)
        t.append();
    else
        t.insert();
    SetDefaults(kind, position, caption);
    return true;
}

// Fills the boxes from the row and writes nothing back. SetDefaults and LoadRecord pass false,
// CancelEdit passes true.
void TETHStation::showAddresses(bool dnsSymbolic) {
    Table& t = FamilyTable();
    ui::Component& form = Form();
    const std::string mac = t.fieldByName("Stationsadresse").asString();
    eth::SetText(form, "StationStationsadresse", SymAnzeige ? AddressToSymbol(AddressList::Mac, mac) : mac);
    for (const auto& g : AddressGroups) {
        std::uint8_t b[4];
        for (int k = 0; k < 4; ++k) {
            platform::table::Field& f = t.fieldByName(g.field + std::to_string(k));
            // A null byte field counts as 0, so a row with unfilled fields still gives a complete
            // address. The cast keeps the low eight bits: 255 stays 255, 256 would become 0.
            b[k] = static_cast<std::uint8_t>(f.isNull() ? 0 : f.asInteger());
        }
        const std::string text = FormatIpAddress(b);
        // With SymAnzeige off every box is absolute. With it on, five of the six boxes show names,
        // and the DNS box does so just when dnsSymbolic is true.
        const bool symbolic = SymAnzeige && (dnsSymbolic || std::string(g.box) != "DNSServer");
        eth::SetText(form, g.box, symbolic ? AddressToSymbol(AddressList::Ip, text) : text);
    }
}

void TETHStation::CancelEdit(int) {
    Table& t = FamilyTable();
    if (TVForm1) TVForm1->EndEdit(1);
    if (!t.active()) return;
    t.cancel();
    // Tested after the cancel, because dropping the first new row of a table can leave no row to
    // show.
    if (t.isEmpty()) return;
    if (DBForm) DBForm->ShowFields(NodeStation);
    if (DBForm) {
        showAddresses(true);
        LoadGatewaySettings(Form(), t);
    }
}

// The position is a row of the open table. A closed or empty table leaves the page as it was.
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

// Changes visibility and focus but loads no data; the row is shown by LoadRecord. The cast gives
// null for a missing name box, and then the focus stays where it is.
void TETHStation::ShowPage(int) {
    if (!DBForm) return;
    DBForm->ShowOnly(DBForm->StationPageControl);
    if (auto* name = dynamic_cast<ui::Control*>(DBForm->findComponent("StationStationsname")))
        name->SetFocus();
}

// Walks the table once and closes it again, so no station row is current afterwards. The parent
// must point to a ui::TreeNode, as its type is lost in the untyped reference; without a tree or
// parent no nodes are added.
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

// Returns 0 when the page may be saved, otherwise the message number of the first box that fails;
// later boxes are then not tested.
int TETHStation::CheckRecord(int) {
    ui::Component& form = Form();
    // 1. Tile base: the range, then a multiple of 4.
    if (const int msg = eth::CheckNeeded(form, "StationKachelbasis")) return msg;
    // A base of 12 leaves remainder 0 and passes, 14 leaves 2 and is refused. The fallback 0 would
    // pass too, so the test above has to come first.
    if (eth::IntOr(eth::Text(form, "StationKachelbasis"), 0) % 4 != 0)
        return eth::Refuse(form, "StationKachelbasis", MsgNo(5483));
    if (const int msg = eth::CheckNeeded(form, "StationKachelanzahl")) return msg;
    // The station address and the clock's target address are Ethernet addresses (or the name of one): a
    // text of other characters or of another length is answered, not stored as the CP's address.
    if (const int msg = eth::CheckMacBox(form, "StationStationsadresse")) return msg;
    // The IP address, the routers and the subnet mask: a text that does not parse would leave other bytes
    // in its fields, so the subnet mask and the third router are tested too, after the second router.
    for (const char* box : {"StationIPAdresse", "Router1", "Router2", "StationSubnet", "Router3"})
        if (const int msg = eth::CheckIpBox(form, box)) return msg;
    // The order of the names decides which box is reported first when several are wrong.
    for (const char* box : NumberBoxes)
        if (const int msg =
                std::string(box) == "UhrAdresse" ? eth::CheckMacBox(form, box) : eth::CheckNeeded(form, box))
            return msg;
    if (const int msg = eth::CheckIpBox(form, "DNSServer")) return msg;
    return CheckGatewaySettings(form);
}
