// The I/O map window TEAMapForm: the input and the output occupancy map as two grids of 8 x 32 cells
// (cell column c, row r stands for address 8 r + c), the legend of the four occupancy colours, "&Abbrechen"
// and "&Hilfe". What a cell shows and what selecting or freeing a cell does belongs to the I/O map's part,
// which the composition root wires into the hooks below.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"

#include <functional>

namespace ui = platform::ui;

class TEAMapForm : public ui::Form {
public:
    TEAMapForm();
    ui::PageControl& PageControl1;
    ui::TabSheet &InputTabSheet, &OutputTabSheet;
    ui::StringGrid &IAdrMap, &OAdrMap;
    ui::Button &AbbrechenBitBtn, &HilfeBitBtn;
    ui::Panel &MapEx, &MapP, &MapIP, &MapDP;

    // The addresses last selected in the input and the output grid.
    std::uint8_t SelectedInput = 0, SelectedOutput = 0;

    // The colour of a map's cell (map 1 input, 2 output), the selection of an address while a module is
    // shown, and the freeing of an address (a Ctrl click).
    std::function<long(int map, int address)> cellColor;
    std::function<void(int map, int address)> selectAddress;
    std::function<void(int map, int address)> freeAddress;

    // The grids' select handlers work only while a module is shown.
    void BindSelection(bool bind);
    bool SelectionBound() const { return selectionBound_; }
    // Redraws a cell of a map (every cell for address -1).
    void RedrawCell(int map, int address);

    void IAdrMapSelectCell(int col, int row);
    void OAdrMapSelectCell(int col, int row);
    void IAdrMapMouseDown(unsigned shift);
    void OAdrMapMouseDown(unsigned shift);
    void HilfeBitBtnClick();

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    bool selectionBound_ = false;
    void selectCell(int map, int col, int row);
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TEAMapForm* EAMapForm;
