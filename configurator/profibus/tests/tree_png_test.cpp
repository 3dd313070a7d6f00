// The demo project's tree and parameter form rendered by Qt under the offscreen platform into PNG files.
#include "TreeFixture.h"

#include "platform/ui/qt/QtRenderer.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTreeView>

namespace {

// The checks go from the form objects to the Qt widgets that mirror them, and last to the image
// files read back from disk.
TEST_F(Tree, DemoProjectTreeAndFormRenderToPng) {
    int argc = 1;
    char arg0[] = "topaxa";
    char* argv[] = {arg0, nullptr};
    platform::ui::qt::Renderer renderer(argc, argv);
    auto& app = platform::ui::application();
    app.ScreenWidth = 1024;
    app.ScreenHeight = 768;
    // Set after the renderer is built, because its constructor installs the Qt services and would
    // replace an earlier choice.
    app.setModal(std::make_unique<platform::ui::ScriptedModal>());
    const stdfs::path demo = stdfs::path(SUITE_DIR) / "Demo";
    // Without the demo the test skips; the copy below would throw on a missing source.
    if (!stdfs::exists(demo / "Demo.kpj")) GTEST_SKIP() << "the build made no demo project";
    // The program opens a copy, so anything it writes beside the project stays out of the built
    // demo.
    stdfs::copy(demo, work.path() / "Demo", stdfs::copy_options::recursive);
    start({"-", "-", (work.path() / "Demo" / "Demo.mak").string()});
    renderer.flush();
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    EXPECT_EQ(TVForm1->TreeView1.Roots()[0]->Text(), "Demo");
    EXPECT_TRUE(DBForm->LanPageControl.Visible());
    EXPECT_EQ(ui::control<ui::Edit>(*DBForm, "LanName")->Text(), "Demo");

    // The Qt tree shows the model's root with its icon.
    QTreeView* tree = nullptr;
    // A missing window and a window without a tree view both leave the pointer null, which the
    // assertion below catches.
    for (auto* top : QApplication::topLevelWidgets())
        if (top->objectName() == "TVForm1") tree = top->findChild<QTreeView*>();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->model()->rowCount(), 1);
    const QModelIndex root = tree->model()->index(0, 0);
    EXPECT_EQ(root.data().toString().toStdString(), "Demo");
    // A missing decoration converts to a null icon, so it fails here too.
    EXPECT_FALSE(root.data(Qt::DecorationRole).value<QIcon>().isNull());

    const auto treePng = stdfs::path(SUITE_BINARY_DIR) / "tests" / "topaxa_tree.png";
    const auto formPng = stdfs::path(SUITE_BINARY_DIR) / "tests" / "topaxa_parameter_form.png";
    ASSERT_TRUE(renderer.grabToPng(*TVForm1, treePng));
    ASSERT_TRUE(renderer.grabToPng(*DBForm, formPng));
    for (const auto& png : {treePng, formPng}) {
        // An unreadable file gives a null image of width 0, failing both expectations.
        QImage image(QString::fromStdString(png.string()));
        EXPECT_FALSE(image.isNull()) << png;
        EXPECT_GT(image.width(), 200) << png;
    }
}

} // namespace
