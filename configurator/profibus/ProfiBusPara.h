// TBUSPARA: the Profibus bus parameters that follow from the baud rate, written into the hidden grid of
// the parameter form's LAN page and from there into the bus-parameter edits; and whether a GSD file
// supports a baud rate.
#pragma once

#include "common/FormLayout.h"

#include <array>
#include <span>
#include <string>

class TDBForm;

class TBUSPARA {
public:
    // The names of the parameter form's controls it fills.
    static std::span<const ControlRef> ControlsUsed();
    // The baud-rate texts of the Baudrate box (kbit/s), in column order.
    static const std::array<const char*, 9> BaudRates;
    // The column of a baud-rate text, -1 for any other text.
    static int ColumnOf(const std::string& baudRate);
    // The default of a grid row (2 Tslot ... 9 RetryLimit) in a column.
    static int Default(int row, int column);

    // Writes the defaults table into the form's BusparameterGrid.
    void FillBusParameterDefaults(TDBForm& form);
    // Sets Tqui, TsdrMin, Tset, TsdrMax, Tslot and RetryLimit from the column of the baud rate; with reset
    // also DeltaTdr, GAP, HSA and AnsprechTdr. Another text takes the column of "1500" and puts "1500"
    // into the Baudrate box.
    void ApplyBaudRate(TDBForm& form, const std::string& baudRate, bool reset);
    // True when the GSD file in the GSD folder says "1" for the rate's supported-rate key.
    bool GsdSupportsBaudRate(const std::string& baudRate, const std::string& gsdFile);
};

extern TBUSPARA BUSPARA;
