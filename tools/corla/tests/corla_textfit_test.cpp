// Every window of Corla shows its texts whole on the real Qt widgets, in German and in English. The
// pages that the desktop's own font cut the most are written as pictures, before and after, to
// build/tests/textfit.
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "common/tests/FormFit.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/TextFit.h"
#include "tools/corla/MForm.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace fit = platform::ui::qt::testing;

namespace {

QSize desktopArea(ui::Form& form) {
    const auto area = formfit::ClientArea(form);
    return {area.width, area.height};
}

// A program folder with the real language libraries and pictures; the work folder is the current one.
class CorlaTextFit : public fit::SuiteRenderer {
protected:
    void SetUp() override {
        fs::create_directories(program_.path() / "Language");
        for (const char* lib : {"Deutsch.so", "Englisch.so"})
            ASSERT_TRUE(platform::fs::copyFile(fs::path(SUITE_DIR) / "Language" / lib,
                                               program_.path() / "Language" / lib));
        fs::create_directory_symlink(fs::path(SUITE_DIR) / "icon", program_.path() / "icon");
        previousDir_ = platform::process::CurrentDirectory();
        ASSERT_EQ(platform::process::ChangeCurrentDirectory(work_.path().string()), 0);
    }
    void TearDown() override {
        DestroyCorla();
        UnloadLanguageDll();
        MGlobalRecord = TMGlobalRecord{};
        platform::process::ChangeCurrentDirectory(previousDir_);
    }
    platform::fs::TempDir program_{"corla_textfit"};
    platform::fs::TempDir work_{"corla_textfit_work"};
    std::string previousDir_;
    ui::ScopedScriptedBoxes boxes_;
};

TEST_F(CorlaTextFit, EveryWindowShowsItsTextsWholeInBothLanguages) {
    ASSERT_TRUE(RunCorla(program_.path().string()));
    renderer().flush();
    const fs::path folder = fs::path(SUITE_BINARY_DIR) / "tests" / "textfit";
    fs::create_directories(folder);
    fit::FormTextFit check(renderer(), folder / "corla_scratch.png");
    fit::WriteWorstPagesOfAllForms(check, desktopArea, folder, "corla");
    EXPECT_EQ(fit::CutLines(fit::CheckAllForms(check, desktopArea)), std::vector<std::string>{});
    MainForm->Englisch.Click();
    EXPECT_EQ(fit::CutLines(fit::CheckAllForms(check, desktopArea)), std::vector<std::string>{});
}

} // namespace
