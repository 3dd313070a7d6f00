// Import of a CPU image with the most modules an image holds (32) through TCPUImp.Import in a running
// Topaxa (the CPU row with its maps, one module node and row per module), against the same 32 module rows
// posted into a new module table in one table batch. Each figure is the median of several rounds.
// Run by hand: build/bench/cpuimage_bench [rounds].
#include "BenchSupport.h"
#include "TopaxaBench.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/ethernet/CPUImp.h"
#include "configurator/ethernet/CpuImageLayout.h"
#include "configurator/ethernet/CpuModuleTypes.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/bytes/bytes.h"
#include "platform/fs/fs.h"
#include "platform/table/schemas/schemas.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <cstdio>
#include <cstdlib>

using platform::table::Table;
namespace L = cpuimage;
namespace schemas = platform::table::schemas;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using Clock = BenchClock;

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
    platform::fs::TempDir program("cpuimage-bench-program"), work("cpuimage-bench-work");
    stdfs::create_directories(program.path() / "Language");
    for (auto lib : {"Deutsch.so", "Englisch.so"})
        platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Language" / lib, program.path() / "Language" / lib);
    for (const char* folder : {"GSD", "icon"})
        stdfs::copy(stdfs::path(SUITE_DIR) / folder, program.path() / folder, stdfs::copy_options::recursive);

    // The image: 32 digital and analog modules at their own addresses, each with parameter bytes.
    platform::bytes::Writer w(platform::bytes::Bytes(L::ImageSize, 0));
    w.putLe16(L::MarkWord, L::Mark);
    for (std::size_t i = 0; i < L::DescriptorCount * L::DescriptorSize; ++i)
        w.putU8(L::Descriptors + i, 0xFF);
    w.putU8(L::ModuleCount, L::MaxModules);
    for (int k = 0; k < L::MaxModules; ++k) {
        const std::string type = k % 4 == 3 ? "2AI U/I" : "8DI DC24V";
        for (std::size_t i = 0; i < type.size(); ++i)
            w.putU8(L::ModulTyp(k) + i, static_cast<std::uint8_t>(type[i]));
        w.putLe16(L::IAdress(k), static_cast<std::uint16_t>(k % 4 == 3 ? 128 + 4 * k : k));
        w.putLe16(L::OAdress(k), L::NoAddress);
        w.putLe16(L::ParameterCount(k), 1);
        w.putU8(L::ParameterBytes(k), static_cast<std::uint8_t>(k));
    }
    const std::uint8_t areas[7] = {0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF};
    for (std::size_t i = 0; i < 7; ++i)
        w.putU8(L::SlaveAreas + i, areas[i]);
    for (std::size_t off = L::ResInputVon; off < L::ResOutputBis + 8; off += 2)
        w.putLe16(off, L::NoAddress);
    w.putLe16(L::CpuTyp, 101);
    const std::string name = "Bench";
    w.putU8(L::CpuName, static_cast<std::uint8_t>(name.size()));
    for (std::size_t i = 0; i < name.size(); ++i)
        w.putU8(L::CpuName + 1 + i, static_cast<std::uint8_t>(name[i]));
    const auto image = work.path() / "bench.cfg";
    if (!platform::fs::atomicReplace(
            image, std::string_view(reinterpret_cast<const char*>(w.bytes().data()), w.bytes().size())))
        return 1;

    // Topaxa on a new CPU-bus project, with scripted dialogs.
    ui::ScopedScriptedBoxes boxes;
    StartTopaxaOnNewProject(program.path().string(), (work.path() / "bench.kpj").string(), 0);
    const std::string data = ProjectDataDir();
    ui::TreeNode* lan = TVForm1->TreeView1.Roots().at(0).get();
    DBForm->OKBitBtn.Click();

    std::vector<double> batch, through;
    for (int r = 0; r < rounds; ++r) {
        // Through the tree: a new CPU node below the LAN, then the import into it.
        TVForm1->TreeView1.UserSelect(lan);
        ui::TreeNode* node = TVForm1->AddNode(17);
        if (!node) return 1;
        auto start = Clock::now();
        const int status = CPUImp.Import(node, data, image.string());
        through.push_back(MsSince(start));
        if (status != 0 || node->Count() != L::MaxModules || !boxes->shown.empty()) {
            std::fprintf(stderr, "the import gave %d with %d nodes, %zu messages\n", status, node->Count(),
                         boxes->shown.size());
            for (const auto& b : boxes->shown)
                std::fprintf(stderr, "%s\n", b.text.c_str());
            return 1;
        }
        // The same rows into a new module table, posted in one batch.
        DataTable.CloseAllTables();
        Table source, target;
        source.setDatabaseName(data);
        source.setTableName(TTVForm1::Info(node)->ChildTable);
        source.open();
        CreateTable(target, data, ("B" + std::to_string(r) + ".db").c_str(),
                    schemas::fieldsOf(schemas::Family::DPModul));
        start = Clock::now();
        target.beginBatch();
        for (source.first(); !source.eof(); source.next()) {
            target.append();
            for (int f = 0; f < source.fieldCount(); ++f)
                if (!source.field(f).isNull()) target.field(f).setAsString(source.field(f).asString());
            target.fieldByName("Parameter").setAsBytes(source.fieldByName("Parameter").asBytes());
            target.post();
        }
        target.endBatch();
        batch.push_back(MsSince(start));
    }
    const double b = Median(batch), t = Median(through);
    std::printf("%d modules, median of %d: rows in one batch %.2f ms, TCPUImp.Import %.2f ms; ratio %.1f\n",
                L::MaxModules, rounds, b, t, t / b);
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return 0;
}
