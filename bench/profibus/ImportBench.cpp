// dpimage_import_bench [rounds]: the import of a DP master image of 20 slaves with 8 modules each through the
// tree's import button of a running Topaxa (every record posted as the import reads it, the tree, the maps,
// the labels), against writing the same rows into fresh tables in one batch per table. Each figure is the
// median of the rounds; each round imports under a new LAN.
#include "BenchSupport.h"
#include "TopaxaBench.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiDPExp.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using platform::table::Table;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using Clock = BenchClock;

namespace {

constexpr int Slaves = 20, Modules = 8;

// The rows of a project table copied into a fresh table of the same fields in one batch.
void CopyInOneBatch(const stdfs::path& from, const std::string& table, const stdfs::path& to) {
    Table in;
    in.setDatabaseName(from);
    in.setTableName(table);
    in.open();
    Table out;
    CreateTable(out, to, table.c_str(), in.fieldDefs());
    platform::table::BatchScope batch(&out);
    for (in.first(); !in.eof(); in.next()) {
        out.append();
        for (int i = 0; i < in.fieldCount(); ++i)
            if (!in.field(i).isNull()) out.field(i).setAsString(in.field(i).asString());
        out.post();
    }
    batch.end();
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    platform::fs::TempDir program("import-bench-program"), work("import-bench-work"),
        copies("import-bench-rows");
    stdfs::create_directories(program.path() / "Language");
    for (auto lib : {"Deutsch.so", "Englisch.so"})
        platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Language" / lib, program.path() / "Language" / lib);
    stdfs::copy(stdfs::path(SUITE_DIR) / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
    stdfs::copy(stdfs::path(SUITE_DIR) / "icon", program.path() / "icon", stdfs::copy_options::recursive);
    platform::fs::copyFile(stdfs::path(SUITE_DIR) / "img.2bf", program.path() / "img.2bf");

    // Topaxa on a new Profibus project: master 2 with 20 slaves "DPQ20" (3 to 22) of 8 one-byte input
    // modules each (inputs 0 to 159), exported once.
    ui::ScopedScriptedBoxes boxes;
    auto* d = StartTopaxaOnNewProject(program.path().string(), (work.path() / "bench.kpj").string(), 2).files;
    DBForm->OKBitBtn.Click();
    auto& tree = TVForm1->TreeView1;
    tree.UserSelect(tree.Roots().at(0).get());
    ui::TreeNode* master = TVForm1->AddNode(12);
    if (!master) return 1;
    DBForm->MasterAdresse.UserType("2");
    DBForm->OKBitBtn.Click();
    for (int s = 0; s < Slaves; ++s) {
        tree.UserSelect(master);
        ui::TreeNode* slave = TVForm1->AddNode(13);
        if (!slave) return 1;
        DBForm->SlaveFamilie.UserType("I/O");
        DBForm->Stationstyp.UserType("DPQ20");
        DBForm->SlaveAdresse.UserType(std::to_string(3 + s));
        DBForm->OKBitBtn.Click();
        for (int i = 0; i < Modules; ++i) {
            tree.UserSelect(slave);
            if (!TVForm1->AddNode(14)) return 1;
            DBForm->ModulTyp.UserType("8DI DC24V");
            DBForm->ModulEAdr.UserType(std::to_string(s * Modules + i));
            DBForm->OKBitBtn.Click();
        }
    }
    // The bus timing's results, as its calculation stores them.
    {
        Table lan;
        lan.setDatabaseName(ProjectDataDir());
        lan.setTableName("LANS.DB");
        lan.open();
        lan.first();
        lan.edit();
        for (auto [field, value] : {std::pair{"Ttr", 4000}, {"DCT", 100}, {"WDF1", 10}, {"WDF2", 10}})
            lan.fieldByName(field).setAsInteger(value);
        lan.post();
    }
    tree.UserSelect(master);
    const std::string image = (work.path() / "bench.2bf").string();
    if (ProfiDPExp.ExportFile(ProjectDataDir(), image) != 0 || !boxes->shown.empty()) {
        std::fprintf(stderr, "the export failed: %s\n",
                     boxes->shown.empty() ? "" : boxes->shown[0].text.c_str());
        return 1;
    }

    std::vector<double> import, batch;
    for (int r = 0; r < rounds; ++r) {
        tree.UserSelect(tree.Roots().at(0).get());
        if (!TVForm1->AddNode(10)) return 1;
        DBForm->OKBitBtn.Click();
        ui::TreeNode* lan = tree.Roots().back().get();
        tree.UserSelect(lan);
        d->answer(image);
        auto start = Clock::now();
        TVForm1->BBImportClick();
        import.push_back(MsSince(start));
        ui::TreeNode* imported = lan->Count() == 1 ? lan->Item(0) : nullptr;
        if (!imported || imported->Count() != Slaves || imported->Item(Slaves - 1)->Count() != Modules) {
            std::fprintf(stderr, "the import made %d masters\n", lan->Count());
            return 1;
        }
        // Every module's input byte occupied in the new master's map.
        {
            Table host;
            host.setDatabaseName(ProjectDataDir());
            host.setTableName(TTVForm1::Info(lan)->ChildTable);
            host.open();
            host.first();
            const auto map = host.fieldByName("EMapping").asBytes();
            const long occupied = std::count(map.begin(), map.begin() + Slaves * Modules, 1);
            if (occupied != Slaves * Modules) {
                std::fprintf(stderr, "the imported map holds %ld module bytes\n", occupied);
                return 1;
            }
        }
        // The same rows: the master's table, its slave table, the 20 module tables, one batch each.
        std::vector<std::string> tables = {TTVForm1::Info(lan)->ChildTable,
                                           TTVForm1::Info(imported)->ChildTable};
        for (int s = 0; s < Slaves; ++s)
            tables.push_back(TTVForm1::Info(imported->Item(s))->ChildTable);
        const stdfs::path to = copies.path() / std::to_string(r);
        stdfs::create_directories(to);
        start = Clock::now();
        for (const std::string& t : tables)
            CopyInOneBatch(ProjectDataDir(), t, to);
        batch.push_back(MsSince(start));
    }
    const double i = Median(import), b = Median(batch);
    std::printf("%d slaves x %d modules, median of %d: import %.1f ms, the same rows in one batch per table "
                "%.1f ms; ratio %.2f (goal 10)\n",
                Slaves, Modules, rounds, i, b, i / b);
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return 0;
}
