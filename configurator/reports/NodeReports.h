// Preview and print of the selected tree node's report: the table that holds the node, opened as its
// kind's table, run through the kind's detail or list report (as the print options say) and shown in the
// preview window or sent to the printer chosen in the printer dialog.
#pragma once

#include "configurator/reports/ReportForm.h"

// The argument is not used.
void PreviewNodeReport(int unused = 0);
void PrintNodeReport(int unused = 0);

// The report form of a node kind, detail or list; nullptr for a kind above 10 or a form not created.
TReportForm* ReportOfKind(int kind, bool detail);

// Lays out the report of the selected node; false when there is nothing to print (no selection, no table
// file, a kind above 10).
bool NodeReportDocument(rep::Document& document);

// Start-up: creates the print options dialog and the report forms (the CPU reports come with the main
// forms); Forget clears the global instances when the forms are destroyed.
void CreateReportForms();
void ForgetReportForms();

// The composition root's part: the main window's and the tree's print commands, the parameter form's
// label lines.
void WireReports();
