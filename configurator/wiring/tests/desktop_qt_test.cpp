// The edit-state and field findings driven through the real Qt widgets under the offscreen platform:
// keys typed into the line edits and the window's own close request.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

class DesktopQt : public QtDesktop<Tree> {
protected:
    QLineEdit* lineEdit(const char* name) {
        renderer->flush();
        QWidget* w = window("DBForm");
        return w ? w->findChild<QLineEdit*>(name) : nullptr;
    }
};

TEST_F(DesktopQt, TypedLettersInABoundNumberFieldAreRefusedNamingItsCaption) {
    newProject(2);
    ok();
    QLineEdit* hsa = lineEdit("HSA");
    ASSERT_NE(hsa, nullptr);
    type(hsa, "abc");
    // Each letter is answered as it is typed and none goes in: the box shows the stored number again.
    ASSERT_EQ((*qtBoxes)->shown.size(), 3u);
    for (const auto& b : (*qtBoxes)->shown)
        EXPECT_EQ(b.text, FormatMessageText(LoadMessage(7200), "HSA"));
    EXPECT_EQ(hsa->text().toStdString(), "126");
    ok();
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(rows(LanTableName, "HSA"), std::vector<std::string>{"126"});
}

TEST_F(DesktopQt, ALineEditBoundToAFieldAnswersTheCharacterBeyondIt) {
    newProject(1);
    ok();
    QLineEdit* name = lineEdit("LanName");
    ASSERT_NE(name, nullptr);
    type(name, QString(78, 'x'));
    // The 20th character and every one after it are answered; the nineteen before them are kept.
    ASSERT_EQ((*qtBoxes)->shown.size(), 59u);
    EXPECT_EQ((*qtBoxes)->shown[0].text, FormatMessageText(LoadMessage(7201), {"LAN-Name", "19"}));
    ok();
    EXPECT_EQ(name->text().toStdString(), std::string(19, 'x'));
    EXPECT_EQ(rows(LanTableName, "LanName"), std::vector<std::string>{std::string(19, 'x')});
}

TEST_F(DesktopQt, ClosingTheParameterWindowDuringTheEditStateLeavesNoWindowLocked) {
    newProject(1);
    ok();
    QLineEdit* name = lineEdit("LanName");
    ASSERT_NE(name, nullptr);
    type(name, "Halle 7");
    ASSERT_TRUE(TVForm1->Editing());
    QWidget* form = window("DBForm");
    ASSERT_NE(form, nullptr);
    form->close(); // the close box: Qt's close request reaches the form
    renderer->flush();
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_TRUE(MForm->Enabled());
    EXPECT_TRUE(TVForm1->Enabled());
    ASSERT_NE(window("MForm"), nullptr);
    EXPECT_TRUE(window("MForm")->isEnabled());
    EXPECT_EQ(rows(LanTableName, "LanName"), std::vector<std::string>{"Ethernet"});
}

// The demo's LAN selected, a LAN inserted and cancelled: the tree selects the demo's LAN again and the
// parameter window shows its record as selecting it does, its baud rate in the combo box too.
TEST_F(DesktopQt, ACancelledInsertShowsTheFormerLansBaudRateAgain) {
    const std::string maker =
        std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + work.path().string();
    ASSERT_EQ(std::system(maker.c_str()), 0);
    testRecords = false;
    start({"-", "-", (work.path() / "Demo" / "Demo.mak").string()});
    data = work.path() / "Demo" / "Demo";
    renderer->flush();
    QWidget* dbForm = window("DBForm");
    QWidget* tree = window("TVForm1");
    ASSERT_NE(dbForm, nullptr);
    ASSERT_NE(tree, nullptr);
    auto* view = tree->findChild<QTreeView*>("TreeView1");
    ASSERT_NE(view, nullptr);
    const QModelIndex demo = view->model()->index(0, 0);
    ASSERT_EQ(demo.data().toString().toStdString(), "Demo");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(demo).center());
    renderer->flush();
    auto* baud = dbForm->findChild<QComboBox*>("Baudrate");
    ASSERT_NE(baud, nullptr);
    ASSERT_EQ(baud->currentText().toStdString(), "1500");
    ASSERT_EQ(TVForm1->TreeView1.Selected(), root());
    // The demo's LAN leaves its baud rate to the default, which the window shows.
    const auto stored = rows(LanTableName, "Baudrate");

    auto* insert = tree->findChild<QAbstractButton*>("BBLan");
    ASSERT_NE(insert, nullptr);
    QTest::mouseClick(insert, Qt::LeftButton);
    renderer->flush();
    ASSERT_TRUE(TVForm1->Editing());
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 2u);
    auto* cancel = dbForm->findChild<QAbstractButton*>("AbbrechenBitBtn");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    renderer->flush();

    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    EXPECT_EQ(TVForm1->TreeView1.Selected(), root());
    EXPECT_EQ(DBForm->Baudrate.Text(), "1500");
    EXPECT_EQ(baud->currentText().toStdString(), "1500");
    EXPECT_EQ(rows(LanTableName, "Baudrate"), stored);
    // Showing it is no edit: the table stays browsing.
    EXPECT_EQ(DataModule1().FamilyTable(NodeLan).state(), platform::table::State::Browse);
}

// The bottom buttons of the tree, the parameter form and the symbol manager lie inside their windows'
// client areas as Qt lays them out (the symbol manager's window is of fixed size: a button outside stays
// out of reach).
TEST_F(DesktopQt, TheBottomButtonsLieInsideTheirWindowsClientAreas) {
    newProject(2);
    ok();
    ui::Form* symbols = ui::application().FindForm("SymManagerForm");
    ASSERT_NE(symbols, nullptr);
    symbols->Show();
    renderer->flush();
    struct Case {
        const char* form;
        const char* button;
    };
    for (const Case& c :
         {Case{"TVForm1", "BHilfe"}, Case{"TVForm1", "BBImport"}, Case{"DBForm", "HilfeBitBtn"},
          Case{"SymManagerForm", "BOK"}, Case{"SymManagerForm", "BSave"}, Case{"SymManagerForm", "BPing"}}) {
        SCOPED_TRACE(std::string(c.form) + "." + c.button);
        QWidget* top = window(c.form);
        ASSERT_NE(top, nullptr);
        auto* client = top->findChild<QWidget*>(QString(c.form) + "Client");
        auto* button = top->findChild<QAbstractButton*>(c.button);
        ASSERT_NE(client, nullptr);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisibleTo(top));
        const QRect at(button->mapTo(client, QPoint(0, 0)), button->size());
        EXPECT_TRUE(client->rect().contains(at))
            << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " in " << client->width()
            << "x" << client->height();
    }
}

// The main window as its rows build it: the menu bar holds the menus in row order, an item carries its
// shortcut, and a tool button and the menu item of the same command do the same thing.
TEST_F(DesktopQt, TheMainWindowsMenusAndToolButtonsRunTheCommandsOfTheirRows) {
    newProject(1);
    ok();
    renderer->flush();
    QWidget* main = window("MForm");
    ASSERT_NE(main, nullptr);
    auto* bar = main->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> titles, expected;
    for (auto* a : bar->actions())
        titles.push_back(a->text().toStdString());
    for (const auto& row : TMForm::MenuLayout())
        if (!*row.parent) expected.push_back(Need<ui::MenuItem>(*MForm, row.name).Caption());
    EXPECT_EQ(titles, expected);
    auto* profi = main->findChild<QAction*>("Profi");
    ASSERT_NE(profi, nullptr);
    EXPECT_EQ(profi->shortcut(), QKeySequence("Ctrl+P"));

    // The close button closes the project, as Datei/Schließen does.
    auto* close = main->findChild<QToolButton*>("BBClose");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    renderer->flush();
    EXPECT_TRUE(TVForm1->TreeView1.Roots().empty());
    EXPECT_FALSE(MForm->MMenu_Schliessen.Enabled());

    // Datei/Neu runs the open button's command: the project comes back.
    modal->script([](ui::Form&) {
        OpenForForm->BusTyp.SetItemIndex(1);
        OpenForForm->OK.Click();
    });
    dialogs->answer((work.path() / "anlage.kpj").string());
    auto* neu = main->findChild<QAction*>("MMenu_Neu");
    ASSERT_NE(neu, nullptr);
    neu->trigger();
    renderer->flush();
    EXPECT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    EXPECT_TRUE(MForm->MMenu_Schliessen.Enabled());
}

} // namespace
