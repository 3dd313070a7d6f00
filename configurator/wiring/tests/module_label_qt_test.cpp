// A module's label on the "Etikett" page, on the real Qt widgets under the offscreen platform: the nine
// stored lines of the shipped Profibus demo's module survive a new start and OK; every cell of the label
// grid takes text typed by real keys (after a click, a double-click, F2 or at once); the shipped label
// catalogue gives the modules of the shipped GSD files their operand lines.
#include "configurator/wiring/tests/DPRecordsFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"

#include "common/MMessage.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/reports/RepEtikett.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <array>
#include <map>

namespace {

using Lines = std::array<std::string, 9>;

class ModuleLabel : public QtDesktop<DPRecords> {
protected:
    // The shipped demo copied into the work folder; `prepare` may change its tables before Topaxa starts
    // on it. False without a demo.
    bool openDemo(const std::function<void(const stdfs::path& tables)>& prepare = {}) {
        const stdfs::path demo = stdfs::path(SUITE_DIR) / "Demo";
        if (!stdfs::exists(demo / "Profibus.kpj")) return false;
        stdfs::create_directories(work.path() / "Demo");
        stdfs::copy_file(demo / "Profibus.kpj", work.path() / "Demo" / "Profibus.kpj");
        stdfs::copy(demo / "Profibus", work.path() / "Demo" / "Profibus", stdfs::copy_options::recursive);
        data = work.path() / "Demo" / "Profibus";
        if (prepare) prepare(data);
        start();
        SetProjectPath((work.path() / "Demo").string(), "Profibus.kpj");
        OpenProject(false);
        TVForm1->ExpandFully(root());
        return true;
    }
    // The demo's first module, "8DI DC24V" of slave 3 (table M0.db, row 0).
    ui::TreeNode* firstModule() { return root()->Item(0)->Item(0)->Item(0); }
    Lines stored(const char* prefix) {
        auto t = row("M0.db");
        Lines out;
        for (int i = 0; i < 9; ++i)
            out[static_cast<std::size_t>(i)] = t->fieldByName(prefix + std::to_string(i + 1)).asString();
        return out;
    }
    // The parameter form shown and its label page clicked to the front; the page's grid view.
    QTableView* labelView() {
        DBForm->Show();
        // The window is the active one, as the window a user types into is: focus moves within it.
        if (auto* grid = formWidget<QTableView>("GridEtikett")) {
            QWidget* top = grid->window();
            top->activateWindow();
            for (int round = 0; round < 50 && QApplication::activeWindow() != top; ++round)
                QCoreApplication::processEvents();
        }
        auto* pages = formWidget<QTabWidget>("DPModulPageControl");
        if (!pages) return nullptr;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->objectName() == "DPEtikettTabSheet")
                QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(i).center());
        QTableView* view = formWidget<QTableView>("GridEtikett");
        if (view && !view->isVisible()) ADD_FAILURE() << "the label grid is not shown";
        return view;
    }
    QPoint centre(QTableView* view, int col, int row) {
        return view->visualRect(view->model()->index(row, col)).center();
    }
    // The cell editor open in the view; events are handled until it is there (a bounded number of rounds).
    QLineEdit* editor(QTableView* view) {
        for (int round = 0; round < 50; ++round) {
            for (auto* e : view->findChildren<QLineEdit*>())
                if (e->isVisible()) return e;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return nullptr;
    }
};

TEST_F(ModuleLabel, NineStoredLinesSurviveANewStartAndOK) {
    Lines oper, text;
    for (int i = 0; i < 9; ++i) {
        oper[static_cast<std::size_t>(i)] = "E0." + std::to_string(i);
        text[static_cast<std::size_t>(i)] = "Line " + std::to_string(i + 1);
    }
    const bool opened = openDemo([&](const stdfs::path& tables) {
        Table t;
        t.setDatabaseName(tables);
        t.setTableName("M0.db");
        t.open();
        t.first();
        t.edit();
        for (int i = 0; i < 9; ++i) {
            t.fieldByName("Oper" + std::to_string(i + 1)).setAsString(oper[static_cast<std::size_t>(i)]);
            t.fieldByName("EtikettLine" + std::to_string(i + 1))
                .setAsString(text[static_cast<std::size_t>(i)]);
        }
        t.post();
    });
    if (!opened) GTEST_SKIP() << "the build made no Profibus demo";
    // Two columns, nine rows, nothing fixed, from the form's creation on.
    EXPECT_EQ(DBForm->GridEtikett.ColCount(), 2);
    EXPECT_EQ(DBForm->GridEtikett.RowCount(), 9);
    EXPECT_EQ(DBForm->GridEtikett.FixedRows, 0);
    EXPECT_EQ(DBForm->GridEtikett.FixedCols, 0);
    select(firstModule());
    QTableView* view = labelView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 9);
    EXPECT_EQ(view->model()->columnCount(), 2);
    EXPECT_EQ(view->model()->index(8, 1).data().toString().toStdString(), "Line 9");
    ok();
    EXPECT_TRUE((*qtBoxes)->shown.empty());
    EXPECT_EQ(stored("Oper"), oper);
    EXPECT_EQ(stored("EtikettLine"), text);
}

TEST_F(ModuleLabel, EveryCellTakesTypedTextByRealKeys) {
    if (!openDemo()) GTEST_SKIP() << "the build made no Profibus demo";
    select(firstModule());
    QTableView* view = labelView();
    ASSERT_NE(view, nullptr);
    // A double-click opens the editor at once: no double-click time to wait for.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(0);

    struct Case {
        const char* how;
        int col, row;
        const char* typed;
    };
    const Case cases[] = {{"typing", 1, 0, "Start"},
                          {"F2", 0, 8, "E9.9"},
                          {"double-click", 1, 8, "Reserve"},
                          {"typing, then OK", 1, 7, "Last"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(view, c.col, c.row));
        renderer->flush();
        const std::string how = c.how;
        QString rest = QString::fromUtf8(c.typed);
        if (how.starts_with("typing")) {
            QTest::keyClick(view, rest[0].toLatin1()); // the first key opens the editor and goes into it
            rest = rest.mid(1);
        } else if (how == "F2") {
            QTest::keyClick(view, Qt::Key_F2);
        } else if (how == "double-click") {
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre(view, c.col, c.row));
        } else {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(view, c.col, c.row));
        }
        QLineEdit* e = editor(view);
        ASSERT_NE(e, nullptr) << "no editor";
        if (!how.starts_with("typing")) QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, rest);
        if (how == "typing, then OK") break; // OK takes the open editor's text
        QTest::keyClick(e, Qt::Key_Return);
        renderer->flush();
        EXPECT_EQ(DBForm->GridEtikett.Cell(c.col, c.row), c.typed);
    }
    QApplication::setDoubleClickInterval(interval);
    // Typing started the record-edit state; the OK button takes the label.
    EXPECT_TRUE(TVForm1->Editing());
    auto* okButton = formWidget<QAbstractButton>("OKBitBtn");
    ASSERT_NE(okButton, nullptr);
    QTest::mouseClick(okButton, Qt::LeftButton);
    renderer->flush();
    EXPECT_TRUE((*qtBoxes)->shown.empty());
    EXPECT_FALSE(TVForm1->Editing());
    const Lines text = stored("EtikettLine"), oper = stored("Oper");
    EXPECT_EQ(text[0], "Start");
    EXPECT_EQ(text[7], "Last");
    EXPECT_EQ(text[8], "Reserve");
    EXPECT_EQ(oper[8], "E9.9");
}

// The label kind of every module of the shipped GSD files: the shipped catalogue names each module whose
// channels a kind fits; the others get labels without operands.
TEST_F(ModuleLabel, TheShippedCatalogueGivesTheShippedModulesTheirKinds) {
    const std::map<std::string, LabelKind> fits = {{"8DI DC24V", LabelKind::DI8},
                                                   {"8DI AC120/230V", LabelKind::DI8},
                                                   {"8DI NAMUR", LabelKind::DI8},
                                                   {"8DO DC24V/0.5A", LabelKind::DO8},
                                                   {"8DO DC24V/2A", LabelKind::DO8},
                                                   {"8DO AC230V/1A", LabelKind::DO8},
                                                   {"8DO Relay AC230V", LabelKind::DO8},
                                                   {"Ventile 1-8", LabelKind::DO8},
                                                   {"Ventile 9-16 mit Rückmeldung", LabelKind::DO8},
                                                   {"4AI U/I", LabelKind::AI4},
                                                   {"4AI TC", LabelKind::AI4},
                                                   {"4AO U/I", LabelKind::AO4}};
    const stdfs::path catalogue = stdfs::path(SUITE_DIR) / LabelCatalogueFile;
    ASSERT_TRUE(stdfs::exists(catalogue));
    TEtikett labels;
    labels.SetCatalogue(catalogue);
    std::vector<std::string> modules;
    for (const auto& e : stdfs::directory_iterator(stdfs::path(SUITE_DIR) / "GSD" / "Deutsch"))
        ASSERT_EQ(GSD.ReadModuleNames(e.path(), modules), 0) << e.path();
    EXPECT_EQ(modules.size(), 47u);
    std::size_t kinds = 0;
    for (const auto& m : modules) {
        const auto it = fits.find(m);
        const LabelKind want = it == fits.end() ? LabelKind::Other : it->second;
        EXPECT_EQ(static_cast<int>(labels.LabelKindOfModule(m)), static_cast<int>(want)) << m;
        kinds += it != fits.end();
    }
    EXPECT_EQ(kinds, fits.size()); // every module of the table is one of the shipped files

    // The demo's digital input module at input 0 gets its eight operand lines from "A&uto".
    stdfs::copy_file(catalogue, program.path() / LabelCatalogueFile);
    if (!openDemo()) GTEST_SKIP() << "the build made no Profibus demo";
    Etikett().SetCatalogue({});
    select(firstModule());
    Need<ui::Button>(*DBForm, "BAutoAdr").Click();
    const std::string e = LoadMessage(TextNo(990));
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(DBForm->GridEtikett.Cell(0, r), e + "0." + std::to_string(r)) << r;
    EXPECT_EQ(DBForm->GridEtikett.Cell(0, 8), "");
}

} // namespace
