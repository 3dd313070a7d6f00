// The Qt renderer under real input events (QTest, offscreen platform): an error raised by a handler ends
// at the application's handler and the loop goes on; grids, lists, combo boxes and trees are item views
// over models that read the controls on demand and hear only what changed.
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform::ui;

namespace {

template <class W> W* widget(const char* name) {
    for (auto* top : QApplication::topLevelWidgets()) {
        if (auto* w = qobject_cast<W*>(top); w && top->objectName() == name) return w;
        if (auto* w = top->findChild<W*>(name)) return w;
    }
    return nullptr;
}

// Clicks the centre of an item of a view, as the user does.
void clickItem(QAbstractItemView* view, const QModelIndex& index) {
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

class Desktop : public ::testing::Test {
protected:
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    qt::Renderer renderer{argc, argv};

    void TearDown() override {
        application().OnException = nullptr;
        application().DestroyForms();
    }
    // A form of the given size shown on the offscreen screen.
    Form& showForm(const char* name, int width = 640, int height = 480) {
        auto& f = application().CreateForm<Form>(name);
        f.SetBounds(0, 0, width, height);
        return f;
    }
};

TEST_F(Desktop, AThrowingHandlerShowsABoxAndTheLoopGoesOn) {
    auto& main = showForm("Main", 300, 100);
    auto& boom = main.add<Button>("Boom");
    boom.SetCaption("Boom");
    boom.SetBounds(10, 10, 80, 25);
    auto& quit = main.add<Button>("Quit");
    quit.SetCaption("Quit");
    quit.SetBounds(100, 10, 80, 25);
    int boomClicks = 0;
    boom.OnClick = [&](Component&) {
        ++boomClicks;
        throw std::runtime_error("kaputt");
    };
    quit.OnClick = [&](Component&) { main.Close(); };
    main.Show();
    renderer.flush();

    // The user answers the box that comes up, then clicks the failing button once more and quits.
    QStringList boxTexts;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxTexts << box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    answer.start(5);
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(widget<QPushButton>("Boom"), Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>("Boom"), Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>("Quit"), Qt::LeftButton);
    });
    // A watchdog, so that a box nobody answers fails the test instead of hanging it.
    bool stuck = false;
    QTimer::singleShot(20000, [&] {
        stuck = true;
        if (auto* box = QApplication::activeModalWidget()) box->close();
        QApplication::quit();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(renderer.exec(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(stuck);
    EXPECT_EQ(boomClicks, 2);
    EXPECT_EQ(boxTexts, QStringList({"kaputt", "kaputt"}));
    EXPECT_NE(log.find("kaputt"), std::string::npos) << log;
    EXPECT_TRUE(application().Terminated());
}

TEST_F(Desktop, TheProgramsHandlerTakesErrorsOfTimersAndItemViews) {
    ScopedScriptedBoxes boxes;
    std::vector<std::string> handled;
    application().OnException = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            handled.push_back(x.what());
        }
    };
    auto& f = showForm("Lists");
    auto& list = f.add<ListBox>("Liste");
    list.SetBounds(0, 0, 200, 200);
    list.SetItems({"a", "b"});
    list.OnClick = [](Component&) { throw std::logic_error("list click"); };
    f.Show();
    renderer.flush();
    auto* view = widget<QListView>("Liste");
    ASSERT_NE(view, nullptr);
    clickItem(view, view->model()->index(1, 0));
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(handled, std::vector<std::string>{"list click"});
    EXPECT_TRUE(boxes->shown.empty()); // the program's handler decides what to show
}

TEST_F(Desktop, AControlAddedAfterTheFormIsShownGetsItsWidgetAndFollowsItsModel) {
    auto& f = showForm("Editors");
    auto& box = f.add<Panel>("ParaBox");
    box.SetBounds(0, 0, 400, 300);
    f.Show();
    renderer.flush();
    // A parameter editor made while the form is up, as the parameter form makes them.
    auto& value = box.add<ComboBox>("edValue_3");
    value.SetBounds(136, 22, 180, 22);
    value.SetItems({"0", "1"});
    renderer.flush();
    auto* w = widget<QComboBox>("edValue_3");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), "ParaBox");
    EXPECT_EQ(w->geometry(), QRect(136, 22, 180, 22));
    value.SetItemIndex(1);
    value.SetVisible(false);
    renderer.flush();
    EXPECT_EQ(w->currentIndex(), 1);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Desktop, GridShowsOnlyWhatChangedAndKeepsItsSelectionRules) {
    auto& f = showForm("GridForm");
    auto& grid = f.add<StringGrid>("Grid");
    grid.SetBounds(0, 0, 600, 400);
    grid.SetColCount(8);
    grid.SetRowCount(2000);
    for (int r = 0; r < 2000; ++r)
        grid.SetCell(0, r, std::to_string(r));
    f.Show();
    renderer.flush();
    auto* view = widget<QTableView>("Grid");
    ASSERT_NE(view, nullptr);
    auto* model = view->model();
    ASSERT_EQ(model->rowCount(), 2000);
    ASSERT_EQ(model->columnCount(), 8);
    // Fixed cells in the system's turquoise, others without a colour of their own.
    EXPECT_EQ(model->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(5, 181, 182));
    EXPECT_FALSE(model->index(5, 3).data(Qt::BackgroundRole).isValid());

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    grid.SetCell(3, 1500, "x");
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model->index(1500, 3));
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), model->index(1500, 3));
    EXPECT_EQ(model->index(1500, 3).data().toString(), "x");
    grid.SetRowCount(2001);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2000);
    grid.SetRowCount(10);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 10);
    EXPECT_EQ(removed[0][2].toInt(), 2000);
    EXPECT_EQ(reset.size(), 0);
    renderer.flush();

    // The user's clicks: OnSelectCell may refuse; a fixed cell cannot be chosen.
    std::vector<std::pair<int, int>> asked;
    bool allow = false;
    int clicks = 0;
    grid.OnSelectCell = [&](Component&, int col, int row, bool& can) {
        asked.push_back({col, row});
        can = allow;
    };
    grid.OnClick = [&](Component&) { ++clicks; };
    clickItem(view, model->index(4, 2));
    renderer.flush();
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(view->currentIndex(), model->index(1, 1)); // the refused cell is not shown as chosen
    allow = true;
    clickItem(view, model->index(4, 2));
    clickItem(view, model->index(0, 5));
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 4}, {2, 4}}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 4);
    // A selection set by code reaches the view without firing anything.
    grid.SetSelection(3, 7);
    renderer.flush();
    EXPECT_EQ(view->currentIndex(), model->index(7, 3));
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(Desktop, VirtualRowsAreReadOnlyWhereTheViewShowsThem) {
    ScopedScriptedBoxes boxes;
    auto& f = showForm("Frames");
    auto& grid = f.add<StringGrid>("FrameList");
    grid.SetBounds(0, 0, 600, 300);
    grid.SetColCount(4);
    grid.FixedCols = 0;
    grid.SetCell(0, 0, "Nr");
    int asked = 0;
    bool fail = false;
    grid.SetCellSource([&](int col, int row) {
        ++asked;
        if (fail) throw std::runtime_error("frame gone");
        return std::to_string(row) + "/" + std::to_string(col);
    });
    grid.SetRowCount(100001);
    f.Show();
    renderer.flush();
    auto* view = widget<QTableView>("FrameList");
    ASSERT_NE(view, nullptr);
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 1000);                                        // a screenful, not a hundred thousand rows
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "Nr"); // the fixed row is the grid's own
    EXPECT_EQ(view->model()->index(100000, 2).data().toString(), "100000/2");

    QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
    grid.RowsChanged(5, 6);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), view->model()->index(5, 0));
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), view->model()->index(6, 3));

    // A source that fails while the view paints is reported once, after the paint; the loop goes on.
    fail = true;
    grid.RowsChanged(1, 20);
    view->viewport()->repaint();
    view->viewport()->repaint();
    renderer.flush();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "frame gone");
}

TEST_F(Desktop, ListAndComboBoxFollowTheirItemsAndTheUsersChoice) {
    auto& f = showForm("Lists");
    auto& list = f.add<ListBox>("Liste");
    list.SetBounds(0, 0, 200, 300);
    auto& combo = f.add<ComboBox>("Art");
    combo.ComboStyle = ComboBox::DropDownList;
    combo.SetBounds(220, 0, 150, 24);
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i)
        lines.push_back("Zeile " + std::to_string(i));
    list.SetItems(lines);
    f.Show();
    renderer.flush();
    auto* view = widget<QListView>("Liste");
    auto* box = widget<QComboBox>("Art");
    ASSERT_TRUE(view && box);

    QSignalSpy inserted(view->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
    list.AddItem("neu");
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2000);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(view->model()->index(2000, 0).data().toString(), "neu");

    int listClicks = 0;
    list.OnClick = [&](Component&) { ++listClicks; };
    clickItem(view, view->model()->index(3, 0));
    EXPECT_EQ(list.ItemIndex(), 3);
    EXPECT_EQ(listClicks, 1);
    // Deleting a line above the chosen one keeps the choice on its line, in the model and the view.
    list.DeleteItem(0);
    renderer.flush();
    EXPECT_EQ(list.ItemIndex(), 2);
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(view->currentIndex().data().toString(), "Zeile 3");
    list.DeleteItem(2);
    renderer.flush();
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(listClicks, 1);

    // Items added to an empty combo box leave it without a choice, as the model has it; a choice from
    // code fires nothing, the user's choice (arrow key on the closed box) fires OnChange.
    int comboChanges = 0;
    combo.OnChange = [&](Component&) { ++comboChanges; };
    combo.AddItem("H1");
    combo.AddItem("TCP");
    combo.AddItem("ISO");
    renderer.flush();
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentIndex(), -1);
    combo.SetItemIndex(0);
    renderer.flush();
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(comboChanges, 0);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(combo.Text(), "TCP");
    EXPECT_EQ(comboChanges, 1);
    // A new text of the chosen item (a switch of language) is what the closed box shows, without an event;
    // another item's new text changes nothing shown.
    combo.SetItem(1, "TCP/IP");
    renderer.flush();
    EXPECT_EQ(box->itemText(1), "TCP/IP");
    EXPECT_EQ(combo.Text(), "TCP/IP");
    EXPECT_EQ(box->currentText(), "TCP/IP");
    combo.SetItem(2, "ISO 8073");
    renderer.flush();
    EXPECT_EQ(combo.Text(), "TCP/IP");
    EXPECT_EQ(box->currentText(), "TCP/IP");
    EXPECT_EQ(comboChanges, 1);
}

TEST_F(Desktop, TreeViewHearsOfEachNodeAndTheUsersClicksAndExpansions) {
    auto& f = showForm("TreeForm");
    auto& tree = f.add<TreeView>("Baum");
    tree.SetBounds(0, 0, 300, 400);
    auto* lan = tree.AddChild(nullptr, "LAN");
    std::vector<TreeNode*> stations;
    for (int i = 0; i < 500; ++i)
        stations.push_back(tree.AddChild(lan, "Station " + std::to_string(i)));
    stations[1]->HasChildren = true; // its connections are read when it is expanded
    lan->SetExpanded(true);
    f.Show();
    renderer.flush();
    auto* view = widget<QTreeView>("Baum");
    ASSERT_NE(view, nullptr);
    auto* model = view->model();
    const QModelIndex lanIndex = model->index(0, 0);
    EXPECT_TRUE(view->isExpanded(lanIndex));
    ASSERT_EQ(model->rowCount(lanIndex), 500);

    // A renamed node is the only one the view hears of.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    stations[250]->SetText("Station X");
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model->index(250, 0, lanIndex));
    EXPECT_EQ(model->index(250, 0, lanIndex).data().toString(), "Station X");

    // The user clicks a node: OnChanging, OnChange, then OnClick.
    std::vector<std::string> fired;
    tree.OnChanging = [&](Component&, TreeNode* n, bool&) { fired.push_back("changing " + n->Text()); };
    tree.OnChange = [&](Component&, TreeNode* n) { fired.push_back("change " + n->Text()); };
    tree.OnClick = [&](Component&) { fired.push_back("click"); };
    clickItem(view, model->index(2, 0, lanIndex));
    EXPECT_EQ(fired, (std::vector<std::string>{"changing Station 2", "change Station 2", "click"}));
    EXPECT_EQ(tree.Selected(), stations[2]);

    // The user expands a node with children still unread: OnExpanding reads them.
    tree.OnExpanding = [&](Component&, TreeNode* n, bool& allow) {
        allow = n != stations[3];
        if (allow && n->Count() == 0) tree.AddChild(n, "Verbindung 1");
    };
    const QModelIndex st1 = model->index(1, 0, lanIndex);
    view->setCurrentIndex(st1);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(stations[1]->Expanded());
    EXPECT_TRUE(view->isExpanded(st1));
    ASSERT_EQ(model->rowCount(st1), 1);
    EXPECT_EQ(model->index(0, 0, st1).data().toString(), "Verbindung 1");
    // A refused expansion folds the node again.
    stations[3]->HasChildren = true;
    tree.nodeChanged();
    renderer.flush();
    view->expand(model->index(3, 0, lanIndex));
    EXPECT_FALSE(stations[3]->Expanded());
    EXPECT_FALSE(view->isExpanded(model->index(3, 0, lanIndex)));

    // Deleting the selected subtree from code: one removal; the tree selects the next sibling as the
    // platform's does (its events once, no click), and the view shows that node, not a choice of its own.
    tree.SetSelected(stations[1]);
    renderer.flush();
    EXPECT_EQ(view->currentIndex(), model->index(1, 0, lanIndex));
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    fired.clear();
    TreeNode* next = stations[2];
    tree.Delete(stations[1]);
    renderer.flush();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(model->rowCount(lanIndex), 499);
    EXPECT_EQ(tree.Selected(), next);
    EXPECT_EQ(view->currentIndex(), model->index(1, 0, lanIndex));
    EXPECT_EQ(fired, (std::vector<std::string>{"changing Station 2", "change Station 2"}));
    EXPECT_EQ(reset.size(), 0);
    tree.Clear();
    renderer.flush();
    EXPECT_EQ(model->rowCount(), 0);

    // A deletion whose handler fails half-way leaves the view reading the tree as it stands.
    auto* a = tree.AddChild(nullptr, "A");
    tree.AddChild(a, "A1");
    tree.OnDeletion = [](Component&, TreeNode* n) {
        if (n->Text() == "A1") throw std::runtime_error("in use");
    };
    EXPECT_THROW(tree.Delete(a), std::runtime_error);
    renderer.flush();
    view->viewport()->repaint();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), "A");
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 1);
}

} // namespace
