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
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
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

// A module with more parameters than the page shows (its GSD data give it ten more bytes, the last one
// with a name of the 32 characters a GSD name may have): the user reaches each editor, Tab going through
// them in their order and the box scrolling the one it reaches into view, the last one too, while the hex
// grid of the parameter bytes stays in view, header and all. Every row shows its byte's number clear of
// the name, and the name whole from its start.
TEST_F(ModulePage, AModuleWithMoreParametersThanThePageShowsScrollsToEachEditor) {
    const QString longName = "Diag:wire break channel 0 (AI 1)";
    QWidget* w = openModuleParameters([&](const stdfs::path& gsd) {
        for (const char* language : {"Deutsch", "Englisch"}) {
            const stdfs::path file = gsd / language / "TELKAR07.gsd";
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            const std::string module = "Module = \"2AI U/I\" 0x51\r\nExt_Module_Prm_Data_Len = 6";
            const auto at = text.find(module);
            ASSERT_NE(at, std::string::npos) << file;
            std::string more = "Module = \"2AI U/I\" 0x51\r\nExt_Module_Prm_Data_Len = 16";
            for (int offset = 6; offset < 16; ++offset)
                more += "\r\nExt_User_Prm_Data_Ref(" + std::to_string(offset) +
                        ") = " + (offset == 15 ? "15" : "12");
            text.replace(at, module.size(), more);
            const auto first = text.find("\r\nModule = ");
            ASSERT_NE(first, std::string::npos) << file;
            text.insert(first + 2, "ExtUserPrmData = 15 \"" + longName.toStdString() +
                                       "\"\r\nUnsigned8 0 0-1\r\nEndExtUserPrmData\r\n");
            std::ofstream(file, std::ios::binary) << text;
        }
    });
    ASSERT_NE(w, nullptr);
    auto* box = w->findChild<QScrollArea*>("ModulParaBox");
    auto* grid = w->findChild<QWidget*>("ModulGrid");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(grid, nullptr);
    struct Row {
        QWidget* number;
        QLineEdit* name;
        QComboBox* value;
    };
    std::vector<Row> rows;
    for (int r = 0; r < 16; ++r) {
        const auto named = [&](const char* prefix) {
            return QString::fromStdString(prefix + std::to_string(r));
        };
        auto* value = w->findChild<QComboBox*>(named("edValue_"));
        if (!value || !value->isVisible()) continue;
        rows.push_back(
            {w->findChild<QWidget*>(named("paNum_")), w->findChild<QLineEdit*>(named("edName_")), value});
        ASSERT_NE(rows.back().number, nullptr) << r;
        ASSERT_NE(rows.back().name, nullptr) << r;
    }
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_TRUE(
        std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return row.name->text() == longName; }));
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible()) << "the rows are wider than the box";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name->text().toStdString());
        // The number, inside the panel's frame, with a few pixels either side.
        auto* panel = qobject_cast<QLabel*>(row.number);
        ASSERT_NE(panel, nullptr);
        const int need =
            panel->fontMetrics().horizontalAdvance(panel->text()) + 2 * panel->frameWidth() + 2 * 3;
        EXPECT_LE(need, panel->width()) << panel->text().toStdString();
        EXPECT_EQ(panel->geometry().right() + 1, row.name->geometry().left());
        // The name whole, from its start, in what the edit leaves of its width for text.
        QStyleOptionFrame option;
        option.initFrom(row.name);
        option.lineWidth =
            row.name->hasFrame() ? row.name->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QRect area = row.name->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, row.name)
                               .marginsRemoved(row.name->textMargins());
        EXPECT_LE(row.name->fontMetrics().horizontalAdvance(row.name->text()), area.width() - 2);
        EXPECT_EQ(row.name->cursorPosition(), 0);
        // The value from its start too, as a text longer than its box shows its beginning.
        ASSERT_NE(row.value->lineEdit(), nullptr);
        EXPECT_EQ(row.value->lineEdit()->cursorPosition(), 0) << row.value->currentText().toStdString();
    }
    const auto inView = [&](QWidget* e) {
        const QRect at(e->mapTo(box->viewport(), QPoint(0, 0)), e->size());
        return box->viewport()->rect().contains(at);
    };
    EXPECT_FALSE(inView(rows.back().value));
    const QPoint gridAt = grid->mapTo(w, QPoint(0, 0));
    const auto gridWhole = [&] {
        return grid->mapTo(w, QPoint(0, 0)) == gridAt && grid->visibleRegion().boundingRect() == grid->rect();
    };
    EXPECT_TRUE(gridWhole());

    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseClick(rows.front().value->lineEdit(), Qt::LeftButton);
    const auto focused = [](QWidget* e) {
        return e == QApplication::focusWidget() || e->isAncestorOf(QApplication::focusWidget());
    };
    ASSERT_TRUE(focused(rows.front().value));
    // The module's slot number takes no typing (every OK numbers the slots): Tab stops at its name only.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Row& row) { return !row.value->isEnabled(); }),
              1);
    for (std::size_t k = 1; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        // Tab goes through the row's name (read only) to its value.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (!rows[k].value->isEnabled()) {
            ASSERT_TRUE(focused(rows[k].name)) << QApplication::focusWidget()->objectName().toStdString();
            EXPECT_TRUE(inView(rows[k].name));
            continue;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(focused(rows[k].value)) << QApplication::focusWidget()->objectName().toStdString();
        EXPECT_TRUE(inView(rows[k].value));
        EXPECT_TRUE(gridWhole()) << "the hex grid went with the editors";
    }
}

} // namespace
