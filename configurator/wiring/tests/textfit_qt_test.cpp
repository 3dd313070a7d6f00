// Every window of Topaxa shows its texts whole on the real Qt widgets, in German and in English: each
// caption, label, check box and radio button, button, group title, tab and grid cell fits the rectangle
// the window shows of its control. The three pages that the desktop's own font cut the most are written
// as pictures, before and after, to build/tests/textfit. A module's parameter editors that reach past
// the page are reached by Tab, the page scrolling.
#include "configurator/profibus/tests/TreeFixture.h"

#include "common/tests/FormFit.h"
#include "configurator/core/tests/QtDesktopFixture.h"
#include "platform/fs/fs.h"
#include "platform/ui/qt/TextFit.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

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

// The page "Modulparameter" of the demo's "2AI U/I" module (of its IEC CPU), with the installed GSD folder
// whose files `patch` may change first; the parameter form's window.
class ModulePage : public TextFitQt {
protected:
    QWidget* openModuleParameters(const std::function<void(const stdfs::path& gsdFolder)>& patch = {}) {
        testRecords = false;
        const std::string maker =
            std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + work.path().string();
        EXPECT_EQ(std::system(maker.c_str()), 0);
        const stdfs::path folder = work.path() / "Demo";
        stdfs::copy(stdfs::path(SUITE_DIR) / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
        if (patch) patch(program.path() / "GSD");
        start({"-", "-", (folder / "Demo.mak").string()});
        data = folder / "Demo";
        if (TVForm1->TreeView1.Roots().size() != 1u) return nullptr;
        root()->SetExpanded(true);
        ui::TreeNode* cpu = root()->Item(0);
        cpu->SetExpanded(true);
        if (cpu->Count() != 3) return nullptr;
        select(cpu->Item(2));
        EXPECT_EQ(TVForm1->CurrentNode->Text(), "2AI U/I");
        auto* tabs = formWidget<QTabWidget>("DPModulPageControl");
        if (!tabs) return nullptr;
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        renderer->flush();
        return window("DBForm");
    }
};

// The module has four user parameters: their editors, the hex grid of the parameter bytes and the grid's
// header all show, none over another.
TEST_F(ModulePage, AModuleWithFourParametersShowsItsEditorsBesideTheHexGrid) {
    QWidget* w = openModuleParameters();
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

// A module with more parameters than the page shows (its GSD data give it ten more "Range" bytes): the
// user reaches each editor, Tab going through them in their order and the box scrolling the one it reaches
// into view, the last one too.
TEST_F(ModulePage, AModuleWithMoreParametersThanThePageShowsScrollsToEachEditor) {
    QWidget* w = openModuleParameters([](const stdfs::path& gsd) {
        for (const char* language : {"Deutsch", "Englisch"}) {
            const stdfs::path file = gsd / language / "TELKAR07.gsd";
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            const std::string module = "Module = \"2AI U/I\" 0x51\r\nExt_Module_Prm_Data_Len = 6";
            const auto at = text.find(module);
            ASSERT_NE(at, std::string::npos) << file;
            std::string more = "Module = \"2AI U/I\" 0x51\r\nExt_Module_Prm_Data_Len = 16";
            for (int offset = 6; offset < 16; ++offset)
                more += "\r\nExt_User_Prm_Data_Ref(" + std::to_string(offset) + ") = 12";
            text.replace(at, module.size(), more);
            std::ofstream(file, std::ios::binary) << text;
        }
    });
    ASSERT_NE(w, nullptr);
    auto* box = w->findChild<QScrollArea*>("ModulParaBox");
    ASSERT_NE(box, nullptr);
    std::vector<QComboBox*> editors;
    for (int r = 0; r < 16; ++r)
        if (auto* e = w->findChild<QComboBox*>(QString::fromStdString("edValue_" + std::to_string(r)));
            e && e->isVisible())
            editors.push_back(e);
    ASSERT_EQ(editors.size(), 14u);
    const auto inView = [&](QWidget* e) {
        const QRect at(e->mapTo(box->viewport(), QPoint(0, 0)), e->size());
        return box->viewport()->rect().contains(at);
    };
    EXPECT_FALSE(inView(editors.back()));

    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseClick(editors.front()->lineEdit(), Qt::LeftButton);
    const auto focused = [](QWidget* e) {
        return e == QApplication::focusWidget() || e->isAncestorOf(QApplication::focusWidget());
    };
    ASSERT_TRUE(focused(editors.front()));
    for (std::size_t k = 1; k < editors.size(); ++k) {
        SCOPED_TRACE(k);
        // Tab goes through the row's name (read only) to its value.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(focused(editors[k])) << QApplication::focusWidget()->objectName().toStdString();
        EXPECT_TRUE(inView(editors[k]));
    }
}

} // namespace
