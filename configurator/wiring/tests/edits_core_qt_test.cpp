// The parameter window's answers to refused values, typed by real keys into its Qt widgets (offscreen).
// Nothing a refused OK did outlasts Abbrechen: for each page and way of refusing (a taken address, a value
// out of range, an empty value the record needs, module addresses, labels) the values are typed, then OK,
// the message answered, Abbrechen: every file of the project's data folder is byte for byte what it was
// before the edit; a new node whose first OK is refused goes again with Abbrechen, from the tree and from
// its table. A box with a range of its own answers while typing and on OK in one form that names its
// caption and the range, and shows what it keeps.
#include "configurator/wiring/tests/ParameterWindowFixture.h"

#include "common/MException.h"
#include "common/MMessage.h"
#include "platform/fs/testing/SyncFault.h"

#include <cerrno>

namespace {

// The table file whose next sync fails as on a full disk (empty: none); fsync is replaced in this program.
std::string failingSync;

// The replaced fsync fails once for the file named by failingSync.
[[maybe_unused]] const bool kHooked = [] {
    platform::fs::testing::SetSyncHook([](int fd) -> std::optional<int> {
        if (failingSync.empty()) return std::nullopt;
        const std::string file = platform::fs::testing::PathOf(fd);
        if (file.size() > failingSync.size() &&
            file.compare(file.size() - failingSync.size() - 1, std::string::npos, "/" + failingSync) == 0) {
            failingSync.clear();
            errno = ENOSPC;
            return -1;
        }
        return std::nullopt;
    });
    return true;
}();

// A value typed into a box (found on whichever sheet holds it).
struct Typed {
    const char* box;
    QString text;
};

// One refused edit: the node by its place in the tree and what is typed.
struct Case {
    const char* what;
    Path node;
    std::vector<Typed> typed;
};

class Edits : public ParameterWindow {
protected:
    std::vector<std::string> faults;

    // The values typed with Tab after each, OK; a refusal (while typing or by OK) answered, Abbrechen.
    void refuseAndCancel(const Case& c) {
        reselect(c.node);
        ASSERT_FALSE(TVForm1->Editing()) << c.what;
        const auto before = projectFiles();
        const std::size_t from = (*qtBoxes)->shown.size();
        for (const Typed& t : c.typed) {
            showSheetOf(t.box);
            QLineEdit* edit = lineEditOf(t.box);
            ASSERT_NE(edit, nullptr) << c.what << ": " << t.box;
            typeInto(edit, t.text);
            QTest::keyClick(edit, Qt::Key_Tab);
            renderer->flush();
        }
        if ((*qtBoxes)->shown.size() == from) clickButton("OKBitBtn");
        if ((*qtBoxes)->shown.size() == from) {
            faults.push_back(std::string(c.what) + ": neither typing nor OK refused");
        } else if (!TVForm1->Editing()) {
            faults.push_back(std::string(c.what) + ": OK answered \"" + (*qtBoxes)->shown.back().text +
                             "\" and ended the edit");
        }
        if (TVForm1->Editing()) clickButton("AbbrechenBitBtn");
        if (TVForm1->Editing()) faults.push_back(std::string(c.what) + ": Abbrechen did not end the edit");
        const auto after = projectFiles();
        for (const auto& [file, bytes] : before)
            if (!after.count(file) || after.at(file) != bytes)
                faults.push_back(std::string(c.what) + ": " + file + " changed");
        for (const auto& [file, bytes] : after)
            if (!before.count(file)) faults.push_back(std::string(c.what) + ": " + file + " made");
    }
    void expectNoFaults() {
        for (const auto& f : faults)
            ADD_FAILURE() << f;
    }
    // The rows of a table of the project, every field as text.
    std::vector<std::vector<std::string>> tableRows(const std::string& name) {
        auto t = open(data, name);
        std::vector<std::vector<std::string>> out;
        for (t->first(); !t->eof(); t->next()) {
            out.emplace_back();
            for (int i = 0; i < t->fieldCount(); ++i)
                out.back().push_back(t->field(i).asString());
        }
        return out;
    }
};

// The Profibus demo: master 2 with inputs 100 to 103 reserved; slave "Kompakt" with the input module 8DI
// (input 0) and the output module 8DO (output 0); slave "Ventilinsel" whose module has output 1.
TEST_F(Edits, RefusedProfibusEditsLeaveEveryTableAsItWas) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    const Path master{0, 0}, kompakt{0, 0, 0}, input{0, 0, 0, 0}, output{0, 0, 0, 1};
    const Case cases[] = {
        {"input address in the master's reserved range", input, {{"ModulEAdr", "101"}}},
        {"output address of another slave's module", output, {{"ModulAAdr", "1"}}},
        {"a label title, then a taken input address",
         input,
         {{"TitleModulEtikett", "Neu"}, {"ModulEAdr", "102"}}},
        {"input address out of range", input, {{"ModulEAdr", "70000"}}},
        {"input address emptied", input, {{"ModulEAdr", ""}}},
        {"slave address emptied", kompakt, {{"DPSlaveName", "Umbenannt"}, {"SlaveAdresse", ""}}},
        {"master start-up time out of range", master, {{"DPMasterName", "Neu"}, {"Anlaufzeit", "5"}}},
    };
    for (const Case& c : cases)
        refuseAndCancel(c);
    expectNoFaults();
    // The module's addresses are shown as stored, and the map still holds them.
    reselect(input);
    EXPECT_EQ(DBForm->ModulEAdr.Text(), "0");
    auto hosts = open(data, "H0.db");
    EXPECT_EQ(hosts->fieldByName("EMapping").asBytes().at(0), 1);
}

// The CPU demo: CPU 1 keeps inputs 100 to 107 for its DP slave interface; its first module has input 0, its
// third (2AI U/I) has parameters, some of them with a list of value texts.
TEST_F(Edits, RefusedCpuModuleEditsLeaveEveryTableAsItWas) {
    if (!openDemo("Demo.kpj")) GTEST_SKIP() << "the build made no demo project";
    reselect({0, 0, 2});
    std::string listed; // the editor of the first parameter with value texts
    for (int r = 0; r < DBForm->ParaGrid.RowCount() && listed.empty(); ++r)
        if (!DBForm->ParaGrid.Cell(2, r).empty() && !DBForm->ParaGrid.Cell(10, r).empty())
            listed = "edValue_" + std::to_string(r);
    ASSERT_FALSE(listed.empty());
    const Case cases[] = {
        {"CPU module input in the DP slave area", {0, 0, 0}, {{"ModulEAdr", "104"}}},
        {"CPU module input beyond the CPU's map", {0, 0, 0}, {{"ModulEAdr", "256"}}},
        {"module parameter value not in its list", {0, 0, 2}, {{listed.c_str(), "xyz"}}},
    };
    for (const Case& c : cases)
        refuseAndCancel(c);
    expectNoFaults();
}

// A new Ethernet project with a station and one connection of each kind (TCP, TCP, UDP, ICP, transport,
// datagram with the jobs 1 to 6): a connection given another's job, on its own page or as the second job of
// a multi-connection, is refused by the check that runs after its row was posted.
TEST_F(Edits, RefusedConnectionEditsLeaveEveryTableAsItWas) {
    ASSERT_NO_FATAL_FAILURE(ethernetProject({"BBTCP", "BBTCP", "BBUdp", "BBICP", "BBTrans", "BBData"}));
    (*qtBoxes)->shown.clear();
    const Case cases[] = {
        {"TCP: the job of the other TCP connection",
         {0, 0, 1},
         {{"TcpVerbindungsname", "B"}, {"TcpAuftragsnummer0", "1"}}},
        {"TCP: the second job of a multi-connection taken", {0, 0, 1}, {{"TcpAuftragsnummer1", "3"}}},
        {"UDP: a TCP connection's job", {0, 0, 2}, {{"UdpAuftragsnummer0", "1"}}},
        {"ICP: a UDP connection's job", {0, 0, 3}, {{"IcpAuftragsnummer0", "3"}}},
        {"transport: the datagram connection's job", {0, 0, 4}, {{"TransAuftragsnummer0", "6"}}},
        {"datagram: the transport connection's job", {0, 0, 5}, {{"DataAuftragsnummer0", "5"}}},
        {"station: tile base out of range",
         {0, 0},
         {{"StationStationsname", "S"}, {"StationKachelbasis", "253"}}},
        {"TCP: job number emptied", {0, 0, 0}, {{"TcpAuftragsnummer0", ""}}},
    };
    for (const Case& c : cases)
        refuseAndCancel(c);
    expectNoFaults();
}

// A module added below "Kompakt" whose first OK is refused goes again with Abbrechen: from the tree, from
// the module table and the master's map, also after the project is opened again. Refused before anything
// is stored (its input collides with the reserved range), and refused after the master's map took its
// input, when its row cannot be stored (a full disk): the OK takes the map back.
TEST_F(Edits, NewModuleRefusedThenCancelledIsGoneWhole) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    const auto modules = tableRows("M0.db");
    const auto masters = tableRows("H0.db");
    struct Refusal {
        const char* what;
        const char* input;
        const char* failingSync; // the table whose next sync fails, or ""
        unsigned message;
    };
    for (const Refusal& r : {Refusal{"reserved input", "101", "", 7011},
                             Refusal{"row not stored", "20", "M0.db", FileErrorMessage()}}) {
        SCOPED_TRACE(r.what);
        ui::TreeNode* kompakt = nodeAt({0, 0, 0});
        ASSERT_EQ(kompakt->Count(), 2);
        select(kompakt);
        click("TVForm1", "BBModul");
        ASSERT_TRUE(TVForm1->Editing());
        choose(formWidget<QComboBox>("ModulTyp"), "8DI DC24V");
        typeInto(lineEditOf("ModulEAdr"), r.input);
        QTest::keyClick(lineEditOf("ModulEAdr"), Qt::Key_Tab);
        (*qtBoxes)->shown.clear();
        failingSync = r.failingSync;
        clickButton("OKBitBtn");
        failingSync.clear();
        ASSERT_FALSE((*qtBoxes)->shown.empty());
        EXPECT_EQ((*qtBoxes)->shown.back().text, LoadMessage(r.message));
        ASSERT_TRUE(TVForm1->Editing());
        clickButton("AbbrechenBitBtn");
        EXPECT_FALSE(TVForm1->Editing());
        EXPECT_EQ(nodeAt({0, 0, 0})->Count(), 2);
        EXPECT_EQ(tableRows("M0.db"), modules);
        EXPECT_EQ(tableRows("H0.db"), masters);
    }

    restart();
    SetProjectPath((work.path() / "Demo").string(), "Profibus.kpj");
    OpenProject(false);
    TVForm1->ExpandFully(root());
    EXPECT_EQ(nodeAt({0, 0, 0})->Count(), 2);
}

// A box given the range 20 to 1200 (the master's start-up time): typing beyond the maximum, letters and a
// character of no code page are refused as they are typed, the box keeping its text; a number below the
// minimum and an empty box are refused by OK; every answer names the caption and the range alike.
TEST_F(Edits, RangedBoxAnswersTypingAndOkInOneForm) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    DBForm->SetFieldRange("Anlaufzeit", 20, 1200);
    reselect({0, 0});
    const std::string caption = DBForm->FieldCaption(Need<ui::Control>(*DBForm, "Anlaufzeit"));
    ASSERT_EQ(caption, "Anlaufzeit (s)"); // the whole caption of its label
    QLineEdit* box = lineEditOf("Anlaufzeit");
    ASSERT_NE(box, nullptr);
    struct Step {
        const char* what;
        QString keys;
        bool ok; // OK pressed after typing
        unsigned message;
        QString kept;
    };
    const Step steps[] = {{"beyond the maximum", "5000", false, 7210, "500"},
                          {"letters", "12x", false, 7211, "12"},
                          {"a character of no code page", QString::fromUtf8("1Ł"), false, 7211, "1"},
                          {"below the minimum", "5", true, 7210, "5"},
                          {"empty", "", true, 7212, ""}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        (*qtBoxes)->shown.clear();
        typeInto(box, s.keys);
        if (s.ok) {
            QTest::keyClick(box, Qt::Key_Tab);
            clickButton("OKBitBtn");
        }
        ASSERT_EQ((*qtBoxes)->shown.size(), 1u);
        EXPECT_EQ((*qtBoxes)->shown[0].text,
                  FormatMessageText(LoadMessage(s.message), {caption, "20", "1200"}));
        EXPECT_EQ(box->text(), s.kept);
        EXPECT_EQ(Need<ui::Edit>(*DBForm, "Anlaufzeit").Text(), s.kept.toStdString());
    }
    EXPECT_TRUE(TVForm1->Editing());
    (*qtBoxes)->shown.clear();
    typeInto(box, "300");
    clickButton("OKBitBtn");
    EXPECT_TRUE((*qtBoxes)->shown.empty()) << (*qtBoxes)->shown.front().text;
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(open(data, "H0.db")->fieldByName("ResInteger1").asInteger(), 300);
}

// A number box without a range of its own: letters and a character of no code page alike are no valid
// number (not a code-page answer); a number beyond the field is refused as typed, and the box, a combo box
// here, shows the number it keeps.
TEST_F(Edits, NumberBoxAnswersNoNumberBeforeTheCodePage) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    struct Step {
        Path node;
        const char* box;
        QString keys;
        unsigned message;
        QString kept;
    };
    const Step steps[] = {{{0, 0, 0, 0}, "ModulEAdr", QString::fromUtf8("Ł"), 7200, ""},
                          {{0, 0, 0, 0}, "ModulEAdr", "1a", 7200, "1"},
                          {{0, 0}, "MasterAdresse", "9999999999", 7208, "999999999"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.box + (" " + s.keys.toStdString()));
        reselect(s.node);
        QLineEdit* box = lineEditOf(s.box);
        ASSERT_NE(box, nullptr);
        (*qtBoxes)->shown.clear();
        typeInto(box, s.keys);
        ASSERT_EQ((*qtBoxes)->shown.size(), 1u);
        const std::string caption = DBForm->FieldCaption(Need<ui::Control>(*DBForm, s.box));
        const std::string expected = s.message == 7200
                                         ? FormatMessageText(LoadMessage(7200), caption)
                                         : FormatMessageText(LoadMessage(7208), {caption, "2147483647"});
        EXPECT_EQ((*qtBoxes)->shown[0].text, expected);
        EXPECT_EQ(box->text(), s.kept);
        if (TVForm1->Editing()) clickButton("AbbrechenBitBtn");
    }
}

} // namespace
