// Velmo's message list under Qt input: a double-click on a line selects columns 1 and 2 of the row it
// names, in the table whose start made the line or in the address book, which scrolls the row to its top
// when it lies outside the rows shown below the top row.
#include "vartable/tests/VelmoFixture.h"

#include "vartable/MSymManager.h"

#include <QAbstractItemView>

namespace {
using namespace velmo_testing;

class MessageList : public Velmo {
protected:
    void SetUp() override {
        Velmo::SetUp();
        nimbo(TestsDir / "velmo_scripted_nimbo" / "Nimbo.so");
        ::setenv("VELMO_SCRIPT", (dir.path() / "script.txt").c_str(), 1);
        std::ofstream(dir.path() / "script.txt") << "";
    }
    void TearDown() override {
        Velmo::TearDown();
        ::unsetenv("VELMO_SCRIPT");
    }
    // Double-clicks line `index` of the message list in its real window.
    void doubleClickLine(int index) {
        renderer().flush();
        QWidget* w = TopWindow("MessageForm");
        ASSERT_NE(w, nullptr);
        auto* view = w->findChild<QAbstractItemView*>("MessBox");
        ASSERT_NE(view, nullptr);
        const QPoint at = view->visualRect(view->model()->index(index, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        renderer().flush();
    }
    // The cells selected in a grid's real view, as (row, column).
    std::vector<std::pair<int, int>> selectedCells(const char* form, const char* grid) {
        renderer().flush();
        std::vector<std::pair<int, int>> cells;
        QWidget* w = TopWindow(form);
        if (!w) return cells;
        auto* view = w->findChild<QAbstractItemView*>(grid);
        if (!view) return cells;
        for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
            cells.emplace_back(i.row(), i.column());
        std::sort(cells.begin(), cells.end());
        return cells;
    }
};

using Cells = std::vector<std::pair<int, int>>;

TEST_F(MessageList, DoubleClickSelectsOperandAndFormatOfTheTablesRow) {
    start();
    TSSVForm& t = *DynamicForms.Table(2);
    t.StatusVar.SetCell(1, 1, "MW10");
    t.StatusVar.SetCell(1, 5, "MW255"); // out of range: the start lists row 5
    t.IpAdresse.SetText("127.0.0.1");
    t.Show();
    click("SSVForm2", "Connect");
    clock.advance(1000);
    ui::application().ProcessTimers();
    click("SSVForm2", "StatVar");
    // The line that says that the table did not start, then the row's line.
    ASSERT_EQ(DynamicForms.MessageForm->MessBox.Items().size(), 2u);
    ASSERT_EQ(DynamicForms.MessageForm->MessBox.Items()[1].substr(0, 8), "VAR 005 ");
    const auto before = t.StatusVar.Selection();
    doubleClickLine(0); // names no row: the selection stays
    EXPECT_EQ(t.StatusVar.Selection(), before);
    doubleClickLine(1);
    EXPECT_EQ(t.StatusVar.Selection(), (ui::StringGrid::Rect{1, 5, 2, 5}));
    EXPECT_EQ(selectedCells("SSVForm2", "StatusVar"), (Cells{{5, 1}, {5, 2}}));
}

TEST_F(MessageList, DoubleClickSelectsAddressAndNameAndScrollsTheBook) {
    start();
    auto& book = *DynamicForms.SymManager;
    auto& grid = book.IpAdrGrid;
    book.Show();
    // Rows 1 to 20 hold addresses; rows 2 and 20 do not parse.
    for (int r = 1; r <= 20; ++r) {
        grid.SetCell(1, r, "10.0.0." + std::to_string(r));
        grid.SetCell(2, r, "plc" + std::to_string(r));
    }
    grid.SetCell(1, 2, "10.0.0");
    grid.SetCell(1, 20, "10.0.0.300");
    click("SymManagerForm", "BOK");
    const auto& lines = DynamicForms.MessageForm->MessBox.Items();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].substr(0, 8), "ADR 002 ");
    ASSERT_EQ(lines[1].substr(0, 8), "ADR 020 ");
    ASSERT_EQ(grid.TopRow(), 1);

    struct Case {
        int line;
        ui::StringGrid::Rect cells;
        int top; // the top row after the double-click
    } cases[] = {
        {1, {1, 20, 2, 20}, 20}, // below the rows shown: it becomes the top row
        {0, {1, 2, 2, 2}, 2},    // above the top row: likewise
    };
    for (const auto& c : cases) {
        doubleClickLine(c.line);
        EXPECT_EQ(grid.Selection(), c.cells) << c.line;
        EXPECT_EQ(grid.TopRow(), c.top) << c.line;
        EXPECT_EQ(selectedCells("SymManagerForm", "IpAdrGrid"), (Cells{{c.cells.Top, 1}, {c.cells.Top, 2}}))
            << c.line;
    }
    // A row within the eight below the top row leaves the grid where it is.
    grid.SetTopRow(1);
    doubleClickLine(0);
    EXPECT_EQ(grid.TopRow(), 1);
}

} // namespace
