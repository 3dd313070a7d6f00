// The CPU image and data-block files as a new user meets them, through the real Qt widgets under the
// offscreen platform: Topaxa started on the demo's make file as scripts/run.sh starts it, the demo's IEC CPU
// exported by the tree's export button (the make file gets HARDWARE and CPUName), the image imported as a
// further CPU by the import button, the S5 CPU exported as data-block file; the tree rendered to
// build/tests/cpu_import_tree.png.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"
#include "platform/ini/ini.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <cstdlib>

namespace {

class CpuImageQt : public QtDesktop<Tree> {
protected:
    CpuImageQt() { testRecords = false; }

    void click(const char* button) {
        renderer->flush();
        QWidget* tree = nullptr;
        for (auto* top : QApplication::topLevelWidgets())
            if (top->objectName() == "TVForm1") tree = top;
        ASSERT_NE(tree, nullptr);
        auto* b = tree->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer->flush();
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& b : (*qtBoxes)->shown)
            out.push_back(b.text);
        return out;
    }
};

TEST_F(CpuImageQt, ExportTheDemoCpuImportItAndExportTheS5Cpu) {
    // The demo as the build makes it (the program folder's copy may be one the user has changed).
    const std::string maker =
        std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + work.path().string();
    ASSERT_EQ(std::system(maker.c_str()), 0);
    const stdfs::path folder = work.path() / "Demo";
    stdfs::copy(stdfs::path(SUITE_DIR) / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
    ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / "img@@@st", program.path() / "img@@@st"));
    start({"-", "-", (folder / "Demo.mak").string()});
    data = folder / "Demo";
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    root()->SetExpanded(true);
    ASSERT_EQ(captions(root()), (std::vector<std::string>{"CPU 1", "CPU 2"}));

    // The IEC CPU: its image and label file; the make file names them.
    select(root()->Item(0));
    dialogs->answer((work.path() / "demo.cfg").string());
    click("BBExport");
    EXPECT_EQ(texts(), std::vector<std::string>());
    EXPECT_EQ(stdfs::file_size(work.path() / "demo.cfg"), 6524u);
    EXPECT_TRUE(stdfs::exists(work.path() / "demo.seq"));
    platform::ini::IniFile make(folder / "Demo.mak");
    EXPECT_EQ(make.ReadString("INFORMATION", "HARDWARE", ""), "demo.cfg");
    EXPECT_EQ(make.ReadString("ZARO", "CPUName", ""), "CPU 1");

    // Imported as a third CPU with its three modules.
    select(root());
    dialogs->answer((work.path() / "demo.cfg").string());
    click("BBImport");
    EXPECT_EQ(texts(), std::vector<std::string>());
    ASSERT_EQ(root()->Count(), 3);
    ui::TreeNode* imported = root()->Item(2);
    EXPECT_EQ(imported->Text(), "CPU 1");
    imported->SetExpanded(true);
    EXPECT_EQ(captions(imported), (std::vector<std::string>{"8DI DC24V", "8DO DC24V/0.5A", "2AI U/I"}));

    // The S5 CPU: its data-block file under the default name.
    select(root()->Item(1));
    dialogs->answer((work.path() / "db1@@@st.s5d").string());
    click("BBExport");
    EXPECT_EQ(texts(), std::vector<std::string>());
    EXPECT_EQ(stdfs::file_size(work.path() / "db1@@@st.s5d"), 3200u);
    EXPECT_TRUE(stdfs::exists(work.path() / "db1@@@z0.seq"));

    select(imported);
    ASSERT_TRUE(
        renderer->grabToPng(*TVForm1, stdfs::path(SUITE_BINARY_DIR) / "tests" / "cpu_import_tree.png"));
}

} // namespace
