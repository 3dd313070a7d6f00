/*
 * Edits two address tables, one for MAC and one for IP addresses, whose lines pair an address with
 * a symbolic name and a comment. The user types into the grids; GridToList rebuilds the matching
 * list from its grid and writes the result back, and the checks and the saving work from that
 * list. OK and Cancel put a number in Tag, which FormCloseQuery reads to choose between storing
 * and reloading. Names in address cells resolve against the IP list, so that list affects both
 * tables. Faults go to the message window, whose rows lead back to the grid.
 */
#include "configurator/online/MSymManager.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MSyntaxMessage.h"
#include "configurator/online/Ping.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

TSymManagerForm* SymManagerForm = nullptr;

namespace {

constexpr long FixedColor = 0xB6B505; // RGB(5, 181, 182) as 0x00BBGGRR

using K = ControlKind;
// Children are placed relative to their parent, so both panels use the same inner coordinates. The
// panels are 186 high each and end at 372; the free controls start below that, at 374.
const ControlRow Controls[] = {
    {K::Panel, "MacPanel", "", 0, 0, 505, 186},
    {K::StringGrid, "MacAdrGrid", "MacPanel", 4, 4, 368, 158},
    {K::Label, "MacGridPos", "MacPanel", 4, 166, 120, 17, "001 : 1"},
    {K::RadioGroup, "MacSort", "MacPanel", 378, 2, 122, 86, "Sortierung", 0, {"&Keine", "&Abs", "&Sym"}},
    {K::GroupBox, "LoeschenMac", "MacPanel", 378, 92, 122, 54, "Löschen"},
    {K::Button, "BMacLoeschenZeile", "LoeschenMac", 6, 20, 52, 25, "Zeile"},
    {K::Button, "BMacLoeschen", "LoeschenMac", 64, 20, 52, 25, "Alles"},
    {K::Panel, "IpPanel", "", 0, 186, 505, 186},
    {K::StringGrid, "IpAdrGrid", "IpPanel", 4, 4, 368, 158},
    {K::Label, "IpGridPos", "IpPanel", 4, 166, 120, 17, "001 : 1"},
    {K::RadioGroup, "IpSort", "IpPanel", 378, 2, 122, 86, "Sortierung", 0, {"&keine", "&Abs", "&Sym"}},
    {K::GroupBox, "LoeschenIP", "IpPanel", 378, 92, 122, 54, "Löschen"},
    {K::Button, "BIPLoeschenZeile", "LoeschenIP", 6, 20, 52, 25, "Zeile"},
    {K::Button, "BIpLoeschen", "LoeschenIP", 64, 20, 52, 25, "Alles"},
    {K::CheckBox, "SymAnzeige", "", 6, 378, 180, 17, "Sy&mbolische Anzeige "},
    {K::Edit, "DomainMessage", "", 190, 376, 230, 21},
    {K::Button, "BPing", "", 426, 374, 75, 25, "&Ping"},
    {K::Button, "BOK", "", 6, 402, 75, 25, "OK"},
    {K::Button, "BAbbruch", "", 89, 402, 75, 25, "&Abbrechen"},
    {K::Button, "BHilfe", "", 172, 402, 75, 25, "&Hilfe", 74},
    {K::Button, "BLoad", "", 260, 402, 75, 25, "&Laden"},
    {K::Button, "BSave", "", 343, 402, 75, 25, "Si&chern"},
};

using T = CaptionTarget;
// The dialogs are addressed by name like the controls, so both must have been added to the form
// before SetCaptions runs. Item rows 0 to 2 follow the order that sortOf relies on.
const CaptionRow Captions[] = {
    {TextNo(412), ""},
    {TextNo(413), "SymAnzeige"},
    {TextNo(417), "MacSort"},
    {TextNo(418), "MacSort", T::Item, 0},
    {TextNo(419), "MacSort", T::Item, 1},
    {TextNo(420), "MacSort", T::Item, 2},
    {TextNo(421), "LoeschenMac"},
    {TextNo(422), "BMacLoeschenZeile"},
    {TextNo(423), "BMacLoeschen"},
    {TextNo(417), "IpSort"},
    {TextNo(418), "IpSort", T::Item, 0},
    {TextNo(419), "IpSort", T::Item, 1},
    {TextNo(420), "IpSort", T::Item, 2},
    {TextNo(421), "LoeschenIP"},
    {TextNo(422), "BIPLoeschenZeile"},
    {TextNo(423), "BIpLoeschen"},
    {TextNo(424), "SymAnzeige", T::Hint},
    {TextNo(426), "MacSort", T::Hint},
    {TextNo(427), "IpSort", T::Hint},
    {TextNo(428), "LoeschenMac", T::Hint},
    {TextNo(429), "LoeschenIP", T::Hint},
    {TextNo(430), "BLoad", T::Hint},
    {TextNo(431), "BSave", T::Hint},
    {TextNo(1), "BOK"},
    {TextNo(3), "BAbbruch"},
    {TextNo(4), "BHilfe"},
    {TextNo(410), "BLoad"},
    {TextNo(411), "BSave"},
    {TextNo(7420), "OpenDialog"},
    {TextNo(7421), "SaveDialog"},
    {TextNo(7590), "OpenDialog", T::Filter},
    {TextNo(7590), "SaveDialog", T::Filter},
};

// At a table's first sound line every line without a name is named by its address (the name checks
// compare names with addresses); from there on the names are looked up in an index of them.
const AddressNames& NameEveryLine(std::vector<SYMABSLINE>& list, std::optional<AddressNames>& names) {
    // The empty optional marks that no sound line has been met yet, so the naming happens once per
    // check. The names must be filled in before the index is built, or it would miss them. They go
    // into the list and not into the grid, so the cell stays empty while the stored line carries
    // its address as name.
    if (!names) {
        for (auto& line : list)
            if (line.Symbol.empty()) line.Symbol = line.Absolut;
        names.emplace(list);
    }
    return *names;
}

// A message line: text 403, the row with at least three digits, the text ("%s %-.03d %s").
std::string MessageLine(int row, unsigned text) {
    char buf[600];
    // The precision pads with zeros: row 7 becomes 007, row 499 stays 499. A text too long for the
    // buffer is cut off.
    std::snprintf(buf, sizeof buf, "%s %-.03d %s", LoadMessage(TextNo(403)).c_str(), row,
                  LoadMessage(text).c_str());
    return buf;
}

// A symbolic-name conflict names the other line's row ("%s %-.03d %s %d").
std::string ConflictLine(int row, int other) {
    return MessageLine(row, TextNo(406)) + " " + std::to_string(other);
}

ui::Form& built(ui::Form& f) {
    BuildControls(f, Controls);
    return f;
}

} // namespace

std::span<const ControlRow> TSymManagerForm::Layout() {
    return Controls;
}

std::span<const CaptionRow> TSymManagerForm::CaptionRows() {
    return Captions;
}

// The comma expression builds all controls before the first lookup. Members are initialised in the
// order of their declaration, so MacAdrGrid must stay declared ahead of the other references.
TSymManagerForm::TSymManagerForm()
    : ui::Form("SymManagerForm"), MacAdrGrid((built(*this), Need<ui::StringGrid>(*this, "MacAdrGrid"))),
      IpAdrGrid(Need<ui::StringGrid>(*this, "IpAdrGrid")), MacSort(Need<ui::RadioGroup>(*this, "MacSort")),
      IpSort(Need<ui::RadioGroup>(*this, "IpSort")), SymAnzeige(Need<ui::CheckBox>(*this, "SymAnzeige")),
      MacGridPos(Need<ui::Label>(*this, "MacGridPos")), IpGridPos(Need<ui::Label>(*this, "IpGridPos")),
      LoeschenMac(Need<ui::GroupBox>(*this, "LoeschenMac")),
      LoeschenIP(Need<ui::GroupBox>(*this, "LoeschenIP")),
      BMacLoeschenZeile(Need<ui::Button>(*this, "BMacLoeschenZeile")),
      BMacLoeschen(Need<ui::Button>(*this, "BMacLoeschen")),
      BIPLoeschenZeile(Need<ui::Button>(*this, "BIPLoeschenZeile")),
      BIpLoeschen(Need<ui::Button>(*this, "BIpLoeschen")), BOK(Need<ui::Button>(*this, "BOK")),
      BAbbruch(Need<ui::Button>(*this, "BAbbruch")), BHilfe(Need<ui::Button>(*this, "BHilfe")),
      BLoad(Need<ui::Button>(*this, "BLoad")), BSave(Need<ui::Button>(*this, "BSave")),
      BPing(Need<ui::Button>(*this, "BPing")), DomainMessage(Need<ui::Edit>(*this, "DomainMessage")),
      OpenDialog(add<ui::OpenDialog>("OpenDialog")), SaveDialog(add<ui::SaveDialog>("SaveDialog")) {
    SetCaption("Symbol Manager");
    Border = ui::BorderStyle::Single;
    SetBounds(0, 0, 513, 454);
    SymAnzeige.SetHint("Alle Adressen symbolisch anzeigen");
    BLoad.SetHint("Laden einer Adressliste aus einer externen Datei");
    BSave.SetHint("Sichern der Adresslisten in eine externe Datei");
    DomainMessage.ReadOnly = true;
    // Row 0 is the fixed header, so the data rows run from 1 to GridRows - 1 and the first
    // selection is row 1. The columns take 346 of the 368 pixels of width.
    for (ui::StringGrid* grid : {&MacAdrGrid, &IpAdrGrid}) {
        grid->SetColCount(3);
        grid->SetRowCount(GridRows);
        grid->FixedCols = 0;
        grid->FixedRows = 1;
        grid->DefaultRowHeight = 18;
        grid->Editing = true;
        grid->SetColWidth(0, 118);
        grid->SetColWidth(1, 110);
        grid->SetColWidth(2, 118);
        grid->SetSelection(0, 1);
    }
    for (ui::OpenDialog* d :
         {static_cast<ui::OpenDialog*>(&OpenDialog), static_cast<ui::OpenDialog*>(&SaveDialog)}) {
        d->DefaultExt = "adr"; // the filter names the file kind in the window's language (its caption row)
    }
    OpenDialog.Title = "Adressliste laden";
    SaveDialog.Title = "Adressliste sichern";

    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BAbbruch.OnClick = [this](ui::Component&) { BAbbruchClick(); };
    BHilfe.OnClick = [this](ui::Component&) { BHilfeClick(); };
    BLoad.OnClick = [this](ui::Component&) { BLoadClick(); };
    BSave.OnClick = [this](ui::Component&) { BSaveClick(); };
    BPing.OnClick = [this](ui::Component&) { BPingClick(); };
    MacSort.OnClick = [this](ui::Component&) { MacSortClick(); };
    IpSort.OnClick = [this](ui::Component&) { IpSortClick(); };
    BMacLoeschenZeile.OnClick = [this](ui::Component&) { BMacLoeschenZeileClick(); };
    BIPLoeschenZeile.OnClick = [this](ui::Component&) { BIPLoeschenZeileClick(); };
    BMacLoeschen.OnClick = [this](ui::Component&) { BMacLoeschenClick(); };
    BIpLoeschen.OnClick = [this](ui::Component&) { BIpLoeschenClick(); };
    MacAdrGrid.OnClick = [this](ui::Component&) { MacAdrGridClick(); };
    IpAdrGrid.OnClick = [this](ui::Component&) { IpAdrGridClick(); };
    SymManagerForm = this;
    FormCreate();
}

TSymManagerForm::~TSymManagerForm() {
    if (SymManagerForm == this) SymManagerForm = nullptr;
}

// The headers must match the column order of GridToList and FillGrid: 0 address, 1 symbolic name,
// 2 comment. Column 2 has the same text in both grids.
void TSymManagerForm::SetCaptions() {
    ApplyCaptionRows(*this, Captions);
    const unsigned mac[] = {TextNo(399), TextNo(401), TextNo(402)};
    const unsigned ip[] = {TextNo(400), TextNo(398), TextNo(402)};
    for (int c = 0; c < 3; ++c) {
        MacAdrGrid.SetCell(c, 0, LoadMessage(mac[c]));
        IpAdrGrid.SetCell(c, 0, LoadMessage(ip[c]));
    }
}

void TSymManagerForm::FormCreate() {
    for (ui::StringGrid* grid : {&MacAdrGrid, &IpAdrGrid})
        for (int c = 0; c < 3; ++c)
            grid->SetCellColor(c, 0, FixedColor);
    SetCaptions();
    MacAddressList.clear();
    IpAddressList.clear();
    // As "&Abbrechen": the Cancel branch of the close query loads the lists and the settings.
    Tag = 3;
    // FormCloseQuery needs a flag to write to; its answer has no meaning here, as no window is
    // being closed.
    bool canClose = true;
    FormCloseQuery(canClose);
}

void TSymManagerForm::FormActivate() {
    ShowGridPos(MacAdrGrid);
    ShowGridPos(IpAdrGrid);
}

// The row is padded to three digits and the column counts from 1: row 7, column 0 gives "007 : 1".
void TSymManagerForm::ShowGridPos(ui::StringGrid& grid) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%-.03d : %d", grid.Row(), grid.Col() + 1);
    (&grid == &MacAdrGrid ? MacGridPos : IpGridPos).SetCaption(buf);
}

void TSymManagerForm::MacAdrGridClick() {
    ShowGridPos(MacAdrGrid);
}

void TSymManagerForm::IpAdrGridClick() {
    ShowGridPos(IpAdrGrid);
}

std::vector<SYMABSLINE>& TSymManagerForm::listOf(const ui::StringGrid& grid) {
    return &grid == &MacAdrGrid ? MacAddressList : IpAddressList;
}

// With no button selected the index is -1, which counts as 0. GridToList casts the number straight
// to AddressSort, so the items of the radio groups must keep the order of that type.
int TSymManagerForm::sortOf(const ui::StringGrid& grid) const {
    const int choice = (&grid == &MacAdrGrid ? MacSort : IpSort).ItemIndex();
    return choice >= 0 && choice <= 2 ? choice : 0;
}

// The lower bound of 1 protects the header row. Callers pass the row after their last line, so a
// list of 3 lines clears from row 4; a start at GridRows or beyond does nothing.
void TSymManagerForm::ClearGridRows(ui::StringGrid& grid, int first) {
    for (int r = std::max(first, 1); r < GridRows; ++r)
        for (int c = 0; c < 3; ++c)
            if (!grid.Cell(c, r).empty()) grid.SetCell(c, r, "");
}

void TSymManagerForm::FillGrid(ui::StringGrid& grid, const std::vector<SYMABSLINE>& list) {
    // Each cell is written once: the list's rows, then the rows below it emptied.
    int r = 1;
    for (const auto& line : list) {
        if (r >= GridRows) break; // a longer list shows its first 499 lines
        for (const auto& [c, text] :
             {std::pair<int, const std::string&>{0, line.Absolut}, {1, line.Symbol}, {2, line.Kommentar}})
            if (grid.Cell(c, r) != text) grid.SetCell(c, r, text);
        ++r;
    }
    ClearGridRows(grid, r);
}

// The rebuild depends on the order of the steps. For the IP grid the list is emptied before the
// name index is made, so the index starts empty and grows with the rows. For the MAC grid it
// covers the whole IP list from the start.
void TSymManagerForm::GridToList(ui::StringGrid& grid) {
    // The list starts anew, so a symbolic name in an absolute cell resolves against the rows above it.
    std::vector<SYMABSLINE>& list = listOf(grid);
    list.clear();
    const auto sort = static_cast<AddressSort>(sortOf(grid));
    // Absolute cells resolve against the IP list; for the IP table that is the list being built, whose
    // index follows each added line.
    std::optional<AddressNames> ipNames(std::in_place, IpAddressList);
    AddressEntryAdder adder(list);
    for (int r = 1; r < GridRows; ++r) {
        std::string absolut = grid.Cell(0, r);
        std::uint8_t bytes[4];
        // A name that resolves to an IP address is replaced by the formatted address. Text that
        // does not parse as one after resolving stays as typed and is left for the checks to
        // judge.
        if (!absolut.empty() && ParseResolvedIpAddress(ipNames->Resolve(absolut), bytes) == 0)
            absolut = FormatIpAddress(bytes);
        // The adder may take no line from a row. The size tells, and the index must then stay as
        // it is, or it would run ahead of the list.
        const std::size_t before = list.size();
        adder.Add(absolut, grid.Cell(1, r), grid.Cell(2, r), sort);
        if (&list != &IpAddressList || list.size() == before) continue;
        if (sort == AddressSort::None)
            ipNames->Append();
        else
            ipNames.emplace(IpAddressList); // the sort may have moved every line
    }
    // Writing the list back makes grid row r show list line r - 1. The checks count on this when
    // they turn an index into a row number for a message.
    FillGrid(grid, list);
}

// Returns true if there are faults, even without a message window, so callers can refuse to go on.
// An empty list of lines still replaces the old messages but does not open the window.
bool TSymManagerForm::showMessages(std::vector<std::string> lines, std::vector<int> rows, int tag) {
    if (!MessageForm) return !lines.empty();
    MessageForm->SetLines(lines, std::move(rows));
    MessageForm->Tag = tag;
    // Through the global pointer: the message window outlives this one at the end of the program.
    MessageForm->ShowRow = [](int table, int row) {
        // The callback can run after the symbol manager is gone, and row 0 is the header; both
        // cases are ignored.
        if (!SymManagerForm || row < 1 || row >= GridRows) return;
        ui::StringGrid& grid = table == 0 ? SymManagerForm->MacAdrGrid : SymManagerForm->IpAdrGrid;
        grid.SetSelection(0, row);
        (table == 0 ? SymManagerForm->MacGridPos : SymManagerForm->IpGridPos)
            .SetCaption(std::to_string(row) + " : 1");
        // The grid scrolls only if the row lies outside the top row and the eight after it: with
        // top row 10, rows 10 to 18 leave it in place.
        if (row < grid.TopRow() || row > grid.TopRow() + 8) grid.SetTopRow(row);
    };
    if (lines.empty()) return false;
    MessageForm->Position = ui::FormPosition::ScreenCenter;
    MessageForm->Show();
    return true;
}

bool TSymManagerForm::CheckMacGrid() {
    // Messages of an earlier check go first, because GridToList may reorder the rows they point
    // to.
    if (MessageForm) MessageForm->SetLines({}, {});
    GridToList(MacAdrGrid);
    std::vector<std::string> lines;
    std::vector<int> rows;
    auto add = [&](int row, std::string line) {
        lines.push_back(std::move(line));
        rows.push_back(row);
    };
    auto& list = MacAddressList;
    // Until the first sound line the names are looked up in the list as it stands.
    std::optional<AddressNames> names;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        // Once the index exists, the name is resolved through it; before that, CheckMacAddress
        // does its own lookup. Both yield 0 for a sound address.
        const int fault = names ? CheckResolvedMacAddress(names->Resolve(list[i].Absolut))
                                : CheckMacAddress(list[i].Absolut);
        if (fault == MsgNo(5821)) add(r, MessageLine(r, TextNo(404)));
        if (fault == MsgNo(5822)) add(r, MessageLine(r, TextNo(405)));
        if (fault != 0) continue;
        // A name may not be another line's address.
        for (const std::size_t j : NameEveryLine(list, names).Named(list[i].Absolut))
            if (j != i) add(r, ConflictLine(r, static_cast<int>(j) + 1));
    }
    return showMessages(std::move(lines), std::move(rows), 0);
}

bool TSymManagerForm::CheckIpGrid() {
    if (MessageForm) MessageForm->SetLines({}, {});
    GridToList(IpAdrGrid);
    std::vector<std::string> lines;
    std::vector<int> rows;
    auto& list = IpAddressList;
    // Until the first sound line the names are looked up in the list as it stands.
    std::optional<AddressNames> names;
    // Both branches apply the same test, first without and then with the index. The parsed bytes
    // in scratch are not used; only the return value counts.
    const auto bad = [&](const std::string& text) {
        if (!names) return CheckIpAddress(ResolveIpSymbol(text)) != 0;
        // The address is resolved, and what it resolved to is resolved again by the check.
        const std::string once = names->Resolve(text);
        std::uint8_t scratch[4];
        return once.empty() || ParseResolvedIpAddress(names->Resolve(once), scratch) != 0;
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        if (bad(list[i].Absolut)) {
            lines.push_back(MessageLine(r, TextNo(408)));
            rows.push_back(r);
            // A faulty address skips the name comparison. The comparison reads the name from the
            // grid cell, so an unnamed row looks up an empty text and not the address that
            // NameEveryLine gave it in the list.
            continue;
        }
        // Names are unique; the current row's name is the one its cell shows.
        for (const std::size_t j : NameEveryLine(list, names).Named(IpAdrGrid.Cell(1, r)))
            if (j != i) {
                lines.push_back(ConflictLine(r, static_cast<int>(j) + 1));
                rows.push_back(r);
            }
    }
    return showMessages(std::move(lines), std::move(rows), 1);
}

// On OK the window closes only if both tables pass; a fault in either leaves canClose false and
// the window open for correction. Any Tag other than 1 takes the cancel path.
void TSymManagerForm::FormCloseQuery(bool& canClose) {
    if (Tag == 1) {
        // OK: the settings, then each half only once its table passed; one replace of the file.
        canClose = false;
        ::SymAnzeige = SymAnzeige.Checked();
        // The batch gathers the writes until Commit. Without ProgramIni it stays empty: the tables
        // are still checked, but nothing is stored.
        std::optional<platform::ini::IniFile::Batch> batch;
        if (ProgramIni) {
            batch.emplace(*ProgramIni);
            WriteAddressSettings(*batch, {SymAnzeige.Checked(), sortOf(MacAdrGrid), sortOf(IpAdrGrid)});
        }
        // The checks return true for faults, hence the negation. A faulty MAC table also skips the
        // IP check. If just the IP table fails, the settings and the MAC list are still committed
        // while the window stays open.
        if (!CheckMacGrid()) {
            if (batch) WriteAddressList(*batch, MacAddressList, MacAddressListKeys);
            if (!CheckIpGrid()) {
                if (batch) WriteAddressList(*batch, IpAddressList, IpAddressListKeys);
                canClose = true;
                if (MessageForm) MessageForm->Close();
            }
        }
        if (batch && !batch->Commit()) ShowIniWriteError(*ProgramIni);
        FillAddressCombos(10);
        return;
    }
    // Cancel (and the first load): the settings and both lists as stored; the edits are thrown away.
    const AddressSettings settings = ProgramIni ? ReadAddressSettings(*ProgramIni) : AddressSettings{};
    SymAnzeige.SetChecked(settings.SymAnzeige);
    ::SymAnzeige = settings.SymAnzeige;
    MacSort.SetItemIndex(settings.MacSort);
    IpSort.SetItemIndex(settings.IpSort);
    const AddressBook book = ProgramIni ? ReadAddressBook(*ProgramIni) : AddressBook{};
    MacAddressList = book.Mac;
    ClearGridRows(MacAdrGrid, static_cast<int>(MacAddressList.size()) + 1);
    IpAddressList = book.Ip;
    ClearGridRows(IpAdrGrid, static_cast<int>(IpAddressList.size()) + 1);
    if (MessageForm) MessageForm->Close();
    canClose = true;
}

void TSymManagerForm::BOKClick() {
    Tag = 1;
    Close();
}

void TSymManagerForm::BAbbruchClick() {
    Tag = 3;
    Close();
}

// Sorting starts from the current cells, so unsaved edits are included. Going back to no sorting
// keeps the order now shown and does not restore an earlier one.
void TSymManagerForm::MacSortClick() {
    GridToList(MacAdrGrid);
}

void TSymManagerForm::IpSortClick() {
    GridToList(IpAdrGrid);
}

// Rows below move up by one and the last row is emptied, since nothing follows it. Deleting row
// 497 moves 498 and 499 up and clears 499. The list is untouched until the next GridToList.
void TSymManagerForm::deleteRow(ui::StringGrid& grid) {
    const int current = grid.Row();
    if (current < 1 || current >= GridRows) return;
    for (int r = current; r < GridRows - 1; ++r)
        for (int c = 0; c < 3; ++c)
            if (grid.Cell(c, r) != grid.Cell(c, r + 1)) grid.SetCell(c, r, grid.Cell(c, r + 1));
    ClearGridRows(grid, GridRows - 1);
}

void TSymManagerForm::clearTable(ui::StringGrid& grid) {
    // Any answer other than 6 leaves the table as it is. Just the grid is emptied; the list
    // follows at the next GridToList.
    if (ShowMessageById(MsgNo(6006)) == 6) ClearGridRows(grid, 1);
}

void TSymManagerForm::BMacLoeschenZeileClick() {
    deleteRow(MacAdrGrid);
}

void TSymManagerForm::BIPLoeschenZeileClick() {
    deleteRow(IpAdrGrid);
}

void TSymManagerForm::BMacLoeschenClick() {
    clearTable(MacAdrGrid);
}

void TSymManagerForm::BIpLoeschenClick() {
    clearTable(IpAdrGrid);
}

// The list is moved into the member first, and the grid is then filled from there, because the
// parameter is empty after the move.
void TSymManagerForm::loadInto(ui::StringGrid& grid, std::vector<SYMABSLINE> list) {
    listOf(grid) = std::move(list);
    FillGrid(grid, listOf(grid));
}

void TSymManagerForm::BLoadClick() {
    std::error_code ec;
    // With the error code, a failing current_path gives an empty path instead of throwing. Leaving
    // the dialog without a file changes neither table.
    OpenDialog.InitialDir = std::filesystem::current_path(ec).string();
    if (!OpenDialog.Execute()) return;
    // Nothing is checked, sorted or stored until OK.
    AddressBook book = LoadAddressFile(OpenDialog.FileName);
    loadInto(MacAdrGrid, std::move(book.Mac));
    loadInto(IpAdrGrid, std::move(book.Ip));
}

void TSymManagerForm::BSaveClick() {
    // The checks also rebuild both lists from the grids, so the file receives the current edits. A
    // fault in either table stops the export before the dialog opens.
    if (CheckMacGrid() || CheckIpGrid()) return;
    if (MessageForm) MessageForm->Close();
    SaveDialog.InitialDir = MGlobalRecord.ProjectDir;
    if (!SaveDialog.Execute()) return;
    // The export has its own file and batch; the program's settings file is not written. A failed
    // commit is reported for the chosen file.
    platform::ini::IniFile file(SaveDialog.FileName);
    platform::ini::IniFile::Batch batch(file);
    WriteAddressBook(batch, {MacAddressList, IpAddressList});
    if (!batch.Commit()) ShowIniWriteError(file);
}

void TSymManagerForm::BHilfeClick() {
    ui::application().HelpContext(74);
}

void TSymManagerForm::BPingClick() {
    // Takes the address cell of the selected row as typed, without rebuilding the list, so an
    // unsaved entry can be pinged.
    PingAddressText(DomainMessage, IpAdrGrid.Cell(0, IpAdrGrid.Row()));
}
