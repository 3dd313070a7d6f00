/*
 * Produces the label document for the selected module's table and passes it to the printer or the
 * preview. The element table gives both the drawing and the field names, so the constructor needs
 * no list of fields of its own. LabelReportDocument finds the table file, runs the registered
 * report form on it and closes the table again; both commands go through it and do nothing when it
 * returns false.
 */
#include "configurator/reports/RepEtikett1.h"

#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "platform/fs/fs.h"
#include "platform/report/ReportOutput.h"

namespace {

using K = rep::Element::Kind;

// Text elements bear the name of the table field they show, so renaming one changes what is read;
// frame and lines have no name. Operand and text of a row share the same top, for example 8.20 for
// Oper1 and EtikettLine1.
const rep::LabelElement Elements[] = {
    {K::Frame, "", 0.26, 2.12, 69.06, 53.18},         {K::Line, "", 14.29, 2.12, 0.53, 53.18},
    {K::Line, "", 0.26, 7.41, 60.06, 0.53},           {K::Line, "", 0.26, 12.70, 60.06, 0.53},
    {K::Line, "", 0.26, 17.99, 60.06, 0.53},          {K::Line, "", 0.26, 23.28, 60.06, 0.53},
    {K::Line, "", 0.26, 28.58, 60.06, 0.53},          {K::Line, "", 0.26, 33.87, 60.06, 0.53},
    {K::Line, "", 0.26, 39.16, 60.06, 0.53},          {K::Line, "", 0.26, 44.45, 60.06, 0.53},
    {K::Line, "", 0.26, 49.48, 60.06, 0.53},          {K::Text, "Logo", 0.79, 2.91, 0, 0, 9},
    {K::Text, "EtikettTitle", 15.35, 2.91, 0, 0, 7},  {K::Text, "Oper1", 1.06, 8.20, 0, 0, 9},
    {K::Text, "Oper2", 1.06, 13.49, 0, 0, 9},         {K::Text, "Oper3", 1.06, 18.79, 0, 0, 9},
    {K::Text, "Oper4", 1.06, 24.08, 0, 0, 9},         {K::Text, "Oper5", 1.06, 29.37, 0, 0, 9},
    {K::Text, "Oper6", 1.06, 34.66, 0, 0, 9},         {K::Text, "Oper7", 1.06, 39.95, 0, 0, 9},
    {K::Text, "Oper8", 1.06, 45.24, 0, 0, 9},         {K::Text, "Oper9", 0.79, 50.27, 0, 0, 9},
    {K::Text, "EtikettLine1", 15.35, 8.20, 0, 0, 9},  {K::Text, "EtikettLine2", 15.35, 13.49, 0, 0, 9},
    {K::Text, "EtikettLine3", 15.35, 18.79, 0, 0, 9}, {K::Text, "EtikettLine4", 15.35, 24.08, 0, 0, 9},
    {K::Text, "EtikettLine5", 15.35, 29.37, 0, 0, 9}, {K::Text, "EtikettLine6", 15.35, 34.66, 0, 0, 9},
    {K::Text, "EtikettLine7", 15.35, 39.95, 0, 0, 9}, {K::Text, "EtikettLine8", 15.35, 45.24, 0, 0, 9},
    {K::Text, "EtikettLine9", 15.35, 50.27, 0, 0, 9},
};

// On A4 the margins leave 210 - 32.7 - 35.8 = 141.5 mm, enough for two labels of 69.32 mm, and 297
// - 35.6 - 10 = 251.4 mm in height, enough for four of 57.41 mm. Larger margins can cost a row or
// a column.
rep::PageSetup labelPage() {
    rep::PageSetup p;
    p.marginTop = 35.6;
    p.marginBottom = 10.0;
    p.marginLeft = 32.7;
    p.marginRight = 35.8;
    p.columns = 2;
    p.columnGap = 0;
    return p;
}

} // namespace

const rep::LabelLayout& TReportEtikett1::Layout() {
    static const rep::LabelLayout layout{labelPage(), 69.32, 57.41, Elements};
    return layout;
}

TReportEtikett1::TReportEtikett1() : TReportForm("ReportEtikett1", "Etiketten", rep::Orientation::Portrait) {
    Report.printIfEmpty = true;
    // Fills the named elements from the current row; the check passes over frame and lines, which
    // have no field.
    rep::AddLabelBand(Report, Layout(), [this](rep::Band& b) {
        for (auto& e : b.elements)
            if (!e.name.empty()) e.text = S(e.name.c_str());
    });
}

bool LabelReportDocument(rep::Document& document) {
    if (!TVForm1) return false;
    // The selected node goes before the current one, which serves only when nothing is selected.
    ui::TreeNode* node = TVForm1->TreeView1.Selected() ? TVForm1->TreeView1.Selected() : TVForm1->CurrentNode;
    if (!node || TTVForm1::NodeType(node) != NodeModul) return false;
    auto* form = dynamic_cast<TReportEtikett1*>(ui::application().FindForm("ReportEtikett1"));
    if (!form) return false;
    std::string name;
    DBTool.TableOfNode(node, name);
    const std::filesystem::path dir = ProjectDataDir();
    // The stored name may differ in case from the file on disk; the name found there is the one
    // used to open the table below.
    auto file = platform::fs::findCaseInsensitive(dir, name);
    if (name.empty() || !file) return false;
    DataTable.OpenTable(dir.string(), name, NodeModul);
    // Closed first, so that directory and name are not changed on an open table.
    form->Table.close();
    form->Table.setDatabaseName(dir);
    form->Table.setTableName(file->filename().string());
    form->Table.open();
    // The table must stay open until Run returns, since the label texts are read from its rows. On
    // the earlier returns the caller's document is unchanged.
    document = form->Run();
    form->Table.close();
    return true;
}

void PrintLabelReport(int) {
    rep::Document document;
    if (!LabelReportDocument(document)) return;
    // A copy of the main form's print settings, or the defaults without that form; setting one
    // copy below does not alter the dialog.
    platform::ui::PrintRequest request = MForm ? MForm->MPrintDialog.Request : platform::ui::PrintRequest{};
    request.copies = 1;
    rep::output().print(document, request);
}

void PreviewLabelReport(int) {
    rep::Document document;
    if (!LabelReportDocument(document)) return;
    rep::output().preview(document);
}
