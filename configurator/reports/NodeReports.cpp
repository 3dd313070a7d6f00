#include "configurator/reports/NodeReports.h"

#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/TVForm1.h"
#include "configurator/reports/MPrint.h"
#include "configurator/reports/RepCPUDetail.h"
#include "configurator/reports/RepCPUListe.h"
#include "configurator/reports/RepEthStationDetail.h"
#include "configurator/reports/RepEthStationListe.h"
#include "configurator/reports/RepEthVerbDetail.h"
#include "configurator/reports/RepEthVerbListe.h"
#include "configurator/reports/RepEtikett.h"
#include "configurator/reports/RepEtikett1.h"
#include "configurator/reports/RepFunkDetail.h"
#include "configurator/reports/RepFunkListe.h"
#include "configurator/reports/RepProfibusModulDetail.h"
#include "configurator/reports/RepProfibusModulListe.h"
#include "configurator/reports/RepProfibusSlaveDetail.h"
#include "configurator/reports/RepProfibusSlaveListe.h"
#include "configurator/reports/RepProfibusStationDetail.h"
#include "configurator/reports/RepProfibusStationListe.h"
#include "platform/fs/fs.h"
#include "platform/report/ReportOutput.h"

#include <filesystem>

namespace {

// The report forms by node kind (0 LAN, 1 station, 2 connection, 7 DP master, 8 slave, 9 module, 10 CPU):
// detail, list.
struct Pair {
    int kind;
    const char* detail;
    const char* list;
};
const Pair Reports[] = {
    {0, "ReportFunkDetail", "ReportFunkListe"},
    {1, "ReportEthStationDetail", "ReportEthStationListe"},
    {2, "ReportEthVerbDetail", "ReportEthVerbListe"},
    {7, "ReportProfibusStationDetail", "ReportProfibusStationListe"},
    {8, "ReportProfibusSlaveDetail", "ReportProfibusSlaveListe"},
    {9, "ReportProfibusModulDetail", "ReportProfibusModulListe"},
    {10, "ReportCPUDetail", "ReportCPUListe"},
};

bool detailTicked() {
    return PrintForm && PrintForm->PrintDetail.Checked();
}

ui::TreeNode* selectedNode() {
    if (!TVForm1) return nullptr;
    if (auto* n = TVForm1->TreeView1.Selected()) return n;
    return TVForm1->CurrentNode;
}

} // namespace

TReportForm* ReportOfKind(int kind, bool detail) {
    if (kind >= 2 && kind <= 6) kind = 2;
    for (auto& p : Reports)
        if (p.kind == kind)
            return dynamic_cast<TReportForm*>(ui::application().FindForm(detail ? p.detail : p.list));
    return nullptr;
}

bool NodeReportDocument(rep::Document& document) {
    ui::TreeNode* node = selectedNode();
    if (!node) return false;
    const int kind = TTVForm1::NodeType(node);
    std::string name;
    DBTool.TableOfNode(node, name);
    const std::filesystem::path dir = ProjectDataDir();
    auto file = platform::fs::findCaseInsensitive(dir, name);
    if (name.empty() || !file) return false;
    TReportForm* form = ReportOfKind(kind, detailTicked());
    if (!form) return false;
    // The kind's table is opened as the parameter form opens it (a table of an older structure is rebuilt
    // there); the report reads it through its own table component, so the form's row stays where it was.
    DataTable.OpenTable(dir.string(), name, kind);
    form->Table.close();
    form->Table.setDatabaseName(dir);
    form->Table.setTableName(file->filename().string());
    form->Table.open();
    document = form->Run();
    form->Table.close();
    return true;
}

void PreviewNodeReport(int) {
    rep::Document document;
    if (!NodeReportDocument(document) || document.pages.empty()) return;
    rep::output().preview(document);
}

void PrintNodeReport(int) {
    rep::Document document;
    if (!NodeReportDocument(document) || document.pages.empty()) return;
    platform::ui::PrintRequest request = MForm ? MForm->MPrintDialog.Request : platform::ui::PrintRequest{};
    request.copies = 1;
    rep::output().print(document, request);
}

void CreateReportForms() {
    auto& app = ui::application();
    app.CreateForm<TReportFunkDetail>();
    app.CreateForm<TReportFunkListe>();
    app.CreateForm<TReportEthStationDetail>();
    app.CreateForm<TReportEthStationListe>();
    app.CreateForm<TReportEthVerbDetail>();
    app.CreateForm<TReportEthVerbListe>();
    app.CreateForm<TReportProfibusStationDetail>();
    app.CreateForm<TReportProfibusStationListe>();
    app.CreateForm<TReportProfibusSlaveDetail>();
    app.CreateForm<TReportProfibusSlaveListe>();
    app.CreateForm<TReportProfibusModulDetail>();
    app.CreateForm<TReportProfibusModulListe>();
    app.CreateForm<TReportEtikett1>();
    app.CreateForm<TPrintForm>();
}

void ForgetReportForms() {
    PrintForm = nullptr;
}

void WireReports() {
    // The reports' own hand-overs exist from here on, so that the open ones are listed.
    ReportParts();
    PrintCommands.previewReport = [] { PreviewNodeReport(0); };
    PrintCommands.printReport = [] { PrintNodeReport(0); };
    PrintCommands.previewLabels = [] { PreviewLabelReport(0); };
    PrintCommands.printLabels = [] { PrintLabelReport(0); };
    if (TVForm1) TVForm1->handovers.printReport = [] { PrintNodeReport(0); };
    // Every change of the label grid starts the edit state: Delete and Backspace as well as typed
    // characters (a cell cleared with them was otherwise lost).
    if (DBForm)
        DBForm->GridEtikett.OnKeyDown = [](ui::Component&, std::uint16_t& key, unsigned) {
            if ((key >= ui::VK_DELETE || key == ui::VK_BACK) && TVForm1) TVForm1->BeginEdit();
        };
    DBFormParts().buildLabels = [] {
        // The module's row is its node's place among its siblings.
        auto* node = TVForm1 ? TVForm1->CurrentNode : nullptr;
        int index = 0;
        if (auto* parent = node ? node->Parent() : nullptr) {
            for (auto& c : parent->Children()) {
                if (c.get() == node) break;
                ++index;
            }
        }
        BuildLabelLines(index);
    };
}
