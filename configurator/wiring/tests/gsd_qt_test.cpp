// A new user with the installed GSD folder, on the real Qt widgets under the offscreen platform: chooses the
// slave's family and station type from the drop-down lists, changes a parameter in its editor, looks at the
// parameter bytes and presses "&Calculate" on the LAN's bus parameters.
#include "configurator/wiring/tests/DPFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

class GsdDesktop : public QtDesktop<DPProject> {
protected:
    void showSheet(const char* pageControl, int sheet) {
        auto* tabs = formWidget<QTabWidget>(pageControl);
        ASSERT_NE(tabs, nullptr) << pageControl;
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(sheet).center());
        renderer->flush();
    }
};

TEST_F(GsdDesktop, ChooseASlaveChangeAParameterSeeTheBytesAndCalculate) {
    ui::TreeNode* masterNode = masterOfNewProject();
    ASSERT_NE(masterNode, nullptr);
    select(masterNode);
    ASSERT_NE(TVForm1->AddNode(13), nullptr);

    // The family list holds each family of the GSD folder once; the station types follow the family.
    auto* family = formWidget<QComboBox>("SlaveFamilie");
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->count(), 3);
    choose(family, "I/O");
    auto* type = formWidget<QComboBox>("Stationstyp");
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->count(), 1);
    choose(type, "DPQ20");
    EXPECT_EQ(GSDSlave.GsdFileName, "TELKAR07.gsd");

    // The editors of the slave's parameters: "Slots from 1" and "Diagnosis", with their value texts.
    showSheet("DPSlavePageControl", 1);
    auto* diagnosis = formWidget<QComboBox>("edValue_4");
    ASSERT_NE(diagnosis, nullptr);
    EXPECT_EQ(formWidget<QLineEdit>("edName_4")->text(), "Diagnosis");
    EXPECT_EQ(diagnosis->currentText(), "disabled");
    diagnosis->lineEdit()->setFocus();
    diagnosis->lineEdit()->selectAll();
    QTest::keyClicks(diagnosis->lineEdit(), "enabled");
    renderer->flush();

    // The bytes sheet shows the parameter bytes: the constants 00 00 01 with bits 0 and 1 of byte 2 set.
    showSheet("DPSlavePageControl", 2);
    auto* bytes = formWidget<QTableView>("SlaveGrid");
    ASSERT_NE(bytes, nullptr);
    const auto cell = [&](int col, int row) {
        return bytes->model()->index(row, col).data().toString().toStdString();
    };
    EXPECT_EQ(cell(1, 1), "00");
    EXPECT_EQ(cell(2, 1), "00");
    EXPECT_EQ(cell(3, 1), "03");
    EXPECT_EQ(cell(4, 1), "");
    EXPECT_EQ(ParamBuffer[2], 3);

    QTest::mouseClick(formWidget<QPushButton>("OKBitBtn"), Qt::LeftButton);
    EXPECT_EQ(rows(childTable(masterNode), "GSD_Name"), std::vector<std::string>{"TELKAR07.gsd"});

    // The LAN's bus parameters: "&Calculate" computes the timing with the slave's GSD data.
    select(root());
    showSheet("LanPageControl", 1);
    QTest::mouseClick(formWidget<QPushButton>("CalculateBus"), Qt::LeftButton);
    renderer->flush();
    EXPECT_TRUE((*qtBoxes)->shown.empty());
    EXPECT_EQ(formWidget<QLineEdit>("TTR")->text(), "11370");
    EXPECT_EQ(formWidget<QLineEdit>("WDF1")->text(), "5");
    EXPECT_EQ(formWidget<QLineEdit>("WDF2")->text(), "1");
    EXPECT_EQ(formWidget<QLineEdit>("Ansprech")->text(), "62");
    EXPECT_EQ(formWidget<QLineEdit>("DCT")->text(), "30");
    EXPECT_EQ(formWidget<QLineEdit>("MinSlaveIntervall")->text(), "6");
}

} // namespace
