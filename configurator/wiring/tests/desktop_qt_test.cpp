// The edit-state and field findings driven through the real Qt widgets under the offscreen platform:
// keys typed into the line edits and the window's own close request.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

namespace {

class DesktopQt : public QtDesktop<Tree> {
protected:
    QWidget* window(const char* form) {
        for (auto* top : QApplication::topLevelWidgets())
            if (top->objectName() == form) return top;
        return nullptr;
    }
    QLineEdit* lineEdit(const char* name) {
        renderer->flush();
        QWidget* w = window("DBForm");
        return w ? w->findChild<QLineEdit*>(name) : nullptr;
    }
    // Types into the line edit as the user does: everything selected, then the keys.
    void type(QLineEdit* edit, const QString& keys) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, keys);
        renderer->flush();
    }
};

TEST_F(DesktopQt, TypedLettersInABoundNumberFieldAreRefusedNamingTheField) {
    newProject(2);
    ok();
    QLineEdit* hsa = lineEdit("HSA");
    ASSERT_NE(hsa, nullptr);
    type(hsa, "abc");
    ASSERT_FALSE((*qtBoxes)->shown.empty());
    for (const auto& b : (*qtBoxes)->shown)
        EXPECT_EQ(b.text, FormatMessageText(LoadMessage(5381), "HSA"));
    EXPECT_EQ(hsa->text().toStdString(), "126");
    EXPECT_TRUE(TVForm1->Editing()); // the edit state stays for OK or cancel
    ok();
    EXPECT_EQ(rows(LanTableName, "HSA"), std::vector<std::string>{"126"});
}

TEST_F(DesktopQt, ALineEditBoundToAFieldTakesNoMoreThanTheFieldHolds) {
    newProject(1);
    ok();
    QLineEdit* name = lineEdit("LanName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->maxLength(), 19);
    type(name, QString(78, 'x'));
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
