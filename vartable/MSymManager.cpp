/*
 * Runs the address book window and keeps its grid, the shared VelmoAddressList and the settings in
 * step. GridToList rebuilds the list from the cells and ListToGrid draws it again, so an edit in a
 * cell reaches the list only through GridToList. FormCloseQuery stores the checked list in the
 * settings or reads it back from there, with Tag choosing the path; the constructor uses the
 * reading path for the first load. Address files go through the same reader and writer as the
 * settings.
 */
#include "vartable/MSymManager.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MSyntaxMessage.h"
#include "vartable/CpPing.h"
#include "vartable/MUtil.h"

#include <cstdio>

// Replaced as a whole by GridToList, BLoadClick and the reading path of FormCloseQuery, so a
// reference to an entry must not be kept across those calls.
AddressEntries VelmoAddressList;
TSymManagerForm* SymManagerForm = nullptr;

namespace {
constexpr long FixedColor = 0xB6B505; // RGB(5, 181, 182)
constexpr long Red = 0x0000FF, White = 0xFFFFFF;
} // namespace

std::string ResolveIpSymbolOfBook(const std::string& text) {
    return ResolveSymbol(VelmoAddressList, text);
}

std::span<const ControlRow> TSymManagerForm::Layout() {
    using K = ControlKind;
    // Static because the caller gets a span on the rows, not a copy. The constructor looks the
    // controls up by these names, so a name changed here has to change there and in Captions.
    static const std::vector<ControlRow> rows = {
        {K::Panel, "ToolBar", "", 0, 0, 440, 32},
        {K::Button, "Open", "ToolBar", 4, 4, 24, 24},
        {K::Button, "Save", "ToolBar", 30, 4, 24, 24},
        {K::Button, "Hilfe", "ToolBar", 56, 4, 24, 24},
        {K::Button, "PingAdr", "ToolBar", 90, 4, 50, 24, " Ping "},
        {K::Edit, "PingMessage", "ToolBar", 144, 6, 290, 21},
        {K::CheckBox, "SymAnzeige", "", 8, 36, 180, 17, "Sy&mbolische Anzeige "},
        {K::RadioGroup, "IpSort", "", 196, 32, 244, 40, "Sortierung", 0, {"&keine", "&Abs", "&Sym"}},
        {K::StringGrid, "IpAdrGrid", "", 0, 76, 440, 280},
        {K::Button, "BOK", "", 270, 362, 75, 25, "OK"},
        {K::Button, "BAbbruch", "", 355, 362, 75, 25, "&Abbrechen"},
    };
    return rows;
}

std::span<const CaptionRow> TSymManagerForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(412), ""},
        {TextNo(413), "SymAnzeige"},
        {TextNo(417), "IpSort"},
        {TextNo(418), "IpSort", T::Item, 0},
        {TextNo(419), "IpSort", T::Item, 1},
        {TextNo(420), "IpSort", T::Item, 2},
        {TextNo(424), "SymAnzeige", T::Hint},
        {TextNo(427), "IpSort", T::Hint},
        {TextNo(430), "Open", T::Hint},
        {TextNo(431), "Save", T::Hint},
        {TextNo(782), "Hilfe", T::Hint},
        {TextNo(783), "PingAdr", T::Hint},
        {TextNo(1), "BOK"},
        {TextNo(3), "BAbbruch"},
        {TextNo(7420), "OpenAdresslist"},
        {TextNo(7421), "SaveAdresslist"},
    };
    return rows;
}

namespace {
ui::Form& built(ui::Form& f) {
    BuildControls(f, TSymManagerForm::Layout());
    return f;
}
} // namespace

// The references are bound in the order the class declares them, and IpAdrGrid comes first; its
// initializer calls built before its own lookup, so the later Need calls find their controls. A
// control reference declared above IpAdrGrid would be looked up before the controls exist.
TSymManagerForm::TSymManagerForm()
    : ui::Form("SymManagerForm"), IpAdrGrid((built(*this), Need<ui::StringGrid>(*this, "IpAdrGrid"))),
      SymAnzeige(Need<ui::CheckBox>(*this, "SymAnzeige")), IpSort(Need<ui::RadioGroup>(*this, "IpSort")),
      Save(Need<ui::Button>(*this, "Save")), Open(Need<ui::Button>(*this, "Open")),
      Hilfe(Need<ui::Button>(*this, "Hilfe")), PingAdr(Need<ui::Button>(*this, "PingAdr")),
      BOK(Need<ui::Button>(*this, "BOK")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      PingMessage(Need<ui::Edit>(*this, "PingMessage")),
      OpenAdresslist(add<ui::OpenDialog>("OpenAdresslist")),
      SaveAdresslist(add<ui::SaveDialog>("SaveAdresslist")), captions_([this] {
          // captions_ is the last member of the class, so the references this setter uses are
          // bound before it. The three headings and the file filter are set by hand, as Captions
          // has no rows for them.
          ApplyCaptionRows(*this, Captions());
          IpAdrGrid.SetCell(1, 0, LoadMessage(TextNo(400)));
          IpAdrGrid.SetCell(2, 0, LoadMessage(TextNo(398)));
          IpAdrGrid.SetCell(3, 0, LoadMessage(TextNo(402)));
          OpenAdresslist.Filter = SaveAdresslist.Filter = LoadMessage(TextNo(7610));
      }) {
    SetCaption("Adress Manager");
    StayOnTop = true;
    Position = ui::FormPosition::ScreenCenter;
    Border = ui::BorderStyle::Single;
    SetBounds(0, 0, 448, 420);
    HelpContext = 89;
    for (ui::Control* c : {static_cast<ui::Control*>(&IpAdrGrid), static_cast<ui::Control*>(&SymAnzeige),
                           static_cast<ui::Control*>(&IpSort), static_cast<ui::Control*>(&PingAdr),
                           static_cast<ui::Control*>(&PingMessage)})
        c->HelpContext = 28;
    Save.Glyph = GetProgramDir() + "/icon/save.xpm";
    Open.Glyph = GetProgramDir() + "/icon/open.xpm";
    Hilfe.Glyph = GetProgramDir() + "/icon/help.xpm";
    PingMessage.ReadOnly = true;
    IpAdrGrid.SetColCount(4);
    IpAdrGrid.SetRowCount(GridRows);
    IpAdrGrid.DefaultRowHeight = 18;
    IpAdrGrid.Editing = true;
    const int widths[] = {26, 111, 130, 154};
    for (int c = 0; c < 4; ++c) {
        IpAdrGrid.SetColWidth(c, widths[c]);
        IpAdrGrid.SetCellColor(c, 0, FixedColor);
    }
    for (int r = 1; r < GridRows; ++r) {
        IpAdrGrid.SetCell(0, r, std::to_string(r));
        IpAdrGrid.SetCellColor(0, r, FixedColor);
    }
    for (auto* d :
         {static_cast<ui::OpenDialog*>(&OpenAdresslist), static_cast<ui::OpenDialog*>(&SaveAdresslist)})
        d->DefaultExt = "adr";
    OpenAdresslist.Title = "Adressliste laden";
    SaveAdresslist.Title = "Adressliste sichern";

    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BAbbruch.OnClick = [this](ui::Component&) { BAbbruchClick(); };
    Open.OnClick = [this](ui::Component&) { BLoadClick(); };
    Save.OnClick = [this](ui::Component&) { BSaveClick(); };
    PingAdr.OnClick = [this](ui::Component&) { PingAdrClick(); };
    Hilfe.OnClick = [](ui::Component&) { ui::application().HelpContext(28); };
    IpSort.Columns = 3; // the three orders side by side: the group is one row high
    IpSort.OnClick = [this](ui::Component&) { GridToList(true); };
    IpAdrGrid.OnClick = [this](ui::Component&) { GridToList(true); };
    IpAdrGrid.OnKeyDown = [this](ui::Component&, std::uint16_t& key, unsigned shift) {
        IpAdrGridKeyDown(key, shift);
    };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    // The book is loaded from the settings by the Cancel path, once.
    Tag = 3;
    bool ignored = true;
    FormCloseQuery(ignored);
}

AddressRules TSymManagerForm::rules() const {
    AddressRules r;
    r.normalize = [](const AddressEntries& sofar, const std::string& text) {
        std::uint8_t b[4];
        if (TUtils::ParseDottedAddress(ResolveSymbol(sofar, text), b) != 0) return text;
        char buf[20];
        std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        return std::string(buf);
    };
    // Symbols are not resolved here: text that is still a name counts as a bad address.
    r.check = [](const std::string& text) {
        std::uint8_t b[4];
        return TUtils::ParseDottedAddress(text, b) != 0 ? MsgNo(5820) : 0;
    };
    r.resolve = [](const AddressEntries& list, const std::string& text) { return ResolveSymbol(list, text); };
    return r;
}

std::string TSymManagerForm::ResolveIpSymbol(const std::string& text) const {
    return ResolveSymbol(VelmoAddressList, text);
}

std::string TSymManagerForm::AbsToSymbol(const std::string& text) const {
    return AbsoluteToSymbol(VelmoAddressList, text);
}

void TSymManagerForm::FillAddressBox(int table, ui::ComboBox& box) const {
    std::vector<std::string> items;
    // With the symbolic display ticked, an entry without a symbol is still offered by its address.
    for (const auto& e : VelmoAddressList)
        items.push_back(SymAnzeige.Checked() && !e.Symbol.empty() ? e.Symbol : e.Absolut);
    box.SetItems(std::move(items));
    const std::string address =
        ProgramIni ? ProgramIni->ReadString("OnlineAdressen", "IpAdresse" + std::to_string(table), "0.0.0.0")
                   : "0.0.0.0";
    box.SetText(SymAnzeige.Checked() ? AbsToSymbol(address) : ResolveIpSymbol(address));
}

void TSymManagerForm::ListToGrid() {
    // Clearing first keeps rows of a longer earlier list from staying below a shorter new one.
    ClearGridRows(1);
    int r = 1;
    for (const auto& e : VelmoAddressList) {
        if (r >= GridRows) break;
        IpAdrGrid.SetCell(1, r, e.Absolut);
        IpAdrGrid.SetCell(2, r, e.Symbol);
        IpAdrGrid.SetCell(3, r, e.Kommentar);
        ++r;
    }
}

// All 499 rows are handed over, empty ones too; what RowsToList returns replaces the list and is
// drawn again, so grid and list show the same order and text.
void TSymManagerForm::GridToList(bool sort) {
    std::vector<AddressRow> rows;
    for (int r = 1; r < GridRows; ++r)
        rows.push_back({IpAdrGrid.Cell(1, r), IpAdrGrid.Cell(2, r), IpAdrGrid.Cell(3, r)});
    // The index of the chosen button is cast straight to AddressSort, so the buttons of IpSort
    // must stand in the order of its values.
    VelmoAddressList =
        RowsToList(rows, rules(), sort ? static_cast<AddressSort>(IpSort.ItemIndex()) : AddressSort::None);
    ListToGrid();
}

// Changes the list only. Call ListToGrid before the next GridToList, which builds the list from
// the cells alone and would lose the new entry.
void TSymManagerForm::AddEntry(const std::string& absolut, const std::string& symbol,
                               const std::string& kommentar, bool sort) {
    AddAddressEntry(VelmoAddressList, absolut, symbol, kommentar,
                    sort ? static_cast<AddressSort>(IpSort.ItemIndex()) : AddressSort::None);
}

bool TSymManagerForm::CheckAddresses() {
    if (MessageForm) MessageForm->MessBox.SetItems({});
    GridToList(true);
    const auto lines = CheckAddressList(VelmoAddressList, rules(), "ADR", LoadMessage(TextNo(408)),
                                        LoadMessage(TextNo(406)));
    if (lines.empty()) return false;
    if (MessageForm) {
        MessageForm->MessBox.SetItems(lines);
        MessageForm->Position = ui::FormPosition::ScreenCenter;
        MessageForm->Show();
    }
    return true;
}

void TSymManagerForm::ClearGridRows(int first) {
    // Row 0 with the headings and column 0 with the row numbers are kept, even when first is 0 or
    // less.
    for (int r = std::max(first, 1); r < GridRows; ++r)
        for (int c = 1; c <= 3; ++c)
            if (!IpAdrGrid.Cell(c, r).empty()) IpAdrGrid.SetCell(c, r, "");
}

// Tag says how the window is closing: 1 stores, any other value reads the settings back and so
// drops edits and loaded files. Without ProgramIni nothing is read or written and canClose stays
// as the caller set it.
void TSymManagerForm::FormCloseQuery(bool& canClose) {
    if (!ProgramIni) return;
    if (Tag == 1) {
        platform::ini::IniFile::Batch batch(*ProgramIni);
        batch.WriteBool("AdressManager", "SymAnzeige", SymAnzeige.Checked());
        batch.WriteInteger("AdressManager", "IpSort", IpSort.ItemIndex());
        // Stays false when CheckAddresses finds faults, which keeps the window open. The list is
        // then not written, but the display and sort choices already in the batch are still
        // committed below.
        canClose = false;
        if (!CheckAddresses()) {
            WriteAddressList(batch, VelmoAddressList);
            canClose = true;
            if (MessageForm) MessageForm->Close();
        }
        if (!batch.Commit()) ShowIniWriteError(*ProgramIni);
        if (RefillAddressBoxes) RefillAddressBoxes();
        return;
    }
    SymAnzeige.SetChecked(ProgramIni->ReadBool("AdressManager", "SymAnzeige", false));
    IpSort.SetItemIndex(static_cast<int>(ProgramIni->ReadInteger("AdressManager", "IpSort", 0)));
    VelmoAddressList = ReadAddressList(*ProgramIni);
    ListToGrid();
    if (MessageForm) MessageForm->Close();
}

void TSymManagerForm::BOKClick() {
    Tag = 1;
    Close();
}

void TSymManagerForm::BAbbruchClick() {
    Tag = 3;
    Close();
}

void TSymManagerForm::BLoadClick() {
    OpenAdresslist.InitialDir = MGlobalRecord.ProjectDir;
    if (!OpenAdresslist.Execute()) return;
    platform::ini::IniFile file(OpenAdresslist.FileName);
    // Replaces the book in memory only: OK stores it in the settings, Cancel brings their list
    // back.
    VelmoAddressList = ReadAddressList(file);
    ListToGrid();
}

void TSymManagerForm::BSaveClick() {
    // The check also takes the cells into the list, so the file gets what the grid shows.
    if (CheckAddresses()) return;
    if (MessageForm) MessageForm->Close();
    SaveAdresslist.InitialDir = GetProgramDir();
    if (!SaveAdresslist.Execute()) return;
    platform::ini::IniFile file(SaveAdresslist.FileName);
    if (!WriteAddressList(file, VelmoAddressList)) ShowIniWriteError(file);
}

void TSymManagerForm::PingAdrClick() {
    std::string result;
    // The text of the selected cell is pinged, whichever column it is in.
    const int status = CpPing::PingAddress(IpAdrGrid.Cell(IpAdrGrid.Col(), IpAdrGrid.Row()), result);
    PingMessage.SetText(result);
    PingMessage.SetColor(status != 0 ? Red : White);
}

void TSymManagerForm::IpAdrGridKeyDown(std::uint16_t& key, unsigned shift) {
    // Ctrl+Delete removes the current row and Ctrl+Insert opens an empty one there; the list
    // follows at the next GridToList.
    if (!(shift & ui::ShiftCtrl) || (key != ui::VK_DELETE && key != ui::VK_INSERT)) return;
    const int current = IpAdrGrid.Row();
    if (current < 1) return;
    // A text typed into a cell and not yet confirmed belongs to the row it was typed into; an entry in the
    // last row is not pushed out of the book.
    if (!ui::application().CommitEdits()) return;
    if (key == ui::VK_INSERT)
        for (int c = 1; c <= 3; ++c)
            if (!IpAdrGrid.Cell(c, GridRows - 1).empty()) {
                key = 0;
                ShowMessageByIdFmt(MsgNo(5754), std::to_string(GridRows - 1));
                return;
            }
    // A from of 0 means blank cells, not a copy of the headings. Column 0 is left out, so the row
    // numbers stay put.
    auto copyRow = [this](int from, int to) {
        for (int c = 1; c <= 3; ++c)
            IpAdrGrid.SetCell(c, to, from > 0 ? IpAdrGrid.Cell(c, from) : std::string());
    };
    if (key == ui::VK_DELETE) {
        // Starts at the current row so that each row is read before it is overwritten: with
        // current 3, row 4 goes to 3, then 5 to 4, on to 499 to 498, and 499 is blanked.
        for (int r = current; r < GridRows - 1; ++r)
            copyRow(r + 1, r);
        copyRow(0, GridRows - 1);
    } else {
        // Starts at the last row for the same reason: 498 goes to 499 first and, with current 3,
        // row 3 to 4 last, after which row 3 is blanked. Row 499 was found empty above, so no
        // entry is lost.
        for (int r = GridRows - 1; r > current; --r)
            copyRow(r - 1, r);
        copyRow(0, current);
    }
    key = 0;
}
