// The network tree window driven by real Qt input under the offscreen platform: arrow keys move the
// selection that Delete acts on, the right click shows the pop-up menu, Ctrl+C and Ctrl+V copy and paste a
// station, the window has no close box and its frame sits below the main window's.
#include "TreeFixture.h"

#include "platform/ui/qt/QtRenderer.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTreeView>

namespace {

QWidget* topLevel(const char* name) {
    for (auto* top : QApplication::topLevelWidgets())
        if (top->objectName() == name) return top;
    return nullptr;
}

TEST_F(Tree, RealKeysAndThePopupMenuActOnTheHighlightedNode) {
    int argc = 1;
    char arg0[] = "topaxa";
    char* argv[] = {arg0, nullptr};
    platform::ui::qt::Renderer renderer(argc, argv);
    // The renderer installed the Qt services; this case answers in their place.
    auto& app = platform::ui::application();
    auto m = std::make_unique<platform::ui::ScriptedModal>();
    modal = m.get();
    app.setModal(std::move(m));
    auto d = std::make_unique<platform::ui::ScriptedFileDialogs>();
    dialogs = d.get();
    app.setFileDialogs(std::move(d));
    platform::ui::ScopedScriptedBoxes answers;

    newProject(1);
    select(root());
    ASSERT_NE(add(11, "CP 1"), nullptr);
    select(root());
    ASSERT_NE(add(11, "CP 2"), nullptr);
    select(root()->Item(0));
    renderer.flush();
    auto* window = topLevel("TVForm1");
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<QTreeView*>("TreeView1");
    ASSERT_NE(view, nullptr);

    // Arrow down highlights CP 2; Delete, answered Yes, deletes CP 2 and keeps CP 1.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(TVForm1->CurrentNode, root()->Item(1));
    answers->answer(platform::ui::IdYes);
    QTest::keyClick(view, Qt::Key_Delete);
    renderer.flush();
    EXPECT_EQ(rows("S0.db", "Stationsname"), std::vector<std::string>{"CP 1"});
    EXPECT_EQ(captions(root()), std::vector<std::string>{"CP 1"});

    // A right click on CP 1 shows the tree's pop-up menu.
    ui::TreeNode* cp1 = root()->Item(0);
    select(cp1);
    renderer.flush();
    const QModelIndex item = view->model()->index(0, 0, view->model()->index(0, 0));
    ASSERT_TRUE(item.isValid());
    const QPoint at = view->viewport()->mapTo(window, view->visualRect(item).center());
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no pop-up menu on the tree";
    EXPECT_EQ(menu->objectName(), "NetzwerkMenu");
    EXPECT_NE(menu->findChild<QAction*>("CopyNode"), nullptr);
    menu->close();

    // Ctrl+C then Ctrl+V on the station pastes a new station with its own row.
    select(cp1);
    renderer.flush();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(TVForm1->PasteNode.Enabled());
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    renderer.flush();
    EXPECT_EQ(rows("S0.db", "Stationsname").size(), 2u);
    EXPECT_EQ(root()->Count(), 2);

    // No close box on the tree window; its frame starts where the main window's ends.
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    auto* mainWindow = topLevel("MForm");
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_EQ(window->frameGeometry().top(), mainWindow->frameGeometry().bottom() + 1);
    EXPECT_FALSE(mainWindow->frameGeometry().intersects(window->frameGeometry()));
}

} // namespace
