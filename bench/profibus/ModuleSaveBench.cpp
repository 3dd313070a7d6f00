// module_save_bench [rounds]: OK on a module of a slave that holds 64 modules in a running Topaxa (the
// checks, the maps of the master, the post and the slot renumbering of the module table in one batch),
// against one bare post of a row of the same table. Each figure is the median of the rounds.
#include "BenchSupport.h"
#include "TopaxaBench.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/TVForm1.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using platform::table::Table;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using Clock = BenchClock;

namespace {

constexpr int Modules = 64;

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    platform::fs::TempDir program("module-bench-program"), work("module-bench-work");
    stdfs::create_directories(program.path() / "Language");
    for (auto lib : {"Deutsch.so", "Englisch.so"})
        platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Language" / lib, program.path() / "Language" / lib);
    stdfs::copy(stdfs::path(SUITE_DIR) / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
    stdfs::copy(stdfs::path(SUITE_DIR) / "icon", program.path() / "icon", stdfs::copy_options::recursive);
    // The shipped "DPQ20" takes 16 modules; the bench's copy of its file takes 64, and so numbers its slots
    // up to 64 (the slave counts them from 1).
    int copies = 0;
    for (const auto& entry : stdfs::recursive_directory_iterator(program.path() / "GSD")) {
        if (entry.path().filename() != "TELKAR07.gsd") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        bool changed = true;
        for (auto [from, to] : {std::pair{"Max_Module = 16", "Max_Module = 64"},
                                std::pair{"ExtUserPrmData = 10 \"[SlotNumber]\"\r\nUnsigned8 0 0-63",
                                          "ExtUserPrmData = 10 \"[SlotNumber]\"\r\nUnsigned8 0 0-64"}}) {
            const auto at = text.find(from);
            changed = changed && at != std::string::npos;
            if (at != std::string::npos) text.replace(at, std::string_view(from).size(), to);
        }
        if (!changed) {
            std::fprintf(stderr, "%s has not the module count and slot range this bench changes\n",
                         entry.path().c_str());
            return 1;
        }
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
        ++copies;
    }
    if (copies == 0) {
        std::fprintf(stderr, "no TELKAR07.gsd in the program folder's GSD folders\n");
        return 1;
    }

    // Topaxa on a new Profibus project with scripted dialogs: master 2, slave 3 "DPQ20" with 64 one-byte
    // input modules at 0 to 63.
    ui::ScopedScriptedBoxes boxes;
    StartTopaxaOnNewProject(program.path().string(), (work.path() / "bench.kpj").string(), 2);
    DBForm->OKBitBtn.Click();
    auto& tree = TVForm1->TreeView1;
    ui::TreeNode* lan = tree.Roots().at(0).get();
    tree.UserSelect(lan);
    ui::TreeNode* master = TVForm1->AddNode(12);
    if (!master) {
        std::fprintf(stderr, "no master node (%zu roots)\n", tree.Roots().size());
        return 1;
    }
    DBForm->MasterAdresse.UserType("2");
    DBForm->OKBitBtn.Click();
    tree.UserSelect(master);
    ui::TreeNode* slave = TVForm1->AddNode(13);
    if (!slave) {
        std::fprintf(stderr, "no slave node\n");
        return 1;
    }
    DBForm->SlaveFamilie.UserType("I/O");
    DBForm->Stationstyp.UserType("DPQ20");
    DBForm->SlaveAdresse.UserType("3");
    DBForm->OKBitBtn.Click();
    for (int i = 0; i < Modules; ++i) {
        tree.UserSelect(slave);
        if (!TVForm1->AddNode(14)) {
            std::fprintf(stderr, "no module node %d\n", i);
            return 1;
        }
        DBForm->ModulTyp.UserType("8DI DC24V");
        DBForm->ModulEAdr.UserType(std::to_string(i));
        DBForm->OKBitBtn.Click();
    }
    if (slave->Count() != Modules || !boxes->shown.empty()) {
        std::fprintf(stderr, "the slave holds %d modules; %zu messages shown, the first \"%s\"\n",
                     slave->Count(), boxes->shown.size(),
                     boxes->shown.empty() ? "" : boxes->shown.front().text.c_str());
        return 1;
    }
    const std::string data = ProjectDataDir();
    const std::string modules = TTVForm1::Info(slave)->ChildTable;

    std::vector<double> save, post;
    for (int r = 0; r < rounds; ++r) {
        // OK on the middle module with a new input address (moved between 32 and 100 and back).
        tree.UserSelect(slave->Item(Modules / 2));
        DBForm->ModulEAdr.UserType(r % 2 ? "32" : "100");
        auto start = Clock::now();
        DBForm->OKBitBtn.Click();
        save.push_back(MsSince(start));
        if (!boxes->shown.empty()) {
            std::fprintf(stderr, "the save showed \"%s\"\n", boxes->shown.back().text.c_str());
            return 1;
        }
        // Bare: one post of a row of the same table.
        Table t;
        t.setDatabaseName(data);
        t.setTableName(modules);
        t.open();
        t.first();
        t.moveBy(Modules / 2);
        if (t.fieldByName("I_Adress").asInteger() != (r % 2 ? 32 : 100)) {
            std::fprintf(stderr, "the save did not store the new address\n");
            return 1;
        }
        start = Clock::now();
        t.edit();
        t.fieldByName("I_Adress").setAsInteger(r % 2 ? 32 : 100);
        t.post();
        post.push_back(MsSince(start));
        t.close();
    }
    const double s = Median(save), p = Median(post);
    std::printf("%d modules, median of %d: one post %.3f ms, OK on a module %.3f ms; ratio %.2f (goal 4)\n",
                Modules, rounds, p, s, s / p);
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return 0;
}
