// The shipped Profibus demo as a new user meets it: every page of its LAN, master, slaves and modules is
// confirmed without a message, and "Calculate" computes the bus timing at once.
#include "configurator/wiring/tests/DPRecordsFixture.h"

#include "common/MMessage.h"
#include "platform/ui/Controls.h"

namespace {

class ProfibusDemo : public DPRecords {
protected:
    // The shipped demo copied into the work folder and opened, the tree expanded. False without a demo.
    bool openDemo() {
        const stdfs::path demo = stdfs::path(SUITE_DIR) / "Demo";
        if (!stdfs::exists(demo / "Profibus.kpj")) return false;
        stdfs::create_directories(work.path() / "Demo");
        stdfs::copy_file(demo / "Profibus.kpj", work.path() / "Demo" / "Profibus.kpj");
        stdfs::copy(demo / "Profibus", work.path() / "Demo" / "Profibus", stdfs::copy_options::recursive);
        start();
        SetProjectPath((work.path() / "Demo").string(), "Profibus.kpj");
        OpenProject(false);
        data = work.path() / "Demo" / "Profibus";
        TVForm1->ExpandFully(root());
        return true;
    }
};

TEST_F(ProfibusDemo, CalculatesItsBusTimingAndConfirmsEveryPageAsShipped) {
    if (!openDemo()) GTEST_SKIP() << "the build made no Profibus demo";
    select(root());
    EXPECT_EQ(edit("DeltaTdr").Text(), "0");
    // The field and its messages use one name.
    const std::string name = Need<ui::Label>(*DBForm, "LDeltaTdr").Caption();
    EXPECT_EQ(name, "Delta Tdr");
    for (int msg : {5636, 5637})
        EXPECT_EQ(LoadMessage(MsgNo(msg)).rfind(name + ":", 0), 0u) << LoadMessage(MsgNo(msg));

    Need<ui::Button>(*DBForm, "CalculateBus").Click();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_GT(std::stoi(edit("TTR").Text()), 0);
    EXPECT_GT(std::stoi(edit("WDF1").Text()), 0);
    ok();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_GT(row("LANS.DB")->fieldByName("Ttr").asInteger(), 0);

    // Every node's page as it is, confirmed.
    std::vector<ui::TreeNode*> nodes = {root()};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (auto& c : nodes[i]->Children())
            nodes.push_back(c.get());
    ASSERT_EQ(nodes.size(), 7u); // LAN, master, two slaves, three modules
    for (ui::TreeNode* node : nodes) {
        select(node);
        ok();
        EXPECT_EQ(lastMessage(), "") << node->Text();
        EXPECT_FALSE(TVForm1->Editing()) << node->Text();
    }
}

} // namespace
