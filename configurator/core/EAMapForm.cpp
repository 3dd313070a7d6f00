/*
 * Builds two 8 x 32 grids over addresses 0 to 255 and turns cell events into a map number and an
 * address for the hooks. Selecting a cell first stores its address, then reports it if selection
 * is bound; a Ctrl click passes that stored address on to be freed. Colours are asked for through
 * a callback, so the form keeps no occupancy data itself, and whoever changes that data has to
 * call RedrawCell.
 */
#include "configurator/core/EAMapForm.h"

#include "common/MMessage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"

TEAMapForm* EAMapForm = nullptr;

namespace {
using K = ControlKind;
// The input and output pages with their grids, the buttons, and the legend of the four occupancy colours
// (their meaning is the hint).
const ControlRow Controls[] = {
    {K::PageControl, "PageControl1", "", 0, 30, 267, 328, "", 84},
    {K::TabSheet, "InputTabSheet", "PageControl1", 0, 0, 0, 0, "&Eingänge", 84},
    {K::StringGrid, "IAdrMap", "InputTabSheet", 0, 0, 259, 300},
    {K::TabSheet, "OutputTabSheet", "PageControl1", 0, 0, 0, 0, "&Ausgänge", 84},
    {K::StringGrid, "OAdrMap", "OutputTabSheet", 0, 0, 259, 300},
    {K::Button, "AbbrechenBitBtn", "", 10, 363, 100, 25, "&Abbrechen"},
    {K::Button, "HilfeBitBtn", "", 160, 363, 100, 25, "&Hilfe"},
    {K::Panel, "MapEx", "", 10, 4, 40, 20, "X"},
    {K::Panel, "MapP", "", 60, 4, 40, 20, "P"},
    {K::Panel, "MapIP", "", 110, 4, 40, 20, "IP"},
    {K::Panel, "MapDP", "", 160, 4, 40, 20, "DP"},
};
// Colours hold red in the lowest byte and blue in the highest, so 0x0000FF is red and 0xFFFF00 is
// green plus blue.
constexpr long Red = 0x0000FF, Lime = 0x00FF00, Yellow = 0x00FFFF, Aqua = 0xFFFF00;
constexpr int InputMapNo = 1, OutputMapNo = 2;
} // namespace

std::span<const ControlRow> TEAMapForm::Layout() {
    return Controls;
}

// The comma expression in the first initialiser builds all controls before any Need looks one up.
// PageControl1 must therefore stay the first declared reference member, as members are initialised
// in declaration order.
TEAMapForm::TEAMapForm()
    : ui::Form("EAMapForm"),
      PageControl1((BuildControls(*this, Layout()), Need<ui::PageControl>(*this, "PageControl1"))),
      InputTabSheet(Need<ui::TabSheet>(*this, "InputTabSheet")),
      OutputTabSheet(Need<ui::TabSheet>(*this, "OutputTabSheet")),
      IAdrMap(Need<ui::StringGrid>(*this, "IAdrMap")), OAdrMap(Need<ui::StringGrid>(*this, "OAdrMap")),
      AbbrechenBitBtn(Need<ui::Button>(*this, "AbbrechenBitBtn")),
      HilfeBitBtn(Need<ui::Button>(*this, "HilfeBitBtn")), MapEx(Need<ui::Panel>(*this, "MapEx")),
      MapP(Need<ui::Panel>(*this, "MapP")), MapIP(Need<ui::Panel>(*this, "MapIP")),
      MapDP(Need<ui::Panel>(*this, "MapDP")) {
    SetCaption("E/A Map");
    SetBounds(0, 86, 275, 545);
    HelpContext = 85;
    PageControl1.SetActivePage(&InputTabSheet);
    MapEx.SetColor(Red);
    MapP.SetColor(Lime);
    MapIP.SetColor(Yellow);
    MapDP.SetColor(Aqua);
    for (auto [grid, map] : {std::pair{&IAdrMap, InputMapNo}, std::pair{&OAdrMap, OutputMapNo}}) {
        grid->SetColCount(8);
        grid->SetRowCount(32);
        grid->FixedCols = 0;
        grid->FixedRows = 0;
        grid->DefaultRowHeight = 14;
        grid->FontHeight = 8;
        for (int c = 0; c < 8; ++c)
            grid->SetColWidth(c, c == 7 ? 28 : 29);
        // Address 19 lands in column 3 (19 % 8), row 2 (19 / 8); selectCell reverses this as 3 + 8
        // * 2.
        for (int a = 0; a < 256; ++a)
            grid->SetCell(a % 8, a / 8, std::to_string(a));
        // The hook is read at each call, not copied here, so it may be set after the form exists;
        // until then the answer is -1.
        grid->SetCellColorSource(
            [this, map](int col, int row) { return cellColor ? cellColor(map, col + 8 * row) : -1L; });
        grid->OnSelectCell = [this, map](ui::Component&, int col, int row, bool&) {
            selectCell(map, col, row);
        };
    }
    IAdrMap.OnMouseDown = [this](ui::Component&, int, int, unsigned shift) { IAdrMapMouseDown(shift); };
    OAdrMap.OnMouseDown = [this](ui::Component&, int, int, unsigned shift) { OAdrMapMouseDown(shift); };
    AbbrechenBitBtn.OnClick = [this](ui::Component&) { Close(); };
    HilfeBitBtn.OnClick = [this](ui::Component&) { HilfeBitBtnClick(); };
}

void TEAMapForm::BindSelection(bool bind) {
    selectionBound_ = bind;
}

// Redraws whole rows: address 19 refreshes row 2, which holds 16 to 23. A negative address
// refreshes the entire grid, and one above 255 is ignored. Any map number other than 2 means the
// input grid.
void TEAMapForm::RedrawCell(int map, int address) {
    ui::StringGrid& grid = map == OutputMapNo ? OAdrMap : IAdrMap;
    if (address < 0)
        grid.RowsChanged(0, grid.RowCount() - 1);
    else if (address < 256)
        grid.RowsChanged(address / 8, address / 8);
}

void TEAMapForm::selectCell(int map, int col, int row) {
    const int address = col + 8 * row;
    // Keeps the address within the eight bits it is stored in; the last cell, column 7 in row 31,
    // gives 255.
    if (address < 0 || address > 255) return;
    (map == OutputMapNo ? SelectedOutput : SelectedInput) = static_cast<std::uint8_t>(address);
    // The address above is stored even while selection is unbound, because the Ctrl click handlers
    // read it whether or not a module is shown.
    if (selectionBound_ && selectAddress) selectAddress(map, address);
}

void TEAMapForm::IAdrMapSelectCell(int col, int row) {
    selectCell(InputMapNo, col, row);
}

void TEAMapForm::OAdrMapSelectCell(int col, int row) {
    selectCell(OutputMapNo, col, row);
}

// The mouse position is not used: the address freed is the one the grid's last selection stored.
void TEAMapForm::IAdrMapMouseDown(unsigned shift) {
    if ((shift & ui::ShiftCtrl) && freeAddress) freeAddress(InputMapNo, SelectedInput);
}

void TEAMapForm::OAdrMapMouseDown(unsigned shift) {
    if ((shift & ui::ShiftCtrl) && freeAddress) freeAddress(OutputMapNo, SelectedOutput);
}

void TEAMapForm::HilfeBitBtnClick() {
    ui::application().HelpContext(85);
}

std::span<const CaptionRow> TEAMapForm::CaptionRows() {
    using enum CaptionTarget;
    // Static, because the returned span only refers to the rows and must stay valid after the
    // call.
    static const CaptionRow rows[] = {
        {TextNo(1701), "InputTabSheet"}, {TextNo(1702), "OutputTabSheet"}, {TextNo(81), "AbbrechenBitBtn"},
        {TextNo(4), "HilfeBitBtn"},      {TextNo(1716), "MapEx", Hint},    {TextNo(1717), "MapP", Hint},
        {TextNo(1718), "MapIP", Hint},   {TextNo(1719), "MapDP", Hint},    {TextNo(7423), ""},
    };
    return rows;
}

void TEAMapForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}
