/*
 * Keeps two address books, one for MAC and one for IP addresses, and lets the user edit, sort,
 * check, load, save and ping them in one window. The entries live in three places that must stay
 * in step: the grid cells, the lists MacList and IpList, and the lookup maps built from the lists.
 * GridToList carries edits from a grid into its list and back in sorted form, FillGrid only shows
 * a list, and lookupsChanged rebuilds the maps. Closing with OK checks the grids and writes to the
 * settings file, while Cancel reads the stored books back. The other windows translate addresses
 * through the maps and are told to refresh after either way of closing.
 */
#include "analyzer/forms/MSymManager.h"

#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevAufzeichnung.h"
#include "common/IpErrorMap.h"
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MSyntaxMessage.h"
#include "common/PingFct.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

TSymManagerForm* SymManagerForm = nullptr;

namespace {

constexpr long FixedColor = 0xB6B505; // RGB(5, 181, 182)
// The byte order is blue, green, red from high to low, so 0x00FFFF is green plus red and 0x0000FF
// is pure red.
constexpr long Yellow = 0x00FFFF, Lime = 0x00FF00, Red = 0x0000FF;
constexpr std::uint32_t PingTimeout = 5000;
constexpr const char* Filter = "AdressDatei ( *.adr)|*.adr";

// Works on its own copy of the text. The cast to unsigned char is needed because std::toupper is
// undefined for negative values, which a plain char can hold for umlauts.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The first entry's name of an address (case ignored), and the first entry's address of a name.
void index(const AddressEntries& list, std::unordered_map<std::string, std::string>& byAddress,
           std::unordered_map<std::string, std::string>& byName) {
    // Both maps are rebuilt from nothing, so entries that have left the list cannot linger in
    // them.
    byAddress.clear();
    byName.clear();
    byAddress.reserve(list.size());
    byName.reserve(list.size());
    for (const auto& e : list) {
        // emplace leaves an existing key alone, which is what makes the first entry win. Addresses
        // are stored in upper case, so "ab" and "AB" share one key, while names in the other map
        // keep their exact spelling.
        byAddress.emplace(upper(e.Absolut), e.Symbol);
        byName.emplace(e.Symbol, e.Absolut);
    }
}

// Falls back to the text itself when the name is unknown or its entry has no address, so a caller
// can pass a real address through unchanged.
std::string resolve(const std::unordered_map<std::string, std::string>& byName, const std::string& text) {
    if (text.empty()) return text;
    auto it = byName.find(text);
    return it == byName.end() || it->second.empty() ? text : it->second;
}

// Returns an empty string when the address has no name. MacAddressToSymbol and IpAddressToSymbol
// rely on that to fall back to the address.
std::string nameOf(const std::unordered_map<std::string, std::string>& byAddress,
                   const std::string& address) {
    if (address.empty()) return {};
    auto it = byAddress.find(upper(address));
    return it == byAddress.end() ? std::string() : it->second;
}

std::string positionText(const ui::StringGrid& grid) {
    char buf[32];
    // The row is padded to three digits and the column is counted from 1: row 7 in the first
    // column gives "007 : 1". The row needs no offset because row 0 is the heading.
    std::snprintf(buf, sizeof buf, "%-.03d : %d", grid.Row(), grid.Col() + 1);
    return buf;
}

} // namespace

// Tries three sources in turn: the three message numbers that are shown as they are, then the
// numbers IpErrorMessageNumber can map, then the general text 5334 with the status put in place of
// its first "%d". Without a "%d" that text is returned whole.
std::string PingErrorText(int status) {
    if (status == MsgNo(5330) || status == MsgNo(5333) || status == MsgNo(5820))
        return LoadMessage(static_cast<unsigned>(status));
    if (unsigned n = IpErrorMessageNumber(status)) return LoadMessage(n);
    const std::string format = LoadMessage(MsgNo(5334));
    if (auto at = format.find("%d"); at != std::string::npos)
        return format.substr(0, at) + std::to_string(status) + format.substr(at + 2);
    return format;
}

std::span<const ControlRow> TSymManagerForm::Layout() {
    using K = ControlKind;
    // The rows are static because the returned span only points at them. Buttons inside a group
    // box name it as their parent and are placed relative to it.
    static const std::vector<ControlRow> rows = {
        {K::CheckBox, "SymAnzeige", "", 8, 8, 220, 20, "Sy&mbolische Anzeige "},
        {K::Button, "BLoad", "", 380, 6, 110, 26, "&Laden..."},
        {K::Button, "BSave", "", 496, 6, 110, 26, "&Speichern..."},
        {K::RadioGroup,
         "MacSort",
         "",
         8,
         36,
         300,
         40,
         "Sortierung",
         0,
         {"&Keine", "&Absolut", "&Symbolisch"}},
        {K::GroupBox, "LoeschenMac", "", 316, 36, 110, 44, "Löschen"},
        {K::Button, "BMacLoeschen", "LoeschenMac", 8, 18, 94, 22, "&Alle"},
        {K::Label, "MacGridPos", "", 440, 52, 100, 18},
        {K::StringGrid, "MacAdrGrid", "", 8, 80, 600, 170},
        {K::RadioGroup,
         "IpSort",
         "",
         8,
         256,
         300,
         40,
         "Sortierung",
         0,
         {"&Keine", "&Absolut", "&Symbolisch"}},
        {K::GroupBox, "LoeschenIP", "", 316, 256, 110, 44, "Löschen"},
        {K::Button, "BIpLoeschen", "LoeschenIP", 8, 18, 94, 22, "&Alle"},
        {K::Label, "IpGridPos", "", 440, 272, 100, 18},
        {K::StringGrid, "IpAdrGrid", "", 8, 300, 600, 170},
        {K::Button, "BPing", "", 8, 476, 70, 24, "Ping"},
        {K::Edit, "DomainMessage", "", 84, 476, 524, 24},
        {K::Button, "BOK", "", 296, 508, 100, 28, "OK"},
        {K::Button, "BAbbruch", "", 402, 508, 100, 28, "Abbrechen"},
        {K::Button, "BHilfe", "", 508, 508, 100, 28, "Hilfe", 43},
    };
    return rows;
}

std::span<const CaptionRow> TSymManagerForm::Captions() {
    using T = CaptionTarget;
    // Item indices 0 to 2 follow the order of the radio items in Layout, and GridToList casts the
    // same index to AddressSort. A change of order has to be made in all of these places together.
    static const CaptionRow rows[] = {
        {TextNo(412), ""},
        {TextNo(413), "SymAnzeige"},
        {TextNo(417), "MacSort"},
        {TextNo(418), "MacSort", T::Item, 0},
        {TextNo(419), "MacSort", T::Item, 1},
        {TextNo(420), "MacSort", T::Item, 2},
        {TextNo(417), "IpSort"},
        {TextNo(418), "IpSort", T::Item, 0},
        {TextNo(419), "IpSort", T::Item, 1},
        {TextNo(420), "IpSort", T::Item, 2},
        {TextNo(421), "LoeschenMac"},
        {TextNo(421), "LoeschenIP"},
        {TextNo(423), "BMacLoeschen"},
        {TextNo(423), "BIpLoeschen"},
        {TextNo(1), "BOK"},
        {TextNo(3), "BAbbruch"},
        {TextNo(4), "BHilfe"},
        {TextNo(410), "BLoad"},
        {TextNo(411), "BSave"},
        {TextNo(424), "SymAnzeige", T::Hint},
        {TextNo(426), "MacSort", T::Hint},
        {TextNo(427), "IpSort", T::Hint},
        {TextNo(428), "LoeschenMac", T::Hint},
        {TextNo(429), "LoeschenIP", T::Hint},
        {TextNo(430), "BLoad", T::Hint},
        {TextNo(431), "BSave", T::Hint},
        {TextNo(7420), "OpenDialog1"},
        {TextNo(7421), "SaveDialog1"},
    };
    return rows;
}

namespace {
// Creates the controls and hands the form back, so that the call can sit inside the constructor's
// first member initialiser. The later initialisers look controls up by name and need them to exist
// already.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TSymManagerForm::Layout());
    return f;
}

// Gives both grids the same shape: address, name and remark in columns 0 to 2, with row 0 as the
// fixed heading. The other methods count on this and start their loops at row 1.
void setupGrid(ui::StringGrid& grid) {
    grid.SetColCount(3);
    grid.SetRowCount(TSymManagerForm::GridRows);
    grid.FixedRows = 1;
    grid.FixedCols = 0;
    grid.DefaultRowHeight = 18;
    grid.Editing = true;
    const int widths[] = {150, 180, 240};
    for (int c = 0; c < 3; ++c) {
        grid.SetColWidth(c, widths[c]);
        grid.SetCellColor(c, 0, FixedColor);
    }
}
} // namespace

// SymAnzeige has to be the first control reference initialised, since its initialiser builds all
// controls of Layout. The caption setter comes after the grids because it writes into them, and
// the body fills the window last, once grids and handlers are ready.
TSymManagerForm::TSymManagerForm()
    : ui::Form("SymManagerForm"), SymAnzeige(Need<ui::CheckBox>(built(*this), "SymAnzeige")),
      MacSort(Need<ui::RadioGroup>(*this, "MacSort")), IpSort(Need<ui::RadioGroup>(*this, "IpSort")),
      MacAdrGrid(Need<ui::StringGrid>(*this, "MacAdrGrid")),
      IpAdrGrid(Need<ui::StringGrid>(*this, "IpAdrGrid")), MacGridPos(Need<ui::Label>(*this, "MacGridPos")),
      IpGridPos(Need<ui::Label>(*this, "IpGridPos")), LoeschenMac(Need<ui::GroupBox>(*this, "LoeschenMac")),
      LoeschenIP(Need<ui::GroupBox>(*this, "LoeschenIP")),
      BMacLoeschen(Need<ui::Button>(*this, "BMacLoeschen")),
      BIpLoeschen(Need<ui::Button>(*this, "BIpLoeschen")), BPing(Need<ui::Button>(*this, "BPing")),
      BOK(Need<ui::Button>(*this, "BOK")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), BLoad(Need<ui::Button>(*this, "BLoad")),
      BSave(Need<ui::Button>(*this, "BSave")), DomainMessage(Need<ui::Edit>(*this, "DomainMessage")),
      OpenDialog1(add<ui::OpenDialog>("OpenDialog1")), SaveDialog1(add<ui::SaveDialog>("SaveDialog1")),
      captions_([this] {
          ApplyCaptionRows(*this, Captions());
          // The grid headings are cells, not captions of a control, so they are set here by hand.
          // The two grids differ in the first two texts and share 402 for the third column.
          const unsigned mac[] = {399, 401, 402}, ip[] = {400, 398, 402};
          for (int c = 0; c < 3; ++c) {
              MacAdrGrid.SetCell(c, 0, LoadMessage(TextNo(mac[c])));
              IpAdrGrid.SetCell(c, 0, LoadMessage(TextNo(ip[c])));
          }
      }) {
    SetCaption("Symbol Manager");
    Position = ui::FormPosition::ScreenCenter;
    Border = ui::BorderStyle::Single;
    SetBounds(0, 0, 616, 563);
    HelpContext = 43;
    setupGrid(MacAdrGrid);
    setupGrid(IpAdrGrid);
    DomainMessage.ReadOnly = true;
    // The casts to the common base give the loop one element type, so both dialogs get the same
    // extension and filter.
    for (auto* d : {static_cast<ui::OpenDialog*>(&OpenDialog1), static_cast<ui::OpenDialog*>(&SaveDialog1)}) {
        d->DefaultExt = "adr";
        d->Filter = Filter;
    }
    OpenDialog1.Title = "Adressliste laden";
    SaveDialog1.Title = "Adressliste sichern";

    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BAbbruch.OnClick = [this](ui::Component&) { BAbbruchClick(); };
    BHilfe.OnClick = [](ui::Component&) { ui::application().HelpContext(43); };
    BLoad.OnClick = [this](ui::Component&) { BLoadClick(); };
    BSave.OnClick = [this](ui::Component&) { BSaveClick(); };
    BPing.OnClick = [this](ui::Component&) { BPingClick(); };
    BMacLoeschen.OnClick = [this](ui::Component&) { BMacLoeschenClick(); };
    BIpLoeschen.OnClick = [this](ui::Component&) { BIpLoeschenClick(); };
    // The three orders side by side: the groups are one row high.
    MacSort.Columns = 3;
    IpSort.Columns = 3;
    // Choosing an order runs the whole grid through GridToList, so text typed but not yet taken
    // over is kept and sorted along with the rest.
    MacSort.OnClick = [this](ui::Component&) { GridToList(MacAdrGrid, MacList, false); };
    IpSort.OnClick = [this](ui::Component&) { GridToList(IpAdrGrid, IpList, true); };
    MacAdrGrid.OnClick = [this](ui::Component&) { GridClick(MacAdrGrid, MacGridPos); };
    IpAdrGrid.OnClick = [this](ui::Component&) { GridClick(IpAdrGrid, IpGridPos); };
    MacAdrGrid.OnKeyDown = [this](ui::Component&, std::uint16_t& key, unsigned shift) {
        AdrGridKeyDown(MacAdrGrid, key, shift);
    };
    IpAdrGrid.OnKeyDown = [this](ui::Component&, std::uint16_t& key, unsigned shift) {
        AdrGridKeyDown(IpAdrGrid, key, shift);
    };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    // Escape is the Cancel button: the books go back to what the settings file holds and the window closes.
    KeyPreview = true;
    OnKeyDown = [this](ui::Component&, std::uint16_t& key, unsigned) {
        if (key != ui::VK_ESCAPE) return;
        // Clearing the key stops the focused control from handling Escape as well.
        key = 0;
        BAbbruchClick();
    };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    // The message window calls back with the tag that check() gave it and the row of the chosen
    // line. The lambda holds this form's pointer, so the destructor has to remove it.
    if (MessageForm) MessageForm->ShowRow = [this](int tag, int row) { ShowMessageRow(tag, row); };
    qevano::SetSymbols(this);
    // The creation ends with the Cancel action: the books come from the settings file.
    cancelAction();
}

// Takes back both registrations made in the constructor. Otherwise the symbol lookup and the
// message window would keep pointing at a destroyed form.
TSymManagerForm::~TSymManagerForm() {
    qevano::SetSymbols(nullptr);
    if (MessageForm) MessageForm->ShowRow = nullptr;
}

// This and the lookups below see the lists as of the last lookupsChanged, not what is being typed
// in a grid.
std::string TSymManagerForm::ResolveMacSymbol(const std::string& text) const {
    return resolve(macByName_, text);
}

std::string TSymManagerForm::ResolveIpSymbol(const std::string& text) const {
    return resolve(ipByName_, text);
}

std::string TSymManagerForm::MacName(const std::string& address) const {
    return nameOf(macByAddress_, address);
}

std::string TSymManagerForm::IpName(const std::string& address) const {
    return nameOf(ipByAddress_, address);
}

std::string TSymManagerForm::MacAddressToSymbol(const std::string& address) const {
    const std::string name = MacName(address);
    return name.empty() ? address : name;
}

std::string TSymManagerForm::IpAddressToSymbol(const std::string& address) const {
    const std::string name = IpName(address);
    return name.empty() ? address : name;
}

// Has to run after every change to MacList or IpList, because the maps hold copies of the strings
// and do not follow the lists by themselves.
void TSymManagerForm::lookupsChanged() {
    index(MacList, macByAddress_, macByName_);
    index(IpList, ipByAddress_, ipByName_);
}

// MAC addresses are kept as typed, and no resolve rule is set, unlike in ipRules.
AddressRules TSymManagerForm::macRules() const {
    AddressRules r;
    r.normalize = [](const AddressEntries&, const std::string& text) { return text; };
    r.check = [](const std::string& text) { return qevano::CheckMacAddress(text); };
    return r;
}

AddressRules TSymManagerForm::ipRules() const {
    AddressRules r;
    // A valid address is written without leading zeros in its parts.
    r.normalize = [](const AddressEntries&, const std::string& text) {
        // Text that fails the check is returned untouched, so the user still sees what was typed
        // and the later check can report it.
        if (qevano::CheckIpAddress(text) != 0) return text;
        std::uint8_t b[4] = {};
        qevano::ParseIpAddress(text, b);
        return qevano::FormatIpAddress(qevano::ByteSpan(b, 4), 0);
    };
    r.check = [](const std::string& text) { return qevano::CheckIpAddress(text); };
    // A name of the list being checked, exactly as written, stands for its address.
    r.resolve = [](const AddressEntries& list, const std::string& text) {
        // Searches the list passed in rather than ipByName_, because GridToList rebuilds that map
        // only after RowsToList has run. The first matching name decides, and if its address is
        // empty the text stays as it is.
        if (text.empty()) return text;
        for (const auto& e : list)
            if (e.Symbol == text) return e.Absolut.empty() ? text : e.Absolut;
        return text;
    };
    return r;
}

void TSymManagerForm::ClearGridRows(ui::StringGrid& grid, int first) {
    // The lower limit of 1 protects the heading row whatever the caller passes. Only the cells are
    // emptied; the lists keep their entries until the grid is read again.
    for (int r = std::max(first, 1); r < grid.RowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            if (!grid.Cell(c, r).empty()) grid.SetCell(c, r, "");
}

void TSymManagerForm::FillGrid(ui::StringGrid& grid, const AddressEntries& list) {
    // A list longer than the grid gets a row for every entry.
    const int rows = std::max<int>(GridRows, static_cast<int>(list.size()) + 1);
    if (grid.RowCount() != rows) grid.SetRowCount(rows);
    ClearGridRows(grid, 1);
    int r = 1;
    for (const auto& e : list) {
        grid.SetCell(0, r, e.Absolut);
        grid.SetCell(1, r, e.Symbol);
        grid.SetCell(2, r, e.Kommentar);
        ++r;
    }
}

// Reads every row below the heading, lets RowsToList apply the rules and the chosen order, then
// writes the result back. Afterwards grid, list and lookups agree, and a row may stand at another
// place than where it was typed.
void TSymManagerForm::GridToList(ui::StringGrid& grid, AddressEntries& list, bool ipMode) {
    std::vector<AddressRow> rows;
    rows.reserve(static_cast<std::size_t>(grid.RowCount()));
    for (int r = 1; r < grid.RowCount(); ++r)
        rows.push_back({grid.Cell(0, r), grid.Cell(1, r), grid.Cell(2, r)});
    const auto sort = static_cast<AddressSort>((ipMode ? IpSort : MacSort).ItemIndex());
    list = RowsToList(rows, ipMode ? ipRules() : macRules(), sort);
    lookupsChanged();
    FillGrid(grid, list);
}

// Returns true when there is something to complain about, so callers go on only after false. It
// first reads the grid into the list, which means the list has changed even when the check fails.
bool TSymManagerForm::check(bool mac) {
    if (MessageForm) {
        MessageForm->SetLines({}, {});
        // The tag tells ShowMessageRow which grid a clicked line belongs to: 0 for MAC, 1 for IP.
        MessageForm->Tag = mac ? 0 : 1;
    }
    auto& grid = mac ? MacAdrGrid : IpAdrGrid;
    auto& list = mac ? MacList : IpList;
    GridToList(grid, list, !mac);
    const std::string prefix = LoadMessage(TextNo(403));
    // An IP address has a single error text, while for a MAC address status 5821 has a text of its
    // own and any other status gets 405.
    auto badText = [mac](int status) {
        if (!mac) return LoadMessage(TextNo(408));
        return LoadMessage(TextNo(status == MsgNo(5821) ? 404 : 405));
    };
    // "%s %-.03d %s": the whole prefix text, so that the row stands in characters 7 to 9.
    auto linePrefix = [&prefix](int row) {
        char buf[16];
        // Row 12 becomes " 012 ". The digits land in characters 7 to 9 only if text 403 is five
        // characters long: five, then the blank, then the number.
        std::snprintf(buf, sizeof buf, " %03d ", row);
        return prefix + buf;
    };
    const auto lines =
        CheckAddressList(list, mac ? macRules() : ipRules(), linePrefix, badText, LoadMessage(TextNo(406)));
    // Rebuilt once more after the check, so the maps match the list whatever the check did to it.
    lookupsChanged();
    if (lines.empty()) return false;
    if (MessageForm) {
        MessageForm->SetLines(lines, {}); // each line names its row in characters 7 to 9
        MessageForm->Position = ui::FormPosition::ScreenCenter;
        MessageForm->Show();
    }
    // The result does not depend on the message window: without one the errors are not shown, but
    // the caller is still stopped.
    return true;
}

bool TSymManagerForm::CheckMacGrid() {
    return check(true);
}

bool TSymManagerForm::CheckIpGrid() {
    return check(false);
}

// The kind selects the window to bring up to date: 4 the filter window, 5 the frame list, 6 the
// capture window. Other values do nothing, and a window that does not exist is skipped.
void TSymManagerForm::RefreshAddressDisplays(int kind) {
    const bool on = SymAnzeige.Checked();
    // With symbolic display on, addresses turn into names; with it off, names turn back into
    // addresses. Text without a match passes through unchanged, so repeating the call does no harm
    // to free text.
    auto mac = [&](const std::string& t) { return on ? MacAddressToSymbol(t) : ResolveMacSymbol(t); };
    auto ip = [&](const std::string& t) { return on ? IpAddressToSymbol(t) : ResolveIpSymbol(t); };
    switch (kind) {
    case 4:
        if (auto* f = AnzeigeFilterForm) {
            auto& grid = f->FilterPairGrid;
            for (int r = 1; r < grid.RowCount(); ++r)
                for (int c = 0; c < 2; ++c)
                    if (!grid.Cell(c, r).empty()) grid.SetCell(c, r, mac(grid.Cell(c, r)));
            std::vector<std::string> items;
            for (const auto& e : MacList)
                items.push_back(on && !e.Symbol.empty() ? e.Symbol : e.Absolut);
            auto* box = &Need<ui::ComboBox>(*f, "NewStat");
            if (box) {
                // The text is read before the items are replaced and set again afterwards, so the
                // user's entry does not depend on what SetItems does to it.
                const std::string text = mac(box->Text());
                box->SetItems(std::move(items));
                box->SetText(text);
            }
            f->MacSource.SetText(mac(f->MacSource.Text()));
            f->MacDest.SetText(mac(f->MacDest.Text()));
            f->TcpIpSource.SetText(ip(f->TcpIpSource.Text()));
            f->TcpIpDest.SetText(ip(f->TcpIpDest.Text()));
        }
        break;
    case 5:
        // The list's address cells are read through the lookups as the grid shows them.
        if (AnalyseForm) AnalyseForm->ListChanged();
        break;
    case 6:
        if (AufzeichnungForm) AufzeichnungForm->Refresh();
        break;
    default:
        break;
    }
}

// Fills the grids from the lists before showing, so cell text that was never taken into a list is
// replaced.
void TSymManagerForm::Symbolik() {
    FillGrid(MacAdrGrid, MacList);
    FillGrid(IpAdrGrid, IpList);
    Position = ui::FormPosition::ScreenCenter;
    Show();
}

void TSymManagerForm::FormActivate() {
    MacGridPos.SetCaption(positionText(MacAdrGrid));
    IpGridPos.SetCaption(positionText(IpAdrGrid));
}

void TSymManagerForm::GridClick(ui::StringGrid& grid, ui::Label& position) {
    position.SetCaption(positionText(grid));
}

// Brings back switches, sort orders and both books from the settings file, dropping changes since
// the last write. Without a settings file the lists in memory stay and are only shown again.
void TSymManagerForm::cancelAction() {
    if (ProgramIni) {
        const AddressSettings settings = ReadAddressSettings(*ProgramIni);
        SymAnzeige.SetChecked(settings.SymAnzeige);
        MacSort.SetItemIndex(settings.MacSort);
        IpSort.SetItemIndex(settings.IpSort);
        AddressBook stored = ReadAddressBook(*ProgramIni);
        MacList = std::move(stored.Mac);
        IpList = std::move(stored.Ip);
    }
    lookupsChanged();
    FillGrid(MacAdrGrid, MacList);
    FillGrid(IpAdrGrid, IpList);
    if (MessageForm) MessageForm->Close();
}

void TSymManagerForm::FormCloseQuery(bool& canClose) {
    // Without a settings file there is nothing to write to, so OK takes the Cancel path too.
    // canClose keeps the value it came with.
    if (last_ == LastButton::Cancel || !ProgramIni) {
        cancelAction();
        RefreshAddressDisplays(5);
        RefreshAddressDisplays(6);
        return;
    }
    // OK: the display and sort settings are written whatever the checks say; the lists only when
    // they are clean, and only then may the window close.
    platform::ini::IniFile::Batch batch(*ProgramIni);
    WriteAddressSettings(batch, {SymAnzeige.Checked(), MacSort.ItemIndex(), IpSort.ItemIndex()});
    // Closing is refused until both checks pass. An error in the MAC grid ends the chain before
    // the IP grid is looked at; an error only in the IP grid still lets the MAC list be written,
    // but the window stays open.
    canClose = false;
    if (!CheckMacGrid()) {
        WriteAddressList(batch, MacList, MacAddressListKeys);
        if (!CheckIpGrid()) {
            WriteAddressList(batch, IpList, IpAddressListKeys);
            canClose = true;
            if (MessageForm) MessageForm->Close();
        }
    }
    // Runs after a failed check too, since the batch then still holds the settings and possibly
    // the MAC list.
    if (!batch.Commit()) ShowIniWriteError(*ProgramIni);
    // The windows are refreshed even if closing was refused, because the checks have already taken
    // the edits into the lists.
    RefreshAddressDisplays(4);
    RefreshAddressDisplays(5);
    RefreshAddressDisplays(6);
}

void TSymManagerForm::BOKClick() {
    // Has to be set before Close, as FormCloseQuery chooses between writing and restoring by it.
    last_ = LastButton::OK;
    Close();
}

void TSymManagerForm::BAbbruchClick() {
    last_ = LastButton::Cancel;
    Close();
}

void TSymManagerForm::BMacLoeschenClick() {
    // Only answer 6 clears the rows. MacList is untouched until the grid is next read, so Cancel
    // can still bring the entries back.
    if (ShowMessageById(MsgNo(6006)) == 6) ClearGridRows(MacAdrGrid, 1);
}

void TSymManagerForm::BIpLoeschenClick() {
    if (ShowMessageById(MsgNo(6006)) == 6) ClearGridRows(IpAdrGrid, 1);
}

// Replaces both books, not just one, and shows them in the order they were loaded. The settings
// file is not touched until OK, so Cancel undoes the load.
void TSymManagerForm::BLoadClick() {
    OpenDialog1.InitialDir = MGlobalRecord.ProjectDir;
    if (!OpenDialog1.Execute()) return;
    AddressBook loaded = LoadAddressFile(OpenDialog1.FileName);
    MacList = std::move(loaded.Mac);
    IpList = std::move(loaded.Ip);
    lookupsChanged();
    FillGrid(MacAdrGrid, MacList);
    FillGrid(IpAdrGrid, IpList);
}

void TSymManagerForm::BSaveClick() {
    // The checks also read the grids into the lists, so the file receives what is on screen. An
    // error in the MAC grid stops here before the IP grid is checked.
    if (CheckMacGrid() || CheckIpGrid()) return;
    if (MessageForm) MessageForm->Close();
    SaveDialog1.InitialDir = MGlobalRecord.ProjectDir;
    if (!SaveDialog1.Execute()) return;
    if (!SaveAddressFile(SaveDialog1.FileName, {MacList, IpList}))
        ShowIniWriteError(platform::ini::IniFile(SaveDialog1.FileName));
}

void TSymManagerForm::BPingClick() {
    auto show = [this](const std::string& text, long colour) {
        DomainMessage.SetText(text);
        DomainMessage.SetColor(colour);
    };
    show(LoadMessage(TextNo(611)), Yellow);
    // Paints the yellow notice now, because the ping below runs inside this handler and the window
    // would otherwise not be redrawn until it returns.
    ui::application().Repaint();
    // The online library is loaded for this ping and freed after it.
    auto lib = platform::dynlib::Library::load(GetProgramDir(), "Sorvi.dll");
    if (!lib.loaded()) {
        show(PingErrorText(MsgNo(5330)), Red);
        return;
    }
    // Takes the address straight from the selected row as typed, without resolving a name in that
    // cell.
    const std::string address = IpAdrGrid.Cell(0, IpAdrGrid.Row());
    // Goes in as the time limit and is read after the call as the measured time.
    std::uint32_t time = PingTimeout;
    // An empty cell skips the check with status 0, which leaves the verdict to CallPingFct. A
    // malformed address keeps its error status and no ping is made.
    int status = address.empty() ? 0 : qevano::CheckIpAddress(address);
    if (status == 0) {
        std::uint8_t reply[12] = {};
        status = CallPingFct(&lib, address, reply, time, [](const std::string& text, std::uint8_t bytes[4]) {
            return qevano::ParseIpAddress(text, bytes);
        });
    }
    if (status != 0) {
        show(PingErrorText(status), Red);
        return;
    }
    char text[300];
    // A measured time of 0 is shown as 1 ms. The buffer size limits the text, so an overlong
    // message is cut off.
    std::snprintf(text, sizeof text, "%s %d ms", LoadMessage(TextNo(742)).c_str(),
                  time == 0 ? 1 : static_cast<int>(time));
    show(text, Lime);
}

// Ctrl+Delete removes the current row and Ctrl+Insert opens an empty one there. Only cells move;
// the list follows when the grid is next read.
void TSymManagerForm::AdrGridKeyDown(ui::StringGrid& grid, std::uint16_t& key, unsigned shift) {
    if (!(shift & ui::ShiftCtrl) || (key != ui::VK_DELETE && key != ui::VK_INSERT)) return;
    const int current = grid.Row();
    const int last = grid.RowCount() - 1;
    if (current < 1) return;
    // Source row 0 means "write blanks", which is free for that use because the heading is never
    // copied.
    auto copyRow = [&grid](int from, int to) {
        for (int c = 0; c < 3; ++c)
            grid.SetCell(c, to, from > 0 ? grid.Cell(c, from) : std::string());
    };
    if (key == ui::VK_DELETE) {
        // Goes downwards so each row is read before it is overwritten: with row 3 current and 10
        // last, 4 moves to 3 and so on to 10 into 9, then row 10 is blanked.
        for (int r = current; r < last; ++r)
            copyRow(r + 1, r);
        copyRow(0, last);
    } else {
        // Goes from the bottom up for the same reason. What stood in the last row drops out of the
        // grid.
        for (int r = last; r > current; --r)
            copyRow(r - 1, r);
        copyRow(0, current);
    }
    // Marks the key as used, so the grid does not act on it as well.
    key = 0;
}

void TSymManagerForm::ShowMessageRow(int tag, int row) {
    auto& grid = tag == 0 ? MacAdrGrid : IpAdrGrid;
    auto& position = tag == 0 ? MacGridPos : IpGridPos;
    // Turns away the heading and rows the grid no longer has, as the message window can still be
    // open after the grid has changed.
    if (row < 1 || row >= grid.RowCount()) return;
    grid.SetSelection(0, row);
    char buf[32];
    // Written without the zero padding of positionText: row 7 gives "7 : 1" here.
    std::snprintf(buf, sizeof buf, "%d : %d", grid.Row(), grid.Col() + 1);
    position.SetCaption(buf);
    // A row outside the top visible row and the eight below it is scrolled into view.
    if (row < grid.TopRow() || row > grid.TopRow() + 8) grid.SetTopRow(row);
}
