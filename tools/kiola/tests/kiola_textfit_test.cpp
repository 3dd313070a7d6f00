// Kiola's window shows its texts whole on the real Qt widgets: the version label and the Install button
// in their own fonts. Its picture, before and after, goes to build/tests/textfit.
#include "common/tests/FormFit.h"
#include "platform/ui/Application.h"
#include "platform/ui/qt/TextFit.h"
#include "tools/kiola/Installation.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fit = platform::ui::qt::testing;

namespace {

QSize desktopArea(platform::ui::Form& form) {
    const auto area = formfit::ClientArea(form);
    return {area.width, area.height};
}

class KiolaTextFit : public fit::SuiteRenderer {
protected:
    void TearDown() override { platform::ui::application().DestroyForms(); }
};

TEST_F(KiolaTextFit, TheWindowShowsItsTextsWhole) {
    CreateKiola(SUITE_DIR);
    renderer().flush();
    const std::filesystem::path folder = std::filesystem::path(SUITE_BINARY_DIR) / "tests" / "textfit";
    std::filesystem::create_directories(folder);
    fit::FormTextFit check(renderer(), folder / "kiola_scratch.png");
    fit::WriteWorstPagesOfAllForms(check, desktopArea, folder, "kiola", 1);
    const auto pages = fit::CheckAllForms(check, desktopArea);
    EXPECT_FALSE(pages.empty());
    EXPECT_EQ(fit::CutLines(pages), std::vector<std::string>{});
}

} // namespace
