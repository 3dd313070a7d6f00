// TBUSCALC: the checks of the bus-parameter fields of a Profibus LAN and the bus timing: target rotation
// time, watchdog factors, response monitoring and data control time of the DP master, from the baud rate,
// the bus parameters, the slaves' GSD files and their modules' I/O lengths. The arithmetic is one pure
// integer function; CalcBusTiming wraps it with the walk over the LAN's slave and module tables and the
// edits of the "Busparameter" page.
#pragma once

#include "common/FormLayout.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::ui {
class Component;
}

// One slave of the LAN as the calculation sees it.
struct TBusSlaveTiming {
    std::int64_t maxTsdr = 0;             // MaxTsdr of its GSD file for the baud rate
    std::int64_t maxDiagDataLen = 0;      // Max_Diag_Data_Len
    std::int64_t userPrmDataLen = 0;      // User_Prm_Data_Len (or its lists)
    std::int64_t minSlaveInterval = 0;    // Min_Slave_Intervall
    std::int64_t inputs = 0, outputs = 0; // sums of I_Adress_Len and O_Adress_Len of its modules
};

struct TBusTimingInput {
    // The edits of the Busparameter page, in bit times.
    std::int64_t Tslot = 0, TsdrMin = 0, TsdrMax = 0, Tset = 0, Tqui = 0, RetryLimit = 0, DeltaTdr = 0;
    std::string baudRate;    // text of the Baudrate box
    std::string ansprechTdr; // text of the safety factor ("1,25")
    std::vector<TBusSlaveTiming> slaves;
    // Index of the first slave without a GSD file name, -1 when every slave has one.
    int missingGsdAt = -1;
};

struct TBusTimingResult {
    // 0; 5851 after the first pass when a slave has no GSD file name; 5638 for an unknown baud rate; 5381
    // with `field` naming the value that is out of range. The values reached before a stop are kept and
    // `reached` tells how far: 1 after the first pass over the slaves, 2 when complete.
    int status = 0;
    int reached = 0;
    std::string field;
    std::int64_t TsdrMax = 0, Tslot = 0, msi = 1;
    std::int64_t T_id1 = 0, T_id2 = 0, TTR = 0, WDF1 = 0, WDF2 = 0, Ansprech = 0, DCT = 0, W = 0;
};

class TBUSCALC {
public:
    // The names of the parameter form's controls it reads and writes.
    static std::span<const ControlRef> ControlsUsed();
    // Bits per second of a baud-rate text ("1500" 1500000); 0 for another text.
    static std::int64_t BaudRateBits(const std::string& baudRate);
    // Two bytes whose product is the watchdog time W (in 10 ms).
    static void SplitWatchdog(std::int64_t w, int& factor1, int& factor2);
    // The bus timing from the bus parameters and the slaves.
    static TBusTimingResult CalcBusTiming(const TBusTimingInput& in);

    // Checks HSA, GAP, PollTimeout and DeltaTdr of the form in this order: the first out of range is
    // reset, its page shown and focused; 0 or 5630..5637.
    int CheckBusParameters(const platform::ui::Component& form);
    // The calculation on the LAN whose node is current: reads the edits and the slave and module tables,
    // writes the results into the edits and "MinSlaveIntervall" into the LAN record. 0 or the message
    // number to show (5620, 5621, 5630..5638, 5851); a value that is no number or out of range is
    // reported at once (5381 naming its edit) and gives 0.
    int CalcBusTiming(const platform::ui::Component& form);
};

extern TBUSCALC BUSCALC;
