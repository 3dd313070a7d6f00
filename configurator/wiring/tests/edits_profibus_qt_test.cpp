// The Profibus and CPU pages of the parameter window store what the user typed or refuse it with a message
// that names the box as the user sees it and says what it allows. Real keys into the Qt widgets of the
// shipped demo projects (offscreen), then Tab and OK; a refused OK and the Abbrechen after it leave every
// table file of the project as it was, byte for byte.
#include "configurator/wiring/tests/DPRecordsFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"

#include "common/MMessage.h"
#include "platform/fs/fs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using Path = std::vector<int>;

class EditsProfibus : public QtDesktop<DPRecords> {
protected:
    EditsProfibus() { testRecords = false; }

    // A shipped demo project made in the work folder and opened, every node shown.
    bool openDemo(const char* project) {
        const std::string maker =
            std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + work.path().string();
        if (std::system(maker.c_str()) != 0) return false;
        data = work.path() / "Demo" / stdfs::path(project).stem();
        start();
        SetProjectPath((work.path() / "Demo").string(), project);
        OpenProject(false);
        for (auto& lan : TVForm1->TreeView1.Roots())
            TVForm1->ExpandFully(lan.get());
        DBForm->Show();
        if (QWidget* top = window("DBForm")) {
            top->activateWindow();
            for (int round = 0; round < 50 && QApplication::activeWindow() != top; ++round)
                QCoreApplication::processEvents();
        }
        (*qtBoxes)->shown.clear();
        return true;
    }
    ui::TreeNode* nodeAt(const Path& path) {
        ui::TreeNode* node = root(path.at(0));
        for (std::size_t i = 1; i < path.size(); ++i) {
            if (node->Count() <= path[i]) TVForm1->ExpandFully(node);
            node = node->Item(path[i]);
        }
        return node;
    }
    // The node's record shown anew, as the user selects it after its parent.
    void show(const Path& path) {
        Path parent = path;
        if (path.size() > 1)
            parent.pop_back();
        else
            parent.push_back(0);
        select(nodeAt(parent));
        select(nodeAt(path));
        renderer->flush();
    }
    void showSheet(const char* pageControl, const char* sheet) {
        auto* tabs = formWidget<QTabWidget>(pageControl);
        ASSERT_NE(tabs, nullptr) << pageControl;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->objectName() == sheet && tabs->currentIndex() != i)
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
        renderer->flush();
    }
    // The line edit of an edit or an editable combo box of the parameter window.
    QLineEdit* lineEdit(const std::string& name) {
        QWidget* w = formWidget<QWidget>(name.c_str());
        if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
        return qobject_cast<QLineEdit*>(w);
    }
    // What the user does: the box's text selected and deleted (Ctrl+A, BackSpace), the keys typed (a long
    // text pasted), then Tab. A combo box proposes the rest of the first item that begins with the keys;
    // `ownText` deletes that proposal, as a user who means what he typed does.
    void typeKeys(const std::string& name, const QString& text, bool ownText = false) {
        QLineEdit* edit = lineEdit(name);
        ASSERT_NE(edit, nullptr) << name;
        ASSERT_TRUE(edit->isVisible()) << name;
        edit->setFocus();
        renderer->flush(); // what entering the box shows, as the user sees it before typing
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (text.size() > 40) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(edit, text);
        }
        if (ownText) QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_Tab);
        renderer->flush();
    }
    void press(const char* button) {
        auto* b = formWidget<QAbstractButton>(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer->flush();
    }
    // Every file of the project's data folder, byte for byte.
    std::map<std::string, std::string> tables() const {
        std::map<std::string, std::string> files;
        for (const auto& f : stdfs::directory_iterator(data)) {
            std::ifstream in(f.path(), std::ios::binary);
            files[f.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return files;
    }
    std::vector<std::string> shownSince(std::size_t from) const {
        std::vector<std::string> texts;
        for (std::size_t i = from; i < (*qtBoxes)->shown.size(); ++i)
            texts.push_back((*qtBoxes)->shown[i].text);
        return texts;
    }
    std::string caption(const char* box) { return DBForm->FieldCaption(Need<ui::Control>(*DBForm, box)); }
    static std::string text(unsigned number, std::initializer_list<std::string> args) {
        return FormatMessageText(LoadMessage(number), args);
    }

    // One edit the record must refuse: `edit` types it, OK answers with `message` as its last message and
    // keeps the edit state; Abbrechen ends it. After the refused OK and after the Abbrechen every table
    // file is as it was.
    void expectRefused(const std::string& what, const Path& node, const std::function<void()>& edit,
                       const std::string& message) {
        SCOPED_TRACE(what);
        show(node);
        const auto before = tables();
        const std::size_t from = (*qtBoxes)->shown.size();
        edit();
        press("OKBitBtn");
        const auto answers = shownSince(from);
        ASSERT_FALSE(answers.empty()) << "OK stored it without a word";
        EXPECT_EQ(answers.back(), message);
        EXPECT_TRUE(TVForm1->Editing());
        EXPECT_TRUE(tables() == before) << "a refused OK wrote the tables";
        press("AbbrechenBitBtn");
        EXPECT_FALSE(TVForm1->Editing());
        EXPECT_TRUE(tables() == before) << "Abbrechen left the tables changed";
    }
    // Each box typed into key by key: the first answer names the box and its range, the box keeps what came
    // before the refused key; then a number below the range is refused by OK in the same words.
    template <typename Cases> void checkRanges(const Cases& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.box);
            show(c.node);
            showSheet(c.pageControl, c.sheet);
            const std::string refusal = text(7210, {caption(c.box), c.min, c.max});
            const std::size_t from = (*qtBoxes)->shown.size();
            typeKeys(c.box, c.typed);
            const auto answers = shownSince(from);
            ASSERT_FALSE(answers.empty()) << c.typed << " taken while typing";
            EXPECT_EQ(answers.front(), text(std::string(c.typed).find('x') != std::string::npos ? 7211 : 7210,
                                            {caption(c.box), c.min, c.max}));
            EXPECT_EQ(lineEdit(c.box)->text().toStdString(), c.kept);
            if (TVForm1->Editing()) press("AbbrechenBitBtn");
            if (!c.below) continue;
            expectRefused(
                std::string(c.box) + " " + c.below, c.node,
                [&] {
                    showSheet(c.pageControl, c.sheet);
                    typeKeys(c.box, c.below);
                },
                refusal);
        }
    }
    // One edit the record takes: OK answers nothing and ends the edit.
    void expectTaken(const std::string& what, const Path& node, const std::function<void()>& edit) {
        SCOPED_TRACE(what);
        show(node);
        const std::size_t from = (*qtBoxes)->shown.size();
        edit();
        press("OKBitBtn");
        const auto answers = shownSince(from);
        EXPECT_TRUE(answers.empty()) << answers.front();
        EXPECT_FALSE(TVForm1->Editing());
    }
};

// The demo: master 2 (reserved inputs 100 to 103), slave 3 with an 8DI (input 0) and an 8DO (output 0)
// module, slave 4; the pool holds 2, 3 and 4.
const Path Master = {0, 0}, Slave3 = {0, 0, 0}, InputModule = {0, 0, 0, 0};

// A bus address must be a free one: any other stays as typed and OK refuses it, naming the box and the
// free addresses (the box's own address is free while the user changes it); a number too large for any
// address is refused as it is typed and the box shows what it kept.
TEST_F(EditsProfibus, BusAddressesOutsideTheFreeOnesAreRefusedByName) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    const std::string masterFree = text(7232, {caption("MasterAdresse"), "1-2, 5-126"});
    for (const char* typed : {"0", "127", "200", "2147483648", "99999999999"})
        expectRefused(
            std::string("master ") + typed, Master, [&] { typeKeys("MasterAdresse", typed); }, masterFree);
    // What typing kept is what the box shows.
    show(Master);
    typeKeys("MasterAdresse", "99999999999");
    EXPECT_EQ(lineEdit("MasterAdresse")->text().toStdString(), DBForm->MasterAdresse.Text());
    EXPECT_EQ(DBForm->MasterAdresse.Text(), "999999999");
    press("AbbrechenBitBtn");

    const std::string slaveFree = text(7232, {caption("SlaveAdresse"), "1, 3, 5-126"});
    for (const char* typed : {"127", "200", "2"})
        expectRefused(
            std::string("slave ") + typed, Slave3, [&] { typeKeys("SlaveAdresse", typed, true); }, slaveFree);
    EXPECT_EQ(row("H0.db")->fieldByName("BusAdresse").asInteger(), 2);
    EXPECT_EQ(row("K0.db")->fieldByName("BusAdresse").asInteger(), 3);

    // A free address is taken: stored, and the pool holds it instead of the old one.
    expectTaken("slave 5", Slave3, [&] { typeKeys("SlaveAdresse", "5"); });
    EXPECT_EQ(row("K0.db")->fieldByName("BusAdresse").asInteger(), 5);
    const auto pool = bytes(*row("LANS.DB"), "AdressPool");
    EXPECT_EQ(pool[2], 3); // 3 free again
    EXPECT_EQ(pool[4], 0); // 5 taken
    EXPECT_EQ(pool[1], 0); // the master's 2 still taken
}

// A value the record needs is asked for by its caption; an empty reserved range is the user's to leave
// empty, half a range is not.
TEST_F(EditsProfibus, EmptyValuesTheRecordNeedsAreRefusedByName) {
    if (!openDemo("Demo.kpj")) GTEST_SKIP() << "the build made no demo project";
    const Path iecCpu = {0, 0};
    show(iecCpu);
    ASSERT_TRUE(Need<ui::TabSheet>(*DBForm, "IECTabSheet").TabVisible());
    expectRefused(
        "CPU number emptied, letters refused", iecCpu,
        [&] {
            showSheet("CPUPageControl", "IECTabSheet");
            typeKeys("CpuNr", "ab");
        },
        text(7212, {caption("CpuNr"), "0", "65535"}));
    for (const auto& [box, typed] : {std::pair{"CPUName", ""}, std::pair{"CPUName", "   "},
                                     std::pair{"Datum", ""}, std::pair{"Uhrzeit", ""}})
        expectRefused(
            std::string(box) + " \"" + typed + "\"", iecCpu, [&] { typeKeys(box, typed); },
            text(7230, {caption(box)}));
}

TEST_F(EditsProfibus, AMastersNameAndBothBoundsOfARangeAreAskedFor) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    expectRefused(
        "master name", Master, [&] { typeKeys("DPMasterName", ""); }, text(7230, {caption("DPMasterName")}));
    expectRefused(
        "E von empty beside E bis 103", Master, [&] { typeKeys("EAdrVon1", ""); },
        text(7233, {caption("EAdrVon1")}));
    expectRefused(
        "A bis empty beside A von 5", Master, [&] { typeKeys("AAdrVon2", "5"); },
        text(7233, {caption("AAdrBis2")}));
    // Both bounds emptied: the range is gone, its cells free.
    expectTaken("range emptied", Master, [&] {
        typeKeys("EAdrVon1", "");
        typeKeys("EAdrBis1", "");
    });
    EXPECT_TRUE(row("H0.db")->fieldByName("ResInput1Von").isNull());
    EXPECT_EQ(bytes(*row("H0.db"), "EMapping")[100], MapFree);
}

// A range is stored whole and in order, or refused by name: backwards, or over addresses a module holds.
TEST_F(EditsProfibus, ReservedRangesAreStoredWholeOrRefused) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    expectRefused(
        "200 to 100", Master,
        [&] {
            typeKeys("EAdrVon2", "200");
            typeKeys("EAdrBis2", "100");
        },
        text(7234, {caption("EAdrVon2"), "200", "100"}));
    expectRefused(
        "0 to 5 over the input module", Master,
        [&] {
            typeKeys("EAdrVon2", "0");
            typeKeys("EAdrBis2", "5");
        },
        text(7235, {caption("EAdrVon2"), "0", "5", "0"}));
    expectRefused(
        "over the first range", Master,
        [&] {
            typeKeys("EAdrVon2", "90");
            typeKeys("EAdrBis2", "101");
        },
        text(7235, {caption("EAdrVon2"), "90", "101", "100-101"}));
    expectTaken("10 to 20", Master, [&] {
        typeKeys("EAdrVon2", "10");
        typeKeys("EAdrBis2", "20");
    });
    auto h = row("H0.db");
    EXPECT_EQ(h->fieldByName("ResInput2Von").asInteger(), 10);
    EXPECT_EQ(h->fieldByName("ResInput2Bis").asInteger(), 20);
    EXPECT_EQ(bytes(*h, "EMapping")[20], MapX);
}

// A module parameter that takes a number takes one within its limits, or OK names it and its limits; the
// parameter bytes keep what was stored.
TEST_F(EditsProfibus, ModuleParameterValuesOutsideTheirLimitsAreRefused) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    show(InputModule);
    std::string editor;
    for (int r = 0; r < DBForm->ParaGrid.RowCount() && editor.empty(); ++r)
        if (auto* name = ui::control<ui::Edit>(*DBForm, "edName_" + std::to_string(r));
            name && name->Visible() && name->Text() == "Input delay")
            editor = "edValue_" + std::to_string(r);
    ASSERT_FALSE(editor.empty());
    const std::string refusal = text(7236, {"Input delay", "0", "15"});
    for (const char* typed : {"16", "-5", "abc", ""})
        expectRefused(
            std::string("input delay ") + typed, InputModule,
            [&] {
                showSheet("DPModulPageControl", "DPModulparameterTabSheet");
                typeKeys(editor, typed);
            },
            refusal);
    const auto before = bytes(*row("M0.db"), "Parameter");
    expectTaken("input delay 7", InputModule, [&] {
        showSheet("DPModulPageControl", "DPModulparameterTabSheet");
        typeKeys(editor, "7");
    });
    EXPECT_NE(bytes(*row("M0.db"), "Parameter"), before);
    show(InputModule);
    EXPECT_EQ(Need<ui::ComboBox>(*DBForm, editor).Text(), "7");
}

// A module type whose parameters refer to a block twice describes the block at both offsets (each editor
// named, with the block's limits and default): OK takes such a module with the defaults. The counter module
// of a CPU, added with the tree's button.
TEST_F(EditsProfibus, AModuleReferringToABlockTwiceIsTakenWithItsDefaults) {
    if (!openDemo("Demo.kpj")) GTEST_SKIP() << "the build made no demo project";
    const Path iecCpu = {0, 0};
    show(iecCpu);
    const int modules = nodeAt(iecCpu)->Count();
    QWidget* tree = window("TVForm1");
    ASSERT_NE(tree, nullptr);
    auto* add = tree->findChild<QAbstractButton*>("BBModul");
    ASSERT_TRUE(add && add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    renderer->flush();
    auto* type = formWidget<QComboBox>("ModulTyp");
    ASSERT_NE(type, nullptr);
    const int item = type->findText("2CNT 24V/100kHz");
    ASSERT_GE(item, 0);
    type->showPopup();
    type->view()->setCurrentIndex(type->model()->index(item, 0));
    QTest::keyClick(type->view(), Qt::Key_Return);
    renderer->flush();
    typeKeys("ModulEAdr", "20");
    typeKeys("ModulAAdr", "20");
    // "Filter time" at offsets 1 and 5, "Offset" at 3 and 7: each with its name, limits and default.
    std::vector<std::string> described;
    for (int r = 0; r < DBForm->ParaGrid.RowCount(); ++r)
        if (const auto& grid = DBForm->ParaGrid;
            !grid.Cell(2, r).empty() && grid.Cell(3, r) != "[SlotNumber]")
            described.push_back(grid.Cell(1, r) + " " + grid.Cell(3, r) + " " + grid.Cell(6, r) + " " +
                                grid.Cell(7, r) + ".." + grid.Cell(8, r));
    EXPECT_EQ(described, (std::vector<std::string>{"1 Filter time 100 10..1000", "3 Offset 0 -1000..1000",
                                                   "5 Filter time 100 10..1000", "7 Offset 0 -1000..1000"}));
    const std::size_t from = (*qtBoxes)->shown.size();
    press("OKBitBtn");
    const auto answers = shownSince(from);
    EXPECT_TRUE(answers.empty()) << answers.front();
    EXPECT_FALSE(TVForm1->Editing());
    ASSERT_EQ(nodeAt(iecCpu)->Count(), modules + 1);
    auto m = row("M0.db", modules);
    EXPECT_EQ(m->fieldByName("ModulTyp").asString(), "2CNT 24V/100kHz");
    EXPECT_EQ(m->fieldByName("I_Adress").asInteger(), 20);
    EXPECT_TRUE(m->fieldByName("HasPara").asBoolean());
}

// OK's messages name the box as the user sees it and the range it allows; a label title longer than its
// field is refused as it is typed, never cut.
TEST_F(EditsProfibus, MessagesNameTheCaptionAndWhatIsAllowed) {
    if (!openDemo("Demo.kpj")) GTEST_SKIP() << "the build made no demo project";
    const Path s5Cpu = {0, 1}, centralModule = {0, 0, 0};
    expectRefused(
        "cycle time 0", s5Cpu,
        [&] {
            showSheet("CPUPageControl", "S5TabSheet");
            typeKeys("S5Zykluszeit", "0");
        },
        text(7210, {caption("S5Zykluszeit"), "1", "2550"}));
    EXPECT_NE(text(7210, {caption("S5Zykluszeit")}).find(LoadMessage(TextNo(2051))), std::string::npos);
    show(centralModule);
    ASSERT_TRUE(DBForm->ModulEAdr.Enabled());
    const int inputs = row("M0.db")->fieldByName("I_Adress_Len").asInteger();
    expectRefused(
        "input address 300", centralModule, [&] { typeKeys("ModulEAdr", "300"); },
        text(7210, {caption("ModulEAdr"), "0", std::to_string(256 - inputs)}));
    expectRefused(
        "input address empty", centralModule, [&] { typeKeys("ModulEAdr", ""); },
        text(7230, {caption("ModulEAdr")}));

    // The label's title is the module type: a type of one's own longer than the title is refused by
    // the title's name, never cut; 300 characters typed into the title are refused as they come.
    const std::string longType(50, 'T');
    expectRefused(
        "title of a 50-character type", centralModule,
        [&] {
            typeKeys("ModulTyp", QString::fromStdString(longType));
            typeKeys("ModulKennung", "0x10");
            typeKeys("ModulEAdr", "0"); // leaving it makes the label
        },
        text(7201, {caption("TitleModulEtikett"), "40"}));
    show(centralModule);
    showSheet("DPModulPageControl", "DPEtikettTabSheet");
    const std::string title = DBForm->FieldCaption(Need<ui::Control>(*DBForm, "TitleModulEtikett"));
    const std::size_t from = (*qtBoxes)->shown.size();
    typeKeys("TitleModulEtikett", QString(300, 'x'));
    const auto answers = shownSince(from);
    ASSERT_FALSE(answers.empty()) << "300 characters taken without a word";
    EXPECT_EQ(answers.front(), text(7201, {title, "40"}));
    if (TVForm1->Editing()) press("AbbrechenBitBtn");
}

// A number box of the master and CPU pages answers typing and OK with one range, its own: a key that takes
// the number beyond it is refused by the box's caption and that range, the box keeps what came before, and
// a number below it is refused by OK in the same words, leaving the tables as they were.
struct RangeCase {
    Path node;
    const char *pageControl, *sheet, *box;
    const char *typed, *kept; // typed key by key; what the box keeps of it
    const char* below;        // refused by OK (nullptr: the range starts at 0)
    const char *min, *max;
};

TEST_F(EditsProfibus, NumberBoxesAnswerTypingAndOkWithTheirOwnRange) {
    if (!openDemo("Demo.kpj")) GTEST_SKIP() << "the build made no demo project";
    const Path iecCpu = {0, 0}, s5Cpu = {0, 1};
    const RangeCase cases[] = {
        {s5Cpu, "CPUPageControl", "S5TabSheet", "S5Zykluszeit", "3000", "300", "0", "1", "2550"},
        {s5Cpu, "CPUPageControl", "S5TabSheet", "ObNummer", "14", "1", "9", "10", "13"},
        {s5Cpu, "CPUPageControl", "S5TabSheet", "OBInterval", "10001", "1000", "0", "1", "10000"},
        {iecCpu, "CPUPageControl", "IECTabSheet", "Zykluszeit", "2551", "255", "0", "1", "2550"},
        {iecCpu, "CPUPageControl", "IECTabSheet", "ZykOverride", "1001", "100", nullptr, "0", "1000"},
        // The CPU number: the word the CPU image keeps it in.
        {iecCpu, "CPUPageControl", "IECTabSheet", "CpuNr", "65536", "6553", nullptr, "0", "65535"},
        {s5Cpu, "CPUPageControl", "ProzessabbildTabSheet", "CpuEAdrVon1", "256", "25", nullptr, "0", "255"},
    };
    checkRanges(cases);
}

TEST_F(EditsProfibus, MasterNumberBoxesAnswerTypingAndOkWithTheirOwnRange) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    const RangeCase cases[] = {
        {Master, "DPHostPageControl", "DPHostTabSheet", "Anlaufzeit", "1201", "120", "19", "20", "1200"},
        {Master, "DPHostPageControl", "DPHostTabSheet", "AAdrBis2", "2x", "2", nullptr, "0", "255"},
    };
    checkRanges(cases);
}

// A host station type must come from its list: a type typed in is refused by the box's caption and the
// types allowed.
TEST_F(EditsProfibus, AHostStationTypeOutsideItsListIsRefused) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    show(Master);
    const auto& hosts = Need<ui::ComboBox>(*DBForm, "HostStationstyp").Items();
    ASSERT_FALSE(hosts.empty());
    std::string list;
    for (const auto& h : hosts)
        list += (list.empty() ? "" : ", ") + h;
    for (const char* typed : {"S5-999U", "Toma 7"})
        expectRefused(
            std::string("host ") + typed, Master, [&] { typeKeys("HostStationstyp", typed, true); },
            text(7213, {caption("HostStationstyp"), list}));
    expectTaken("host from the list", Master, [&] { typeKeys("HostStationstyp", "S5-115U 943A"); });
    EXPECT_EQ(row("H0.db")->fieldByName("HostStationstyp").asString(), "S5-115U 943A");
}

// The slave page's FREEZE and SYNC switches read as what the slave is capable of, in both languages.
TEST_F(EditsProfibus, FreezeAndSyncReadAsCapabilities) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    show(Slave3);
    struct Case {
        const char *freeze, *sync;
    };
    for (const auto& [english, expected] : {std::pair{false, Case{"FREE&ZE fähig", "SYN&C fähig"}},
                                            std::pair{true, Case{"FREE&ZE capable", "SYN&C capable"}}}) {
        if (english) MForm->MMenu_Englisch.Click();
        renderer->flush();
        auto* freeze = formWidget<QCheckBox>("SlaveFreeze");
        auto* sync = formWidget<QCheckBox>("SlaveSync");
        ASSERT_TRUE(freeze && sync);
        EXPECT_EQ(freeze->text().toStdString(), expected.freeze);
        EXPECT_EQ(sync->text().toStdString(), expected.sync);
    }
}

} // namespace
