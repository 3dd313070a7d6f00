// project_ok_bench [rounds]: OK on a station of a large project in a running Topaxa (the station table of
// 1,024 rows open in Topaxa, ten connection tables of 1,024 rows held open beside it), against one bare post
// of a row of the same table through the same table object. The OK is one transaction of the project's
// tables, which keeps the station table's rows and blocks as they were before it posts; the open tables that
// it does not change must cost it nothing. Each figure is the median of the rounds; the goal is an OK
// within 1.2 times the post.
#include "BenchSupport.h"
#include "TopaxaBench.h"
#include "common/FormLayout.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using platform::table::Table;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using Clock = BenchClock;

namespace {

constexpr int Doublings = 10; // 1,024 rows
constexpr int OpenTables = 10;

// The table's rows doubled, `times` times over (the rows appended as they are).
void Double(const stdfs::path& dir, const std::string& name, int times) {
    for (int i = 0; i < times; ++i) {
        Table from, to;
        for (Table* t : {&from, &to}) {
            t->setDatabaseName(dir);
            t->setTableName(name);
            t->open();
        }
        to.batchMove(from);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    platform::fs::TempDir program("ok-bench-program"), work("ok-bench-work");
    stdfs::create_directories(program.path() / "Language");
    for (auto lib : {"Deutsch.so", "Englisch.so"})
        platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Language" / lib, program.path() / "Language" / lib);
    stdfs::copy(stdfs::path(SUITE_DIR) / "icon", program.path() / "icon", stdfs::copy_options::recursive);

    // Topaxa on a new Ethernet project with scripted dialogs: a station with a TCP connection.
    ui::ScopedScriptedBoxes boxes;
    StartTopaxaOnNewProject(program.path().string(), (work.path() / "bench.kpj").string(), 1);
    DBForm->OKBitBtn.Click();
    auto& tree = TVForm1->TreeView1;
    ui::TreeNode* lan = tree.Roots().at(0).get();
    tree.UserSelect(lan);
    if (!TVForm1->AddNode(11)) return 1;
    DBForm->OKBitBtn.Click();
    tree.UserSelect(lan->Item(0));
    if (!TVForm1->AddNode(2)) return 1;
    Need<ui::Edit>(*DBForm, "TcpAuftragsnummer0").UserSetText("1");
    DBForm->OKBitBtn.Click();
    if (!boxes->shown.empty()) {
        std::fprintf(stderr, "making the project showed \"%s\"\n", boxes->shown.front().text.c_str());
        return 1;
    }

    // The project made large: 1,024 stations, and ten connection tables of 1,024 rows held open.
    const stdfs::path data = ProjectDataDir();
    const std::string stations = TTVForm1::Info(lan)->ChildTable;
    const std::string connections = TTVForm1::Info(lan->Item(0))->ChildTable;
    DataTable.CloseAllTables();
    Double(data, stations, Doublings);
    Double(data, connections, Doublings);
    std::vector<std::unique_ptr<Table>> open;
    for (int i = 0; i < OpenTables; ++i) {
        const std::string name = "B" + std::to_string(i) + ".db";
        platform::fs::copyFile(data / connections, data / name);
        open.push_back(std::make_unique<Table>());
        open.back()->setDatabaseName(data);
        open.back()->setTableName(name);
        open.back()->open();
    }
    lan->SetExpanded(false);
    lan->SetExpanded(true); // the stations read afresh
    if (lan->Count() != 1 << Doublings) {
        std::fprintf(stderr, "the LAN shows %d stations\n", lan->Count());
        return 1;
    }

    std::vector<double> ok, post;
    Table& family = DataModule1().FamilyTable(NodeStation); // Topaxa's own object of the station table
    for (int r = 0; r < rounds; ++r) {
        // OK on the first station with a new name.
        tree.UserSelect(lan->Item(1));
        tree.UserSelect(lan->Item(0));
        const std::string name = "Station " + std::to_string(r);
        Need<ui::Edit>(*DBForm, "StationStationsname").UserSetText(name);
        auto start = Clock::now();
        DBForm->OKBitBtn.Click();
        ok.push_back(MsSince(start));
        if (!boxes->shown.empty() || TVForm1->Editing()) {
            std::fprintf(stderr, "the OK showed \"%s\"\n",
                         boxes->shown.empty() ? "" : boxes->shown.back().text.c_str());
            return 1;
        }
        Table check;
        check.setDatabaseName(data);
        check.setTableName(stations);
        check.open();
        if (check.fieldByName("Stationsname").asString() != name) {
            std::fprintf(stderr, "the OK did not store the name\n");
            return 1;
        }
        // Bare: one post of the second station's row through the same table object, as the OK posts.
        family.first();
        family.next();
        start = Clock::now();
        family.edit();
        family.fieldByName("Stationsname").setAsString(name);
        family.post();
        post.push_back(MsSince(start));
    }
    const double o = Median(ok), p = Median(post);
    std::printf(
        "%d open tables of %d rows besides the station table, median of %d: one post %.3f ms, OK on a "
        "station %.3f ms; ratio %.2f (goal 1.2)\n",
        OpenTables, 1 << Doublings, rounds, p, o, o / p);
    open.clear();
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return 0;
}
