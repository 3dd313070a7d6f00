/*
 * Moves connection rows of five kinds (transport, datagram, TCP, ICP and UDP) between one table
 * and the pages of the parameter form, and checks the pages. The node type passed as kind selects
 * the control names, the number of job slots and the item lists, so it has to match the current
 * row. Display fills the item lists before it chooses from them, and saving turns the chosen texts
 * back into codes. CheckRecord tests the values of a page, while CheckRecordIndexed compares its
 * job numbers with the rows of the table and needs the row's position. Both return 0 or a message
 * number, and the scan for duplicates moves the shared table cursor and sets it back.
 */
#include "configurator/ethernet/EthVerbindung.h"

#include "common/FormLayout.h"
#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/ethernet/EthCheck.h"
#include "configurator/ethernet/EthPages.h"
#include "configurator/online/AddressTexts.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

TETHVerbindung EthVerbindung;

namespace {

namespace ui = platform::ui;
using platform::table::Table;

// The job kind and job type boxes take no typing: a text is shown by choosing its item.
void Choose(ui::ComboBox& box, const std::string& text) {
    // The item list must already be filled, since the index is found by comparing texts: with the
    // items Send and Receive, "Receive" selects index 1. A text that is not in the list is set as
    // plain text instead.
    const auto& items = box.Items();
    const auto it = std::find(items.begin(), items.end(), text);
    if (it != items.end())
        box.SetItemIndex(static_cast<int>(it - items.begin()));
    else
        box.SetText(text);
}

// The prefix of a kind's control names, its page control and its tab sheets.
const char* Prefix(int kind) {
    // The prefix is part of nearly every control name built below. Any kind without a case of its
    // own gets the UDP names, so callers have to pass one of the five connection kinds.
    switch (kind) {
    case NodeTransport:
        return "Trans";
    case NodeDatagram:
        return "Data";
    case NodeTcp:
        return "Tcp";
    case NodeIcp:
        return "Icp";
    default:
        return "Udp";
    }
}

std::string PageName(int kind) {
    return std::string(Prefix(kind)) + "PageControl";
}
// For example, transport with tab 3 gives TransTabSheet3, the sheet with the operands that
// CheckIndirectAddressing looks for.
std::string SheetName(int kind, int tab) {
    return std::string(Prefix(kind)) + "TabSheet" + std::to_string(tab);
}

// The last slot of a kind: transport 3, datagram 0, the others 1.
int LastSlot(int kind) {
    return kind == NodeTransport ? 3 : kind == NodeDatagram ? 0 : 1;
}

// Job-kind box of a slot and the job-type box of a kind.
std::string JobKindBox(int kind, int slot) {
    // Slot 0 carries no digit in its name: transport has TransAuftragsartCBox for slot 0 and
    // TransAuftragsart1CBox for slot 1.
    return std::string(Prefix(kind)) +
           (slot == 0 ? "AuftragsartCBox" : "Auftragsart" + std::to_string(slot) + "CBox");
}
// Callers leave out transport, which has no list of job types.
std::string JobTypeBox(int kind) {
    return std::string(Prefix(kind)) + "AuftragstypCBox";
}
// The remote address box of a kind, or nullptr (ICP).
const char* RemoteBox(int kind) {
    // The null for ICP must not reach a control lookup; the callers use this for the four other
    // kinds only.
    switch (kind) {
    case NodeTransport:
        return "TransFremdeAdresse";
    case NodeDatagram:
        return "DataFremdeAdresse";
    case NodeTcp:
        return "TcpFremdeIPAdresse";
    case NodeUdp:
        return "UdpFremdeIPAdresse";
    default:
        return nullptr;
    }
}

// The list of a slot's job-kind box: the six of slot 0 of transport, TCP and ICP, else send and receive.
std::vector<std::string> JobKindsOf(int kind, int slot) {
    if (slot == 0 && (kind == NodeTransport || kind == NodeTcp || kind == NodeIcp)) return JobKindItems();
    return SendReceiveItems();
}

// Codes and texts of a kind's job-type box.
struct CodeText {
    // The value stored in Auftragstyp. It is not the position in the list: the third entry of TCP
    // and ICP has code 3, so the entry has to be searched for by code or by text.
    int code;
    std::string text;
};
std::vector<CodeText> JobTypes(int kind) {
    // The first entry serves as the fallback for unknown codes and texts. A code has its meaning
    // only together with the kind: Multicast is 1 for a datagram connection and 0 for UDP.
    // Transport gets an empty list, so callers must exclude it before they take the first entry.
    switch (kind) {
    case NodeDatagram:
        return {{0, LoadMessage(1214)}, {1, "Multicast"}, {2, "Broadcast"}};
    case NodeTcp:
    case NodeIcp:
        return {{0, LoadMessage(1214)}, {1, LoadMessage(1217)}, {3, LoadMessage(1218)}};
    case NodeUdp:
        return {{0, "Multicast"}, {1, "Broadcast"}};
    default:
        return {};
    }
}

// A missing field and a null both give an empty text, which the callers read as "not set".
std::string FieldText(Table& t, const std::string& name) {
    platform::table::Field* f = t.findField(name);
    return f && !f->isNull() ? f->asString() : std::string();
}
// Null and a stored 0 cannot be told apart in the result. Where the difference counts, as for job
// numbers, the callers ask FieldText first.
int FieldInt(Table& t, const std::string& name) {
    platform::table::Field* f = t.findField(name);
    if (!f || f->isNull()) return 0;
    try {
        return f->asInteger();
    } catch (const platform::table::TableError&) {
        return eth::IntOr(f->asString(), 0); // a port the converter stored as text
    }
}

// Null bytes count as 0, so this also gives an address for the kinds whose IP fields SetDefaults
// has cleared.
std::string RemoteIpText(Table& t) {
    std::uint8_t b[4];
    for (int k = 0; k < 4; ++k)
        b[k] = static_cast<std::uint8_t>(FieldInt(t, "FremdeIPAdresse" + std::to_string(k)));
    return FormatIpAddress(b);
}

} // namespace

// One object serves all five connection kinds, which is why the methods take the kind with each
// call. NodeTransport stands for the whole family, here and when AddChildNodes opens the table.
TETHVerbindung::TETHVerbindung() : TFamilyRecord(NodeTransport, "") {}

ui::Component& TETHVerbindung::Form() const {
    if (!DBForm) throw ControlMissing("DBForm", "DBForm");
    return *DBForm;
}

// The number stored in the field Verbindung. It must stay the inverse of NodeTypeOfCode, or a
// saved connection comes back into the tree as another kind; note that UDP is 3 and ICP is 4.
int TETHVerbindung::KindCode(int kind) {
    switch (kind) {
    case NodeTransport:
        return 0;
    case NodeDatagram:
        return 1;
    case NodeTcp:
        return 2;
    case NodeIcp:
        return 4;
    case NodeUdp:
        return 3;
    default:
        return -1;
    }
}

// Reads the stored number back into a node type. The -1 for an unknown number makes AddChildNodes
// leave the row out of the tree.
int TETHVerbindung::NodeTypeOfCode(int code) {
    switch (code) {
    case 0:
        return NodeTransport;
    case 1:
        return NodeDatagram;
    case 2:
        return NodeTcp;
    case 3:
        return NodeUdp;
    case 4:
        return NodeIcp;
    default:
        return -1;
    }
}

int TETHVerbindung::ImageOfNodeType(int kind) {
    return ImageIndexOfKind(kind);
}

// --- defaults, save, load --------------------------------------------------------------------------------

void TETHVerbindung::SetDefaults(int kind, int position, const std::string& caption) {
    // Fills the current row, which the caller has just appended or inserted, and leaves it
    // unposted. The position enters the TSAPs and ports, so rows created at different positions
    // start with different values.
    Table& t = FamilyTable();
    t.edit();
    auto set = [&](const std::string& f, int v) { t.fieldByName(f).setAsInteger(v); };
    set("VerbindungIndex", 0);
    set("Verbindung", KindCode(kind));
    t.fieldByName("Verbindungsname").setAsString(caption);
    set("Kacheloffset0", 0);
    // One line for each group of kinds, one column for each job slot: transport, datagram, then
    // TCP, ICP and UDP together. The four fields are written for each kind, even where the page
    // has fewer slots.
    const int prio[3][4] = {{2, 2, 0, 0}, {0, 0, 0, 0}, {2, 2, 2, 2}};
    const int* p = kind == NodeTransport ? prio[0] : kind == NodeDatagram ? prio[1] : prio[2];
    for (int k = 0; k < 4; ++k)
        set("Prioritaet" + std::to_string(k), p[k]);
    set("Auftragsart0", 0);
    set("Auftragstyp", 0);
    // The precision pads with zeros to eight digits, so position 5 gives "00000005". The hex form
    // holds the character codes of these digits: 30 for each 0 and 35 for the 5.
    char tsap[16];
    std::snprintf(tsap, sizeof tsap, "%-.08d", position);
    std::string hex;
    FormatHexBytes(reinterpret_cast<const std::uint8_t*>(tsap), hex, 8, 0);
    // Both sides start with the same TSAP. The text, the hex form and the length of 8 describe the
    // same bytes and have to change together.
    for (const char* side : {"Lokaler", "Fremder"}) {
        t.fieldByName(std::string(side) + "TsapAsc").setAsString(tsap);
        t.fieldByName(std::string(side) + "TsapHex").setAsString(hex);
        set(std::string(side) + "TsapLaenge", 8);
    }
    t.fieldByName("AdresseFremd").setAsString("02A0B4000000");
    for (int k = 1; k <= 3; ++k) {
        set("Kacheloffset" + std::to_string(k), 0);
        set("Auftragsart" + std::to_string(k), 1);
    }
    // Cleared and not set to 0, because an empty job number is what marks a slot as unused:
    // SlotUsed, the "<M>" caption and CheckJobUnique all test for it.
    for (int k = 0; k <= 3; ++k)
        t.fieldByName("Auftragsnummer" + std::to_string(k)).clear();
    if (kind == NodeTcp || kind == NodeUdp) {
        // Position 5 gives port 1005 on both sides. The ports are written as text.
        t.fieldByName("LokalerPort").setAsString(std::to_string(position + 1000));
        t.fieldByName("FremderPort").setAsString(std::to_string(position + 1000));
        for (int k = 0; k < 4; ++k)
            set("FremdeIPAdresse" + std::to_string(k), 0);
        t.fieldByName("HostName").setAsString("");
        set("DNSRetry", 0);
    } else {
        // The other kinds use neither ports nor an IP address, so the fields are emptied and a new
        // row holds no leftover values in them.
        for (const char* f : {"LokalerPort", "FremderPort", "FremdeIPAdresse0", "FremdeIPAdresse1",
                              "FremdeIPAdresse2", "FremdeIPAdresse3", "HostName", "DNSRetry"})
            t.fieldByName(f).clear();
    }
    t.fieldByName("DNSCheck").setAsBoolean(false);
    t.fieldByName("OperandQZ").setAsString("");
    t.fieldByName("OperandAW").setAsString("");
    for (const char* f : {"DBNrQZ", "OffsetQZ", "LaengeQZ", "DBNrAW", "OffsetAW", "TimeoutIPK", "PDUSizeIPK"})
        set(f, 0);
    // showBoxes reads the row, so it can run only after the defaults are in place.
    if (DBForm) DBForm->ShowFields(kind);
    if (DBForm) showBoxes(kind);
}

// Copies the boxes that are not bound to fields into the row and posts it. It refuses nothing and
// always returns true; unusable texts fall back to a default or leave the old value, so the checks
// have to run beforehand.
bool TETHVerbindung::SaveRecord(int kind) {
    Table& t = FamilyTable();
    ui::Component& form = Form();
    t.edit();
    const std::string prefix = Prefix(kind);
    // The tree caption: "<M> " before the name of a multi-connection (never for a datagram connection).
    const std::string name = eth::Text(form, prefix + "Verbindungsname");
    const bool multi = kind != NodeDatagram && !FieldText(t, "Auftragsnummer1").empty();
    if (TVForm1) TVForm1->SetSelectedCaption(multi ? "<M> " + name : name);
    // Addresses: stored in their absolute form.
    if (kind == NodeTransport || kind == NodeDatagram) {
        t.fieldByName("AdresseFremd").setAsString(ResolveMacSymbol(eth::Text(form, RemoteBox(kind))));
    } else if (kind == NodeTcp || kind == NodeUdp) {
        std::uint8_t b[4] = {};
        // A result of 0 means the text was parsed. Otherwise the four stored bytes stay as they
        // were, so the row never gets a mixture of old and new bytes. ICP takes neither branch, as
        // it has no remote address box.
        if (ParseIpAddress(eth::Text(form, RemoteBox(kind)), b) == 0)
            for (int k = 0; k < 4; ++k)
                t.fieldByName("FremdeIPAdresse" + std::to_string(k)).setAsInteger(b[k]);
    }
    // The row's kind is rewritten from the argument, so a wrong kind here would turn the
    // connection into another type when the tree is next built.
    t.fieldByName("Verbindung").setAsInteger(KindCode(kind));
    // Job kinds: an unknown text is "Send".
    for (int slot = 0; slot <= LastSlot(kind); ++slot) {
        auto& box = Need<ui::ComboBox>(form, JobKindBox(kind, slot));
        // The code is the position of the text in this list, so the list has to be the same one
        // that showBoxes put into the box. In the list of send and receive, the second text is
        // stored as 1.
        const auto items = JobKindsOf(kind, slot);
        int code = 0;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (box.Text() == items[i]) code = static_cast<int>(i);
        // Code 0 can mean the first item or no match at all; comparing the text tells them apart.
        // In the second case the box is corrected, so the page shows what is stored.
        if (code == 0 && box.Text() != items[0]) Choose(box, items[0]);
        t.fieldByName("Auftragsart" + std::to_string(slot)).setAsInteger(code);
    }
    // Job type: an unknown text is the first of the kind's list.
    if (kind != NodeTransport) {
        auto& box = Need<ui::ComboBox>(form, JobTypeBox(kind));
        const auto types = JobTypes(kind);
        // Points into the local list, which has to stay alive and unchanged until the code is
        // stored below.
        const CodeText* match = nullptr;
        for (const auto& ct : types)
            if (box.Text() == ct.text) match = &ct;
        if (kind == NodeUdp && (!match || match->code != 1)) match = &types[0];
        if (!match) match = &types[0];
        if (box.Text() != match->text) Choose(box, match->text);
        // Stores the entry's own code and not its index: the third type of a TCP connection goes
        // into the row as 3, not 2.
        t.fieldByName("Auftragstyp").setAsInteger(match->code);
    }
    t.post();
    return true;
}

// Fills the boxes that are not bound to fields from the current row. It writes nothing to the row,
// so a fallback shown for an unknown code is stored only when SaveRecord runs.
void TETHVerbindung::showBoxes(int kind) {
    Table& t = FamilyTable();
    ui::Component& form = Form();
    if (!t.active()) return;
    FollowOperandRanges(kind);
    // Remote addresses of every kind (the boxes of all pages show the same row).
    const std::string mac = FieldText(t, "AdresseFremd");
    const std::string ip = RemoteIpText(t);
    // Boxes of the other kinds' pages are filled as well, and one that the form does not have is
    // passed over.
    for (const char* box : {"TransFremdeAdresse", "DataFremdeAdresse"})
        if (auto* b = dynamic_cast<ui::ComboBox*>(form.findComponent(box)))
            b->SetText(SymAnzeige ? AddressToSymbol(AddressList::Mac, mac) : mac);
    for (const char* box : {"TcpFremdeIPAdresse", "UdpFremdeIPAdresse"})
        if (auto* b = dynamic_cast<ui::ComboBox*>(form.findComponent(box)))
            b->SetText(SymAnzeige ? AddressToSymbol(AddressList::Ip, ip) : ip);
    // Job kinds: a code without a text shows "Send".
    for (int slot = 0; slot <= LastSlot(kind); ++slot) {
        const auto items = JobKindsOf(kind, slot);
        const int code = FieldInt(t, "Auftragsart" + std::to_string(slot));
        auto& box = Need<ui::ComboBox>(form, JobKindBox(kind, slot));
        box.SetItems(items);
        // The list was set just before because Choose searches it. In a list of six, codes 0 to 5
        // have a text; a code of 6 or a negative one shows the first item.
        Choose(box, code >= 0 && code < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(code)]
                                                                       : items[0]);
    }
    if (kind != NodeTransport) {
        const auto types = JobTypes(kind);
        const int code = FieldInt(t, "Auftragstyp");
        // The first text stands unless a code matches. A TCP row with code 2 matches none of 0, 1
        // and 3 and so shows the first type.
        std::string text = types[0].text;
        for (const auto& ct : types)
            if (ct.code == code) text = ct.text;
        auto& box = Need<ui::ComboBox>(form, JobTypeBox(kind));
        std::vector<std::string> items;
        for (const auto& ct : types)
            items.push_back(ct.text);
        box.SetItems(items);
        Choose(box, text);
    }
}

bool TETHVerbindung::AppendRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, true);
}

bool TETHVerbindung::InsertRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, false);
}

// Common to AppendRecord and InsertRecord. A row still being edited is saved before the cursor
// leaves it; the new row then gets its defaults and stays unposted until it is saved.
bool TETHVerbindung::newRecord(int kind, int position, const std::string& caption, bool append) {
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

// Drops the unsaved changes, shows the stored row again and then repeats the duplicate test.
// Positions count from 0 while recNo counts from 1, so record 3 is position 2. The result of the
// test is not used, as a cancel has nothing to hold back.
void TETHVerbindung::CancelEdit(int kind) {
    Table& t = FamilyTable();
    if (TVForm1) TVForm1->EndEdit(1);
    if (!t.active()) return;
    t.cancel();
    // Cancelling the first new row of a table can leave it empty, and then there is nothing to
    // show or to compare.
    if (t.isEmpty()) return;
    if (DBForm) DBForm->ShowFields(kind);
    showBoxes(kind);
    // The stored duplicate is found again after a cancel.
    // The selected connection's row (without a tree, the row the table stands on).
    const int position =
        TVForm1 && TVForm1->TreeView1.Selected() ? TVForm1->TreeView1.Selected()->Index() : t.recNo() - 1;
    // The check names the job and stays out of the record: the cancel stands, the stored duplicate stays
    // until the user changes it.
    CheckRecordIndexed(kind, position);
}

// Makes the row at the position current and shows it. The kind has to be that of the row, because
// it decides which job boxes are filled.
void TETHVerbindung::LoadRecord(int kind, int position) {
    Table& t = FamilyTable();
    if (!t.active()) return;
    MoveToRecord(position);
    if (t.isEmpty()) return;
    if (DBForm) DBForm->ShowFields(kind);
    showBoxes(kind);
}

// Brings up the kind's page and puts the focus on its name box; it loads no values. A missing page
// or name box is passed over.
void TETHVerbindung::ShowPage(int kind) {
    if (!DBForm) return;
    if (ui::PageControl* page = DBForm->PageOfKind(kind)) DBForm->ShowOnly(*page);
    if (auto* name =
            dynamic_cast<ui::Control*>(DBForm->findComponent(std::string(Prefix(kind)) + "Verbindungsname")))
        name->SetFocus();
}

// Connections of all five kinds share one table, so the node type is worked out for each row. The
// table is closed at the end, whether or not there was a tree to fill.
void TETHVerbindung::AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) {
    OpenTable(dir, table, NodeTransport);
    Table& t = FamilyTable();
    auto* node = static_cast<ui::TreeNode*>(const_cast<void*>(parent));
    if (TVForm1 && node) {
        for (t.first(); !t.eof(); t.next()) {
            const int kind = NodeTypeOfCode(FieldInt(t, "Verbindung"));
            // The stored number is not one of 0 to 4, so there is no node type to show it under.
            // An empty field reads as 0 and counts as transport.
            if (kind < 0) continue;
            const std::string name = FieldText(t, "Verbindungsname");
            // The same rule as for the caption in SaveRecord: a job number in slot 1 makes it a
            // multi-connection.
            const bool multi = !FieldText(t, "Auftragsnummer1").empty();
            TVForm1->AddTableNode(node, multi ? "<M> " + name : name, kind, std::string());
        }
    }
    CloseTable();
}

// --- checks ----------------------------------------------------------------------------------------------

int TETHVerbindung::CheckRecord(int kind) {
    // Tests one page by itself and returns 0 or the message number of the first box that fails.
    // Whether a job number is already taken is not answered here; that needs the row's position
    // and belongs to CheckRecordIndexed.
    switch (kind) {
    case NodeTransport:
        return CheckTransport();
    case NodeDatagram:
        return CheckDatagram();
    case NodeTcp:
        return CheckTcp();
    case NodeIcp:
        return CheckIcp();
    case NodeUdp:
        return CheckUdp();
    default:
        return 0;
    }
}

namespace {

// The job-slot tests of a page: slot 0 on tab 1 always, slots 1 to 3 on tab 2 when their job number is
// not empty; a slot in use needs its tile offset and priority. The ranges are the boxes' own.
int CheckSlot(ui::Component& form, int kind, int slot) {
    // The names are put together from prefix, stem and slot: slot 1 of transport tests
    // TransKacheloffset1, TransAuftragsnummer1 and TransPrioritaet1, in that order.
    const std::string p = Prefix(kind), n = std::to_string(slot);
    for (const char* box : {"Kacheloffset", "Auftragsnummer", "Prioritaet"})
        if (const int msg = eth::CheckNeeded(form, p + box + n)) return msg;
    return 0;
}

// Slot 0 counts as used even with an empty job number, so that CheckSlot can demand one.
bool SlotUsed(ui::Component& form, int kind, int slot) {
    return slot == 0 ||
           !eth::Text(form, std::string(Prefix(kind)) + "Auftragsnummer" + std::to_string(slot)).empty();
}

// The bounds are inclusive. An unused slot is skipped, so a gap is allowed: slot 3 may be in use
// while slot 2 is empty.
int CheckSlots(ui::Component& form, int kind, int from, int to) {
    for (int slot = from; slot <= to; ++slot)
        if (SlotUsed(form, kind, slot))
            if (const int msg = CheckSlot(form, kind, slot)) return msg;
    return 0;
}

// The ports (7777 belongs to the online functions), the remote IP address and the name server's tries.
int CheckPorts(ui::Component& form, int kind) {
    const std::string p = Prefix(kind);
    for (const char* port : {"LokalerPort", "FremderPort"}) {
        if (const int msg = eth::CheckNeeded(form, p + port)) return msg;
        // The fallback of -1 can never equal the reserved port, so a text that is no number does
        // not bring up this message.
        if (eth::IntOr(eth::Text(form, p + port), -1) == 7777)
            return eth::Refuse(form, p + port, MsgNo(5482));
    }
    if (const int msg = eth::CheckIpBox(form, RemoteBox(kind))) return msg;
    // These two box names do not follow the prefix scheme and have to be chosen by kind.
    return eth::CheckNeeded(form, kind == NodeTcp ? "DBRetryTcp" : "DBRetryUdp");
}

// A TSAP is whole bytes: its hex box holds two hex digits for each byte. An odd digit would be shown as
// nothing in the ASCII box and sent as the high half of a byte.
bool WholeTsapBytes(const std::string& hex) {
    // "3035" is two bytes and passes, "303" is refused for its odd length. An empty text passes as
    // zero bytes. The cast is needed because isxdigit is undefined for negative char values.
    return hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// The callers pass the names of the length boxes because the pages spell them differently; for the
// same reason the remote hex box is FremderTsapHex on the transport page and FremdTsapHex on the
// datagram page.
int CheckTsaps(ui::Component& form, int kind, const char* local, const char* remote) {
    for (const char* box : {local, remote})
        if (const int msg = eth::CheckNeeded(form, box)) return msg;
    const std::string p = Prefix(kind);
    for (const std::string& box :
         {p + "LokalTsapHex", p + (kind == NodeTransport ? "FremderTsapHex" : "FremdTsapHex")})
        if (!WholeTsapBytes(eth::Text(form, box))) return eth::Refuse(form, box, MsgNo(5486));
    // The remote station's Ethernet address (or the name of one), not any text.
    return eth::CheckMacBox(form, RemoteBox(kind));
}

// The names of an operand table's areas, for the message of one that names none.
std::vector<std::string> AreaNames(std::span<const TOperandArea> table) {
    std::vector<std::string> out;
    for (const auto& a : table)
        out.push_back(a.name);
    return out;
}

} // namespace

// The order decides which message comes first: the operand sheet if it is open, then slot 0, the
// TSAPs and the remote address, and last the optional slots 1 to 3.
int TETHVerbindung::CheckTransport() {
    ui::Component& form = Form();
    if (const int msg = CheckIndirectAddressing()) return msg;
    if (const int msg = CheckSlot(form, NodeTransport, 0)) return msg;
    if (const int msg = CheckTsaps(form, NodeTransport, "TransLokalerTsapLaenge", "TransFremderTsapLaenge"))
        return msg;
    return CheckSlots(form, NodeTransport, 1, 3);
}

// A datagram connection has a single job slot and takes no part in the operand checks, so slot 0,
// the TSAPs and the remote address are enough.
int TETHVerbindung::CheckDatagram() {
    ui::Component& form = Form();
    if (const int msg = CheckSlot(form, NodeDatagram, 0)) return msg;
    return CheckTsaps(form, NodeDatagram, "DataLokalTsapLaenge", "DataFremdTsapLaenge");
}

// TCP has ports and a remote IP address in place of TSAPs, and one optional slot besides slot 0.
int TETHVerbindung::CheckTcp() {
    ui::Component& form = Form();
    if (const int msg = CheckIndirectAddressing()) return msg;
    if (const int msg = CheckSlot(form, NodeTcp, 0)) return msg;
    if (const int msg = CheckPorts(form, NodeTcp)) return msg;
    return CheckSlots(form, NodeTcp, 1, 1);
}

// ICP has no remote address box and no port checks, so just the operands and the two slots are
// tested.
int TETHVerbindung::CheckIcp() {
    ui::Component& form = Form();
    if (const int msg = CheckIndirectAddressing()) return msg;
    if (const int msg = CheckSlot(form, NodeIcp, 0)) return msg;
    return CheckSlots(form, NodeIcp, 1, 1);
}

// Like TCP but without the operand checks, since UDP is not among the kinds that
// CheckIndirectAddressing goes through.
int TETHVerbindung::CheckUdp() {
    ui::Component& form = Form();
    if (const int msg = CheckSlot(form, NodeUdp, 0)) return msg;
    if (const int msg = CheckPorts(form, NodeUdp)) return msg;
    return CheckSlots(form, NodeUdp, 1, 1);
}

// Checks the operand sheet of transport, TCP and ICP. A page takes part only while its third tab
// sheet is the active one; otherwise it is passed over, and the result is 0 if none takes part.
int TETHVerbindung::CheckIndirectAddressing() {
    ui::Component& form = Form();
    for (int kind : {NodeTransport, NodeTcp, NodeIcp}) {
        const std::string page = PageName(kind), sheet = SheetName(kind, 3), p = Prefix(kind);
        auto* pc = dynamic_cast<ui::PageControl*>(form.findComponent(page));
        if (!pc || !pc->ActivePage() || pc->ActivePage()->Name() != sheet) continue;
        // The boxes' ranges are those of the operands' areas.
        FollowOperandRanges(kind);
        // 1. Source/destination operand.
        const std::string operand = eth::Text(form, p + "OperandQZ");
        if (!operand.empty()) {
            // The area found by name gives the limits for the boxes below. A name that is not in
            // the table is answered with the list of the valid ones.
            const TOperandArea* area = OperandArea(QZTest, operand);
            if (!area) return eth::RefuseListValue(form, p + "OperandQZ", AreaNames(QZTest));
            // A negative minimum means the area takes no DB number. The box is set to 0 first, so
            // that the test for a needed value below does not stop at a box that has no meaning
            // here.
            if (area->dbMin < 0) eth::SetText(form, p + "DBNrQZ", "0");
            for (const char* box : {"DBNrQZ", "OffsetQZ", "LaengeQZ"})
                if (const int msg = eth::CheckNeeded(form, p + box)) return msg;
            // Offset plus length is compared with the largest offset, not the area's size.
            const int end = eth::IntOr(eth::Text(form, p + "OffsetQZ"), 0) +
                            eth::IntOr(eth::Text(form, p + "LaengeQZ"), 0);
            // With a largest offset of 30, offset 10 and length 20 give 30 and pass; length 21
            // gives 31 and is refused at the length box.
            if (end > area->offsetMax)
                return eth::Refuse(form, p + "LaengeQZ", MsgNo(5484),
                                   {area->name, std::to_string(area->offsetMax)});
        }
        // 2. Status word operand.
        const std::string word = eth::Text(form, p + "OperandAW");
        if (!word.empty()) {
            // The status word has its own table of areas and no length, so there is no end to
            // compare.
            const TOperandArea* area = OperandArea(AWTest, word);
            if (!area) return eth::RefuseListValue(form, p + "OperandAW", AreaNames(AWTest));
            if (area->dbMin < 0) eth::SetText(form, p + "DBNrAW", "0");
            for (const char* box : {"DBNrAW", "OffsetAW"})
                if (const int msg = eth::CheckNeeded(form, p + box)) return msg;
        }
        // 3. The IPK values.
        const char* ipk[][2] = {{"H1TimeoutIPK", "H1PDUSizeIPK"},
                                {"DBTimeoutIPK", "DBPDUSizeIPK"},
                                {"IcpTimeoutIPK", "IcpPDUSizeIPK"}};
        // Rows are in the order transport, TCP, ICP, and the names do not follow Prefix. These
        // values are tested even when both operands are empty.
        const auto& boxes = ipk[kind == NodeTransport ? 0 : kind == NodeTcp ? 1 : 2];
        for (const char* box : boxes)
            if (const int msg = eth::CheckNeeded(form, box)) return msg;
    }
    return 0;
}

// Looks for each job number of the page among the stored connections, together with its tile
// offset. The slots run from the last to 0, so with several duplicates the highest slot is
// reported. The range test relies on the connection node types lying next to each other, from
// NodeTransport to NodeUdp.
int TETHVerbindung::CheckRecordIndexed(int kind, int position) {
    if (kind < NodeTransport || kind > NodeUdp) return 0;
    ui::Component& form = Form();
    const std::string p = Prefix(kind);
    for (int slot = LastSlot(kind); slot >= 0; --slot) {
        const std::string job = p + "Auftragsnummer" + std::to_string(slot);
        const std::string number = eth::Text(form, job);
        // An unused slot holds no job and cannot clash with another.
        if (number.empty()) continue;
        const std::string tile = eth::Text(form, p + "Kacheloffset" + std::to_string(slot));
        std::string holder;
        if (!CheckJobUnique(eth::IntOr(tile, 0), eth::IntOr(number, 0), kind, position, &holder))
            // The box keeps the number: OK again answers the same until the user changes the pair.
            return eth::Refuse(form, job, MsgNo(5485), {number, tile, holder});
    }
    return 0;
}

// Counts how often the pair of job number and tile offset occurs in the table. The checked
// connection's own row accounts for one hit, so the pair is unique up to a count of 1. For
// example, job 3 at offset 0 in row 0 and again in row 2 gives 2 and returns false. The holder may
// be filled even when the result is true, so it is useful only after false.
bool TETHVerbindung::CheckJobUnique(int tileOffset, int jobNumber, int kind, int position,
                                    std::string* holder) {
    if (kind < NodeTransport || kind > NodeUdp) return true;
    Table& t = FamilyTable();
    if (!t.active()) return true;
    bool unique = true;
    int count = 0;
    int row = 0;
    // The row number counts from 0 along with the cursor, to be comparable with the position. The
    // scan stops after the row that brings the second hit.
    for (t.first(); !t.eof() && unique; t.next(), ++row) {
        for (int k = 0; k <= 3; ++k) {
            const std::string n = std::to_string(k);
            // An empty job number never matches: job numbers start at 1.
            if (FieldText(t, "Auftragsnummer" + n).empty()) continue;
            if (FieldInt(t, "Auftragsnummer" + n) == jobNumber &&
                FieldInt(t, "Kacheloffset" + n) == tileOffset) {
                // With position 0 and hits in rows 0 and 2, the holder first gets the name of row
                // 0 and is then replaced by that of row 2. With position 2 the name of row 0
                // stays, because the own row does not replace a name already found.
                ++count;
                // The connection that holds the pair besides the one checked (itself for two of its slots).
                if (holder && (row != position || holder->empty())) *holder = FieldText(t, "Verbindungsname");
            }
        }
        if (count > 1) unique = false;
    }
    // The scan has moved the cursor that display and saving share, so it goes back to the checked
    // row whatever the result.
    MoveToRecord(position);
    return unique;
}
