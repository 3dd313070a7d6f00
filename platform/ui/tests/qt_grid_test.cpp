// A string grid's top row and selected range, in the model and on the real Qt view under the offscreen
// platform: code scrolls the view and the user's scrolling comes back as the top row; a range set by code
// is shown selected, and a shift-click of the user extends the range in the model; the arrow keys select
// cells as clicks do; typed cells are stored, also when a command runs while the cell's editor is still
// open.
#include "platform/ui/Application.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// A status list as the CP windows have it: 10 columns, a title row and 200 job rows of 18 pixels,
// range selection on; and an address table of 3 editable columns without fixed column.
struct GridForm : Form {
    StringGrid& jobs = add<StringGrid>("GStatusGrid");
    StringGrid& table = add<StringGrid>("MacAdrGrid");
    GridForm() : Form("GridForm") {
        SetBounds(10, 10, 600, 500);
        jobs.SetBounds(10, 10, 580, 200);
        jobs.SetColCount(10);
        jobs.SetRowCount(201);
        jobs.DefaultRowHeight = 18;
        jobs.RangeSelect = true;
        for (int r = 1; r < 201; ++r)
            jobs.SetCell(1, r, std::to_string(r));
        table.SetBounds(10, 220, 580, 200);
        table.SetColCount(3);
        table.SetRowCount(500);
        table.FixedCols = 0;
        table.DefaultRowHeight = 18;
        table.Editing = true;
    }
};

class QtGrid : public qt::testing::SuiteRenderer {
protected:
    void TearDown() override { application().DestroyForms(); }
    GridForm& show() {
        auto& f = application().CreateForm<GridForm>();
        f.Show();
        renderer().flush();
        return f;
    }
    static QTableView* view(const char* name) { return qt::testing::WidgetIn<QTableView>("GridForm", name); }
};

TEST(GridModel, TopRowAndRangeStayInsideTheGrid) {
    Form form("F");
    auto& g = form.add<StringGrid>("G");
    g.SetColCount(10);
    g.SetRowCount(201);
    EXPECT_EQ(g.TopRow(), 1);
    g.SetTopRow(150);
    EXPECT_EQ(g.TopRow(), 150);
    g.SetTopRow(0); // a fixed row never is the top row
    EXPECT_EQ(g.TopRow(), 1);
    g.SetTopRow(900);
    EXPECT_EQ(g.TopRow(), 200);
    // A range is ordered and clamped; its bottom-right corner becomes the current cell.
    g.SetSelection(StringGrid::Rect{9, 12, 0, 3});
    EXPECT_EQ(g.Selection(), (StringGrid::Rect{0, 3, 9, 12}));
    EXPECT_EQ(g.Col(), 9);
    EXPECT_EQ(g.Row(), 12);
    g.SetSelection(StringGrid::Rect{0, 190, 12, 260});
    EXPECT_EQ(g.Selection(), (StringGrid::Rect{0, 190, 9, 200}));
    // Selecting one cell makes the range that cell; without RangeSelect the user's range is ignored.
    g.UserSelectCell(2, 5);
    EXPECT_EQ(g.Selection(), (StringGrid::Rect{2, 5, 2, 5}));
    g.UserSelectRange({1, 1, 3, 3});
    EXPECT_EQ(g.Selection(), (StringGrid::Rect{2, 5, 2, 5}));
}

// A column's revision changes with every text set in it, by code or by the user, and with a new cell
// source; the other columns' stay.
TEST(GridModel, AColumnsRevisionFollowsItsTexts) {
    Form form("F");
    auto& g = form.add<StringGrid>("G");
    g.SetColCount(4);
    g.SetRowCount(10);
    g.Editing = true;
    const auto seen = [&] { return std::vector<std::uint64_t>{g.ColumnRevision(1), g.ColumnRevision(2)}; };
    auto before = seen();
    g.SetCell(1, 3, "MW4");
    EXPECT_NE(g.ColumnRevision(1), before[0]);
    EXPECT_EQ(g.ColumnRevision(2), before[1]);
    before = seen();
    g.SetCell(1, 3, "MW4"); // the same text again counts too
    EXPECT_NE(g.ColumnRevision(1), before[0]);
    before = seen();
    ASSERT_TRUE(g.UserEditCell(2, 3, "KF"));
    EXPECT_EQ(g.ColumnRevision(1), before[0]);
    EXPECT_NE(g.ColumnRevision(2), before[1]);
    before = seen();
    g.SetCellSource([](int, int) { return std::string("x"); });
    EXPECT_NE(seen()[0], before[0]);
    EXPECT_NE(seen()[1], before[1]);
}

TEST_F(QtGrid, TopRowScrollsTheViewAndTheUsersScrollingComesBack) {
    auto& f = show();
    QTableView* v = view("GStatusGrid");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->rowAt(0), 0); // the title row on top at first
    f.jobs.SetTopRow(120);
    renderer().flush();
    // The fixed row's place shows the row above the top row; the top row comes next.
    EXPECT_EQ(v->rowAt(0), 119);
    EXPECT_EQ(v->rowAt(18 + 1), 120);
    // The user turns the mouse wheel: the view scrolls, the model's top row follows, the current cell
    // stays.
    f.jobs.UserSelectCell(1, 120);
    renderer().flush();
    const QPoint at = v->viewport()->rect().center();
    QWheelEvent wheel(at, v->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->viewport(), &wheel);
    renderer().flush();
    EXPECT_GT(f.jobs.TopRow(), 120);
    EXPECT_EQ(f.jobs.TopRow(), v->rowAt(0) + f.jobs.FixedRows);
    EXPECT_EQ(f.jobs.Row(), 120);
    f.jobs.SetTopRow(1);
    renderer().flush();
    EXPECT_EQ(v->rowAt(0), 0);
}

// The fixed rows and columns stay in view while the other cells scroll, by the wheel and from code: the
// title row's pixels stay when the rows scroll, the first column's when the columns scroll; a current cell
// above the top row comes out below the title row, not under it.
TEST_F(QtGrid, FixedRowsAndColumnsStayInViewWhileTheRestScrolls) {
    auto& f = show();
    for (int c = 0; c < 10; ++c) {
        f.jobs.SetColWidth(c, 100);
        f.jobs.SetCell(c, 0, "Titel " + std::to_string(c));
    }
    for (int r = 1; r < 201; ++r)
        f.jobs.SetCell(0, r, "Auftrag " + std::to_string(r));
    renderer().flush();
    QTableView* v = view("GStatusGrid");
    ASSERT_NE(v, nullptr);
    const QRect area = v->viewport()->geometry();
    const QRect titleRow(area.x() + 100, area.y(), area.width() - 100, 18);
    const QRect firstColumn(area.x(), area.y() + 18, 100, area.height() - 18);
    const QRect body(area.x() + 100, area.y() + 18, area.width() - 100, area.height() - 18);
    auto picture = [&](const QRect& r) {
        renderer().flush();
        return v->grab(r).toImage();
    };
    auto wheel = [&](QPoint delta) {
        const QPoint at = v->viewport()->rect().center();
        QWheelEvent e(at, v->viewport()->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(v->viewport(), &e);
    };
    const QImage title = picture(titleRow), column = picture(firstColumn), cells = picture(body);

    // Down by the wheel: the title row stays, the rows below it and the first column's texts move.
    wheel(QPoint(0, -120));
    EXPECT_GT(f.jobs.TopRow(), 1);
    EXPECT_EQ(v->rowAt(18 + 1), f.jobs.TopRow()) << "the top row comes right below the title row";
    EXPECT_EQ(picture(titleRow), title);
    EXPECT_NE(picture(firstColumn), column);
    EXPECT_NE(picture(body), cells);
    // Far down from code, then sideways by the wheel: the title row and the first column both stay.
    f.jobs.SetTopRow(150);
    const QImage column150 = picture(firstColumn);
    EXPECT_EQ(picture(titleRow), title);
    wheel(QPoint(-120, 0));
    EXPECT_GT(v->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(picture(firstColumn), column150);
    EXPECT_NE(picture(titleRow), title) << "the titles of the scrolled columns move with them";
    // The wheel over the title row scrolls the grid too.
    const int before = f.jobs.TopRow();
    const QPoint overTitle = titleRow.center();
    QWheelEvent onTitle(v->mapFromParent(overTitle), v->mapToGlobal(overTitle), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->childAt(overTitle), &onTitle);
    renderer().flush();
    EXPECT_GT(f.jobs.TopRow(), before);
    // A current cell above the top row scrolls into view below the title row.
    f.jobs.SetSelection(1, f.jobs.TopRow() - 1);
    renderer().flush();
    EXPECT_EQ(v->rowAt(18 + 1), f.jobs.Row());
    EXPECT_EQ(f.jobs.TopRow(), f.jobs.Row());
}

TEST_F(QtGrid, RangeFromCodeIsShownAndAShiftClickExtendsIt) {
    auto& f = show();
    QTableView* v = view("GStatusGrid");
    ASSERT_NE(v, nullptr);
    f.jobs.SetSelection(StringGrid::Rect{1, 2, 6, 2}); // one row of six cells
    renderer().flush();
    EXPECT_EQ(v->selectionModel()->selectedIndexes().size(), 6);
    EXPECT_TRUE(v->selectionModel()->isSelected(v->model()->index(2, 6)));
    EXPECT_FALSE(v->selectionModel()->isSelected(v->model()->index(3, 1)));
    // The user clicks a cell, then shift-clicks another: the range spans both.
    auto click = [&](int row, int col, Qt::KeyboardModifiers mods) {
        const QModelIndex index = v->model()->index(row, col);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, v->visualRect(index).center());
        renderer().flush();
    };
    click(3, 1, {});
    EXPECT_EQ(f.jobs.Selection(), (StringGrid::Rect{1, 3, 1, 3}));
    click(5, 3, Qt::ShiftModifier);
    EXPECT_EQ(f.jobs.Selection(), (StringGrid::Rect{1, 3, 3, 5}));
    // Back to one cell from code: the view drops the range.
    f.jobs.SetSelection(4, 7);
    renderer().flush();
    EXPECT_EQ(v->selectionModel()->selectedIndexes().size(), 1);
}

// The arrow keys move the grid's current cell as a click does: the handlers hear of it (OnSelectCell, which
// may refuse, and OnClick), so that a key command acts on the cell the user sees; shift and an arrow
// extend the range.
TEST_F(QtGrid, ArrowKeysSelectTheCellInTheGrid) {
    auto& f = show();
    QTableView* v = view("GStatusGrid");
    ASSERT_NE(v, nullptr);
    int clicks = 0;
    f.jobs.OnClick = [&](Component&) { ++clicks; };
    bool refuse = false;
    f.jobs.OnSelectCell = [&](Component&, int, int, bool& canSelect) { canSelect = !refuse; };
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(3, 2)).center());
    renderer().flush();
    EXPECT_EQ(clicks, 1);
    v->setFocus();
    QTest::keyClick(v, Qt::Key_Down);
    QTest::keyClick(v, Qt::Key_Right);
    renderer().flush();
    EXPECT_EQ(f.jobs.Selection(), (StringGrid::Rect{3, 4, 3, 4}));
    EXPECT_EQ(clicks, 3);
    QTest::keyClick(v, Qt::Key_Down, Qt::ShiftModifier);
    renderer().flush();
    EXPECT_EQ(f.jobs.Selection(), (StringGrid::Rect{3, 4, 3, 5}));
    // A move the grid refuses puts the view back on its cell.
    refuse = true;
    QTest::keyClick(v, Qt::Key_Up);
    renderer().flush();
    EXPECT_EQ(f.jobs.Row(), 5);
    EXPECT_EQ(v->currentIndex().row(), 5);
}

TEST_F(QtGrid, EditableCellTakesTypedTextFarDownTheTable) {
    auto& f = show();
    std::vector<std::string> edits;
    f.table.OnSetEditText = [&](Component&, int col, int row, const std::string& text) {
        edits.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + text);
    };
    QTableView* v = view("MacAdrGrid");
    ASSERT_NE(v, nullptr);
    f.table.SetSelection(1, 499);
    f.table.SetTopRow(499);
    renderer().flush();
    v->setFocus();
    QTest::keyClick(v, Qt::Key_F2);
    auto* editor = v->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Presse 4");
    QTest::keyClick(editor, Qt::Key_Return);
    renderer().flush();
    EXPECT_EQ(f.table.Cell(1, 499), "Presse 4");
    EXPECT_EQ(edits, (std::vector<std::string>{"1,499=Presse 4"}));
    // The view scrolled as far as it goes: the last page is full, and the model's top row says so.
    EXPECT_EQ(v->rowAt(v->viewport()->height() - 2), 499);
    EXPECT_EQ(f.table.TopRow(), v->rowAt(0) + 1);
}

// A window with an address table and its commands: a picture button (which takes no focus, as the tool
// bars' buttons), a push button, a check box and a menu command.
struct CommandForm : Form {
    StringGrid& table = add<StringGrid>("AdrGrid");
    Button& picture = add<Button>("Write");
    Button& push = add<Button>("Start");
    CheckBox& box = add<CheckBox>("Symbolic");
    MenuItem* command = nullptr;
    CommandForm() : Form("CommandForm") {
        SetBounds(10, 10, 400, 300);
        Menu = &add<MainMenu>("MainMenu");
        auto& edit = Menu->add<MenuItem>("Bearbeiten");
        edit.SetCaption("&Bearbeiten");
        command = &edit.add<MenuItem>("Pruefen");
        command->SetCaption("&Prüfen");
        table.SetBounds(10, 40, 380, 200);
        table.SetColCount(3);
        table.SetRowCount(20);
        table.Editing = true;
        picture.SetBounds(10, 5, 24, 24);
        picture.Glyph = "write.xpm"; // a picture button (the picture itself does not matter here)
        push.SetBounds(40, 5, 60, 24);
        push.SetCaption("Start");
        box.SetBounds(110, 5, 80, 24);
        box.SetCaption("Sym");
    }
};

TEST_F(QtGrid, CommandsTakeTheTextStillOpenInACellEditor) {
    auto& f = application().CreateForm<CommandForm>();
    f.Show();
    renderer().flush();
    QWidget* top = qt::testing::TopWindow("CommandForm");
    ASSERT_NE(top, nullptr);
    auto* v = top->findChild<QTableView*>("AdrGrid");
    ASSERT_NE(v, nullptr);
    std::string seen;
    int runs = 0;
    const auto look = [&](Component&) {
        ++runs;
        seen = f.table.Cell(1, f.table.Row());
    };
    f.picture.OnClick = f.push.OnClick = f.box.OnClick = f.command->OnClick = look;
    // Text typed into row `row` of column 1 without Return: the cell's editor stays open.
    const auto typeOpen = [&](int row, const char* text) {
        f.table.SetSelection(1, row);
        renderer().flush();
        v->setFocus();
        QTest::keyClick(v, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, v);
        QTest::keyClicks(editor, text);
    };
    const auto widget = [&](const char* name) { return top->findChild<QWidget*>(name); };
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"picture button", [&] { QTest::mouseClick(widget("Write"), Qt::LeftButton); }},
        {"push button", [&] { QTest::mouseClick(widget("Start"), Qt::LeftButton); }},
        {"check box", [&] { QTest::mouseClick(widget("Symbolic"), Qt::LeftButton); }},
        // As its shortcut picks it: the focus stays in the editor.
        {"menu command", [&] { top->findChild<QAction*>("Pruefen")->trigger(); }},
    };
    int row = 1;
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        const std::string typed = "10.0.0." + std::to_string(row);
        typeOpen(row, typed.c_str());
        runs = 0;
        run();
        renderer().flush();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(seen, typed);
        EXPECT_EQ(f.table.Cell(1, row), typed);
        for (auto* editor : v->findChildren<QLineEdit*>())
            EXPECT_FALSE(editor->isVisible()); // the editor closed, as with Return
        ++row;
    }
    // A text the window refuses (its handler says why) keeps the cell and stops the command: it would act
    // on a text the user did not mean.
    int asked = 0;
    f.OnUserText = [&](Control&, const std::string& text, int, int) {
        ++asked;
        return text != "refused";
    };
    f.table.SetCell(1, row, "kept");
    typeOpen(row, "refused");
    runs = 0;
    QTest::mouseClick(widget("Write"), Qt::LeftButton);
    renderer().flush();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(f.table.Cell(1, row), "kept");
    // With no editor open the command runs as always.
    QTest::mouseClick(widget("Write"), Qt::LeftButton);
    renderer().flush();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, "kept");
}

} // namespace
