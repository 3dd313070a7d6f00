// The label report TReportEtikett1 of Corla: one label per record of the label table "E@@@", two columns on
// an A4 page, four labels a column; and the data module that holds the label table.
#pragma once

#include "platform/report/Labels.h"
#include "platform/report/Report.h"
#include "platform/table/table.h"

#include <string>

namespace rep = platform::report;

// The data module: the label table component that the label run fills and the report reads.
class TDataModule1 {
public:
    platform::table::Table Table1;
};

// The label font of the nine text lines: name, size in points and style (platform::ui FontStyle flags).
struct LabelFont {
    std::string Name = "ARIAL";
    int Size = 8;
    unsigned Style = 0;
};

class TReportEtikett1 {
public:
    explicit TReportEtikett1(platform::table::Table& table);
    // Corla's label: page, size and the places of frame, lines and texts (mm).
    static const rep::LabelLayout& Layout();

    rep::Report QR;

    // Gives the text lines EtikettLine0 to EtikettLine8 the label font.
    void ApplyLabelFont(const LabelFont& font);
    // Lays the labels out over the records of the table (opened by the label run).
    rep::Document Run();

private:
    platform::table::Table& table_;
};
