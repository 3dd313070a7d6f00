// The CPU image and data-block files as a new user meets them, through the real Qt widgets under the
// offscreen platform: Topaxa started on the demo's make file as scripts/run.sh starts it, the demo's IEC CPU
// exported by the tree's export button (the make file gets HARDWARE and CPUName), the image imported as a
// further CPU by the import button, the S5 CPU exported as data-block file; the tree rendered to
// build/tests/cpu_import_tree.png. A module's parameters entered on the module page of the demo's IEC CPU,
// exported and imported with the test tool.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"
#include "configurator/ethernet/tests/CpuImageTool.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/reports/ReportForm.h"
#include "platform/ini/ini.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace {

using Bytes = std::vector<std::uint8_t>;

class CpuImageQt : public QtDesktop<Tree> {
protected:
    CpuImageQt() { testRecords = false; }

    // A button of the tree window.
    void click(const char* button) { QtDesktop<Tree>::click("TVForm1", button); }
    // Topaxa on the demo as the build makes it (the program folder's copy may be one the user has changed),
    // started on its make file as scripts/run.sh starts it.
    void startDemo() {
        const std::string maker =
            std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + work.path().string();
        ASSERT_EQ(std::system(maker.c_str()), 0);
        folder = work.path() / "Demo";
        stdfs::copy(stdfs::path(SUITE_DIR) / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
        ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / "img@@@st", program.path() / "img@@@st"));
        start({"-", "-", (folder / "Demo.mak").string()});
        data = folder / "Demo";
        ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
        root()->SetExpanded(true);
    }
    using QtDesktop<Tree>::choose;
    void choose(const char* name, const QString& text) {
        auto* box = formWidget<QComboBox>(name);
        ASSERT_NE(box, nullptr) << name;
        choose(box, text);
    }
    // Types into the edit field of a combo box, replacing its text.
    void type(const char* name, const QString& text) {
        auto* box = formWidget<QComboBox>(name);
        ASSERT_NE(box, nullptr) << name;
        ASSERT_NE(box->lineEdit(), nullptr) << name;
        box->lineEdit()->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        renderer->flush();
    }
    std::string comboText(const char* name) {
        auto* box = formWidget<QComboBox>(name);
        return box ? box->currentText().toStdString() : "<none>";
    }
    void showSheet(const char* pageControl, int sheet) {
        auto* tabs = formWidget<QTabWidget>(pageControl);
        ASSERT_NE(tabs, nullptr) << pageControl;
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(sheet).center());
        renderer->flush();
    }
    // The row of a project table.
    std::unique_ptr<Table> tableRow(const std::string& table, int position) {
        auto t = std::make_unique<Table>();
        t->setDatabaseName(data);
        t->setTableName(table);
        t->open();
        if (position >= t->recordCount()) return nullptr;
        t->moveBy(position);
        return t;
    }

    stdfs::path folder;

    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& b : (*qtBoxes)->shown)
            out.push_back(b.text);
        return out;
    }
};

TEST_F(CpuImageQt, ExportTheDemoCpuImportItAndExportTheS5Cpu) {
    startDemo();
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

// A fourth module of the IEC CPU, "2AI U/I" (slot number, range, filter time and offset in the GSD bytes
// 0, 1, 2-3 and 4-5), its parameters typed on the module page: the row keeps them in the CPU's layout, the
// page shows them again, the image carries the six bytes, and an import gives the row back.
TEST_F(CpuImageQt, ParametersTypedOnTheModulePageReachTheImageAndComeBack) {
    startDemo();
    ui::TreeNode* cpu = root()->Item(0);
    cpu->SetExpanded(true);
    ASSERT_EQ(cpu->Count(), 3);
    // The demo's own "2AI U/I" row (range 1, filter time 100) shows its values on the page.
    select(cpu->Item(2));
    showSheet("DPModulPageControl", 1);
    EXPECT_EQ(comboText("edValue_1"), "4 to 20 mA");
    EXPECT_EQ(comboText("edValue_2"), "100");

    select(cpu);
    ui::TreeNode* module = TVForm1->AddNode(14);
    ASSERT_NE(module, nullptr);
    showSheet("DPModulPageControl", 0);
    choose("ModulTyp", "2AI U/I");
    type("ModulEAdr", "64");
    showSheet("DPModulPageControl", 1);
    EXPECT_EQ(comboText("edValue_0"), "3"); // the slot number: the fourth module, counted from 0
    type("edValue_1", "4 to 20 mA");
    type("edValue_2", "250");
    type("edValue_3", "700");
    QTest::mouseClick(formWidget<QAbstractButton>("OKBitBtn"), Qt::LeftButton);
    renderer->flush();
    EXPECT_EQ(texts(), std::vector<std::string>());
    ASSERT_EQ(captions(cpu).back(), "2AI U/I");

    // The row: byte 0 the number of bytes + 2, byte 1 the module's position, then the GSD bytes with the
    // slot number 3, range 1, filter time 250 and offset 700 (16-bit, high byte first).
    const std::string moduleTable = childTable(cpu);
    const Bytes saved = [&] {
        auto t = tableRow(moduleTable, 3);
        EXPECT_NE(t, nullptr);
        if (!t) return Bytes();
        EXPECT_TRUE(t->fieldByName("HasPara").asBoolean());
        EXPECT_EQ(t->fieldByName("SlotPos").asInteger(), 2);
        EXPECT_EQ(t->fieldByName("I_Adress").asInteger(), 64);
        const auto b = t->fieldByName("Parameter").asBytes();
        return Bytes(b.begin(), b.end());
    }();
    ASSERT_GE(saved.size(), 10u);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 10), (Bytes{8, 3, 3, 1, 0, 250, 2, 188, 0, 0}));

    // The module's report reads the same values from the row.
    {
        auto t = tableRow(moduleTable, 3);
        ASSERT_NE(t, nullptr);
        const auto lines = ReportParts().parameterGrid(*t, NodeModul);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1][ParaValue], "1");
        EXPECT_EQ(lines[2][ParaValue], "250");
        EXPECT_EQ(lines[3][ParaValue], "700");
    }

    // Shown again, the page reads the values back from the row.
    select(cpu);
    select(module);
    showSheet("DPModulPageControl", 1);
    EXPECT_EQ(comboText("edValue_1"), "4 to 20 mA");
    EXPECT_EQ(comboText("edValue_2"), "250");
    EXPECT_EQ(comboText("edValue_3"), "700");

    // The image through the test tool: module 3 with type code 201 and its six bytes. The tool opens the
    // project as a program of its own: this Topaxa lets go of it first.
    const std::string cpus = childTable(root());
    CloseProject();
    const std::string kpj = (folder / "Demo.kpj").string(), image = (work.path() / "typed.cfg").string();
    std::string out;
    ASSERT_EQ(RunCpuImageTool("export " + kpj + " 0 " + image, out), 0) << out;
    const std::string file = platform::fs::readFile(image).value_or("");
    const Bytes b(file.begin(), file.end());
    ASSERT_EQ(b.size(), 6524u);
    EXPECT_EQ(b[4740], 4);
    EXPECT_EQ(b[2052 + 2 * 3] | b[2053 + 2 * 3] << 8, 201);
    EXPECT_EQ(b[4164 + 18 * 3] | b[4165 + 18 * 3] << 8, 6);
    EXPECT_EQ(Bytes(b.begin() + 4166 + 18 * 3, b.begin() + 4166 + 18 * 3 + 16),
              (Bytes{3, 1, 0, 250, 2, 188, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Imported as a third CPU: its fourth module row is the typed one.
    ASSERT_EQ(RunCpuImageTool("import " + kpj + " " + image, out), 0) << out;
    EXPECT_EQ(out, "cpu=2\n");
    auto importedCpu = tableRow(cpus, 2);
    ASSERT_NE(importedCpu, nullptr);
    auto imported = tableRow(importedCpu->fieldByName("DBModule").asString(), 3);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->fieldByName("ModulTyp").asString(), "2AI U/I");
    EXPECT_EQ(imported->fieldByName("I_Adress").asInteger(), 64);
    EXPECT_TRUE(imported->fieldByName("HasPara").asBoolean());
    const auto back = imported->fieldByName("Parameter").asBytes();
    EXPECT_EQ(Bytes(back.begin(), back.end()), saved);
}

} // namespace
