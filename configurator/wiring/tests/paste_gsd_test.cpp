// A module pasted below a slave goes there only where the slave's GSD file lists it with the identifier the
// copy carries: a slave configured with a module its GSD file does not know never enters data exchange. A
// refused paste names the module and the slave's GSD file, and leaves the tree and every file of the project
// as they were; in Topaxa composed in-process on the Profibus demo, and through the test tool.
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"
#include "configurator/profibus/ProfiDP.h"

#include <fstream>

namespace {

// A compact slave's GSD file of another maker: the input module under the name and identifier the demo's
// compact slave gives it, the output module under its name with another identifier.
const char* const TwinGsd = R"(#Profibus_DP
GSD_Revision = 1
Vendor_Name = "Zwilling"
Model_Name = "ZW-8"
Ident_Number = 0x4711
Protocol_Ident = 0
Station_Type = 0
1.5M_supp = 1
MaxTsdr_1.5M = 150
Slave_Family = 3@Compact
Modular_Station = 1
Max_Module = 8
User_Prm_Data_Len = 0
Module = "8DI DC24V" 0x10
EndModule
Module = "8DO DC24V/0.5A" 0x21
EndModule
)";

class PasteAcrossGsd : public OpenDemo {
protected:
    // Every node's caption, in tree order, every node opened.
    std::vector<std::string> tree() {
        std::function<void(ui::TreeNode*)> open = [&](ui::TreeNode* n) {
            n->SetExpanded(true);
            for (int i = 0; i < n->Count(); ++i)
                open(n->Item(i));
        };
        open(root());
        std::vector<std::string> out;
        for (ui::TreeNode* n : TVForm1->TreeView1.AllNodes())
            out.push_back(std::to_string(n->Level()) + " " + n->Text());
        return out;
    }
};

TEST_F(PasteAcrossGsd, AModuleGoesOnlyWhereTheSlavesGsdFileListsIt) {
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    { std::ofstream(GSDSlave.GsdFolder() / "ZW8.gsd") << TwinGsd; }
    // Beside the demo's slaves 3 "Kompakt" (TELKAR07.gsd: 8DI, 8DO) and 4 "Ventilinsel" (BRVI16.GSD:
    // "Ventile 1-8"): a drive with "PPO 1 (4 PKW + 2 PZD)" (F3 F1) and a slave of the twin file.
    ui::TreeNode* master = root()->Item(0);
    ui::TreeNode* drive = slave(master, "5", "ANTRIEBE", "FU 3000 DP");
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(module(drive, "PPO 1 (4 PKW + 2 PZD)", "", "20", "20"), nullptr);
    ASSERT_NE(slave(root()->Item(0), "6", "I/O", "ZW-8"), nullptr);
    EXPECT_EQ(lastMessage(), "");
    TVForm1->ExpandFully(root());
    // Places below the master: 0 Kompakt, 1 Ventilinsel, 2 the drive, 3 the twin.
    auto node = [&](std::vector<int> path) {
        ui::TreeNode* n = root()->Item(0);
        for (int i : path)
            n = n->Item(i);
        return n;
    };
    struct Case {
        const char* what;
        std::vector<int> copied, target;
        const char* module; // refused naming it and the target's file; nullptr: pasted
        const char* gsd;
    };
    const Case cases[] = {
        {"a drive's module onto a compact slave", {2, 0}, {0}, "PPO 1 (4 PKW + 2 PZD)", "TELKAR07.gsd"},
        {"a drive's module beside a compact slave's module",
         {2, 0},
         {0, 1},
         "PPO 1 (4 PKW + 2 PZD)",
         "TELKAR07.gsd"},
        {"a valve module onto a compact slave", {1, 0}, {0}, "Ventile 1-8", "TELKAR07.gsd"},
        {"a compact module onto the valve terminal", {0, 0}, {1}, "8DI DC24V", "BRVI16.GSD"},
        {"a module whose name the other file lists with another identifier",
         {0, 1},
         {3},
         "8DO DC24V/0.5A",
         "ZW8.gsd"},
        {"a module the other file lists with its identifier", {0, 0}, {3}, nullptr, nullptr},
        {"a module onto a slave of its own file", {0, 0}, {0}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = tree();
        const auto files = import_tools::FolderBytes(data);
        ui::TreeNode* target = node(c.target);
        ui::TreeNode* owner = c.target.size() == 1 ? target : target->Parent();
        const int count = owner->Count();
        select(node(c.copied));
        TVForm1->CopyNode.Click();
        select(target);
        TVForm1->PasteNode.Click();
        EXPECT_FALSE(TVForm1->PasteNode.Enabled());
        if (c.module) {
            EXPECT_EQ(lastMessage(), FormatMessageText(LoadMessage(MsgNo(5730)), {c.module, c.gsd}));
            EXPECT_EQ(tree(), before);
            EXPECT_TRUE(import_tools::FolderBytes(data) == files) << "the project's files changed";
        } else {
            EXPECT_EQ(lastMessage(), "");
            EXPECT_EQ(tree().size(), before.size() + 1);
            EXPECT_EQ(node({c.target.front()})->Count(), count + 1);
        }
        EXPECT_FALSE(TVForm1->Editing());
    }
}

// The copied module's slave deleted before the paste: the valve terminal, now in its place, does not make
// the compact slave's module its own.
TEST_F(PasteAcrossGsd, TheCopiedModulesSlaveDeletedFirst) {
    ui::TreeNode* master = root()->Item(0);
    TVForm1->ExpandFully(root());
    select(master->Item(0)->Item(0));
    TVForm1->CopyNode.Click();
    select(master->Item(0));
    boxes->answer(6); // Ja: the compact slave and its modules deleted
    TVForm1->BBTrash.Click();
    ASSERT_EQ(master->Count(), 1);
    TVForm1->ExpandFully(root());
    ui::TreeNode* valves = master->Item(0);
    select(valves);
    const auto files = import_tools::FolderBytes(data);
    TVForm1->PasteNode.Click();
    EXPECT_EQ(lastMessage(), FormatMessageText(LoadMessage(MsgNo(5730)), {"8DI DC24V", "BRVI16.GSD"}));
    EXPECT_EQ(valves->Count(), 1);
    EXPECT_TRUE(import_tools::FolderBytes(data) == files) << "the project's files changed";
}

// A module row without a station type (blank, or blanks and control characters only) says nothing of where
// it belongs: pasted below a slave whose own station type is blank too, it goes only where the slave's GSD
// file lists it with its identifier.
TEST_F(PasteAcrossGsd, AModuleRowWithoutAStationTypeIsCheckedAgainstTheSlavesGsdFile) {
    ui::TreeNode* master = root()->Item(0);
    TVForm1->ExpandFully(root());
    ui::TreeNode* compact = master->Item(0);
    ui::TreeNode* valves = master->Item(1);
    // The station type written into a node's row, as another program or an older version left it.
    const auto setStationType = [&](ui::TreeNode* node, const std::string& type) {
        auto t = row(TTVForm1::TableOfNode(node), node->Index());
        t->edit();
        t->fieldByName("StationTyp").setAsString(type);
        t->post();
        ASSERT_EQ(row(TTVForm1::TableOfNode(node), node->Index())->fieldByName("StationTyp").asString(),
                  type);
    };
    for (const std::string blank : {"", " ", "  \t", "\r\n"}) {
        SCOPED_TRACE("station type \"" + blank + "\"");
        for (ui::TreeNode* node : {compact, compact->Item(0), valves->Item(0)})
            setStationType(node, blank);
        struct Case {
            ui::TreeNode* copied;
            const char* module; // refused naming it; nullptr: pasted
        } cases[] = {{valves->Item(0), "Ventile 1-8"}, {compact->Item(0), nullptr}};
        for (const Case& c : cases) {
            const auto files = import_tools::FolderBytes(data);
            const int count = compact->Count();
            select(c.copied);
            TVForm1->CopyNode.Click();
            select(compact);
            TVForm1->PasteNode.Click();
            if (c.module) {
                EXPECT_EQ(lastMessage(),
                          FormatMessageText(LoadMessage(MsgNo(5730)), {c.module, "TELKAR07.gsd"}));
                EXPECT_EQ(compact->Count(), count);
                EXPECT_TRUE(import_tools::FolderBytes(data) == files) << "the project's files changed";
            } else {
                EXPECT_EQ(lastMessage(), "");
                EXPECT_EQ(compact->Count(), count + 1);
            }
        }
    }
}

// The test tool pastes as the pop-up menu does: the valve module onto the compact slave is refused with
// 5730 (status 1) and the project's files stay as they were, byte for byte.
TEST(PasteAcrossGsdTool, TheToolsPasteIsRefusedAndChangesNoFile) {
    platform::fs::TempDir work("paste-gsd");
    ASSERT_EQ(std::system((import_tools::kBin + "/tools/make_demo_project " + work.path().string()).c_str()),
              0);
    const auto demo = work.path() / "Demo";
    const auto files = import_tools::FolderBytes(demo);
    std::string out;
    EXPECT_EQ(import_tools::RunTool(import_tools::kBin + "/tests/treechange paste " +
                                        (demo / "Profibus.kpj").string() + " 0.0.1.0 0.0.0",
                                    out),
              1)
        << out;
    EXPECT_NE(out.find("message=5730"), std::string::npos) << out;
    EXPECT_TRUE(import_tools::FolderBytes(demo) == files) << "the project's files changed";
}

} // namespace
