// The symbol manager as a user meets it, through the real Qt widgets under the offscreen platform: opened
// from the main window's menu, addresses typed into the cells, OK clicked, the faulty row found by a
// double-click on its message line (the table selects and scrolls to it); the window rendered to
// build/tests/symbol_manager.png.
#include "configurator/profibus/tests/TreeFixture.h"

#include "common/MSyntaxMessage.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/MSymManager.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QTest>

#include <cstdio>

namespace {

class SymManagerQt : public Tree {
protected:
    int argc = 1;
    char arg0[8] = "topaxa";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<platform::ui::qt::Renderer> renderer;
    std::unique_ptr<platform::ui::ScopedScriptedBoxes> qtBoxes;

    void SetUp() override {
        Tree::SetUp();
        testRecords = false;
        renderer = std::make_unique<platform::ui::qt::Renderer>(argc, argv);
        // The renderer brings Qt's own services; the test plays the user's part in the dialogs again.
        auto& app = platform::ui::application();
        qtBoxes = std::make_unique<platform::ui::ScopedScriptedBoxes>();
        auto d = std::make_unique<platform::ui::ScriptedFileDialogs>();
        dialogs = d.get();
        app.setFileDialogs(std::move(d));
        auto m = std::make_unique<platform::ui::ScriptedModal>();
        modal = m.get();
        app.setModal(std::move(m));
    }
    void TearDown() override {
        Tree::TearDown();
        qtBoxes.reset();
        renderer.reset();
        MacAddressList.clear();
        IpAddressList.clear();
        SymAnzeige = false;
    }
    QWidget* window(const char* form) {
        renderer->flush();
        for (auto* top : QApplication::topLevelWidgets())
            if (top->objectName() == form && top->isVisible()) return top;
        return nullptr;
    }
    template <class W> W* widget(const char* form, const char* name) {
        QWidget* w = window(form);
        return w ? w->findChild<W*>(name) : nullptr;
    }
    void click(const char* form, const char* button) {
        auto* b = widget<QAbstractButton>(form, button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer->flush();
    }
    // Clicks a cell, opens its editor with F2, types the text and ends with Return.
    void typeCell(QTableView* view, int row, int col, const QString& text) {
        const QModelIndex cell = view->model()->index(row, col);
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        renderer->flush();
        QTest::keyClick(view, Qt::Key_F2);
        auto* editor = view->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        renderer->flush();
    }
};

TEST_F(SymManagerQt, NewUserTypesAddressesAndStoresThemWithOk) {
    newProject(1);
    MForm->MMenu_Symbolik.Click(); // Bearbeiten -> Symbolik
    auto* mac = widget<QTableView>("SymManagerForm", "MacAdrGrid");
    auto* ip = widget<QTableView>("SymManagerForm", "IpAdrGrid");
    ASSERT_NE(mac, nullptr);
    ASSERT_NE(ip, nullptr);
    typeCell(mac, 1, 0, "080006010203");
    typeCell(mac, 1, 1, "Presse");
    typeCell(mac, 1, 2, "Halle 1");
    typeCell(ip, 1, 0, "192.168.0.10");
    typeCell(ip, 1, 1, "PLC1");
    typeCell(ip, 2, 0, "10.0.0.1");
    EXPECT_EQ(SymManagerForm->IpGridPos.Caption(), "002 : 1"); // the click on the cell shows its place
    ASSERT_TRUE(
        renderer->grabToPng(*SymManagerForm, stdfs::path(SUITE_BINARY_DIR) / "tests" / "symbol_manager.png"));
    click("SymManagerForm", "BOK");
    EXPECT_EQ(window("SymManagerForm"), nullptr);
    const AddressBook stored = ReadAddressBook(platform::ini::IniFile(program.path() / "topaxa.ini"));
    ASSERT_EQ(stored.Mac.size(), 1u);
    EXPECT_EQ(stored.Mac[0].Kommentar, "Halle 1");
    ASSERT_EQ(stored.Ip.size(), 2u);
    EXPECT_EQ(stored.Ip[0].Absolut, "192.168.000.010");
    EXPECT_EQ(stored.Ip[1].Symbol, "010.000.000.001"); // a nameless line is stored with its address as name
}

TEST_F(SymManagerQt, DoubleClickOnAMessageSelectsTheFaultyRowAndScrollsToIt) {
    newProject(1);
    for (int i = 0; i < 300; ++i) {
        char address[20];
        std::snprintf(address, sizeof address, "10.0.%d.%d", i / 200, i % 200 + 1);
        IpAddressList.push_back({i == 249 ? "10.0.0.256" : address, "n" + std::to_string(i), ""});
    }
    MForm->MMenu_Symbolik.Click();
    click("SymManagerForm", "BOK");
    ASSERT_NE(window("SymManagerForm"), nullptr); // refused: row 250 is faulty
    auto* list = widget<QListView>("MessageForm", "MessBox");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    const QModelIndex first = list->model()->index(0, 0);
    EXPECT_EQ(first.data().toString().toStdString().substr(6, 3), "250");
    const QPoint at = list->visualRect(first).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    renderer->flush();
    auto& grid = SymManagerForm->IpAdrGrid;
    EXPECT_EQ(grid.Row(), 250);
    EXPECT_EQ(grid.Col(), 0);
    EXPECT_EQ(grid.TopRow(), 250);
    EXPECT_EQ(SymManagerForm->IpGridPos.Caption(), "250 : 1");
    auto* view = widget<QTableView>("SymManagerForm", "IpAdrGrid");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->currentIndex().row(), 250);
    EXPECT_EQ(view->rowAt(0), 249); // the title row's place shows the row above the top row
}

} // namespace
