/*
 * Translates MAC and IP addresses between their text, byte and symbolic forms and fills the
 * address fields of the configurator's windows. Names are looked up in two shared lists,
 * MacAddressList and IpAddressList, while SymAnzeige decides whether DisplayForm and DisplayNames
 * give the name or the address. Parsing resolves a name first and then checks the address; 0 means
 * success, anything else comes from MsgNo. The window functions find forms and fields by name at
 * each call and skip a missing one, so the lists, the switch and the ini values must be up to date
 * before FillAddressCombos is called.
 */
#include "configurator/online/AddressTexts.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/ToolKonv.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <cstdio>
#include <string_view>

std::vector<SYMABSLINE> MacAddressList;
std::vector<SYMABSLINE> IpAddressList;
bool SymAnzeige = false;

namespace {

namespace ui = platform::ui;

// The function-local static is built on first use; returning it by reference lets
// SetLocalAddressQuery replace it in place.
LocalAddressQuery& LocalQuery() {
    static LocalAddressQuery query;
    return query;
}

// Only the letters A to Z are folded: a name with umlauts matches only with the same case of them.
char FoldAZ(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualFoldAZ(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAZ(a[i]) != FoldAZ(b[i])) return false;
    return true;
}

// Strips spaces only, so a tab stays and later fails the digit checks; a text of nothing but
// spaces becomes empty.
std::string TrimBlanks(const std::string& text) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

const std::vector<SYMABSLINE>& ListOf(AddressList list) {
    return list == AddressList::Mac ? MacAddressList : IpAddressList;
}

// What a name resolves to on its line: the line's address, or the name itself on a line without one.
const std::string& ResolvedOn(const SYMABSLINE& line, const std::string& text) {
    return line.Absolut.empty() ? text : line.Absolut;
}

// The first line with a matching name wins, and the result is not looked up again. An unknown text
// comes back unchanged, which is why callers can pass a name or an address alike.
std::string Resolve(const std::vector<SYMABSLINE>& lines, const std::string& text) {
    if (text.empty()) return text;
    for (const auto& line : lines)
        if (EqualFoldAZ(line.Symbol, text)) return ResolvedOn(line, text);
    return text;
}

// A decimal integer with an optional sign; false for anything else (an empty text, a lone sign, letters).
bool ReadInteger(std::string_view text, long& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        if (v > 1000000000L) return false;
    }
    // The output is written only here, so a refused text leaves the caller's value as it was.
    value = negative ? -v : v;
    return true;
}

// The texts of an edit or combo box (the windows' address fields are either).
void SetFieldText(ui::Component* c, const std::string& text) {
    // A null pointer fails both casts, so the result of findComponent can be passed in unchecked.
    if (auto* edit = dynamic_cast<ui::Edit*>(c))
        edit->SetText(text);
    else if (auto* box = dynamic_cast<ui::ComboBox*>(c))
        box->SetText(text);
}

std::string FieldText(const ui::Component* c) {
    if (auto* control = dynamic_cast<const ui::Control*>(c)) return control->Caption();
    return {};
}

ui::Form* FormNamed(const char* name) {
    return ui::application().FindForm(name);
}

// The protocol of the protocol window: 0 H1, 1 IP, 2 and 3 the serial protocols; -1 without the window.
int ProtocolOfProtocolWindow() {
    ui::Form* form = FormNamed("CPInitForm");
    if (!form) return -1;
    auto* box = dynamic_cast<ui::ItemsControl*>(form->findComponent("Protokoll"));
    return box ? box->ItemIndex() : -1;
}

// Before the ini is loaded the default is used, so the fields can still be filled.
std::string IniAddress(const char* key, const char* def) {
    return ProgramIni ? ProgramIni->ReadString("OnlineAdressen", key, def) : std::string(def);
}

void FillOnlineAddressField(const char* formName) {
    ui::Form* form = FormNamed(formName);
    if (!form) return;
    ui::Component* field = form->findComponent("CpAdress");
    if (!field) return;
    // A missing protocol window gives -1, which also ends in the default branch and leaves the
    // field alone.
    switch (ProtocolOfProtocolWindow()) {
    case 0:
        SetFieldText(field, DisplayForm(AddressList::Mac, IniAddress("MacAdresse", "000000000000")));
        break;
    case 1:
        SetFieldText(field, DisplayForm(AddressList::Ip, IniAddress("IpAdresse", "000.000.000.000")));
        break;
    default: // the serial protocols keep the field
        break;
    }
}

void FillBox(ui::Component* c, AddressList list, bool keepText) {
    auto* box = dynamic_cast<ui::ComboBox*>(c);
    if (!box) return;
    // The text is read before the items are replaced and set again afterwards, so that it does not
    // depend on what SetItems does to it.
    const std::string text = box->Text();
    box->SetItems({});
    box->SetItems(DisplayNames(list));
    box->SetText(keepText ? text : std::string());
}

void FillProtocolWindow() {
    ui::Form* form = FormNamed("CPInitForm");
    if (!form) return;
    FillBox(form->findComponent("MacAdrLokal"), AddressList::Mac, true);
    FillBox(form->findComponent("MacAdr"), AddressList::Mac, true);
    FillBox(form->findComponent("IpAdr"), AddressList::Ip, true);
    // These two fields take their text from the ini after their lists are filled, replacing what
    // FillBox kept; only MacAdrLokal retains its previous text.
    SetFieldText(form->findComponent("IpAdr"),
                 DisplayForm(AddressList::Ip, IniAddress("IpAdresse", "000.000.000.000")));
    SetFieldText(form->findComponent("MacAdr"),
                 DisplayForm(AddressList::Mac, IniAddress("MacAdresse", "000000000000")));
}

void FillParameterForm() {
    ui::Form* form = FormNamed("DBForm");
    if (!form) return;
    for (const auto& ref : ParameterFormAddressCombos()) {
        auto* box = dynamic_cast<ui::ComboBox*>(form->findComponent(ref.name));
        if (!box) continue;
        // The current text is converted to the present display form before the list is replaced.
        // After SymAnzeige changes, a field that held an address with a known name therefore shows
        // the name, and the other way round.
        const std::string shown = DisplayForm(ref.list, box->Text());
        box->SetItems({});
        box->SetItems(DisplayNames(ref.list));
        box->SetText(shown);
    }
}

} // namespace

// Blanks are removed after the lookup, so they are tolerated around an address but keep a name
// from matching. All 12 digits are checked before the first byte is written, so a failure leaves
// bytes untouched. With count 2, "0011AABBCCDD" writes only 00 and 11.
int ParseMacAddress(const std::string& text, std::uint8_t* bytes, int count) {
    const std::string t = TrimBlanks(ResolveMacSymbol(text));
    if (t.size() != 12) return MsgNo(5822);
    for (char c : t)
        if (!IsHex(c)) return MsgNo(5821);
    // Twelve digits hold six bytes; a larger count would read past the end of the text.
    if (count > 6) count = 6;
    for (int k = 0; k < count; ++k)
        HexToByte(t.substr(static_cast<std::size_t>(2 * k), 2), bytes[k]);
    return 0;
}

int CheckMacAddress(const std::string& text) {
    return CheckResolvedMacAddress(ResolveMacSymbol(text));
}

// Takes the text as already resolved and does not trim it: a blank before or after the 12 digits
// makes the length wrong and gives message 5822.
int CheckResolvedMacAddress(const std::string& t) {
    if (t.size() != 12) return MsgNo(5822);
    for (char c : t)
        if (!IsHex(c)) return MsgNo(5821);
    return 0;
}

int ParseIpAddress(const std::string& text, std::uint8_t bytes[4]) {
    return ParseResolvedIpAddress(ResolveIpSymbol(text), bytes);
}

int ParseResolvedIpAddress(const std::string& t, std::uint8_t bytes[4]) {
    // Four groups between dots, each a number 0 to 255 with blanks around it allowed.
    std::uint8_t value[4];
    std::size_t start = 0;
    for (int k = 0;; ++k) {
        const auto dot = t.find('.', start);
        std::string_view group(t.data() + start, (dot == std::string::npos ? t.size() : dot) - start);
        const auto b = group.find_first_not_of(' ');
        group = b == std::string_view::npos ? std::string_view()
                                            : group.substr(b, group.find_last_not_of(' ') - b + 1);
        long v = 0;
        // The test of k comes first, so a fifth group is refused before it could be stored behind
        // value[3]. An empty group, as in "10..0.1", fails in ReadInteger.
        if (k >= 4 || !ReadInteger(group, v) || v < 0 || v > 255) return MsgNo(5820);
        value[k] = static_cast<std::uint8_t>(v);
        if (dot == std::string::npos) {
            // The last group must be the fourth: "10.0.1" ends with k = 2 and is refused.
            if (k != 3) return MsgNo(5820);
            break;
        }
        start = dot + 1;
    }
    // Copied only once all four groups are valid, so a refused text leaves the caller's bytes
    // unchanged.
    for (int k = 0; k < 4; ++k)
        bytes[k] = value[k];
    return 0;
}

int CheckIpAddress(const std::string& text) {
    if (text.empty()) return MsgNo(5820);
    std::uint8_t scratch[4];
    return ParseIpAddress(text, scratch);
}

// Any earlier content of result is dropped. The caller must provide at least first + count
// readable bytes.
void FormatHexBytes(const std::uint8_t* bytes, std::string& result, int count, int first) {
    result.clear();
    for (int k = 0; k < count; ++k)
        result += ByteToHex(bytes[first + k]);
}

void FormatIpAddress(const std::uint8_t* bytes, std::string& result, int first) {
    char text[32];
    std::snprintf(text, sizeof text, "%-.03d.%-.03d.%-.03d.%-.03d", bytes[first], bytes[first + 1],
                  bytes[first + 2], bytes[first + 3]);
    result = text;
}

std::string FormatIpAddress(const std::uint8_t bytes[4]) {
    std::string result;
    FormatIpAddress(bytes, result, 0);
    return result;
}

void ResolveMacSymbol(const std::string& text, std::string& result) {
    result = Resolve(MacAddressList, text);
}

void ResolveIpSymbol(const std::string& text, std::string& result) {
    result = Resolve(IpAddressList, text);
}

std::string ResolveMacSymbol(const std::string& text) {
    return Resolve(MacAddressList, text);
}

std::string ResolveIpSymbol(const std::string& text) {
    return Resolve(IpAddressList, text);
}

namespace {

std::string FoldedAZ(std::string text) {
    for (char& c : text)
        c = FoldAZ(c);
    return text;
}

} // namespace

// Indexes the lines by folded name, under the same letter rule as EqualFoldAZ. Indices are added
// in ascending order, so the front of each entry is the first line of that name, and Resolve picks
// the same line as the linear search.
AddressNames::AddressNames(const std::vector<SYMABSLINE>& list) : list_(list) {
    for (std::size_t i = 0; i < list.size(); ++i)
        named_[FoldedAZ(list[i].Symbol)].push_back(i);
}

// Indexes the last line of the list, so call it once after each added line; a second call would
// enter the same index twice.
void AddressNames::Append() {
    if (!list_.empty()) named_[FoldedAZ(list_.back().Symbol)].push_back(list_.size() - 1);
}

std::string AddressNames::Resolve(const std::string& text) const {
    if (text.empty()) return text;
    const auto& lines = Named(text);
    if (lines.empty()) return text;
    return ResolvedOn(list_[lines.front()], text);
}

// Returns the indices of all lines with this name, duplicates included. The static empty vector
// gives a reference that stays valid when nothing is found.
const std::vector<std::size_t>& AddressNames::Named(const std::string& name) const {
    static const std::vector<std::size_t> none;
    const auto it = named_.find(FoldedAZ(name));
    return it == named_.end() ? none : it->second;
}

void AddressToSymbol(AddressList list, const std::string& text, std::string& result) {
    const auto& lines = ListOf(list);
    const std::string a = Resolve(lines, text);
    result = a;
    // Without this return an empty text would match a line without an address and yield its name.
    if (a.empty()) return;
    for (const auto& line : lines)
        if (EqualFoldAZ(line.Absolut, a)) {
            if (!line.Symbol.empty()) result = line.Symbol;
            return;
        }
}

std::string AddressToSymbol(AddressList list, const std::string& text) {
    std::string result;
    AddressToSymbol(list, text, result);
    return result;
}

std::string DisplayForm(AddressList list, const std::string& text) {
    if (SymAnzeige) return AddressToSymbol(list, text);
    return Resolve(ListOf(list), text);
}

// One entry per line in list order, so positions match the list; a line without a name shows its
// address even in symbolic display.
std::vector<std::string> DisplayNames(AddressList list) {
    std::vector<std::string> names;
    for (const auto& line : ListOf(list))
        names.push_back(SymAnzeige && !line.Symbol.empty() ? line.Symbol : line.Absolut);
    return names;
}

std::span<const AddressComboRef> ParameterFormAddressCombos() {
    // Static, because the returned span only points at the array.
    static const AddressComboRef combos[] = {
        {"StationStationsadresse", AddressList::Mac},
        {"StationIPAdresse", AddressList::Ip},
        {"StationSubnet", AddressList::Ip},
        {"Router1", AddressList::Ip},
        {"Router2", AddressList::Ip},
        {"Router3", AddressList::Ip},
        {"DNSServer", AddressList::Ip},
        {"TransFremdeAdresse", AddressList::Mac},
        {"DataFremdeAdresse", AddressList::Mac},
        {"TcpFremdeIPAdresse", AddressList::Ip},
        {"UdpFremdeIPAdresse", AddressList::Ip},
    };
    return combos;
}

// Selector 3 also refreshes the two online windows, because their address field depends on the
// protocol window; 10 fills everything, and values not tested here do nothing.
void FillAddressCombos(int selector) {
    if (selector == 1 || selector == 10) FillOnlineAddressField("CPModulForm");
    if (selector == 2 || selector == 10) FillOnlineAddressField("CpTestForm");
    if (selector == 3 || selector == 10) {
        FillProtocolWindow();
        FillOnlineAddressField("CPModulForm");
        FillOnlineAddressField("CpTestForm");
    }
    if (selector == 7 || selector == 10) FillParameterForm();
}

void SetLocalAddressQuery(LocalAddressQuery query) {
    LocalQuery() = std::move(query);
}

// Without the protocol window, or with no known protocol selected, both texts keep what the caller
// put in. For IP, local is also left alone when no query is set or the query fails.
void GetStatusAddressTexts(std::string& remote, std::string& local) {
    ui::Form* form = FormNamed("CPInitForm");
    const int protocol = ProtocolOfProtocolWindow();
    if (!form) return;
    // With symbolic display off the text is passed on as it stands, without the name lookup that
    // DisplayForm would do.
    auto shown = [](AddressList list, const std::string& text) {
        return SymAnzeige ? AddressToSymbol(list, text) : text;
    };
    if (protocol == 1) {
        remote = shown(AddressList::Ip, FieldText(form->findComponent("IpAdr")));
        std::uint8_t reply[15] = {};
        if (LocalQuery() && LocalQuery()(reply)) {
            std::string ip;
            // The address is taken from bytes 2 to 5 of the reply.
            FormatIpAddress(reply, ip, 2);
            local = shown(AddressList::Ip, ip);
        }
    } else if (protocol == 0 || protocol == 2 || protocol == 3) {
        remote = shown(AddressList::Mac, FieldText(form->findComponent("MacAdr")));
        long card = -1;
        // ReadInteger refuses blanks, hence the trim: " 2 " reads the key StationsAdr2. An
        // unreadable number or one outside 0 to 3 leaves text empty.
        if (!ReadInteger(TrimBlanks(FieldText(form->findComponent("SpinKartenNr"))), card)) card = -1;
        std::string text;
        if (card >= 0 && card <= 3 && ProgramIni)
            text = ProgramIni->ReadString("OnlineAdressen", "StationsAdr" + std::to_string(card), "");
        local = shown(AddressList::Mac, text);
    }
}
