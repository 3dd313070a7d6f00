// The label report TReportEtikett1: one label per row of a module table, two columns on an A4 page, four
// labels a column; and the commands that print or preview the labels of the selected module's table.
#pragma once

#include "configurator/reports/ReportForm.h"
#include "platform/report/Labels.h"

class TReportEtikett1 : public TReportForm {
public:
    TReportEtikett1();
    // Topaxa's label: page, size and the places of frame, lines and texts (mm).
    static const rep::LabelLayout& Layout();
};

// Lays out the labels of the selected module's table; false when the node is no module or its table file
// is missing.
bool LabelReportDocument(rep::Document& document);
// The argument is not used.
void PrintLabelReport(int unused = 0);
void PreviewLabelReport(int unused = 0);
