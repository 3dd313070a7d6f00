// Every value a user types into the parameter form gets a clear answer. One sweep over the form's own
// data: every record kind of the two demo projects and of a new Ethernet project, every sheet of its page,
// every box the user types into (edits, editable combo boxes, the label grid's cells, the parameter
// editors), a table of bad values, typed by real keys into the Qt widgets under the offscreen platform,
// then Tab and OK (or Abbrechen). No answer is the internal program error or names a control; a refused
// value leaves the stored row as it was (read back from the table file) and one Abbrechen ends the edit;
// an accepted one is stored as the box shows it.
#include "configurator/wiring/tests/ParameterWindowFixture.h"

#include "common/MMessage.h"

#include <map>
#include <regex>
#include <set>

namespace {

// A bad value: letters in a number, a negative number, one beyond any field, nothing, 300 characters, a
// character the project's code page cannot hold; an umlaut, which it can.
struct Bad {
    const char* what;
    QString text;
};
const Bad BadValues[] = {{"letters", "xy"},
                         {"negative", "-5"},
                         {"too large", "99999999999"},
                         {"empty", ""},
                         {"300 characters", QString(300, 'x')},
                         {"outside the code page", QString::fromUtf8("MŁx")},
                         {"umlaut", QString::fromUtf8("Mäster")}};

// The boxes of the bus parameters that are derived from the baud rate whenever a LAN is shown and kept
// nowhere: what is typed there is read by the bus timing alone.
const std::set<std::string> Unstored = {"Tslot", "TsdrMin", "TsdrMax", "Tset", "Tqui", "RetryLimit"};

bool TakesText(const ui::Control& c) {
    if (auto* e = dynamic_cast<const ui::Edit*>(&c)) return !e->ReadOnly;
    if (auto* b = dynamic_cast<const ui::ComboBox*>(&c)) return b->ComboStyle == ui::ComboBox::DropDown;
    return dynamic_cast<const ui::StringGrid*>(&c) && static_cast<const ui::StringGrid&>(c).Editing;
}

void BoxesBelow(const ui::Control& parent, std::vector<std::string>& out) {
    for (const auto& child : parent.Components())
        if (auto* c = dynamic_cast<const ui::Control*>(child.get())) {
            if (TakesText(*c)) out.push_back(c->Name());
            BoxesBelow(*c, out);
        }
}

class Inputs : public ParameterWindow {
protected:
    std::set<std::string> typedInto;
    std::vector<std::string> faults;

    // The node's row as the table file holds it, every field as text.
    std::vector<std::string> storedRow(ui::TreeNode* node) {
        const int kind = TTVForm1::NodeType(node);
        auto& family = DataModule1().FamilyTable(kind);
        auto t = open(family.databaseName(), family.tableName());
        t->first();
        t->moveBy(node->Index());
        std::vector<std::string> out;
        for (int i = 0; i < t->fieldCount(); ++i)
            out.push_back(t->field(i).asString());
        return out;
    }

    // The first cell of a grid's column, its editor opened with F2.
    QLineEdit* cellEditor(QTableView* view, int col) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, col)).center());
        QTest::keyClick(view, Qt::Key_F2);
        for (int round = 0; round < 50; ++round) {
            for (auto* e : view->findChildren<QLineEdit*>())
                if (e->isVisible()) return e;
            QCoreApplication::processEvents();
        }
        return nullptr;
    }

    // What a box shows: an edit's or combo box's text, a grid's first cell of the column.
    static std::string Shown(const ui::Control& c, int col) {
        if (auto* g = dynamic_cast<const ui::StringGrid*>(&c)) return g->Cell(col, 0);
        return c.Caption();
    }

    // The names of the boxes of the layout, each with the caption the user sees for it.
    std::map<std::string, std::string> captions() {
        std::map<std::string, std::string> out;
        for (const auto& row : TDBForm::Layout())
            if (row.kind == ControlKind::Edit || row.kind == ControlKind::ComboBox)
                out[row.name] = DBForm->FieldCaption(Need<ui::Control>(*DBForm, row.name));
        return out;
    }

    // The names of the layout's boxes that have a caption (those captions() reads).
    static const std::set<std::string>& BoxNames() {
        static const std::set<std::string> names = [] {
            std::set<std::string> out;
            for (const auto& row : TDBForm::Layout())
                if (row.kind == ControlKind::Edit || row.kind == ControlKind::ComboBox) out.insert(row.name);
            return out;
        }();
        return names;
    }

    // The answers of one case: never the internal program error, never a box's name where its caption
    // does not read so. The caption is looked up for the words of an answer that are a box's name only:
    // each lookup searches the whole form.
    void checkAnswers(const std::string& where, std::size_t from) {
        static const std::regex word("[A-Za-z0-9_]+");
        const std::string internal = LoadMessage(5318);
        auto& shown = (*qtBoxes)->shown;
        for (std::size_t i = from; i < shown.size(); ++i) {
            const std::string& text = shown[i].text;
            if (text == internal) faults.push_back(where + ": the internal program error");
            for (std::sregex_iterator w(text.begin(), text.end(), word), end; w != end; ++w) {
                const std::string name = w->str();
                if (!BoxNames().count(name)) continue;
                const std::string caption = DBForm->FieldCaption(Need<ui::Control>(*DBForm, name));
                if (!std::regex_search(caption,
                                       std::regex("(^|[^A-Za-z0-9_])" + name + "($|[^A-Za-z0-9_])")))
                    faults.push_back(where + ": \"" + text + "\" names the box " + name);
            }
        }
    }

    // One bad value into one box of the node's page, on that sheet.
    void runCase(const Path& path, ui::PageControl& page, const std::string& sheetName,
                 const std::string& box, int col, const Bad& bad) {
        // The record as the tree shows it, the sheet in front.
        ui::TreeNode* node = reselect(path);
        const std::string where = node->Text() + " / " + sheetName + " / " + box +
                                  (col >= 0 ? "[" + std::to_string(col) + "]" : "") + " / " + bad.what;
        auto& sheet = Need<ui::TabSheet>(page, sheetName);
        showSheet(page, sheet);
        ui::Control* control = ui::control<ui::Control>(*DBForm, box);
        QWidget* widget = formWidget<QWidget>(box.c_str());
        if (!control || !widget || !widget->isVisible() || !widget->isEnabled()) return;
        QLineEdit* edit = qobject_cast<QLineEdit*>(widget);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) edit = combo->lineEdit();
        auto* grid = qobject_cast<QTableView*>(widget);
        if (grid) edit = cellEditor(grid, col);
        if (!edit || edit->isReadOnly()) return;
        typedInto.insert(box);

        const auto before = storedRow(node);
        const std::size_t from = (*qtBoxes)->shown.size();
        typeInto(edit, bad.text);
        if (grid)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::keyClick(edit, Qt::Key_Tab);
        renderer->flush();
        bool refused = (*qtBoxes)->shown.size() > from;
        if (!refused) {
            clickButton("OKBitBtn");
            refused = (*qtBoxes)->shown.size() > from;
        }
        if (refused) {
            // Refused as typed or by OK: one Abbrechen ends the edit, the table holds the row as it was.
            if (TVForm1->Editing()) clickButton("AbbrechenBitBtn");
            if (TVForm1->Editing()) faults.push_back(where + ": Abbrechen did not end the edit");
            if (storedRow(nodeAt(path)) != before) faults.push_back(where + ": a refused value was stored");
        } else {
            // Taken: OK ended the edit, and the box shows what the record holds when it is shown anew.
            if (TVForm1->Editing()) faults.push_back(where + ": OK neither stored nor answered");
            const std::string shownAfterOk = Shown(*control, col);
            node = reselect(path);
            // The slot number of a module is the program's: every OK numbers the slots anew.
            const auto* name = ui::control<ui::Edit>(*DBForm, "edName_" + box.substr(box.find('_') + 1));
            const bool slot = box.rfind("edValue_", 0) == 0 && name && name->Text() == "[SlotNumber]";
            if (!Unstored.count(box) && !slot && Shown(*control, col) != shownAfterOk)
                faults.push_back(where + ": shown \"" + shownAfterOk + "\", stored \"" +
                                 Shown(*control, col) + "\"");
        }
        checkAnswers(where, from);

        if (TVForm1->Editing()) TVForm1->EndEdit(1); // the next case starts from a shown record
    }

    // Every bad value into every box of every sheet of the node's page.
    void sweep(const Path& path) {
        ui::TreeNode* node = reselect(path);
        ui::PageControl* page = DBForm->PageOfKind(TTVForm1::NodeType(node));
        ASSERT_NE(page, nullptr);
        for (ui::TabSheet* sheet : page->Pages()) {
            if (!sheet->TabVisible()) continue;
            std::vector<std::string> boxes;
            BoxesBelow(*sheet, boxes);
            for (const std::string& box : boxes) {
                const bool grid = dynamic_cast<ui::StringGrid*>(ui::control<ui::Control>(*DBForm, box));
                for (int col : grid ? std::vector<int>{0, 1} : std::vector<int>{-1})
                    for (const Bad& bad : BadValues)
                        runCase(path, *page, sheet->Name(), box, col, bad);
            }
        }
    }

    // Every box of the layout under these page controls was typed into, but those named.
    void expectEveryBoxTyped(std::initializer_list<const char*> pages, std::set<std::string> elsewhere = {}) {
        std::map<std::string, std::string> parentOf;
        for (const auto& row : TDBForm::Layout())
            parentOf[row.name] = row.parent;
        auto under = [&](std::string name) {
            for (; !name.empty(); name = parentOf[name])
                for (const char* p : pages)
                    if (name == p) return true;
            return false;
        };
        for (const auto& row : TDBForm::Layout()) {
            const auto* c = ui::control<ui::Control>(*DBForm, row.name);
            if (!c || !TakesText(*c) || !under(row.name) || elsewhere.count(row.name)) continue;
            EXPECT_TRUE(typedInto.count(row.name)) << row.name << " was never typed into";
        }
    }

    void expectNoFaults() {
        for (const auto& f : faults)
            ADD_FAILURE() << f;
    }
};

// Each box of the parameter form reads as the user sees it, in both languages: the label on its line, the
// column's heading in a table of boxes, the group's heading where two boxes of a sheet would read alike;
// never the box's name, unless its label says the same.
TEST_F(Inputs, EveryBoxHasTheCaptionTheUserSees) {
    newProject(2);
    ok();
    for (const bool english : {false, true}) {
        if (english) MForm->MMenu_Englisch.Click();
        std::map<std::string, std::set<std::string>> perSheet;
        for (const auto& [name, caption] : captions()) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(caption.empty());
            EXPECT_EQ(caption.find('&'), std::string::npos) << caption;
            const auto& c = Need<ui::Control>(*DBForm, name);
            // The identifier and the DP master file share one place: the module type shows one of them.
            if (!TakesText(c) || !c.Visible()) continue;
            const ui::Control* sheet = c.Parent();
            while (sheet && !dynamic_cast<const ui::TabSheet*>(sheet))
                sheet = sheet->Parent();
            ASSERT_NE(sheet, nullptr);
            EXPECT_TRUE(perSheet[sheet->Name()].insert(caption).second)
                << caption << " twice on " << sheet->Name();
        }
    }
}

// The captions of a few boxes whose labels alone do not name them: in a table of boxes, in a column of
// ranges, under a group heading.
TEST_F(Inputs, BoxesInTablesAndGroupsReadWithTheirHeadings) {
    newProject(2);
    ok();
    struct Case {
        const char* box;
        const char* german;
        const char* english;
    };
    const Case cases[] = {{"TransLokalTsapAsc", "Lokaler TSAP: ASCII", "Local TSAP: ASCII"},
                          {"TransFremderTsapAsc", "Fremder TSAP: ASCII", "Remote TSAP: ASCII"},
                          {"EAdrVon2", "E von, Zeile 2", "I from, row 2"},
                          {"TransDBNrQZ", "Quelle/Ziel: DB-Nr.", "Source/destination: DB no."},
                          {"TransKacheloffset2", "3. Auftrag: Kacheloffset", "3rd job: Tile offset"},
                          {"TcpLokalerPort", "Lokaler Port", "Local port"},
                          {"CpuNr", "CPU-Nummer", "CPU number"}};
    for (const bool english : {false, true}) {
        if (english) MForm->MMenu_Englisch.Click();
        const auto shown = captions();
        for (const Case& c : cases)
            EXPECT_EQ(shown.at(c.box), english ? c.english : c.german) << c.box;
    }
}

// The shipped Profibus demo: the LAN, the master, a slave with modules and one added without (its family
// and station type open), a module with inputs, one with outputs, and one of a type of the user's own
// with its identifier.
TEST_F(Inputs, ProfibusDemoAnswersEveryTypedValue) {
    const bool opened = openDemo("Profibus.kpj", [](const stdfs::path& tables) {
        auto m = open(tables, "M1.db");
        m->first();
        m->edit();
        m->fieldByName("ModulTyp").setAsString("Eigenes Modul");
        m->post();
    });
    if (!opened) GTEST_SKIP() << "the build made no demo project";
    ASSERT_NE(slave(root()->Item(0), "5", "VENTILE", "VI-16 Ventilinsel"),
              nullptr); // a slave without modules
    ASSERT_FALSE(TVForm1->Editing());
    (*qtBoxes)->shown.clear();
    // The LAN, the master, the slave with modules and the one without, the input module, the output
    // module, the module of the user's own type.
    for (const Path& node : {Path{0}, Path{0, 0}, Path{0, 0, 0}, Path{0, 0, 2}, Path{0, 0, 0, 0},
                             Path{0, 0, 0, 1}, Path{0, 0, 1, 0}})
        sweep(node);
    expectNoFaults();
    expectEveryBoxTyped({"LanPageControl", "DPHostPageControl", "DPSlavePageControl", "DPModulPageControl"},
                        {"ModulKennungDP"});
}

// A user who types a slave's name and goes on with Tab through its family and station type, then OK:
// leaving the boxes that show the stored family and type changes neither, the name is stored.
TEST_F(Inputs, TabThroughASlavesFamilyAndTypeKeepsThem) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    ASSERT_NE(slave(root()->Item(0), "5", "VENTILE", "VI-16 Ventilinsel"), nullptr);
    (*qtBoxes)->shown.clear();
    reselect({0, 0, 2});
    auto* name = formWidget<QLineEdit>("DPSlaveName");
    ASSERT_NE(name, nullptr);
    typeInto(name, "Insel");
    // Out of the name, the family and the station type.
    for (int box = 0; box < 3; ++box) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    renderer->flush();
    clickButton("OKBitBtn");
    EXPECT_TRUE((*qtBoxes)->shown.empty()) << (*qtBoxes)->shown.front().text;
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(DBForm->Stationstyp.Text(), "VI-16 Ventilinsel");
    EXPECT_EQ(rows("K0.db", "SlaveName").back(), "Insel");
    EXPECT_EQ(rows("K0.db", "StationTyp").back(), "VI-16 Ventilinsel");
}

// The shipped CPU demo in English: an IEC CPU, an S5 CPU given a DP slave interface, a central module and
// the DP master interface module.
TEST_F(Inputs, CpuDemoAnswersEveryTypedValueInEnglish) {
    const bool opened = openDemo("Demo.kpj", [](const stdfs::path& tables) {
        auto cpus = open(tables, "C0.db");
        cpus->first();
        cpus->next();
        cpus->edit();
        cpus->fieldByName("CpuTyp").setAsInteger(9); // "Toma 71 DP"
        cpus->post();
        auto modules = open(tables, "M0.db");
        modules->append();
        modules->fieldByName("ModulIndex").setAsInteger(0);
        modules->fieldByName("ModulName").setAsString("DPM");
        modules->fieldByName("ModulTyp").setAsString("Q20-DPM01  DPM20 DP");
        modules->fieldByName("StationTyp").setAsString("DPQ20");
        modules->post();
    });
    if (!opened) GTEST_SKIP() << "the build made no demo project";
    MForm->MMenu_Englisch.Click();
    ui::TreeNode* iec = root()->Item(0);
    ASSERT_EQ(iec->Count(), 4);
    ASSERT_EQ(iec->Item(3)->Text(), "Q20-DPM01  DPM20 DP");
    // The IEC CPU, the S5 CPU, a central module and the DP master interface module.
    for (const Path& node : {Path{0, 0}, Path{0, 1}, Path{0, 0, 0}, Path{0, 0, 3}})
        sweep(node);
    expectNoFaults();
    expectEveryBoxTyped({"CPUPageControl"});
    EXPECT_TRUE(typedInto.count("ModulKennungDP"));
}

// A new Ethernet project: its LAN, a station and one connection of each kind, made with the tree's buttons.
TEST_F(Inputs, EthernetProjectAnswersEveryTypedValue) {
    ASSERT_NO_FATAL_FAILURE(ethernetProject({"BBTrans", "BBData", "BBTCP", "BBICP", "BBUdp"}));
    (*qtBoxes)->shown.clear();
    sweep({0});
    sweep({0, 0});
    for (int i = 0; i < 5; ++i)
        sweep({0, 0, i});
    expectNoFaults();
    expectEveryBoxTyped({"StationPageControl", "TransPageControl", "DataPageControl", "TcpPageControl",
                         "IcpPageControl", "UdpPageControl"});
}

} // namespace
