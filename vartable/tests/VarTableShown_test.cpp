// A variable table reads, writes and records what its rows show, checked at the simulated PLC on port 7778
// (the real Nimbo.so and wenlo.so) with real key events: operands and formats typed over rows while the
// table is started, a block row changed, rows deleted and inserted with Ctrl+Del and Ctrl+Ins, a table
// loaded, a write that waits for the PLC; control marks that stay with their table; characters a format
// cannot take, refused by row; table files whose bytes are no text, named with the reason.
#include "vartable/tests/ReadRecording.h"
#include "vartable/tests/ShownTable.h"

#include "vartable/SsvClient.h"

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {
using namespace velmo_testing;

using VarTableShown = ShownTable;

// Operands and formats typed over the rows of a started table, as the user types them: each row's value
// column empties at once and then shows the value of what it shows, and a write goes there. A deleted
// operand and an operand out of range are refused by their rows (not blamed on the connection), and an
// operand typed into an empty row is read and written.
TEST_F(VarTableShown, RowsTypedOverWhileStartedReadAndWriteWhatTheyShow) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    start();
    typeRows({{"DB10", ""}, {"DW0", "KH"}, {"DW3", "KF"}, {"DW4", "KH"}, {"DB11", ""}, {"DW5", "KH"}});
    ASSERT_TRUE(started());
    TSSVForm& t = table();
    ASSERT_TRUE(until([&] {
        return t.StatusVar.Cell(3, 2) == "0A00" && t.StatusVar.Cell(3, 3) == "2563" && // 0A03 in KF
               t.StatusVar.Cell(3, 4) == "0A04" && t.StatusVar.Cell(3, 6) == "0B05";
    }));
    struct Case {
        int row, col;
        const char* typed; // "" erases the cell
        const char* shows; // the value column once read ("" for a row that reads nothing)
        const char* control;
        const char* written; // at the PLC, or "" for a refusal
    };
    const Case cases[] = {
        {2, 1, "DW200", "0AC8", "99", "1:10:400 0099"}, // an operand typed over
        {3, 2, "KH", "0A03", "100", "1:10:6 0100"},     // a format typed over alone
        {4, 1, "", "", "5", ""},                        // an operand erased
        {5, 1, "DB10", "", "", ""},                     // the block of the row below
        {6, 1, "DW5", "0A05", "77", "1:10:10 0077"},    // as it was, under DB10 now
        {7, 1, "mw10", "0A0B", "1234", "2:0:10 1234"},  // typed into an empty row
        {8, 1, "MW255", "", "", ""},                    // out of range
        {8, 2, "KH", "", "5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (*c.typed)
            typeInto(grid(), c.row, c.col, c.typed, Qt::Key_Return);
        else
            eraseCell(c.row, c.col);
        // The value read under the old operand or format goes at once.
        EXPECT_EQ(t.StatusVar.Cell(3, c.row), "");
    }
    EXPECT_EQ(t.StatusVar.Cell(1, 7), "MW10");
    EXPECT_EQ(t.StatusVar.Cell(2, 7), "KH");
    ASSERT_NE(DynamicForms.MessageForm, nullptr);
    EXPECT_EQ(DynamicForms.MessageForm->MessBox.Items(),
              (std::vector<std::string>{"VAR 008 " + LoadMessage(5941)}));
    ASSERT_TRUE(until([&] {
        for (const auto& c : cases)
            if (t.StatusVar.Cell(3, c.row) != c.shows) return false;
        return true;
    })) << t.StatusVar.Cell(3, 2)
        << "|" << t.StatusVar.Cell(3, 3) << "|" << t.StatusVar.Cell(3, 6) << "|" << t.StatusVar.Cell(3, 7);

    std::vector<std::string> expected;
    for (const auto& c : cases) {
        if (*c.control) control(c.row, c.control);
        if (*c.written) expected.push_back(c.written);
    }
    clearWrites();
    click("SSVForm1", "SteuVar");
    ASSERT_TRUE(until([&] { return writes().size() >= expected.size(); }))
        << ::testing::PrintToString(writes()) << ::testing::PrintToString(boxTexts());
    auto got = writes();
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Zeile 4: Der Steuerwert \"5\" wurde nicht geschrieben: " + LoadMessage(7140),
                              "Zeile 8 (MW255, Format KH): Der Steuerwert \"5\" wurde nicht geschrieben: " +
                                  LoadMessage(5941)}));
    // The rows show what the PLC now holds.
    ASSERT_TRUE(until([&] {
        return t.StatusVar.Cell(3, 2) == "0099" && t.StatusVar.Cell(3, 3) == "0100" &&
               t.StatusVar.Cell(3, 6) == "0077" && t.StatusVar.Cell(3, 7) == "1234";
    }));
}

// Rows deleted and inserted with Ctrl+Del and Ctrl+Ins while started carry their items along: a row that
// came under another block reads and writes that block's word, an empty row writes nothing, and the
// recording file names its columns anew, each column holding the values of the operand it names.
TEST_F(VarTableShown, RowsMovedWhileStartedCarryTheirItemsAndTheRecordingNamesItsColumns) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    const std::string file = (dir.path() / "rec1.dat").string();
    settings("[AOptions]\nDatei1=" + file + "\nAufzeich1=0\n");
    start();
    typeRows({{"MW4", "KH"}, {"DB10", ""}, {"DW5", "KH"}, {"MW6", "KH"}, {"DB11", ""}, {"DW5", "KH"}});
    TSSVForm& t = table();
    doubleClickCell(t, 1, 1);
    doubleClickCell(t, 4, 1);
    ASSERT_TRUE(t.RecordMark[1] && t.RecordMark[4]);
    ASSERT_TRUE(started());
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 3) == "0A05" && t.StatusVar.Cell(3, 6) == "0B05"; }));

    // MW4 goes: DB10 and its DW5 move up, MW6 with its mark; then an empty row above DB11, and DB11's
    // block row deleted, so that the last DW5 falls under DB10.
    ctrlKey(1, Qt::Key_Delete);
    ctrlKey(4, Qt::Key_Insert);
    ctrlKey(5, Qt::Key_Delete);
    const std::vector<std::string> shown = {"DB10", "DW5", "MW6", "", "DW5", ""};
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(t.StatusVar.Cell(1, r), shown[static_cast<std::size_t>(r - 1)]) << r;
    EXPECT_TRUE(t.RecordMark[3]);
    ASSERT_TRUE(until([&] {
        return t.StatusVar.Cell(3, 2) == "0A05" && t.StatusVar.Cell(3, 3) == "0607" &&
               t.StatusVar.Cell(3, 5) == "0A05";
    })) << t.StatusVar.Cell(3, 2)
        << "|" << t.StatusVar.Cell(3, 3) << "|" << t.StatusVar.Cell(3, 5);

    control(2, "1111");
    control(3, "2222");
    control(4, "3333");
    control(5, "4444");
    clearWrites();
    click("SSVForm1", "SteuVar");
    ASSERT_TRUE(until([&] { return writes().size() >= 3; }));
    auto got = writes();
    std::sort(got.begin(), got.end());
    // DB10's DW5 is written twice, once from each row that names it.
    EXPECT_EQ(got, (std::vector<std::string>{"1:10:10 1111", "1:10:10 4444", "2:0:6 2222"}));
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{"Zeile 4: Der Steuerwert \"3333\" wurde nicht geschrieben: " +
                                        LoadMessage(7140)}));

    // The recording: a header for MW4 and MW6 from the start, then one for MW6 alone; every line's field
    // holds its column's value.
    plc.setBytes(dataserver::AreaFlags, 0, 6, std::vector<std::uint8_t>{0x22, 0x23});
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 3) == "2223"; }));
    t.StatusVar.SetCell(3, 3, "");
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 3) == "2223"; }));
    click("SSVForm1", "StatVar"); // stopped: the file is whole
    const auto summary = ReadRecordings({{file, "tab"}});
    ASSERT_EQ(summary.size(), 1u);
    std::vector<std::string> headers;
    std::string lastHeader;
    std::istringstream lines(summary[0]);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("header ", 0) == 0) {
            headers.push_back(l.substr(l.find(" | ")));
            lastHeader = headers.back();
            continue;
        }
        // Each value is one its column's operand held: MW4 0405, MW6 0607 or what the write and the PLC
        // put there.
        SCOPED_TRACE(l);
        const auto value = [&](int k) {
            std::size_t at = 0;
            for (int i = 0; i <= k; ++i)
                at = l.find(" | ", at) + 3;
            return l.substr(at, 4);
        };
        if (lastHeader == " | MW4 | MW6") {
            EXPECT_EQ(value(0), "0405");
            EXPECT_EQ(value(1), "0607");
        } else {
            EXPECT_TRUE(value(0) == "0607" || value(0) == "2222" || value(0) == "2223") << value(0);
        }
    }
    EXPECT_EQ(headers, (std::vector<std::string>{" | MW4 | MW6", " | MW6"})) << summary[0];
}

// A control write given while the PLC cannot be reached goes, once it is back, to the operand its row shows
// then; a write that waited for an operand the row no longer shows is named as not sent.
TEST_F(VarTableShown, AWriteThatWaitsGoesToWhatTheRowShows) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    start();
    typeRows({{"MW12", "KH"}, {"MW20", "KH"}});
    ASSERT_TRUE(started());
    TSSVForm& t = table();
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 1) == "0C0D"; }));
    ASSERT_TRUE(plcAway());
    clearWrites();
    // Row 2 is written while the PLC is away, then typed over: its write is named as not sent.
    control(2, "5555");
    click("SSVForm1", "SteuVar");
    doubleClickCell(t, 2, 4);
    ASSERT_FALSE(t.ControlMark[2]);
    typeInto(grid(), 2, 1, "MW22", Qt::Key_Return);
    // Row 1 is typed over, then written.
    typeInto(grid(), 1, 1, "MW14", Qt::Key_Return);
    control(1, "ABCD");
    click("SSVForm1", "SteuVar");
    auto& list = *DynamicForms.MessageForm;
    EXPECT_EQ(
        list.MessBox.Items(),
        (std::vector<std::string>{"VAR 002 MW20: Steuerwert 5555 wartet, bis die SPS erreichbar ist.",
                                  "VAR 002 MW20: Steuerwert 5555 nicht gesendet (die Zeile zeigt jetzt "
                                  "einen anderen Operanden).",
                                  "VAR 001 MW14: Steuerwert ABCD wartet, bis die SPS erreichbar ist."}));
    ASSERT_EQ(plc.start(7778), 0);
    ASSERT_TRUE(until([&] { return !writes().empty() && t.StatusVar.Cell(3, 1) == "ABCD"; }))
        << writes().size();
    for (const auto& w : writes())
        EXPECT_EQ(w, "2:0:14 ABCD");
    EXPECT_EQ(plcBytes(dataserver::AreaFlags, 0, 12, 2), (std::vector<std::uint8_t>{12, 13}));
    EXPECT_EQ(plcBytes(dataserver::AreaFlags, 0, 20, 4), (std::vector<std::uint8_t>{20, 21, 22, 23}));
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

// A table loaded takes the control marks of the table before with it: its start writes none of them, and
// none of its rows is written by a mark the user set in another table; a table loaded while started is
// read as it shows.
TEST_F(VarTableShown, ControlMarksStayWithTheirTable) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    const stdfs::path a = dir.path() / "A.var", b = dir.path() / "B.var";
    std::ofstream(a) << "[Varlist]\nOperand1=DB10\nOperand2=DW10\nFormat2=KH\nOperand3=MW30\nFormat3=KH\n";
    std::ofstream(b) << "[Varlist]\nOperand1=DB10\nOperand2=DW100\nFormat2=KH\nSteuer2=0007\n"
                        "Operand3=MW40\nFormat3=KH\n";
    start();
    TSSVForm& t = table();
    ASSERT_NE(grid(), nullptr);
    for (bool loadWhileStarted : {false, true}) {
        SCOPED_TRACE(loadWhileStarted ? "B loaded while started" : "B loaded while stopped");
        files().answer(a.string());
        click("SSVForm1", "Load");
        ASSERT_TRUE(t.Connect.Down() || started());
        if (!t.StatVar.Down()) click("SSVForm1", "StatVar");
        ASSERT_TRUE(t.StatVar.Down());
        control(2, "0007");
        clearWrites();
        click("SSVForm1", "SteuVar");
        ASSERT_TRUE(until([&] { return writes() == std::vector<std::string>{"1:10:20 0007"}; }));
        if (!loadWhileStarted) click("SSVForm1", "StatVar"); // stopped
        files().answer(b.string());
        click("SSVForm1", "Load");
        EXPECT_FALSE(t.ControlMark[2]);
        if (loadWhileStarted) {
            ASSERT_TRUE(until([&] {
                const auto mw40 = plcBytes(dataserver::AreaFlags, 0, 40, 2);
                char shown[8];
                std::snprintf(shown, sizeof shown, "%02X%02X", mw40[0], mw40[1]);
                return t.StatusVar.Cell(3, 2) == "0A64" && t.StatusVar.Cell(3, 3) == shown;
            })) << t.StatusVar.Cell(3, 2)
                << "|" << t.StatusVar.Cell(3, 3);
            click("SSVForm1", "StatVar"); // stopped
        }
        clearWrites();
        click("SSVForm1", "StatVar"); // the start writes every marked row: none
        ASSERT_TRUE(t.StatVar.Down());
        // A write the user marks goes; one the start had sent before would have come first.
        control(3, "4242");
        click("SSVForm1", "SteuVar");
        ASSERT_TRUE(until([&] { return !writes().empty(); }));
        EXPECT_EQ(writes(), (std::vector<std::string>{"2:0:40 4242"}));
        click("SSVForm1", "StatVar"); // stopped
        doubleClickCell(t, 3, 4);
        ASSERT_FALSE(t.ControlMark[3]);
    }
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

// Characters a format cannot take are refused by their rows, with what the format allows, and nothing of
// them reaches the PLC: a Unicode minus, full-width and Arabic-Indic digits, "ä" and "²" in a number, a
// letter that is no hex digit, characters that Windows-1252 does not hold in KC, a KG exponent sign without
// digits. The valid rows around them go.
TEST_F(VarTableShown, CharactersOutsideTheFormatAreRefusedByRow) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    plc.setBytes(dataserver::AreaFlags, 0, 0, std::vector<std::uint8_t>(64, 0x5A));
    struct Case {
        const char* operand;
        const char* format;
        const char* control;
        const char* written; // "" for a refusal
        const char* refused; // the character named, as the box names it, or "" where the value is refused
    };
    const Case cases[] = {
        {"MW0", "KF", "\u22125", "", "\"\u2212\" (U+2212)"},   // Unicode minus
        {"MW2", "KF", "1\uFF123", "", "\"\uFF12\" (U+FF12)"},  // full-width digit
        {"MW4", "KF", "1\u00E4", "", "\"\u00E4\" (U+00E4)"},   // ä
        {"MW6", "KF", "5\u00B2", "", "\"\u00B2\" (U+00B2)"},   // superscript two
        {"MW8", "KF", "\u06633", "", "\"\u0663\" (U+0663)"},   // Arabic-Indic three
        {"MW10", "KH", "1\u00E42", "", "\"\u00E4\" (U+00E4)"}, // ä between hex digits
        {"MW12", "KC", "\u03A9", "", "\"\u03A9\" (U+03A9)"},   // not in Windows-1252
        {"MW14", "KC", "\u4E2D", "", "\"\u4E2D\" (U+4E2D)"},   // nor this
        {"MD16", "KG", "5+", "", ""},                          // an exponent sign without digits
        {"MW20", "KF", " -5 ", "2:0:20 FFFB", ""},             // blanks at the ends go as always
        {"MW22", "KC", "\u00E4b", "2:0:22 E462", ""},
        {"MD24", "KG", "5+1", "2:0:24 03500000", ""},
    };
    start();
    QTableView* view = grid();
    ASSERT_NE(view, nullptr);
    int r = 1;
    for (const auto& c : cases) {
        typeInto(view, r, 1, c.operand, Qt::Key_Return);
        typeInto(view, r, 2, c.format, Qt::Key_Return);
        ++r;
    }
    ASSERT_TRUE(started());
    std::vector<std::string> expected;
    r = 1;
    for (const auto& c : cases) {
        control(r++, c.control);
        if (*c.written) expected.push_back(c.written);
    }
    clearWrites();
    click("SSVForm1", "SteuVar");
    ASSERT_TRUE(until([&] { return writes().size() >= expected.size(); }));
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(plcBytes(dataserver::AreaFlags, 0, 0, 20), std::vector<std::uint8_t>(20, 0x5A));
    const auto texts = boxTexts();
    std::size_t box = 0;
    r = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        const int row = r++;
        EXPECT_EQ(table().ControlMark[row], *c.written != 0);
        if (*c.written) continue;
        ASSERT_LT(box, texts.size());
        // The character that the format cannot take is named; in KC and KS as one that Windows-1252 lacks.
        const std::string head =
            "Zeile " + std::to_string(row) + " (" + c.operand + ", Format " + c.format +
            "): Der Steuerwert \"" + c.control + "\" ist ungültig" +
            (!*c.refused ? std::string(". Erlaubt: ")
             : std::string(c.format) == "KC"
                 ? ": Das Zeichen " + std::string(c.refused) + " gibt es im Zeichensatz Windows-1252 nicht."
                 : ": Das Zeichen " + std::string(c.refused) + " gehört zu keiner Zahl. Erlaubt: ");
        EXPECT_EQ(texts[box].rfind(head, 0), 0u) << texts[box];
        // The cell keeps the value as typed.
        EXPECT_EQ(table().StatusVar.Cell(4, row), c.control);
        ++box;
    }
    EXPECT_EQ(box, texts.size());
}

// A table file whose bytes are no text is refused naming the file and the reason, and the rows stay.
TEST_F(VarTableShown, ATableFileThatIsNoTextIsNamedWithTheReason) {
    using namespace std::string_literals;
    const struct {
        const char* file;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"nul.var",
         "[Varlist]\r\nOperand1=MW\0"
         "2\r\n"s,
         "Ihre Bytes sind kein Text: Byte 23 ist ein NUL-Byte."},
        {"padded.var", "[Varlist]\r\nOperand1=MW2\r\n"s + std::string(64, '\0'),
         "Ihre Bytes sind kein Text: Byte 26 ist ein NUL-Byte."},
        {"odd.var", "\xFF\xFE[\0V\0a\0r\0l\0i\0s\0t\0]\0\r"s,
         "Ihre Bytes sind kein Text: UTF-16 mit einer ungeraden Zahl von Bytes."},
    };
    start();
    TSSVForm& t = table();
    t.StatusVar.SetCell(1, 1, "MW0");
    t.Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const stdfs::path file = dir.path() / c.file;
        std::ofstream(file, std::ios::binary) << c.bytes;
        boxes().shown.clear();
        files().answer(file.string());
        click("SSVForm1", "Load");
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Die Variablentabelle " + file.string() +
                                                        " kann nicht geladen werden: " + c.reason +
                                                        " Die Tabelle bleibt, wie sie ist."}));
        EXPECT_EQ(t.StatusVar.Cell(1, 1), "MW0");
    }
}

} // namespace
