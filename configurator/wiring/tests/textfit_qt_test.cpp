// Every window of Topaxa shows its texts whole on the real Qt widgets, in German and in English: each
// caption, label, check box and radio button, button, group title, tab and grid cell fits the rectangle
// the window shows of its control. The three pages that the desktop's own font cut the most are written
// as pictures, before and after, to build/tests/textfit.
#include "configurator/profibus/tests/TreeFixture.h"

#include "common/tests/FormFit.h"
#include "configurator/core/tests/QtDesktopFixture.h"
#include "platform/ui/qt/TextFit.h"

namespace {

namespace fit = platform::ui::qt::testing;

QSize desktopArea(ui::Form& form) {
    const auto area = formfit::ClientArea(form);
    return {area.width, area.height};
}

using TextFitQt = QtDesktop<Tree>;

TEST_F(TextFitQt, EveryWindowShowsItsTextsWholeInBothLanguages) {
    testRecords = false;
    newProject(2);
    ok();
    const std::filesystem::path folder = std::filesystem::path(SUITE_BINARY_DIR) / "tests" / "textfit";
    std::filesystem::create_directories(folder);
    fit::FormTextFit check(*renderer, folder / "topaxa_scratch.png");
    fit::WriteWorstPagesOfAllForms(check, desktopArea, folder, "topaxa");
    const auto german = fit::CheckAllForms(check, desktopArea);
    EXPECT_GT(german.size(), 20u); // every form, each page of the parameter form
    EXPECT_EQ(fit::CutLines(german), std::vector<std::string>{});
    MForm->MMenu_Englisch.Click();
    EXPECT_EQ(fit::CutLines(fit::CheckAllForms(check, desktopArea)), std::vector<std::string>{});
}

} // namespace
