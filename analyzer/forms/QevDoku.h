// Qevano's printing: the data module `TQevDataModule` with the print table, the landscape report
// `TQevQRForm1` (station pairs, frame list range) and the portrait report `TQevQRForm2` (frames in
// detail), and the routines that fill the print table from the windows and open a report in the preview
// (`BuildPrintTable`, `FillPrintTable`). The reports go through the report layer's output, the print
// table through the table layer; it lives in the program folder, the suite's scratch place.
#pragma once

#include "analyzer/QevDoku.h"
#include "platform/report/Report.h"
#include "platform/table/table.h"

#include <memory>
#include <string>

namespace rep = platform::report;

// The data module: the print table that the print fills and the reports read.
class TQevDataModule {
public:
    platform::table::Table Table;
};

// The two reports share the title band (product name, logo, date) and the footer band (author, company,
// project, page); the detail band shows one print table record per line in "Courier New" 10.
class TQevQRForm {
public:
    TQevQRForm(platform::table::Table& table, rep::Orientation orientation);
    rep::Report QR;
    // The footer's three values (the footer dialog's current texts).
    void SetFooter(const std::string& author, const std::string& company, const std::string& project);
    // Lays the report out over the records of the print table.
    rep::Document Run();

protected:
    platform::table::Table& table_;
};

// Landscape: the column header band shows `QevLine`, the heading of the print.
class TQevQRForm1 : public TQevQRForm {
public:
    explicit TQevQRForm1(platform::table::Table& table);
    void SetHeading(const std::string& heading);
};

// Portrait: `FrameNr` at the left and `Line` beside it; a record with NewPage set ends its page.
class TQevQRForm2 : public TQevQRForm {
public:
    explicit TQevQRForm2(platform::table::Table& table);
};

extern std::unique_ptr<TQevDataModule> QevDataModule;
extern std::unique_ptr<TQevQRForm1> QevQRForm1;
extern std::unique_ptr<TQevQRForm2> QevQRForm2;

// Makes the data module and the reports, and fills the program's print hand-overs.
void CreatePrintModules();
void DestroyPrintModules();

// Replaces the print table and fills it in `mode` (0 pairs, 1 the list range, 2 the detail window's frame;
// its number from the detail window's top line). 1 when the table was made and filled; 0 after a message.
int BuildPrintTable(int mode, long from = 0, long to = 0);
// Copies the footer texts into the reports and appends the lines of `mode` to the open print table.
void FillPrintTable(int mode, long frameNr, long from = 0, long to = 0);

// The prints of the windows: each makes the table and opens its report in the preview.
void PrintStationPairs();                  // the capture window's print button
void PrintListRange(long from, long to);   // the print-range dialog without Detail
void PrintDetailRange(long from, long to); // the print-range dialog with Detail
void PrintDetailFrame();                   // the detail window's print button
