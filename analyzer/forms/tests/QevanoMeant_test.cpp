// What Qevano's detail window shows is the frame its number box names: the sample capture opened, the
// frame list filtered to CR TPDUs through the filter dialog's own check boxes (the others unticked), and
// frame numbers typed into the detail window's box with real keys.
#include "QevanoFixture.h"

#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevDetail.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>

namespace {

class QevanoDetailNumber : public Qevano {
protected:
    // Types the text over the detail window's number box and confirms it with Return.
    void typeNumber(const std::string& text) {
        auto* box = WidgetIn<QLineEdit>("DetailForm", "LineNr");
        ASSERT_NE(box, nullptr);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::fromStdString(text));
        QTest::keyClick(box, Qt::Key_Return);
        renderer().flush();
    }
    static std::string boxText() {
        auto* box = WidgetIn<QLineEdit>("DetailForm", "LineNr");
        return box ? box->text().toStdString() : "<none>";
    }
    // The frame number and TPDU kind the detail window's list line shows.
    static std::pair<std::string, std::string> shownFrame() {
        return {DetailForm->AnalyseGrid.Cell(0, 1), DetailForm->AnalyseGrid.Cell(5, 1)};
    }
    void tick(const char* box) {
        auto* b = WidgetIn<QCheckBox>("AnzeigeFilterForm", box);
        ASSERT_NE(b, nullptr) << box;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
    }
};

TEST_F(QevanoDetailNumber, TheNumberBoxTakesTheFrameNumberItShows) {
    const stdfs::path sample = Suite / "Demo" / "H1Sample.cap";
    if (!stdfs::exists(sample)) GTEST_SKIP() << "no sample capture at " << sample;
    start();
    files().answer(sample.string());
    click("MForm", "BBOpen");
    ASSERT_GT(AnalyseForm->List.lines().size(), 20u);

    // Filter -> TPDU: the filter on, CR alone, OK.
    auto& f = *AnzeigeFilterForm;
    f.Show();
    f.PageControl1.UserSelectPage(&f.TPDU);
    renderer().flush();
    tick("TPDUFilterAktiv");
    // Every TPDU kind is ticked at first: all but CR are unticked.
    for (const char* box : {"DRCheckBox", "CCCheckBox", "DCCheckBox", "AKCheckBox", "DACheckBox",
                            "EDCheckBox", "RJCheckBox", "ERCheckBox", "DGCheckBox"})
        tick(box);
    click("AnzeigeFilterForm", "BOK");
    ASSERT_TRUE(f.Values.CR);
    ASSERT_FALSE(f.Values.DR || f.Values.AK || f.Values.DG);
    const auto& lines = AnalyseForm->List.lines();
    ASSERT_GE(lines.size(), 2u);
    std::vector<std::string> numbers;
    for (const auto& l : lines) {
        EXPECT_NE(l.cells[5].find("CR"), std::string::npos) << l.cells[5];
        numbers.push_back(l.cells[0]);
    }
    ASSERT_NE(numbers[0], "1") << "the first frame of the sample is no CR";

    // Detail on the list's first row: the box names its frame.
    clickCell("AnalyseForm", "AnalyseGrid", 1, 1);
    click("AnalyseForm", "BDetail");
    ASSERT_TRUE(DetailForm->Visible());
    EXPECT_EQ(shownFrame().first, numbers[0]);
    EXPECT_EQ(boxText(), numbers[0]);

    // The second CR by its frame number; then "1", a frame the filtered list does not hold: nothing else
    // is shown, the box names the frame shown again, and the warning sounds.
    typeNumber(numbers[1]);
    EXPECT_EQ(shownFrame(), std::make_pair(numbers[1], lines[1].cells[5]));
    EXPECT_EQ(AnalyseForm->CurrentRow(), 2);
    const int beeps = ui::application().Beeps;
    typeNumber("1");
    EXPECT_EQ(shownFrame().first, numbers[1]);
    EXPECT_EQ(boxText(), numbers[1]);
    EXPECT_EQ(ui::application().Beeps, beeps + 1);
    // So is the list's row count, a row number and no frame of the list.
    const std::string rowCount = std::to_string(AnalyseForm->AnalyseGrid.RowCount());
    if (std::find(numbers.begin(), numbers.end(), rowCount) == numbers.end()) {
        typeNumber(rowCount);
        EXPECT_EQ(shownFrame().first, numbers[1]);
    }
    // The first CR again, and the frame-down button: the box follows the frame shown.
    typeNumber(numbers[0]);
    EXPECT_EQ(shownFrame().first, numbers[0]);
    click("DetailForm", "BFrameDown");
    EXPECT_EQ(shownFrame().first, numbers[1]);
    EXPECT_EQ(boxText(), numbers[1]);
}

} // namespace
