// The test tool of the CPU image and data-block files, on Topaxa as the composition root wires it and the
// program folder of the build:
//   cpuimage export PROJECT.kpj CPU TARGET   the CPU row CPU of the first LAN, selected in the tree, exported
//                                            by the tree's export button (an IEC CPU as image, an S5 CPU as
//                                            data-block file)
//   cpuimage import PROJECT.kpj IMAGE        a new CPU below the first LAN through the import button; prints
//                                            cpu=ROW
// Status 0; otherwise 1, and for each message shown its text (message: TEXT) and number (message=N).
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/TVForm1.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "configurator/wiring/tools/ShownMessages.h"
#include "platform/process/cmdline.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ui = platform::ui;
namespace stdfs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<std::vector<std::string>> commands;
    int row = 0;
    platform::cmdline::Parser args(
        "cpuimage", "export PROJECT.kpj CPU TARGET | import PROJECT.kpj IMAGE",
        "A CPU's image or data-block file as Topaxa's tree makes it, on the program folder of the build:\n"
        "export writes the CPU of row CPU (from 0) of the first LAN to TARGET (an IEC CPU as image, an S5\n"
        "CPU as data-block file); import reads IMAGE into a new CPU below the first LAN and prints cpu=ROW.\n"
        "Status 0; otherwise 1, and message: TEXT and message=N for each message shown.\n");
    args.Commands({{"export", 3}, {"import", 2}}, commands, 1).Check([&]() -> std::string {
        if (commands.size() > 1) return "one command at a time";
        if (commands[0][0] == "export") {
            auto n = platform::cmdline::ReadNumber(commands[0][2], 0, 2147483647);
            if (!n) return "CPU " + commands[0][2] + ": not a row number";
            row = static_cast<int>(*n);
        }
        return "";
    });
    if (auto end = args.Parse(argc, argv)) return *end;
    const std::string command = commands[0][0];
    const stdfs::path project = stdfs::absolute(commands[0][1]);
    const std::string file = stdfs::absolute(commands[0].back()).string();
    if (!tool_messages::SomethingAt(project)) {
        std::fprintf(stderr, "cpuimage: no project %s\n", project.c_str());
        return 1;
    }

    ui::ScopedScriptedBoxes boxes;
    auto& app = ui::application();
    auto dialogs = std::make_unique<ui::ScriptedFileDialogs>();
    auto* d = dialogs.get();
    app.setFileDialogs(std::move(dialogs));
    app.setModal(std::make_unique<ui::ScriptedModal>());
    RunMainBlock(SUITE_DIR, {}, WireTopaxa);
    SetProjectPath(project.parent_path().string(), project.filename().string());
    // A refused open, and a table that cannot be read on the way, is shown as Topaxa shows it: the tool
    // stops there, with that message as its only word.
    const bool opened = tool_messages::AsUser([] { OpenProject(false); }) && MGlobalRecord.ProjectOpen == 1;

    int status = 0;
    if (!opened || !TVForm1 || TVForm1->TreeView1.Roots().empty()) {
        if (opened) std::fprintf(stderr, "cpuimage: the project has no LAN\n");
        status = 1;
    } else if (!tool_messages::AsUser([&] {
                   ui::TreeNode* lan = TVForm1->TreeView1.Roots().front().get();
                   lan->SetExpanded(true);
                   TVForm1->ExpandFully(lan);
               })) {
        status = 1;
    } else {
        ui::TreeNode* lan = TVForm1->TreeView1.Roots().front().get();
        if (command == "export") {
            if (row < 0 || row >= lan->Count()) {
                std::fprintf(stderr, "cpuimage: the LAN has no CPU %d\n", row);
                status = 1;
            } else {
                TVForm1->TreeView1.UserSelect(lan->Item(row));
                d->answer(file);
                tool_messages::Click(TVForm1->BBExport);
            }
        } else {
            TVForm1->TreeView1.UserSelect(lan);
            const int before = lan->Count();
            d->answer(file);
            tool_messages::Click(TVForm1->BBImport);
            if (lan->Count() > before) std::printf("cpu=%d\n", lan->Item(lan->Count() - 1)->Index());
        }
    }
    for (const auto& shown : boxes->shown) {
        tool_messages::PrintTextAndNumberOf(shown.text);
        status = 1;
    }
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return status;
}
