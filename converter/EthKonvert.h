// The Ethernet conversions between a station row with its connection rows and a CP image: the export
// builds the image, the import turns an image into the values of the station row and of one new row per
// connection, each with the callback that reports it. Neither touches a table; the table binding in
// Konvert does that.
#pragma once

#include "protocol/cpimage/CpImage.h"
#include "converter/KonvertRow.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tpx {

// Results of the conversions besides the image statuses (250, 252, 253, 254, -2, -4) and a callback's.
enum KonvertResult : int {
    kKonvertOk = 0,
    kKonvertFileNotCreated = 5, // the image file cannot be created or written
    // A failure that the image statuses do not name: a table that cannot be opened or read, a station
    // row past the end of its table, more connections than the image holds, a damaged block in an image.
    kKonvertFailed = 10,
};

// Callback kinds of the imports.
enum ImportKind : int {
    kKindStation = 11,
    kKindSerialStation = 15,
    kKindSerialConnection = 16,
};

// A row that an import appends, and the callback that follows it.
struct ImportedRow {
    RowValues values;
    int kind = 0;
    std::string name; // UTF-8
};

struct ImageImport {
    RowValues station;
    std::string stationName; // the header's 19 characters, trailing blanks kept (UTF-8)
    std::vector<ImportedRow> connections;
};

// Builds the image of an Ethernet station and its connection rows (nullptr: no connection table).
// Result 0, 252 (no memory) or kKonvertFailed (more than 127 connection rows).
int BuildEthernetImage(const RowReader& station, const std::vector<MemoryRow>* connections,
                       cpimage::CpImage& image);

// Reads a validated Ethernet image. Result 0, or kKonvertFailed for a damaged connection block or
// record; then `out` holds nothing that should be written.
int ParseEthernetImage(const cpimage::CpImage& image, ImageImport& out);

// Header texts read back into the station's text fields (shared by both kinds of station).
void importHeaderTexts(const cpimage::CpImage& image, RowValues& station, std::string& stationName);
cpimage::Bytes exportHeader(const RowReader& station, bool withMac);

// Reads one connection block (the cursor on its head) into a row; `hasRow` false for a block without a
// head record. False for a damaged record.
using ConnectionReader = bool (*)(const cpimage::CpImage& image, cpimage::RecordCursor block,
                                  ImportedRow& row, bool& hasRow);
// Reads the connection blocks of the given kinds in directory order, passing over the others. At a
// damaged block or record the rows are dropped and the result is kKonvertFailed.
int importConnections(const cpimage::CpImage& image, std::initializer_list<std::uint8_t> kinds,
                      ConnectionReader read, std::vector<ImportedRow>& rows);

} // namespace tpx
