// The test tool of the CPU image and data-block files, on Topaxa as the composition root wires it and the
// program folder of the build:
//   cpuimage export PROJECT.kpj CPU TARGET   the CPU row CPU of the first LAN, selected in the tree, exported
//                                            by the tree's export button (an IEC CPU as image, an S5 CPU as
//                                            data-block file)
//   cpuimage import PROJECT.kpj IMAGE        a new CPU below the first LAN through the import button; prints
//                                            cpu=ROW
// Status 0; otherwise 1, and message=N for the message shown.
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/TVForm1.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ui = platform::ui;
namespace stdfs = std::filesystem;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: cpuimage export PROJECT.kpj CPU TARGET | import PROJECT.kpj IMAGE\n");
    return 2;
}

// The number of the message box's text (5000 to 7999), 0 when it is none of them.
unsigned NumberOf(const std::string& text) {
    for (unsigned n = 5000; n < 8000; ++n)
        if (LoadMessage(n) == text) return n;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string command = argv[1];
    if ((command == "export" && argc != 5) || (command == "import" && argc != 4) ||
        (command != "export" && command != "import"))
        return Usage();
    const stdfs::path project = stdfs::absolute(argv[2]);
    const std::string file = stdfs::absolute(argv[argc - 1]).string();

    ui::ScopedScriptedBoxes boxes;
    auto& app = ui::application();
    auto dialogs = std::make_unique<ui::ScriptedFileDialogs>();
    auto* d = dialogs.get();
    app.setFileDialogs(std::move(dialogs));
    app.setModal(std::make_unique<ui::ScriptedModal>());
    RunMainBlock(SUITE_DIR, {}, WireTopaxa);
    SetProjectPath(project.parent_path().string(), project.filename().string());
    OpenProject(false);

    int status = 0;
    if (!TVForm1 || TVForm1->TreeView1.Roots().empty()) {
        std::fprintf(stderr, "cpuimage: the project has no LAN\n");
        status = 1;
    } else {
        ui::TreeNode* lan = TVForm1->TreeView1.Roots().front().get();
        lan->SetExpanded(true);
        TVForm1->ExpandFully(lan);
        if (command == "export") {
            const int row = std::atoi(argv[3]);
            if (row < 0 || row >= lan->Count()) {
                std::fprintf(stderr, "cpuimage: the LAN has no CPU %d\n", row);
                status = 1;
            } else {
                TVForm1->TreeView1.UserSelect(lan->Item(row));
                d->answer(file);
                TVForm1->BBExport.Click();
            }
        } else {
            TVForm1->TreeView1.UserSelect(lan);
            const int before = lan->Count();
            d->answer(file);
            TVForm1->BBImport.Click();
            if (lan->Count() > before) std::printf("cpu=%d\n", lan->Item(lan->Count() - 1)->Index());
        }
    }
    for (const auto& shown : boxes->shown) {
        std::printf("message=%u\n", NumberOf(shown.text));
        status = 1;
    }
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return status;
}
