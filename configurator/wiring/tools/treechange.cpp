// The test tool of the changes a user confirms in Topaxa's tree and parameter window, on Topaxa as the
// composition root wires it and the program folder of the build:
//   treechange address PROJECT.kpj NODE ADDRESS   the bus address of the DP master or slave NODE typed, OK
//   treechange delete PROJECT.kpj NODE            NODE deleted by the tree's delete button, answered Yes
//   treechange paste PROJECT.kpj NODE TARGET      NODE copied and pasted onto TARGET by the pop-up menu
//   treechange add PROJECT.kpj NODE BUTTON [type BOX TEXT]...   the tree's button BUTTON (BBSlave,
//                                                 BBModul ...) pressed on NODE, each TEXT typed into its BOX
//                                                 of the new node's page, OK (refused: Abbrechen)
//   treechange refuse PROJECT.kpj NODE BOX TEXT   TEXT typed into the parameter window's BOX on NODE's page,
//                                                 OK refused with a message, then Abbrechen
//   treechange ethernet PROJECT.kpj               a new Ethernet project: a LAN with a station and two TCP
//                                                 connections with the jobs 1 and 2
// A node is given by its places from the root, from 0 and joined by dots ("0.0.1": the second child of the
// first child of the first LAN). The tool prints "change" just before the change, then message=N for each
// message shown. Status 0 when the change was made (refused, for refuse) as asked; otherwise 1.
#include "common/FormLayout.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "configurator/wiring/tools/ShownMessages.h"
#include "platform/process/cmdline.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ui = platform::ui;
namespace stdfs = std::filesystem;

namespace {

// The places of a node path ("0.2.1"); nothing when it is none.
std::optional<std::vector<int>> PathOf(const std::string& text) {
    std::vector<int> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t dot = std::min(text.find('.', at), text.size());
        const auto n = platform::cmdline::ReadNumber(text.substr(at, dot - at), 0, 9999);
        if (!n) return std::nullopt;
        out.push_back(static_cast<int>(*n));
        at = dot + 1;
    }
    return out;
}

// The node at the path, its parents expanded; nullptr when the tree has none there.
ui::TreeNode* NodeAt(const std::vector<int>& path) {
    const auto& roots = TVForm1->TreeView1.Roots();
    if (path[0] >= static_cast<int>(roots.size())) return nullptr;
    ui::TreeNode* node = roots[static_cast<std::size_t>(path[0])].get();
    for (std::size_t i = 1; i < path.size(); ++i) {
        TVForm1->ExpandFully(node);
        if (path[i] >= node->Count()) return nullptr;
        node = node->Item(path[i]);
    }
    return node;
}

// Typed into a box of the parameter window as a user does: focus, the text, focus on to OK.
bool TypeInto(const std::string& box, const std::string& text) {
    auto* control = DBForm->findComponent(box);
    if (auto* edit = dynamic_cast<ui::Edit*>(control)) {
        edit->SetFocus();
        edit->UserSetText(text);
    } else if (auto* combo = dynamic_cast<ui::ComboBox*>(control)) {
        combo->SetFocus();
        combo->UserType(text);
    } else {
        std::fprintf(stderr, "treechange: the parameter window has no box %s\n", box.c_str());
        return false;
    }
    DBForm->OKBitBtn.SetFocus();
    return true;
}

void Change() {
    std::printf("change\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<std::string>> commands;
    std::vector<std::vector<int>> paths;
    platform::cmdline::Parser args(
        "treechange",
        "address PROJECT.kpj NODE ADDRESS | delete PROJECT.kpj NODE | paste PROJECT.kpj NODE TARGET | add "
        "PROJECT.kpj NODE BUTTON [type BOX TEXT]... | refuse PROJECT.kpj NODE BOX TEXT | ethernet "
        "PROJECT.kpj",
        "A change confirmed in Topaxa's tree or parameter window, on the program folder of the build:\n"
        "address types ADDRESS as the bus address of the DP master or slave NODE and confirms it with OK;\n"
        "delete deletes NODE with the tree's delete button; paste copies NODE and pastes it onto TARGET;\n"
        "add presses the tree's button BUTTON (BBSlave, BBModul, BBTCP ...) with NODE selected, types each\n"
        "TEXT into its box BOX of the new node's page and confirms it with OK (a refused OK: Abbrechen);\n"
        "refuse types TEXT into the box BOX of NODE's page, OK (which must refuse it), then Abbrechen;\n"
        "ethernet makes a new Ethernet project, a station with TCP connections of the jobs 1 and 2.\n"
        "A node is given by its places from the root, from 0, joined by dots (0.0.1). Prints \"change\"\n"
        "before the change and message=N for each message shown; status 0 when the change was made (or\n"
        "refused) as asked.\n");
    args.Commands({{"address", 3},
                   {"delete", 2},
                   {"paste", 3},
                   {"add", 3},
                   {"type", 2},
                   {"refuse", 4},
                   {"ethernet", 1}},
                  commands, 1)
        .Check([&]() -> std::string {
            for (std::size_t i = 1; i < commands.size(); ++i)
                if (commands[0][0] != "add" || commands[i][0] != "type") return "one command at a time";
            if (commands[0][0] == "type") return "type follows add";
            const auto& c = commands[0];
            const std::size_t nodes = c[0] == "ethernet" ? 0 : c[0] == "paste" ? 2 : 1;
            for (std::size_t i = 2; i < 2 + nodes; ++i) {
                auto p = PathOf(c[i]);
                if (!p) return "NODE " + c[i] + ": not a node path";
                paths.push_back(*p);
            }
            return "";
        });
    if (auto end = args.Parse(argc, argv)) return *end;
    const auto& command = commands[0];
    const stdfs::path project = stdfs::absolute(command[1]);
    const bool make = command[0] == "ethernet";
    if (tool_messages::SomethingAt(project) == make) {
        std::fprintf(stderr, "treechange: %s %s\n", make ? "there is a file" : "no project", project.c_str());
        return 2;
    }
    ui::ScopedScriptedBoxes boxes;
    auto& app = ui::application();
    auto dialogs = std::make_unique<ui::ScriptedFileDialogs>();
    auto* d = dialogs.get();
    app.setFileDialogs(std::move(dialogs));
    auto modal = std::make_unique<ui::ScriptedModal>();
    auto* m = modal.get();
    app.setModal(std::move(modal));
    RunMainBlock(SUITE_DIR, {}, WireTopaxa);
    if (make) // the open-for window answered with the bus type Ethernet
        m->script([](ui::Form&) {
            OpenForForm->BusTyp.SetItemIndex(1);
            tool_messages::Click(OpenForForm->OK);
        });
    d->answer(project.string());
    tool_messages::Click(MForm->BBOpen);
    if (make) {
        auto& tree = TVForm1->TreeView1;
        tool_messages::Click(DBForm->OKBitBtn);
        tree.UserSelect(tree.Roots().at(0).get());
        tool_messages::Click(TVForm1->BBStation);
        tool_messages::Click(DBForm->OKBitBtn);
        for (const char* job : {"1", "2"}) {
            tree.UserSelect(tree.Roots().at(0)->Item(0));
            tool_messages::Click(TVForm1->BBTCP);
            TypeInto("TcpAuftragsnummer0", job);
            tool_messages::Click(DBForm->OKBitBtn);
        }
        const int made = tree.Roots().at(0)->Item(0)->Count();
        for (const auto& shown : boxes->shown)
            tool_messages::PrintNumberOf(shown.text);
        DestroyForms();
        UnloadLanguageDll();
        ProgramIni.reset();
        return made == 2 && boxes->shown.empty() ? 0 : 1;
    }
    int result = 1;
    // What the open showed (a table rebuilt, a refusal) comes first, before the change's own messages. A
    // refused open, and a table that cannot be read while the nodes are found, has been shown as Topaxa
    // shows it: the tool stops there, with that message as its only word.
    ui::TreeNode* node = nullptr;
    ui::TreeNode* target = nullptr;
    const bool opened = MGlobalRecord.ProjectOpen == 1 && TVForm1 && tool_messages::AsUser([&] {
                            if (TVForm1->TreeView1.Roots().empty()) return;
                            node = NodeAt(paths[0]);
                            if (paths.size() > 1 && node) target = NodeAt(paths[1]);
                        });
    for (const auto& shown : boxes->shown)
        tool_messages::PrintNumberOf(shown.text);
    std::fflush(stdout);
    const std::size_t shownBefore = boxes->shown.size();
    // A table that cannot be read on the way (a node's children, its record) is shown as Topaxa shows it.
    tool_messages::AsUser([&] {
        if (!node || (paths.size() > 1 && !target)) {
            if (opened) std::fprintf(stderr, "treechange: the project has no such node\n");
        } else if (command[0] == "address") {
            TVForm1->TreeView1.UserSelect(node);
            const bool master = TTVForm1::NodeType(node) == NodeDPHost;
            ui::ComboBox& box = master ? DBForm->MasterAdresse : DBForm->SlaveAdresse;
            box.SetFocus(); // releases the address it shows
            box.UserType(command[3]);
            DBForm->OKBitBtn.SetFocus();
            Change();
            tool_messages::Click(DBForm->OKBitBtn);
            result = boxes->shown.size() == shownBefore && !TVForm1->Editing() ? 0 : 1;
        } else if (command[0] == "delete") {
            TVForm1->TreeView1.UserSelect(node);
            boxes->answer(ui::mrYes);
            Change();
            tool_messages::Click(TVForm1->BBTrash);
            result = boxes->shown.size() == shownBefore + 1 ? 0 : 1; // the question alone
        } else if (command[0] == "paste") {
            TVForm1->TreeView1.UserSelect(node);
            tool_messages::Click(TVForm1->CopyNode);
            TVForm1->TreeView1.UserSelect(target);
            // The tree copies no DP master or slave (Kopieren is disabled there) and pastes only what
            // it copied: a paste the menu does not offer is refused by name, no change.
            if (!TVForm1->PasteNode.Enabled() || !TVForm1->PasteNode.Visible()) {
                std::fprintf(stderr, "treechange: the tree offers no Einfügen of that node (%s)\n",
                             TTVForm1::NodeType(node) == NodeDPHost || TTVForm1::NodeType(node) == NodeDPSlave
                                 ? "a DP master or slave is not copied"
                                 : "Kopieren was not offered");
                return;
            }
            Change();
            tool_messages::Click(TVForm1->PasteNode);
            result = boxes->shown.size() == shownBefore && !TVForm1->Editing() ? 0 : 1;
        } else if (command[0] == "add") {
            TVForm1->TreeView1.UserSelect(node);
            auto* button = dynamic_cast<ui::Button*>(TVForm1->findComponent(command[3]));
            if (!button || !button->Visible() || !button->Enabled() || !button->OnClick) {
                std::fprintf(stderr, "treechange: the tree has no button %s to press on that node\n",
                             command[3].c_str());
            } else {
                // Its children read, so that the count below is of the tree's nodes.
                TVForm1->ExpandFully(node);
                const std::size_t count = TVForm1->TreeView1.AllNodes().size();
                Change();
                tool_messages::Click(*button);
                // An add the tree refused has been told (a full disk: 5312); its page is no new node's,
                // and OK there would store the selected node's page and say it again.
                bool typed = TVForm1->Editing();
                for (std::size_t i = 1; i < commands.size() && typed; ++i)
                    typed = TypeInto(commands[i][1], commands[i][2]);
                if (typed) tool_messages::Click(DBForm->OKBitBtn);
                // A refused OK (or a box not found) leaves the new node in its edit: dropped with
                // Abbrechen, as a user does, so that the refused add leaves nothing behind.
                const bool refused = TVForm1->Editing();
                if (refused) tool_messages::Click(DBForm->AbbrechenBitBtn);
                result = !refused && boxes->shown.size() == shownBefore &&
                                 TVForm1->TreeView1.AllNodes().size() == count + 1
                             ? 0
                             : 1;
            }
        } else {
            TVForm1->TreeView1.UserSelect(node);
            if (TypeInto(command[3], command[4])) {
                Change();
                tool_messages::Click(DBForm->OKBitBtn);
                result = boxes->shown.size() > shownBefore && TVForm1->Editing() ? 0 : 1;
                tool_messages::Click(DBForm->AbbrechenBitBtn);
            }
        }
    });
    for (std::size_t i = shownBefore; i < boxes->shown.size(); ++i)
        tool_messages::PrintNumberOf(boxes->shown[i].text);
    std::fflush(stdout);
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return result;
}
