// Every window of Topaxa shows its texts whole on the real Qt widgets, in German and in English: each
// caption, label, check box and radio button, button, group title, tab and grid cell fits the rectangle
// the window shows of its control. The three pages that the desktop's own font cut the most are written
// as pictures, before and after, to build/tests/textfit.
#include "configurator/profibus/tests/TreeFixture.h"

#include "common/tests/FormFit.h"
#include "configurator/core/tests/QtDesktopFixture.h"
#include "platform/fs/fs.h"
#include "platform/ui/qt/TextFit.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>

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
    // The TCP connection's pages as the user sees them.
    for (const auto& page : german) {
        if (!page.sheet || page.sheet->Name().rfind("TcpTabSheet", 0) != 0) continue;
        EXPECT_TRUE(check.grab(page, folder / ("topaxa_" + page.name() + ".png")));
    }
    MForm->MMenu_Englisch.Click();
    EXPECT_EQ(fit::CutLines(fit::CheckAllForms(check, desktopArea)), std::vector<std::string>{});
}

// The demo's "2AI U/I" module of its IEC CPU has four user parameters: on the page "Modulparameter" their
// editors, the hex grid of the parameter bytes and the grid's header all show, none over another.
TEST_F(TextFitQt, AModuleWithFourParametersShowsItsEditorsBesideTheHexGrid) {
    testRecords = false;
    const std::string maker =
        std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + work.path().string();
    ASSERT_EQ(std::system(maker.c_str()), 0);
    const stdfs::path folder = work.path() / "Demo";
    stdfs::copy(stdfs::path(SUITE_DIR) / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
    start({"-", "-", (folder / "Demo.mak").string()});
    data = folder / "Demo";
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    root()->SetExpanded(true);
    ui::TreeNode* cpu = root()->Item(0);
    cpu->SetExpanded(true);
    ASSERT_EQ(cpu->Count(), 3);
    select(cpu->Item(2));
    ASSERT_EQ(TVForm1->CurrentNode->Text(), "2AI U/I");
    auto* tabs = formWidget<QTabWidget>("DPModulPageControl");
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    renderer->flush();
    QWidget* w = window("DBForm");
    ASSERT_NE(w, nullptr);
    for (int r = 0; r < 4; ++r) {
        auto* editor = w->findChild<QWidget*>(QString::fromStdString("edValue_" + std::to_string(r)));
        ASSERT_NE(editor, nullptr) << r;
        EXPECT_TRUE(editor->isVisible()) << r;
    }
    std::vector<std::string> lines;
    for (const auto& cut : fit::CutTexts(w, w->findChild<QWidget*>("DBFormClient"), desktopArea(*DBForm)))
        if (cut.page == "DPModulparameterTabSheet") lines.push_back(cut.line());
    EXPECT_EQ(lines, std::vector<std::string>{});
    const stdfs::path png =
        stdfs::path(SUITE_BINARY_DIR) / "tests" / "textfit" / "topaxa_module_parameters.png";
    stdfs::create_directories(png.parent_path());
    EXPECT_TRUE(renderer->grabToPng(*DBForm, png));
}

} // namespace
