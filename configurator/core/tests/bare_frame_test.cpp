// The frame started without the parts built on it (no wiring linked): the main block runs through without
// a word and without their forms, and a command that would show one of them says "not available".
#include "TopaxaFixture.h"

#include "configurator/core/HandOver.h"

#include <algorithm>

namespace {

TEST_F(Topaxa, FrameWithoutItsPartsStartsQuietlyWithoutTheirForms) {
    start();
    auto& app = platform::ui::application();
    EXPECT_NE(app.FindForm("MForm"), nullptr);
    EXPECT_NE(app.FindForm("ProgressForm"), nullptr);
    for (const char* name : {"ReportCPUListe", "ReportCPUDetail", "PrintForm", "ToolOptionForm", "ToolForm"})
        EXPECT_EQ(app.FindForm(name), nullptr) << name;
    // The open start-up slots answer nothing: no message at start-up nor at the end of a run.
    const auto open = HandOverSlot::Unset();
    EXPECT_NE(std::find(open.begin(), open.end(), "MainBlock.createRemainingForms"), open.end());
    EXPECT_TRUE(boxes->shown.empty());
    MForm->M_Tools.Click();
    EXPECT_EQ(shownMessages({5380}), std::vector<unsigned>{5380});
    const auto shown = boxes->shown.size();
    DestroyForms();
    EXPECT_EQ(boxes->shown.size(), shown);
}

} // namespace
