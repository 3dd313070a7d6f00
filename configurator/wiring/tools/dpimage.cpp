// The test tool of the DP master image: `dpimage export PROJECT.kpj MASTER TARGET` opens the project in a
// Topaxa without windows on the program folder build/suite, selects row MASTER (from 0) of the master table
// of the project's first Profibus LAN and exports it to TARGET (and its label file beside it), as the tree's
// export command does. It prints each message shown, its text (message: TEXT) and its number (message=N),
// and ends with 0 when the export succeeded.
// `dpimage import PROJECT.kpj IMAGE` selects that LAN and imports IMAGE under a new master through the
// tree's import button; it prints the open's messages, "change", then master=ROW for the new master and the
// import's messages, and ends with 0 when the import showed no message.
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/Lans.h"
#include "configurator/profibus/ProfiDPExp.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "configurator/wiring/tools/ShownMessages.h"
#include "platform/table/table.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include "platform/process/cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ui = platform::ui;
namespace stdfs = std::filesystem;

namespace {

// The first root whose LAN record is a Profibus LAN.
ui::TreeNode* FirstProfibusLan() {
    platform::table::Table lans;
    lans.setDatabaseName(ProjectDataDir());
    lans.setTableName(LanTableName);
    lans.open();
    int index = 0;
    for (lans.first(); !lans.eof(); lans.next(), ++index)
        if (lans.fieldByName("LanTyp").asInteger() == LanTypProfibus)
            return TVForm1->TreeView1.Roots().at(static_cast<std::size_t>(index)).get();
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<std::string>> commands;
    int master = 0;
    platform::cmdline::Parser args(
        "dpimage", "export PROJECT.kpj MASTER TARGET | import PROJECT.kpj IMAGE",
        "The DP master image as Topaxa's tree makes it, on the program folder of the build: export writes\n"
        "row MASTER (from 0) of the first Profibus LAN's masters to TARGET and its label file beside it;\n"
        "import reads IMAGE under a new master of that LAN and prints master=ROW (\"change\" before the\n"
        "import, after what the open showed). Each message shown is printed as message: TEXT and\n"
        "message=N; status 0 when the export succeeded or the import showed no message.\n");
    args.Commands({{"export", 3}, {"import", 2}}, commands, 1).Check([&]() -> std::string {
        if (commands.size() > 1) return "one command at a time";
        if (commands[0][0] == "export") {
            auto n = platform::cmdline::ReadNumber(commands[0][2], 0, 2147483647);
            if (!n) return "MASTER " + commands[0][2] + ": not a row number";
            master = static_cast<int>(*n);
        }
        return "";
    });
    if (auto end = args.Parse(argc, argv)) return *end;
    const std::string command = commands[0][0];
    const stdfs::path project = stdfs::absolute(commands[0][1]);
    const std::string target = stdfs::absolute(commands[0].back()).string();
    if (!tool_messages::SomethingAt(project)) {
        std::fprintf(stderr, "dpimage: no project %s\n", project.c_str());
        return 2;
    }
    ui::ScopedScriptedBoxes boxes;
    auto& app = ui::application();
    auto dialogs = std::make_unique<ui::ScriptedFileDialogs>();
    auto* d = dialogs.get();
    app.setFileDialogs(std::move(dialogs));
    app.setModal(std::make_unique<ui::ScriptedModal>());
    RunMainBlock(SUITE_DIR, {}, WireTopaxa);
    d->answer(project.string());
    tool_messages::Click(MForm->BBOpen);
    int result = 1;
    // A refused open, and a table that cannot be read, has been shown as Topaxa shows it: the tool stops
    // there, with that message as its only word.
    ui::TreeNode* lan = nullptr;
    const bool opened = MGlobalRecord.ProjectOpen == 1 && TVForm1 && tool_messages::AsUser([&] {
                            if (!TVForm1->TreeView1.Roots().empty()) lan = FirstProfibusLan();
                        });
    if (!lan) {
        if (opened) std::fprintf(stderr, "dpimage: the project has no Profibus LAN\n");
    } else if (command == "import") {
        TVForm1->TreeView1.UserSelect(lan);
        const int before = lan->Count();
        d->answer(target);
        // What the open told comes first, apart from what the import tells.
        for (const auto& shown : boxes->shown)
            tool_messages::PrintTextAndNumberOf(shown.text);
        const std::size_t shownBefore = boxes->shown.size();
        std::printf("change\n");
        tool_messages::Click(TVForm1->BBImport);
        result = boxes->shown.size() == shownBefore ? 0 : 1;
        boxes->shown.erase(boxes->shown.begin(),
                           boxes->shown.begin() + static_cast<std::ptrdiff_t>(shownBefore));
        // An import taken back reads the tree afresh: the LAN is found again.
        lan = nullptr;
        tool_messages::AsUser([&] { lan = FirstProfibusLan(); });
        if (lan && lan->Count() > before) std::printf("master=%d\n", lan->Item(lan->Count() - 1)->Index());
    } else if (tool_messages::AsUser([&] { TVForm1->ExpandFully(lan); })) {
        if (master < 0 || master >= lan->Count()) {
            std::fprintf(stderr, "dpimage: the LAN has %d masters\n", lan->Count());
        } else {
            TVForm1->TreeView1.UserSelect(lan->Item(master));
            if (!tool_messages::AsUser([&] { result = ProfiDPExp.ExportFile(ProjectDataDir(), target); }))
                result = 1;
            if (result == 0) std::printf("%s: %ld bytes\n", target.c_str(), ProfiDPExp.WritePosition);
        }
    }
    for (const auto& shown : boxes->shown)
        tool_messages::PrintTextAndNumberOf(shown.text);
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return result == 0 ? 0 : 1;
}
