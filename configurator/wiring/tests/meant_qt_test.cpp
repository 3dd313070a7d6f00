// What the user confirmed or cancelled on the Profibus demo's slave and module pages is what the tables keep
// and the DP master image carries: Abbrechen takes back every box of the node and the next OK stores what
// was stored; parameter bytes that are all zero are kept as zeros; a slave's slot setting renumbers its
// modules; the demo's pages, tables and image agree from the start. Real keys and mouse clicks into the Qt
// widgets (offscreen); the tables read back, the image exported by the tree's button and by the test tool.
#include "configurator/wiring/tests/TypedFixture.h"

#include "configurator/wiring/tests/ImportTools.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

const Path Input = {0, 0, 0, 0}, Output = {0, 0, 0, 1};

class Meant : public TypedWindow {
protected:
    // What every box of the node's page shows: the texts of its edits and combo boxes (the parameter
    // editors among them), its check boxes and radio buttons, and the bytes of its hex grid.
    std::map<std::string, std::string> pageShown(const Path& node) {
        std::map<std::string, std::string> out;
        const bool module = node.size() == 4;
        ui::PageControl& page = module ? DBForm->DPModulPageControl : DBForm->DPSlavePageControl;
        auto* tabs = formWidget<QTabWidget>(page.Name().c_str());
        if (!tabs) return out;
        auto shown = [](QWidget* w) { return !w->isHidden(); };
        for (auto* box : tabs->findChildren<QComboBox*>())
            if (shown(box)) out[box->objectName().toStdString()] = box->currentText().toStdString();
        for (auto* edit : tabs->findChildren<QLineEdit*>())
            if (shown(edit) && !qobject_cast<QComboBox*>(edit->parentWidget()))
                out[edit->objectName().toStdString()] = edit->text().toStdString();
        for (auto* check : tabs->findChildren<QCheckBox*>())
            if (shown(check)) out[check->objectName().toStdString()] = check->isChecked() ? "checked" : "";
        for (auto* radio : tabs->findChildren<QRadioButton*>())
            if (radio->isChecked())
                out[radio->parentWidget()->objectName().toStdString()] = radio->text().toStdString();
        const ui::StringGrid& grid = module ? DBForm->ModulGrid : DBForm->SlaveGrid;
        std::string bytes;
        for (int r = 1; r < std::min(grid.RowCount(), 5); ++r)
            for (int c = 1; c <= 8; ++c)
                bytes += grid.Cell(c, r) + " ";
        out["<bytes>"] = bytes;
        return out;
    }
    // The row of a slave (K0.db) or a module (M0.db, M1.db) node.
    std::pair<std::string, int> rowOf(const Path& node) {
        if (node.size() == 3) return {"K0.db", node[2]};
        return {node[2] == 0 ? "M0.db" : "M1.db", node[3]};
    }
    void showParameters(const Path& node) {
        if (node.size() == 4)
            showSheet(DBForm->DPModulPageControl, Need<ui::TabSheet>(*DBForm, "DPModulparameterTabSheet"));
        else
            showSheet(DBForm->DPSlavePageControl, Need<ui::TabSheet>(*DBForm, "DPSlaveparameterTabSheet"));
    }
    // Keys typed into a box, the box left with neither Tab nor Return: the text is still being edited when
    // the next button is pressed.
    void typeUnconfirmed(const std::string& box, const QString& keys) {
        QLineEdit* edit = lineEditOf(box);
        ASSERT_NE(edit, nullptr) << box;
        typeInto(edit, keys);
    }
    // The station status byte of the image's slave `k`.
    static std::uint8_t imageStatus(const platform::bytes::Bytes& image, std::size_t k) {
        const auto records = dpimage::SlaveRecords(image);
        if (!records || records->size() <= k) return 0;
        return image.at((*records)[k].position + dpimage::HeaderSize + dpimage::StationStatus);
    }
    void clickBox(const char* name) {
        auto* box = formWidget<QAbstractButton>(name);
        ASSERT_NE(box, nullptr) << name;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        renderer->flush();
    }
    void clickRadio(const char* group, int item) {
        auto* parent = formWidget<QWidget>(group);
        ASSERT_NE(parent, nullptr) << group;
        const auto radios = parent->findChildren<QRadioButton*>();
        ASSERT_GT(radios.size(), item) << group;
        QTest::mouseClick(radios[item], Qt::LeftButton, {}, QPoint(6, radios[item]->height() / 2));
        renderer->flush();
    }
};

// Every kind of box of the slave and module pages changed (a text picked from an editor's list, a number
// typed into an editor, a text typed and left unconfirmed, a check box, a radio group, a name, an address),
// then Abbrechen: every box of the node shows what is stored, and the next OK without an edit stores and
// exports what was stored; an OK with only a new name keeps the parameter bytes too.
TEST_F(Meant, AbbrechenTakesBackEveryBoxAndTheNextOkStoresWhatWasStored) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    const auto before = exportMaster(Master, "before.2bf");
    ASSERT_TRUE(before);
    struct Case {
        const char* what;
        Path node;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a text picked from a slave editor's list (a slave with modules)", Ventilinsel,
         [this] { setParameter("Verhalten bei Störung", "Ausgänge halten"); }},
        {"a text typed into a slave editor and not confirmed", Ventilinsel,
         [this] { typeUnconfirmed(editorOf("Verhalten bei Störung"), "Ausgänge halten"); }},
        {"\"Slots from 1\" off", Kompakt, [this] { setParameter("Slots from 1", "off"); }},
        {"\"Diagnosis\" enabled", Kompakt, [this] { setParameter("Diagnosis", "enabled"); }},
        {"a number typed into a module editor", Input, [this] { setParameter("Input delay", "9"); }},
        {"a number typed into a module editor and not confirmed", Input,
         [this] { typeUnconfirmed(editorOf("Input delay"), "11"); }},
        {"the response monitoring box", Kompakt,
         [this] {
             showSheetOf("SlaveAnsprech");
             clickBox("SlaveAnsprech");
         }},
        {"the error report mode", Ventilinsel,
         [this] {
             showSheetOf("SlaveFehlermeldemodus");
             clickRadio("SlaveFehlermeldemodus", 2);
         }},
        {"the name and the bus address", Kompakt,
         [this] {
             showSheetOf("DPSlaveName");
             typeKeys("DPSlaveName", "Anders");
             typeKeys("SlaveAdresse", "9");
         }},
        {"the input address of a module", Input,
         [this] {
             showSheetOf("ModulEAdr");
             typeKeys("ModulEAdr", "20");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [table, row] = rowOf(c.node);
        const auto stored = this->stored(table, row, "Parameter", 255);
        reselect(c.node);
        showParameters(c.node);
        const auto shown = pageShown(c.node);
        c.change();
        EXPECT_NE(pageShown(c.node), shown) << "the change shows";
        clickButton("AbbrechenBitBtn");
        EXPECT_FALSE(TVForm1->Editing());
        EXPECT_EQ(pageShown(c.node), shown);
        const auto answers = pressOk();
        EXPECT_TRUE(answers.empty()) << answers.front();
        EXPECT_EQ(this->stored(table, row, "Parameter", 255), stored);
    }
    const auto after = exportMaster(Master, "after.2bf");
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after == *before) << "the image changed";

    // Only a new name after the cancelled change.
    const auto stored = this->stored("K0.db", 1, "Parameter", 255);
    reselect(Ventilinsel);
    showParameters(Ventilinsel);
    setParameter("Verhalten bei Störung", "Ausgänge halten");
    clickButton("AbbrechenBitBtn");
    showSheetOf("DPSlaveName");
    typeKeys("DPSlaveName", "Ventile neu");
    const auto answers = pressOk();
    EXPECT_TRUE(answers.empty()) << answers.front();
    EXPECT_EQ(this->stored("K0.db", 1, "Parameter", 255), stored);
    reselect(Ventilinsel);
    showParameters(Ventilinsel);
    EXPECT_EQ(shownValue("Verhalten bei Störung"), "Ausgänge löschen");
}

// "Slots from 1" off with "Diagnosis" disabled gives the parameter bytes 00 00 00: they are stored, shown
// again on the page (also after the project is opened anew) and carried by the image, written by the tree's
// button and by the test tool.
TEST_F(Meant, ParameterBytesThatAreAllZeroAreKept) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    const std::vector<std::uint8_t> zeros = {0x00, 0x00, 0x00};
    reselect(Kompakt);
    showParameters(Kompakt);
    setParameter("Slots from 1", "off");
    setParameter("Diagnosis", "disabled");
    const auto answers = pressOk();
    EXPECT_TRUE(answers.empty()) << answers.front();
    EXPECT_EQ(stored("K0.db", 0, "Parameter", 255), std::vector<std::uint8_t>(255, 0));
    auto page = [&] {
        reselect(Kompakt);
        showParameters(Kompakt);
        EXPECT_EQ(shownValue("Slots from 1"), "off");
        EXPECT_EQ(shownValue("Diagnosis"), "disabled");
        showSheet(DBForm->DPSlavePageControl, Need<ui::TabSheet>(*DBForm, "DPSlaveparameterwerteTabSheet"));
        EXPECT_EQ(gridBytes(DBForm->SlaveGrid, 3), zeros);
    };
    page();
    const auto image = exportMaster(Master, "zeros.2bf");
    ASSERT_TRUE(image);
    EXPECT_EQ(imageParameters(*image, 0, 3), zeros);
    ASSERT_NO_FATAL_FAILURE(reopen());
    page();

    // The test tool on the closed project.
    QWidget* main = window("MForm");
    ASSERT_NE(main, nullptr);
    QTest::mouseClick(main->findChild<QToolButton*>("BBClose"), Qt::LeftButton);
    renderer->flush();
    std::string out;
    const std::string target = (work.path() / "tool.2bf").string();
    ASSERT_EQ(import_tools::RunTool(import_tools::kBin + "/tests/dpimage export " +
                                        (work.path() / "Demo" / "Profibus.kpj").string() + " 0 " + target,
                                    out),
              0)
        << out;
    const auto written = platform::fs::readFile(target);
    ASSERT_TRUE(written);
    EXPECT_EQ(imageParameters(platform::bytes::Bytes(written->begin(), written->end()), 0, 3), zeros);
}

// The slave's "Slots from 1" changed under its two modules: the slave's OK renumbers them, so each
// module's slot number box, its row and the image hold one number, whichever way the setting goes.
TEST_F(Meant, ASlavesSlotSettingRenumbersItsModules) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    struct Case {
        const char* setting;
        int first; // the slot number of the first module
    };
    for (const Case& c : {Case{"off", 0}, Case{"on", 1}}) {
        SCOPED_TRACE(c.setting);
        reselect(Kompakt);
        showParameters(Kompakt);
        setParameter("Slots from 1", c.setting);
        const auto answers = pressOk();
        ASSERT_TRUE(answers.empty()) << answers.front();
        const Path modules[] = {Input, Output};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(stored("M0.db", k, "Parameter", 1).at(0), c.first + k);
            reselect(modules[k]);
            showParameters(modules[k]);
            EXPECT_EQ(shownValue("[SlotNumber]"), std::to_string(c.first + k));
        }
        // The image: the slave's own 3 bytes, 8DI's slot number and input delay, 8DO's slot number.
        const auto image = exportMaster(Master, std::string(c.setting) + ".2bf");
        ASSERT_TRUE(image);
        const auto bytes = imageParameters(*image, 0, 6);
        ASSERT_EQ(bytes.size(), 6u);
        EXPECT_EQ(bytes[3], c.first);
        EXPECT_EQ(bytes[5], c.first + 1);
    }
    // The first module deleted by the tree's button: the output module takes its place and its number.
    select(nodeAt(Input));
    (*qtBoxes)->answer(ui::mrYes);
    click("TVForm1", "BBTrash");
    ASSERT_EQ(nodeAt(Kompakt)->Count(), 1);
    EXPECT_EQ(stored("M0.db", 0, "Parameter", 1).at(0), 1);
    reselect(Input);
    showParameters(Input);
    EXPECT_EQ(shownValue("[SlotNumber]"), "1");
    const auto image = exportMaster(Master, "deleted.2bf");
    ASSERT_TRUE(image);
    EXPECT_EQ(imageParameters(*image, 0, 4).at(3), 1);
}

// The demo as shipped: each slave's and module's page shows the parameter bytes and the FREEZE and SYNC
// capability its row keeps, the image carries the same bytes and capabilities, and an OK without an edit on
// any of its nodes changes no row of the project's tables. The FREEZE and SYNC boxes show what the slave's
// GSD file says it can do, which the image carries: a click on them changes nothing.
TEST_F(Meant, TheDemoPagesTablesAndImageAgreeFromTheStart) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    struct Case {
        const char* what;
        Path node;
        std::vector<std::uint8_t> bytes; // as the page shows them (the GSD file's defaults)
    };
    const Case cases[] = {
        {"Kompakt", Kompakt, {0x00, 0x00, 0x01}},   // slots from 1, no diagnosis
        {"Ventilinsel", Ventilinsel, {0x80, 0x00}}, // outputs cleared on a fault
        {"8DI", Input, {0x01, 0x0C}},               // slot 1, input delay 3
        {"8DO", Output, {0x02}},                    // slot 2
    };
    const auto image = exportMaster(Master, "demo.2bf");
    ASSERT_TRUE(image);
    // The image's parameters of each slave: its own bytes, then those of its modules with parameters.
    EXPECT_EQ(imageParameters(*image, 0, 6), (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x01, 0x0C, 0x02}));
    EXPECT_EQ(imageParameters(*image, 1, 2), (std::vector<std::uint8_t>{0x80, 0x00}));
    const auto tables = import_tools::DumpTables(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [table, row] = rowOf(c.node);
        EXPECT_EQ(stored(table, row, "Parameter", c.bytes.size()), c.bytes);
        reselect(c.node);
        const bool module = c.node.size() == 4;
        if (module)
            showSheet(DBForm->DPModulPageControl, Need<ui::TabSheet>(*DBForm, "DPModulparameterTabSheet"));
        else
            showSheet(DBForm->DPSlavePageControl,
                      Need<ui::TabSheet>(*DBForm, "DPSlaveparameterwerteTabSheet"));
        EXPECT_EQ(gridBytes(module ? DBForm->ModulGrid : DBForm->SlaveGrid, c.bytes.size()), c.bytes);
        if (!module) {
            auto t = open(data, "K0.db");
            t->first();
            t->moveBy(row);
            showSheetOf("SlaveFreeze");
            clickBox("SlaveFreeze");
            clickBox("SlaveSync");
            const std::uint8_t status = imageStatus(*image, static_cast<std::size_t>(row));
            EXPECT_EQ(formWidget<QCheckBox>("SlaveFreeze")->isChecked(),
                      t->fieldByName("Freezfaehig").asBoolean());
            EXPECT_EQ(formWidget<QCheckBox>("SlaveFreeze")->isChecked(),
                      (status & dpimage::StatusFreeze) != 0);
            EXPECT_EQ(formWidget<QCheckBox>("SlaveSync")->isChecked(),
                      t->fieldByName("Syncfaehig").asBoolean());
            EXPECT_EQ(formWidget<QCheckBox>("SlaveSync")->isChecked(), (status & dpimage::StatusSync) != 0);
        }
        const auto answers = pressOk();
        EXPECT_TRUE(answers.empty()) << answers.front();
    }
    EXPECT_EQ(import_tools::DumpTables(data), tables);
}

} // namespace
