/*
 * Keeps a table of default bus parameters per baud rate and copies it onto the parameter form.
 * Data passes through the form's grid: FillBusParameterDefaults writes the table there, and
 * ApplyBaudRate reads one grid column back into the edits, so the grid has to be filled first. A
 * baud rate is handled as a column index, which also picks the key that GsdSupportsBaudRate looks
 * up in a GSD file.
 */
#include "configurator/profibus/ProfiBusPara.h"

#include "configurator/core/DBForm.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/profibus/ProfiFormPages.h"

#include <algorithm>

TBUSPARA BUSPARA;

// The position in this list is the column number used by Defaults and SupportKeys, so all three
// must keep the same order.
const std::array<const char*, 9> TBUSPARA::BaudRates = {"9.6",  "19.2", "93.75", "187.5", "500",
                                                        "1500", "3000", "6000",  "12000"};

namespace {

// Rows 2 to 9: Tslot, TsdrMin, TsdrMax, Tset, Tqui, GAP, HSA, RetryLimit; one column per baud rate.
constexpr int Defaults[8][9] = {
    {100, 100, 100, 100, 200, 300, 400, 600, 1000},
    {11, 11, 11, 11, 11, 11, 11, 11, 11},
    {60, 60, 60, 60, 100, 150, 250, 450, 800},
    {1, 1, 1, 1, 1, 1, 4, 8, 16},
    {0, 0, 0, 0, 0, 0, 3, 6, 9},
    {10, 10, 10, 10, 10, 10, 10, 10, 10},
    {126, 126, 126, 126, 126, 126, 126, 126, 126},
    {1, 1, 1, 1, 1, 1, 2, 3, 4},
};
// Indexed by the column from ColumnOf, not by the text: "1500" is column 5 and so pairs with
// "1.5M_supp".
constexpr const char* SupportKeys[9] = {"9.6_supp",  "19.2_supp", "93.75_supp", "187.5_supp", "500_supp",
                                        "1.5M_supp", "3M_supp",   "6M_supp",    "12M_supp"};
// Must stay the index of "1500" in BaudRates; ApplyBaudRate falls back to it.
constexpr int Column1500 = 5;

void SetEdit(TDBForm& form, const char* name, const std::string& text) {
    Need<platform::ui::Edit>(form, name).SetText(text);
}

// The edits of the Busparameter page that the defaults per baud rate fill.
const ControlRef Edits[] = {
    {"Tqui", ControlKind::Edit},        {"TsdrMin", ControlKind::Edit}, {"Tset", ControlKind::Edit},
    {"TsdrMax", ControlKind::Edit},     {"Tslot", ControlKind::Edit},   {"RetryLimit", ControlKind::Edit},
    {"DeltaTdr", ControlKind::Edit},    {"GAP", ControlKind::Edit},     {"HSA", ControlKind::Edit},
    {"AnsprechTdr", ControlKind::Edit},
};

} // namespace

std::span<const ControlRef> TBUSPARA::ControlsUsed() {
    return Edits;
}

// The text must match exactly; "1500 " or "1.5M" gives -1.
int TBUSPARA::ColumnOf(const std::string& baudRate) {
    for (std::size_t i = 0; i < BaudRates.size(); ++i)
        if (baudRate == BaudRates[i]) return static_cast<int>(i);
    return -1;
}

// Rows carry grid numbers, so row 2 is the first line of Defaults. Anything outside rows 2 to 9 or
// columns 0 to 8 gives 0.
int TBUSPARA::Default(int row, int column) {
    if (row < 2 || row > 9 || column < 0 || column > 8) return 0;
    return Defaults[row - 2][column];
}

// The ten rows include rows 0 and 1, which are left unwritten here.
void TBUSPARA::FillBusParameterDefaults(TDBForm& form) {
    auto& grid = form.BusparameterGrid;
    grid.SetColCount(9);
    grid.SetRowCount(10);
    for (int row = 2; row <= 9; ++row)
        for (int col = 0; col < 9; ++col)
            grid.SetCell(col, row, std::to_string(Default(row, col)));
}

// With reset false, DeltaTdr, GAP, HSA and AnsprechTdr keep their texts, which is how TLan shows a
// loaded record without losing its own values.
void TBUSPARA::ApplyBaudRate(TDBForm& form, const std::string& baudRate, bool reset) {
    int col = ColumnOf(baudRate);
    if (col < 0 || col == Column1500) {
        col = Column1500;
        // The box takes no typing: its item is chosen (the text alone would not show).
        const auto& items = form.Baudrate.Items();
        const auto it = std::find(items.begin(), items.end(), "1500");
        if (it != items.end())
            form.Baudrate.SetItemIndex(static_cast<int>(it - items.begin()));
        else
            form.Baudrate.SetText("1500");
    }
    // Reads the column after the fallback above. For "12000" this is column 8, which gives Tslot
    // 1000, TsdrMax 800 and Tset 16 from the defaults.
    auto cell = [&](int row) { return form.BusparameterGrid.Cell(col, row); };
    SetEdit(form, "Tqui", cell(6));
    SetEdit(form, "TsdrMin", cell(3));
    SetEdit(form, "Tset", cell(5));
    SetEdit(form, "TsdrMax", cell(4));
    SetEdit(form, "Tslot", cell(2));
    SetEdit(form, "RetryLimit", cell(9));
    if (reset) {
        SetEdit(form, "DeltaTdr", "0");
        SetEdit(form, "GAP", cell(7));
        SetEdit(form, "HSA", cell(8));
        // "1.25" typed into the edit mask "0,00": one digit, the literal comma, two digits.
        SetEdit(form, "AnsprechTdr", ResponseFactorShown("1,25"));
    }
}

// An unknown baud rate, a file that is not found and a TGsdError while reading all count as not
// supported.
bool TBUSPARA::GsdSupportsBaudRate(const std::string& baudRate, const std::string& gsdFile) {
    const int col = ColumnOf(baudRate);
    if (col < 0) return false;
    const auto path = TGSDSlave::PathOf(gsdFile);
    if (path.empty()) return false;
    try {
        TGsdFile file(TGSD::FileText(path));
        std::string line, value;
        while (file.ReadLine(line)) {
            GSDParse.MatchGsdKey(&file, SupportKeys[col], 0, line, value);
            // The first line that yields a value decides, and later lines are not read.
            if (!value.empty()) return value == "1";
        }
    } catch (const TGsdError&) {
    }
    return false;
}
