// Every window of Qevano shows its texts whole on the real Qt widgets, in German and in English, with the
// grids holding what a capture puts there: the station pairs with their counts, the frame list and the
// decoded frame. The three pages that the desktop's own font cut the most are written as pictures, before
// and after, to build/tests/textfit.
#include "QevanoFixture.h"

#include "analyzer/forms/QevAnalyse.h"
#include "common/tests/FormFit.h"
#include "platform/ui/qt/TextFit.h"

namespace {

namespace fit = platform::ui::qt::testing;

QSize desktopArea(ui::Form& form) {
    const auto area = formfit::ClientArea(form);
    return {area.width, area.height};
}

TEST_F(Qevano, EveryWindowShowsItsTextsWholeWithACapturesCellsInBothLanguages) {
    captureAndAnalyse(golden());
    ASSERT_TRUE(AnalyseForm->Visible());
    click("AnalyseForm", "BDetail");

    const stdfs::path folder = TestsDir / "textfit";
    stdfs::create_directories(folder);
    fit::FormTextFit check(renderer(), folder / "qevano_scratch.png");
    fit::WriteWorstPagesOfAllForms(check, desktopArea, folder, "qevano");
    EXPECT_EQ(fit::CutLines(fit::CheckAllForms(check, desktopArea)), std::vector<std::string>{});
    MForm->MMenu_Englisch.Click();
    EXPECT_EQ(fit::CutLines(fit::CheckAllForms(check, desktopArea)), std::vector<std::string>{});
}

} // namespace
