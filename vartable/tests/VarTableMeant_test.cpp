// What the user typed, confirmed or cancelled is what a variable table reads, writes and records, checked at
// the simulated PLC on port 7778 (the real Nimbo.so and wenlo.so) with real key and mouse events: a value,
// operand or format still open in a cell's editor when a command runs; operands that are more than an
// operand or need a block row that is not there; a table that cannot start; a full table; a recorded row's
// format typed over; a waiting write whose row moves.
#include "vartable/tests/ReadRecording.h"
#include "vartable/tests/ShownTable.h"

#include <QAction>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {
using namespace velmo_testing;

class VarTableMeant : public ShownTable {
protected:
    // Text typed into cell (row, col) of the real grid, the cell clicked first, and not confirmed: the
    // cell's editor stays open.
    QWidget* typeOpen(int row, int col, const char* text) {
        QTableView* view = grid();
        if (!view) return nullptr;
        clickCell("SSVForm1", "StatusVar", row, col);
        view->setFocus();
        typeKeys(view, text);
        QWidget* editor = QApplication::focusWidget();
        return editor != view ? editor : nullptr;
    }
    // Whether a cell's editor of table 1's grid is open.
    bool editorOpen() {
        for (auto* editor : grid()->findChildren<QLineEdit*>())
            if (editor->isVisible()) return true;
        return false;
    }
    // The message list's lines.
    std::vector<std::string> messages() {
        return DynamicForms.MessageForm ? DynamicForms.MessageForm->MessBox.Items()
                                        : std::vector<std::string>{};
    }
};

// The write button (a picture that takes no focus) writes what the cell's editor holds: a control value
// typed over and not confirmed with Return, an operand typed over the same way, a format typed over.
TEST_F(VarTableMeant, TheWriteButtonWritesWhatIsTypedIntoAnOpenCell) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    start();
    typeRows({{"DB10", ""}, {"DW4", "KH"}, {"DW6", "KH"}, {"DW8", "KH"}});
    ASSERT_TRUE(started());
    TSSVForm& t = table();
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 4) == "0A08"; }));
    struct Case {
        const char* what;
        int row, col;
        const char* typed;  // into the open editor, no Return
        const char* before; // the row's control value, written once before
        const char* written;
    };
    const Case cases[] = {
        {"a value typed over", 2, 4, "2222", "1111", "1:10:8 2222"},
        {"an operand typed over", 3, 1, "DW20", "3333", "1:10:40 3333"},
        {"a format typed over", 4, 2, "KF", "100", "1:10:16 0064"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control(c.row, c.before);
        clearWrites();
        ASSERT_NE(typeOpen(c.row, c.col, c.typed), nullptr);
        click("SSVForm1", "SteuVar");
        ASSERT_TRUE(until([&] { return !writes().empty(); }));
        EXPECT_EQ(writes(), (std::vector<std::string>{c.written}));
        EXPECT_EQ(t.StatusVar.Cell(c.col, c.row), c.typed);
        doubleClickCell(t, c.row, 4);
        ASSERT_FALSE(t.ControlMark[c.row]);
    }
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

// Every command of the table window and of the main bar, run while a cell of any column still has its
// editor open, finds the typed text stored in the cell, as Return stores it: the commands that read the
// grid act on it (a start reads the operand typed, a save writes the text), and none loses it. Ctrl+Ins
// and Ctrl+Del move it with its row.
TEST_F(VarTableMeant, EveryCommandStoresTheTextOfAnOpenCellFirst) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    start();
    typeRows({{"MW4", "KH"}, {"MW6", "KH"}, {"MW8", "KH"}});
    ASSERT_TRUE(started());
    TSSVForm& t = table();
    const auto menu = [&](const char* name) {
        renderer().flush();
        TopWindow("vlmForm")->findChild<QAction*>(name)->trigger();
        renderer().flush();
    };
    const auto stop = [&] {
        if (t.StatVar.Down()) click("SSVForm1", "StatVar");
    };
    const auto restart = [&] {
        if (!t.StatVar.Down()) click("SSVForm1", "StatVar");
    };
    int saves = 0;
    std::string saved;
    struct Command {
        const char* name;
        std::function<void()> run;
        std::function<void()> before = [] {}; // the state the command needs (Optionen: stopped)
    };
    const std::vector<Command> commands = {
        {"Stop", [&] { click("SSVForm1", "StatVar"); }},
        {"Start", [&] { click("SSVForm1", "StatVar"); }, stop},
        {"write", [&] { click("SSVForm1", "SteuVar"); }},
        {"Save",
         [&] {
             saved = (dir.path() / ("saved" + std::to_string(++saves) + ".var")).string();
             files().answer(saved);
             click("SSVForm1", "Save");
         }},
        {"Load cancelled", [&] { click("SSVForm1", "Load"); }},
        {"Optionen", [&] { click("SSVForm1", "Optionen"); }, stop},
        {"Aufzeichnung", [&] { click("SSVForm1", "Aufzeichnung"); }},
        {"Help", [&] { click("SSVForm1", "Help"); }},
        {"Connect", [&] { click("SSVForm1", "Connect"); }},
        {"CP 2", [&] { click("vlmForm", "Var2Button"); }},
        {"Adressen", [&] { click("vlmForm", "BAdressen"); }},
        {"Englisch", [&] { menu("Englisch"); }},
        {"Deutsch", [&] { menu("Deutsch"); }},
        {"Dockbare Fenster", [&] { menu("DockbareFenster"); }},
        {"Info", [&] { menu("Info"); }},
        {"Hilfethemen", [&] { menu("Hilfethemen1"); }},
    };
    int cases = 0;
    const int row = 3;
    const char* const keys[] = {"",       "Operand", "Format",    "Status",
                                "Steuer", "Aend",    "Timestamp", "Kommentar"};
    for (const auto& command : commands) {
        for (int col = 1; col <= 7; ++col) {
            SCOPED_TRACE(std::string(command.name) + ", column " + std::to_string(col));
            if (!t.Connect.Down()) {
                ASSERT_TRUE(connected(1));
            }
            restart();
            command.before();
            const bool wasStarted = t.StatVar.Down();
            // Texts that a started table shows as typed (an operand and a format as it writes them).
            const std::string typed = col == 1   ? "MW" + std::to_string(10 + 2 * cases % 40)
                                      : col == 2 ? (cases % 2 ? "KF" : "KH")
                                                 : "x" + std::to_string(cases);
            ASSERT_NE(typeOpen(row, col, typed.c_str()), nullptr);
            command.run();
            // A start clears the values, counters and times of before.
            const bool justStarted = !wasStarted && t.StatVar.Down();
            if (!justStarted || (col != 3 && col != 5 && col != 6)) {
                EXPECT_EQ(t.StatusVar.Cell(col, row), typed);
            }
            if (justStarted && col == 1) {
                EXPECT_EQ(t.Items[row].Address, typed); // the start read it
            }
            if (command.name == std::string("Save")) {
                const platform::ini::IniFile file(saved);
                EXPECT_EQ(file.ReadString("Varlist", keys[col] + std::to_string(row), "?"), typed);
            }
            EXPECT_FALSE(editorOpen()); // closed, as with Return
            for (const char* window : {"SymManagerForm", "StartForm", "ViewForm", "SSVForm2"})
                if (auto* f = ui::application().FindForm(window); f && f->Visible()) f->Close();
            renderer().flush();
            ++cases;
        }
    }
    EXPECT_EQ(cases, 7 * static_cast<int>(commands.size()));

    // Ctrl+Ins and Ctrl+Del: the typed text is the row's before the rows move.
    ASSERT_NE(typeOpen(2, 7, "Pumpe"), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert, Qt::ControlModifier);
    renderer().flush();
    EXPECT_EQ(t.StatusVar.Cell(7, 2), "");
    EXPECT_EQ(t.StatusVar.Cell(7, 3), "Pumpe");
    EXPECT_EQ(t.StatusVar.Cell(1, 3), "MW6");
    EXPECT_FALSE(editorOpen());
    ASSERT_NE(typeOpen(1, 7, "Ventil"), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    renderer().flush();
    EXPECT_EQ(t.StatusVar.Cell(1, 1), "");
    EXPECT_EQ(t.StatusVar.Cell(7, 1), "");
    EXPECT_EQ(t.StatusVar.Cell(7, 2), "Pumpe");
    EXPECT_FALSE(editorOpen());
}

// Operands that are more than an operand (MW4X7, DW2-3, a digit of another script, a blank an editor does
// not show) and a data block operand with no block row above it are refused by name when the table
// starts and when they are typed over a started table: nothing is read or written there, where the table
// read MW4, DW2 and MW1, and DB0 or, after another table's DX block, DX0. A block row's value, an
// operand out of range without a format and a KC character that Windows-1252 does not hold are refused
// with their own reasons.
TEST_F(VarTableMeant, TextsThatAreNoOperandAreRefusedByName) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    plc.setBytes(dataserver::AreaDX, 0, 0, std::vector<std::uint8_t>(64, 0x5A));
    plc.setBytes(dataserver::AreaDB, 0, 0, std::vector<std::uint8_t>(64, 0x5A));
    start();
    // Table 2 starts first with a DX block: the program's block kind becomes DX.
    TSSVForm& other = *DynamicForms.Table(2);
    other.StatusVar.SetCell(1, 1, "DX3");
    other.StatusVar.SetCell(1, 2, "DW1");
    ASSERT_TRUE(connected(2));
    click("SSVForm2", "StatVar");
    ASSERT_TRUE(other.StatVar.Down());

    typeRows({{"DW5", "KH"},
              {"MW4X7", "KH"},
              {"DW2-3", ""},
              {"MW1\u0663", ""},
              {"MW1\u00A0", ""},
              {"DB10", ""},
              {"DW5", "KH"}});
    TSSVForm& t = table();
    ASSERT_TRUE(connected(1));
    click("SSVForm1", "StatVar");
    EXPECT_FALSE(t.StatVar.Down());
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "VAR CP 1 ist nicht gestartet, wegen der Zeilen unten:",
                  "VAR 001 Kein Datenbaustein: Keine Zeile DB n, DX n oder DE n steht darüber.",
                  "VAR 002 " + LoadMessage(7140), "VAR 003 " + LoadMessage(7140),
                  "VAR 004 Das Zeichen \"\u0663\" (U+0663) an Stelle 4 gehört zu keinem Operanden.",
                  "VAR 005 Das Zeichen \"\u00A0\" (U+00A0) an Stelle 4 gehört zu keinem Operanden."}));
    // The texts stay for the user to mend.
    EXPECT_EQ(t.StatusVar.Cell(1, 2), "MW4X7");
    EXPECT_EQ(t.StatusVar.Cell(1, 4), "MW1\u0663");

    // Mended but the first row: it is refused by name while the table reads on.
    for (int r = 2; r <= 5; ++r)
        eraseCell(r, 1);
    eraseCell(1, 1);
    click("SSVForm1", "StatVar");
    ASSERT_TRUE(t.StatVar.Down());
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 7) == "0A05"; }));
    typeInto(grid(), 1, 1, "DW5", Qt::Key_Return);
    typeInto(grid(), 2, 1, "MW4X7", Qt::Key_Return);
    typeInto(grid(), 3, 1, "DW2-3", Qt::Key_Return);
    typeInto(grid(), 8, 1, "MW255", Qt::Key_Return);
    typeInto(grid(), 9, 1, "MW12", Qt::Key_Return);
    typeInto(grid(), 9, 2, "KC", Qt::Key_Return);
    typeInto(grid(), 10, 1, "MW30", Qt::Key_Return);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "VAR 001 Kein Datenbaustein: Keine Zeile DB n, DX n oder DE n steht darüber.",
                              "VAR 002 " + LoadMessage(7140), "VAR 003 " + LoadMessage(7140),
                              "VAR 008 " + LoadMessage(5941)}));
    for (int r : {1, 2, 3, 6, 8, 9, 10})
        control(r, r == 9 ? "\u03A9" : r == 10 ? "0001" : "7");
    clearWrites();
    click("SSVForm1", "SteuVar");
    // The rows are written in their order: once the last one is there, none of the others went.
    ASSERT_TRUE(until([&] { return !writes().empty(); }));
    EXPECT_EQ(writes(), (std::vector<std::string>{"2:0:30 0001"}));
    EXPECT_EQ(plcBytes(dataserver::AreaDX, 0, 10, 2), (std::vector<std::uint8_t>{0x5A, 0x5A}));
    EXPECT_EQ(plcBytes(dataserver::AreaDB, 0, 10, 2), (std::vector<std::uint8_t>{0x5A, 0x5A}));
    EXPECT_EQ(
        boxTexts(),
        (std::vector<std::string>{
            "Zeile 1 (DW5, Format KH): Der Steuerwert \"7\" wurde nicht geschrieben: Kein Datenbaustein: "
            "Keine Zeile DB n, DX n oder DE n steht darüber.",
            "Zeile 2 (MW4X7, Format KH): Der Steuerwert \"7\" wurde nicht geschrieben: " + LoadMessage(7140),
            "Zeile 3 (DW2-3): Der Steuerwert \"7\" wurde nicht geschrieben: " + LoadMessage(7140),
            "Zeile 6 (DB10): Der Steuerwert \"7\" wurde nicht geschrieben: Eine Bausteinzeile wählt den "
            "Datenbaustein der Zeilen darunter und hat keinen Wert.",
            "Zeile 8 (MW255): Der Steuerwert \"7\" wurde nicht geschrieben: " + LoadMessage(5941),
            "Zeile 9 (MW12, Format KC): Der Steuerwert \"\u03A9\" ist ungültig: Das Zeichen \"\u03A9\" "
            "(U+03A9) gibt es im Zeichensatz Windows-1252 nicht."}));
    for (const auto& b : boxes().shown)
        EXPECT_EQ(b.caption, "Fehler");
}

// A table whose start fails on a row says that it is not started, shows no value of before as if it were
// read, and its Start button stays up; a started table's Start button looks pressed.
TEST_F(VarTableMeant, ATableThatDoesNotStartSaysSoAndShowsNoOldValues) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    start();
    typeRows({{"MW4", "KH"}, {"MW6", "KH"}});
    ASSERT_TRUE(started());
    TSSVForm& t = table();
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 1) == "0405" && t.StatusVar.Cell(3, 2) == "0607"; }));
    QWidget* window = TopWindow("SSVForm1");
    auto* startButton = window->findChild<QPushButton*>("StatVar");
    ASSERT_NE(startButton, nullptr);
    const QImage down = startButton->grab().toImage();
    EXPECT_TRUE(startButton->isChecked());
    click("SSVForm1", "StatVar"); // stopped
    const QImage up = startButton->grab().toImage();
    EXPECT_FALSE(startButton->isChecked());
    EXPECT_NE(down, up); // started and stopped look different

    typeInto(grid(), 3, 1, "MW255", Qt::Key_Return);
    click("SSVForm1", "StatVar");
    EXPECT_FALSE(t.StatVar.Down());
    EXPECT_FALSE(startButton->isChecked());
    EXPECT_EQ(startButton->grab().toImage(), up);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().front(), "VAR CP 1 ist nicht gestartet, wegen der Zeilen unten:");
    EXPECT_EQ(messages().back(), "VAR 003 " + LoadMessage(5941));
    for (int r : {1, 2})
        for (int c : {3, 5, 6})
            EXPECT_EQ(t.StatusVar.Cell(c, r), "") << r << "," << c;
    EXPECT_FALSE(t.ReadItem.Enabled());
}

// Ctrl+Ins on a table whose last row holds a text is refused with a message and changes no row; the
// address book's last row likewise.
TEST_F(VarTableMeant, CtrlInsertPushesNoRowOutOfAFullTable) {
    start();
    TSSVForm& t = table();
    t.StatusVar.SetCell(1, 1, "MW2");
    t.StatusVar.SetCell(7, 64, "Reserve");
    ctrlKey(1, Qt::Key_Insert);
    EXPECT_EQ(t.StatusVar.Cell(1, 1), "MW2");
    EXPECT_EQ(t.StatusVar.Cell(7, 64), "Reserve");
    ASSERT_EQ(boxes().shown.size(), 1u);
    EXPECT_EQ(boxes().shown[0].kind, ui::BoxKind::Error);
    EXPECT_EQ(
        boxes().shown[0].text,
        "Zeile 64 enthält einen Text: Eine eingefügte Zeile würde sie aus der Tabelle schieben. Löschen Sie "
        "sie zuerst (Strg+Entf).");
    // Emptied, the row makes room.
    t.StatusVar.SetCell(7, 64, "");
    ctrlKey(1, Qt::Key_Insert);
    EXPECT_EQ(t.StatusVar.Cell(1, 2), "MW2");

    auto& book = *DynamicForms.SymManager;
    book.Show();
    book.IpAdrGrid.SetCell(1, 1, "10.0.0.1");
    book.IpAdrGrid.SetCell(1, 499, "10.0.0.99");
    book.IpAdrGrid.SetSelection(1, 1);
    std::uint16_t key = ui::VK_INSERT;
    book.IpAdrGridKeyDown(key, ui::ShiftCtrl);
    EXPECT_EQ(book.IpAdrGrid.Cell(1, 1), "10.0.0.1");
    EXPECT_EQ(book.IpAdrGrid.Cell(1, 499), "10.0.0.99");
    ASSERT_EQ(boxes().shown.size(), 2u);
    EXPECT_EQ(boxes().shown[1].text.rfind("Zeile 499 enthält einen Text", 0), 0u);
}

// Ctrl+Del and Ctrl+Ins act on the row the user sees selected, also when the arrow keys moved there after a
// click.
TEST_F(VarTableMeant, CtrlKeysActOnTheRowTheArrowKeysSelected) {
    start();
    TSSVForm& t = table();
    for (int r = 1; r <= 5; ++r)
        t.StatusVar.SetCell(1, r, "MW" + std::to_string(2 * r));
    QTableView* view = grid();
    ASSERT_NE(view, nullptr);
    clickCell("SSVForm1", "StatusVar", 1, 1);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    renderer().flush();
    EXPECT_EQ(view->currentIndex().row(), 3);
    EXPECT_EQ(t.StatusVar.Row(), 3);
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    renderer().flush();
    const std::vector<std::string> shown = {"MW2", "MW4", "MW8", "MW10", ""};
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(t.StatusVar.Cell(1, r), shown[static_cast<std::size_t>(r - 1)]) << r;
}

// A recorded row whose format is typed over gets a new header block: each block's column holds one
// format, and every line is a change later than the line before it (the value shown anew in the new
// format is no change, and its time is not the line's).
TEST_F(VarTableMeant, AFormatTypedOverARecordedRowStartsANewHeader) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    const std::string file = (dir.path() / "rec1.dat").string();
    settings("[AOptions]\nDatei1=" + file + "\nAufzeich1=1\n");
    start();
    typeRows({{"MW4", "KH"}, {"MW6", "KH"}});
    TSSVForm& t = table();
    doubleClickCell(t, 1, 1);
    ASSERT_TRUE(started());
    int value = 0x0100;
    const auto change = [&] {
        ++value;
        plc.setBytes(dataserver::AreaFlags, 0, 4,
                     std::vector<std::uint8_t>{static_cast<std::uint8_t>(value >> 8),
                                               static_cast<std::uint8_t>(value)});
        char shown[8];
        std::snprintf(shown, sizeof shown, "%04X", value);
        return std::string(shown);
    };
    for (int i = 0; i < 3; ++i) {
        const std::string shown = change();
        ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 1) == shown; }));
        // Time goes on between two values, so their lines differ in time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    typeInto(grid(), 1, 2, "KF", Qt::Key_Return);
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 1) == std::to_string(value); }));
    for (int i = 0; i < 2; ++i) {
        change();
        ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 1) == std::to_string(value); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    click("SSVForm1", "StatVar"); // stopped: the file is whole
    const auto summary = ReadRecordings({{file, "tab"}});
    ASSERT_EQ(summary.size(), 1u);
    std::istringstream lines(summary[0]);
    int headers = 0;
    std::string lastTime;
    std::vector<std::string> block;
    for (std::string l; std::getline(lines, l);) {
        SCOPED_TRACE(l);
        if (l.rfind("header ", 0) == 0) {
            ++headers;
            EXPECT_NE(l.find(" | MW4"), std::string::npos);
            continue;
        }
        const std::string value = l.substr(l.find(" | ") + 3, l.rfind(" | ") - l.find(" | ") - 3);
        const std::string time = l.substr(l.rfind(" | ") + 3);
        // Hex under the first header, decimal under the second.
        const bool hex = value.size() == 4 &&
                         value.find_first_not_of("0123456789ABCDEF") == std::string::npos && value[0] == '0';
        EXPECT_EQ(hex, headers == 1) << value;
        EXPECT_GT(time, lastTime); // each line a change, later than the one before
        lastTime = time;
    }
    EXPECT_EQ(headers, 2) << summary[0];
}

// A control write that waits for the PLC moves with its row when a row is inserted above it: once the PLC
// is back it is written, and nothing says that it was not sent.
TEST_F(VarTableMeant, AWaitingWriteMovesWithItsRow) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    start();
    typeRows({{"MW12", "KH"}, {"MW20", "KH"}});
    ASSERT_TRUE(started());
    TSSVForm& t = table();
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 2) == "1415"; }));
    ASSERT_TRUE(plcAway());
    clearWrites();
    plc.clearReceived();
    control(2, "5555");
    click("SSVForm1", "SteuVar");
    ctrlKey(1, Qt::Key_Insert);
    EXPECT_EQ(t.StatusVar.Cell(1, 3), "MW20");
    // The library sends the waiting write before the table's watch looks again (as on a busy machine),
    // and the PLC answers late: the watch sees the PLC back while the write is still on its way.
    plc.setReplyDelayMs(300);
    ASSERT_EQ(plc.start(7778), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (plcWrites().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(plcWrites().size(), 1u);
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 3) == "5555"; }));
    // The row reads its value on a new item once its write has gone, and the write went once.
    int ticks = 0;
    until([&] { return ++ticks > 20; });
    EXPECT_EQ(writes(), (std::vector<std::string>{"2:0:20 5555"}));
    for (const auto& line : messages())
        EXPECT_EQ(line.find("nicht gesendet"), std::string::npos) << line;
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

} // namespace
