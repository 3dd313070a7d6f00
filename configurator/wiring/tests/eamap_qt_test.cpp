// The I/O map window on the real Qt widgets under the offscreen platform: a module shown, the window opened
// with the module page's "E/A-Map" button, every kind of entry in its legend colour (the module's own cells
// against the pale colour of other modules' cells), the picture written to build/tests/eamap.png, and a Ctrl
// click that frees a cell and stores the master row at once.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"

#include "configurator/core/EAMapForm.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPMap.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

class MapWindow : public QtDesktop<Tree> {
protected:
    void SetUp() override {
        QtDesktop<Tree>::SetUp();
        std::filesystem::copy(std::filesystem::path(SUITE_DIR) / "GSD", program.path() / "GSD",
                              std::filesystem::copy_options::recursive);
        GSDSlave = TGSDSlave{};
        ProfiAdress.ResetPool();
    }
    std::vector<std::uint8_t> masterInputMap() {
        Table t;
        t.setDatabaseName(data);
        t.setTableName(childTable(root()));
        t.open();
        const auto b = t.fieldByName("EMapping").asBytes();
        return {b.begin(), b.end()};
    }
};

QColor CellColour(QTableView* view, int address) {
    const QRect r = view->visualRect(view->model()->index(address / 8, address % 8));
    const QImage picture = view->viewport()->grab().toImage();
    return picture.pixelColor(r.right() - 2, r.bottom() - 2);
}

TEST_F(MapWindow, ShowsEveryKindInItsColourAndACtrlClickFreesACell) {
    newProject(2);
    DBForm->OKBitBtn.Click();
    select(root());
    ASSERT_NE(TVForm1->AddNode(12), nullptr);
    DBForm->MasterAdresse.UserType("2");
    Need<ui::Edit>(*DBForm, "EAdrVon1").SetText("10");
    Need<ui::Edit>(*DBForm, "EAdrBis1").SetText("12");
    ok();
    ui::TreeNode* masterNode = TVForm1->TreeView1.Selected();
    select(masterNode);
    ASSERT_NE(TVForm1->AddNode(13), nullptr);
    DBForm->SlaveFamilie.UserType("I/O");
    DBForm->Stationstyp.UserType("DPQ20");
    DBForm->SlaveAdresse.UserType("3");
    ok();
    ui::TreeNode* slaveNode = TVForm1->TreeView1.Selected();
    for (const char* address : {"4", "0"}) {
        select(slaveNode);
        ASSERT_NE(TVForm1->AddNode(14), nullptr);
        DBForm->ModulTyp.UserType("16DI DC24V");
        DBForm->ModulEAdr.UserType(address);
        ok();
    }
    ASSERT_EQ(masterInputMap()[4], MapDP);
    ASSERT_EQ(masterInputMap()[1], MapDP);
    // The first module shown (input 4 and 5); integrated and central periphery put in for the picture.
    select(slaveNode->Item(0));
    RangeEA.SetRange(20, 21, MapIP, InputMap);
    RangeEA.SetRange(30, 31, MapP, InputMap);
    QWidget* form = window("DBForm");
    ASSERT_NE(form, nullptr);
    auto* mapButton = form->findChild<QPushButton*>("BEAMap");
    ASSERT_NE(mapButton, nullptr);
    QTest::mouseClick(mapButton, Qt::LeftButton);
    QWidget* map = window("EAMapForm");
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->isVisible());
    auto* grid = map->findChild<QTableView*>("IAdrMap");
    ASSERT_NE(grid, nullptr);
    const std::filesystem::path picture =
        std::filesystem::path(SUITE_DIR).parent_path() / "tests" / "eamap.png";
    std::filesystem::create_directories(picture.parent_path());
    EXPECT_TRUE(map->grab().save(QString::fromStdString(picture.string())));
    const struct {
        int address;
        QColor colour;
    } cells[] = {{2, QColor(255, 255, 255)}, {4, QColor(0, 255, 255)}, {5, QColor(0, 255, 255)},
                 {0, QColor(200, 255, 255)}, {10, QColor(255, 0, 0)},  {20, QColor(255, 255, 0)},
                 {30, QColor(200, 255, 200)}};
    for (const auto& c : cells)
        EXPECT_EQ(CellColour(grid, c.address), c.colour) << c.address;
    // Ctrl+click on the module's cell 5: freed in memory and in the master row at once.
    const QRect r = grid->visualRect(grid->model()->index(0, 5));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
    renderer->flush();
    EXPECT_EQ(RangeEA.InputMapEntries[5], MapFree);
    EXPECT_EQ(masterInputMap()[5], MapFree);
    EXPECT_EQ(masterInputMap()[4], MapDP);
    // The cell is white again (on the screen it shows the selection now).
    EXPECT_EQ(EAMapForm->IAdrMap.CellColor(5, 0), 0xFFFFFF);
}

} // namespace
