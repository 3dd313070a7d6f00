// The program's main block with the parts built on the frame: the wiring hands the report and tool windows
// to the frame before any main block runs, the main block creates them at their places among its own forms,
// and the end of a run forgets them with the frame's.
#include "configurator/core/tests/TopaxaFixture.h"

#include "configurator/reports/MPrint.h"
#include "configurator/tools/ToolEigenschaften.h"
#include "configurator/tools/ToolOptions.h"
#include "configurator/wiring/TopaxaWiring.h"

#include <algorithm>

namespace {

std::vector<std::string> formNames() {
    std::vector<std::string> names;
    for (auto& f : platform::ui::application().Forms())
        names.push_back(f->Name());
    return names;
}

// The place of a form in the creation order, or -1.
long placeOf(const std::vector<std::string>& names, const std::string& name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<long>(it - names.begin());
}

TEST_F(Topaxa, MainBlockCreatesThePartsFormsAmongItsOwnAndForgetsThem) {
    wiring = WireTopaxa;
    start();
    const auto names = formNames();
    // The first forms of the main block, the two CPU reports at their places between the frame's.
    const std::vector<std::string> first = {"MForm",          "DBForm",    "MessageForm",     "TVForm1",
                                            "ReportCPUListe", "EAMapForm", "ReportCPUDetail", "OpenForForm"};
    ASSERT_GE(names.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(first.size())),
              first);
    // The remaining forms follow the progress window: the other reports, the print options, the tools.
    const long progress = placeOf(names, "ProgressForm");
    ASSERT_GE(progress, 0);
    long previous = progress;
    for (const char* name :
         {"ReportFunkDetail", "ReportEtikett1", "PrintForm", "ToolOptionForm", "ToolForm"}) {
        const long at = placeOf(names, name);
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
    EXPECT_NE(PrintForm, nullptr);
    EXPECT_NE(ToolOptionForm, nullptr);
    EXPECT_NE(ToolForm, nullptr);
    for (const char* slot : {"MainBlock.createCpuListReport", "MainBlock.createCpuDetailReport",
                             "MainBlock.createRemainingForms", "MainBlock.forgetForms"}) {
        const auto open = HandOverSlot::Unset();
        EXPECT_EQ(std::find(open.begin(), open.end(), slot), open.end()) << slot;
    }

    DestroyForms();
    EXPECT_EQ(PrintForm, nullptr);
    EXPECT_EQ(ToolOptionForm, nullptr);
    EXPECT_EQ(ToolForm, nullptr);
    // A second run of the main block makes them anew.
    start();
    EXPECT_NE(platform::ui::application().FindForm("ReportCPUListe"), nullptr);
    EXPECT_NE(ToolOptionForm, nullptr);
}

} // namespace
