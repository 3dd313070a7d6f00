// Import of a CP image with the most connections an image holds (127) through TEthImp.Import in a running
// Topaxa (the station node, its record and one node per connection), against the bare Konvert import of
// the same file into the same tables, in the same run. Each figure is the median of several rounds.
// Run by hand: build/bench/ethernet_bench [rounds].
#include "BenchSupport.h"
#include "KonvertFixture.h"
#include "TopaxaBench.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/TVForm1.h"
#include "configurator/ethernet/EthImpExp.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "converter/KonvertTables.h"
#include "converter/include/tpx32.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/table/schemas/schemas.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using platform::table::Table;
namespace schemas = platform::table::schemas;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using Clock = BenchClock;

namespace {

constexpr int Connections = 127;

int32_t quiet(int32_t, const char*) {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
    platform::fs::TempDir program("ethernet-bench-program"), work("ethernet-bench-work");
    stdfs::create_directories(program.path() / "Language");
    for (auto lib : {"Deutsch.so", "Englisch.so"})
        platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Language" / lib, program.path() / "Language" / lib);
    platform::fs::copyFile(stdfs::path(SUITE_DIR) / "tpx32.so", program.path() / "tpx32.so");
    auto lib = platform::dynlib::Library::load(program.path(), "tpx32.dll");
    auto konvert = lib.loaded() ? lib.bind<KonvertFct>("Konvert") : nullptr;
    if (!konvert) {
        std::fprintf(stderr, "tpx32 cannot be loaded: %s\n", lib.error().c_str());
        return 1;
    }

    // The image: a station with 127 connections of the fixture's kinds.
    const auto image = work.path() / "cp.tpx";
    {
        const auto dir = work.path() / "source";
        stdfs::create_directories(dir);
        Table s, v;
        CreateTable(s, dir, "S0.db", schemas::fieldsOf(schemas::Family::Station));
        s.append();
        tpx::applyValues(s, fixture::stationRow());
        s.post();
        CreateTable(v, dir, "V0.db", schemas::fieldsOf(schemas::Family::Connection));
        const auto kinds = fixture::connectionRows();
        v.beginBatch();
        for (int i = 0; i < Connections; ++i) {
            tpx::RowValues row = kinds[static_cast<std::size_t>(i) % kinds.size()];
            row.setText("Verbindungsname", "Verbindung " + std::to_string(i));
            v.append();
            tpx::applyValues(v, row);
            v.post();
        }
        v.endBatch();
        s.close();
        v.close();
        if (konvert(image.c_str(), dir.c_str(), "S0.db", 0, "V0.db", KONVERT_EXPORT_ETHERNET, nullptr))
            return 1;
    }

    // Topaxa on a new Ethernet project, with scripted dialogs.
    ui::ScopedScriptedBoxes boxes;
    StartTopaxaOnNewProject(program.path().string(), (work.path() / "bench.kpj").string(), 1);
    const std::string data = ProjectDataDir();
    ui::TreeNode* lan = TVForm1->TreeView1.Roots().at(0).get();

    std::vector<double> bare, through;
    for (int r = 0; r < rounds; ++r) {
        // Through the tree: a new station node below the LAN, then the import into it.
        TVForm1->TreeView1.UserSelect(lan);
        ui::TreeNode* node = TVForm1->AddNode(11);
        if (!node) return 1;
        auto start = Clock::now();
        const int status = EthImp.Import(node, data, image.string());
        through.push_back(MsSince(start));
        if (status != 0 || node->Count() != Connections) {
            std::fprintf(stderr, "the import gave %d with %d nodes\n", status, node->Count());
            return 1;
        }
        // Bare: the same file into the same station table, a new connection table.
        DataTable.CloseAllTables();
        const std::string table = "B" + std::to_string(r) + ".db";
        start = Clock::now();
        if (konvert(image.c_str(), data.c_str(), "S0.db", node->Index(), table.c_str(),
                    KONVERT_IMPORT_ETHERNET, quiet))
            return 1;
        bare.push_back(MsSince(start));
    }
    const double b = Median(bare), t = Median(through);
    std::printf("%d connections, median of %d: bare Konvert %.2f ms, TEthImp.Import %.2f ms; ratio %.2f\n",
                Connections, rounds, b, t, t / b);
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return 0;
}
