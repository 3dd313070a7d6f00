// The print table of Qevano's reports: every print formats its lines as fixed-width text (the station
// pairs, a range of the frame list, or frames in detail with their hex dump) and writes them into the
// Paradox table "Qev@@@" (`Line` A255, `NewPage` L, `FrameNr` I), made anew for every print; the reports
// show one record per line. The line builders are plain functions of what the windows show.
#pragma once

#include "analyzer/QevDetail.h"
#include "platform/table/table.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qevano {

inline constexpr const char* PrintTableName = "Qev@@@";

// What a print shows: pairs (mode 0), frame list lines (mode 1), frames in detail (mode 2).
enum PrintMode { PrintPairs = 0, PrintList = 1, PrintDetail = 2 };

// The headings of modes 0 and 1 (the column header of the landscape report).
extern const char* const PairHeading;
extern const char* const ListHeading;

// One record of the print table; an unset NewPage or FrameNr stays null in the table.
struct PrintLine {
    std::string line;
    std::optional<bool> newPage;
    std::optional<std::int32_t> frameNr;
    bool operator==(const PrintLine&) const = default;
};

// Mode 0: one line per station pair row, of its columns 1 to 7 (as the capture window's grid shows them).
std::vector<PrintLine> PairPrintLines(const std::vector<std::array<std::string, 7>>& rows);
// Mode 1: one line per frame list line whose number n lies in from <= n <= to (columns 0 to 6); a line
// whose number cell is no number is left out.
std::vector<PrintLine> ListPrintLines(const std::vector<std::array<std::string, 7>>& lines, long from,
                                      long to);
// Mode 2: the detail rows (label and text), the dump rows except the dump's last one (NewPage on the last
// of them), then 72 tildes; frameNr on every line but the tildes.
std::vector<PrintLine> DetailPrintLines(const std::vector<DetailRow>& rows,
                                        const std::vector<HexDumpRow>& dump, std::int32_t frameNr);

// The print table could not be replaced or written: the message to show.
class PrintTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The three fields of the print table, in their order.
std::vector<platform::table::FieldDef> PrintTableFields();
// Deletes an old print table in `dir`, creates and opens a new one (DeletePrintTable, CreatePrintTable,
// OpenPrintTable). Throws PrintTableError.
void NewPrintTable(platform::table::Table& table, const std::filesystem::path& dir);
// Appends the lines in one batch (a print writes its table once, not once per line); `Line` is cut at
// its 255 characters. Throws PrintTableError.
void AppendPrintLines(platform::table::Table& table, const std::vector<PrintLine>& lines);

} // namespace qevano
