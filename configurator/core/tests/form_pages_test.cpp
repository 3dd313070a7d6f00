// The parameter form built from the frame and the pages the record families register, without the wiring:
// the layout names every control once, under a parent made before it; the page controls stand on the client
// area in node-type order, each with its sheets, whichever family registered first; the captions and the
// names the handlers look up all find their controls.
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/ProjectTables.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ui = platform::ui;

namespace {

TEST(FormPages, LayoutNamesEachControlOnceUnderAParentMadeBefore) {
    std::set<std::string> made;
    for (const auto& row : TDBForm::Layout()) {
        EXPECT_TRUE(!*row.parent || made.count(row.parent)) << row.name << " under " << row.parent;
        EXPECT_TRUE(made.insert(row.name).second) << row.name << " twice";
    }
}

TEST(FormPages, PageControlsStandInNodeTypeOrderAndEveryNamedControlIsThere) {
    auto& form = ui::application().CreateForm<TDBForm>();
    // The page controls on the client area, first to last, are those of the node types in their order.
    std::vector<const ui::Component*> pageControls;
    for (const auto& c : form.ClientPanel.Components())
        if (dynamic_cast<const ui::PageControl*>(c.get())) pageControls.push_back(c.get());
    std::vector<const ui::Component*> byKind;
    for (int kind = NodeLan; kind <= NodeCpu; ++kind) {
        ui::PageControl* page = form.PageOfKind(kind);
        ASSERT_NE(page, nullptr) << kind;
        EXPECT_FALSE(page->Pages().empty()) << page->Name() << " has no sheet";
        byKind.push_back(page);
    }
    EXPECT_EQ(pageControls, byKind);
    // The captions and the names the handlers look up find their controls.
    EXPECT_EQ(MissingControls(form, TDBForm::ControlsUsed()), std::vector<std::string>{});
    EXPECT_EQ(MissingCaptionTargets(form, TDBForm::CaptionRows()), std::vector<std::string>{});
    ui::application().DestroyForms();
}

} // namespace
