// Control values as users type them, checked at the simulated PLC on port 7778 (the real Nimbo.so and
// wenlo.so): a value without a digit is refused by its row and nothing of it reaches the PLC; a table
// saved and loaded again writes the same bytes as before the save.
#include "vartable/tests/LiveTable.h"

#include "platform/ini/ini.h"

#include <string>
#include <vector>

namespace {
using namespace velmo_testing;

class VarTableTyped : public LiveTable {
protected:
    struct Row {
        const char* operand;
        const char* format;
        const char* control;
    };
    // The rows typed into table 1's grid from row 1 on, each cell ended with Return.
    void typeRows(const std::vector<Row>& rows) {
        QTableView* view = shownGrid(table());
        ASSERT_NE(view, nullptr);
        int r = 1;
        for (const auto& row : rows) {
            typeInto(view, r, 1, row.operand, Qt::Key_Return);
            typeInto(view, r, 2, row.format, Qt::Key_Return);
            // A tab cannot be typed into a cell; it comes with pasted text or a table file, into the cell
            // as here.
            if (std::string(row.control) == "\t")
                table().StatusVar.SetCell(4, r, row.control);
            else
                typeInto(view, r, 4, row.control, Qt::Key_Return);
            ++r;
        }
    }
    TSSVForm& table() { return *DynamicForms.Table(1); }
    // Connected and started with clicks, rows 1 to n marked for writing and the write button clicked.
    void startAndWrite(int n) {
        ASSERT_TRUE(connected(1));
        click("SSVForm1", "StatVar");
        ASSERT_TRUE(table().StatVar.Down());
        for (int r = 1; r <= n; ++r)
            doubleClickCell(table(), r, 4);
        plc.clearReceived();
        click("SSVForm1", "SteuVar");
    }
    // What the PLC holds before each case: patterns nothing of the tables writes.
    void fillPlc() {
        plc.setBytes(dataserver::AreaDB, 10, 0, std::vector<std::uint8_t>(64, 0xA5));
        plc.setBytes(dataserver::AreaFlags, 0, 0, std::vector<std::uint8_t>(64, 0x5A));
    }
};

// A number without a digit in every format that reads numbers, on words, bytes of a data word, double
// words, flags and bits: blanks only, a tab, a sign alone, an empty byte between the commas of KY, a KG
// without mantissa. Each is refused with a box naming its row, operand, format and the value as typed;
// it loses its mark and nothing reaches the PLC, while the valid rows after refused ones are written.
TEST_F(VarTableTyped, ControlValuesWithoutADigitAreRefusedByRowAndLaterRowsStillGo) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    // Rows 4 and 17 are valid; the bit M20.1 is set (FALSE would clear it).
    const std::vector<Row> rows = {
        {"DB10DW0", "KF", "-"},  {"DB10DR1", "KF", "+"}, {"DB10DD2", "KF", "-"}, {"DB10DW10", "KF", "-7"},
        {"MW10", "KF", "   "},   {"MW12", "KH", "  "},   {"MB14", "KM", " "},    {"MW16", "KZ", "  "},
        {"M20.1", "KM", "  "},   {"MW22", "KY", "1,"},   {"MW24", "KY", ",7"},   {"MW26", "KY", ","},
        {"DB10DR12", "KY", ","}, {"MD30", "KG", "+-"},   {"MW40", "KF", "\t"},   {"M21.1", "KM", "\t"},
        {"MW50", "KH", "BEEF"},
    };
    const int n = static_cast<int>(rows.size());
    start();
    typeRows(rows);
    TSSVForm& t = table();
    startAndWrite(n);

    ASSERT_TRUE(until([&] {
        return plcBytes(dataserver::AreaFlags, 0, 50, 2) == std::vector<std::uint8_t>{0xBE, 0xEF} &&
               plcBytes(dataserver::AreaDB, 10, 20, 2) == std::vector<std::uint8_t>{0xFF, 0xF9};
    }));
    EXPECT_EQ(plcWrites().size(), 2u) << "only DB10DW10 and MW50 reach the PLC";
    auto flags = plcBytes(dataserver::AreaFlags, 0, 0, 64);
    flags[50] = flags[51] = 0x5A;
    EXPECT_EQ(flags, std::vector<std::uint8_t>(64, 0x5A));
    auto db = plcBytes(dataserver::AreaDB, 10, 0, 64);
    db[20] = db[21] = 0xA5;
    EXPECT_EQ(db, std::vector<std::uint8_t>(64, 0xA5));

    // One box a refused row, in the rows' order.
    const auto texts = boxTexts();
    ASSERT_EQ(texts.size(), rows.size() - 2);
    std::size_t box = 0;
    for (int r = 1; r <= n; ++r) {
        const Row& row = rows[static_cast<std::size_t>(r - 1)];
        SCOPED_TRACE(row.operand);
        const bool valid = r == 4 || r == n;
        EXPECT_EQ(t.ControlMark[r], valid);
        if (valid) continue;
        // A tab, which the row does not show, is named by its code and place.
        const std::string head =
            "Zeile " + std::to_string(r) + " (" + row.operand + ", Format " + row.format +
            "): Der Steuerwert \"" +
            (std::string(row.control) == "\t" ? "<U+0009>\" ist ungültig: Das Zeichen U+0009 an Stelle 1"
                                              : std::string(row.control) + "\" ist ungültig. Erlaubt: ");
        EXPECT_EQ(texts[box].rfind(head, 0), 0u) << texts[box];
        ++box;
    }
    EXPECT_EQ(texts[0],
              "Zeile 1 (DB10DW0, Format KF): Der Steuerwert \"-\" ist ungültig. Erlaubt: eine ganze "
              "Zahl von -32768 bis 32767.");
    EXPECT_EQ(texts[7], "Zeile 9 (M20.1, Format KM): Der Steuerwert \"  \" ist ungültig. Erlaubt: 0 oder 1.");
    EXPECT_EQ(texts[8], "Zeile 10 (MW22, Format KY): Der Steuerwert \"1,\" ist ungültig. Erlaubt: zwei Bytes "
                        "von 0 bis 255, durch Komma getrennt (z. B. 12,255).");
}

// Characters with blanks at their ends and quotes round them, a comment with blanks: saved, Velmo ended
// and started again, the table loads every cell as it was and writes the same bytes to the PLC as before
// the save. Plain texts stay in the file as earlier versions wrote them, and their files load as before.
TEST_F(VarTableTyped, ATableSavedAndLoadedAgainWritesTheSameBytes) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    fillPlc();
    const std::vector<Row> rows = {
        {"MW0", "KC", " A"},      {"MD2", "KC", "AB  "},       {"MD6", "KC", "'ab'"},
        {"MD10", "KC", "\" x\""}, {"DB10S20.4", "KC", " yz "}, {"MW14", "KH", "12AB"},
    };
    const int n = static_cast<int>(rows.size());
    start();
    typeRows(rows);
    QTableView* view = shownGrid(table());
    ASSERT_NE(view, nullptr);
    typeInto(view, 2, 7, "  Sollwert ", Qt::Key_Return);
    const auto cells = [&] {
        std::vector<std::string> c;
        for (int r = 1; r <= n; ++r)
            for (int col : {1, 2, 4, 7})
                c.push_back(table().StatusVar.Cell(col, r));
        return c;
    };
    // What the PLC gets from the rows as typed.
    const auto written = [&] {
        std::vector<std::uint8_t> b = plcBytes(dataserver::AreaFlags, 0, 0, 16);
        const auto s = plcBytes(dataserver::AreaDB, 10, 40, 6);
        b.insert(b.end(), s.begin(), s.end());
        return b;
    };
    startAndWrite(n);
    ASSERT_TRUE(until([&] { return plcWrites().size() == static_cast<std::size_t>(n); }));
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
    const std::vector<std::uint8_t> typed = written();
    EXPECT_EQ(typed, (std::vector<std::uint8_t>{' ', 'A', 'A', 'B',  ' ',  ' ', '\'', 'a', 'b', '\'', '"',
                                                ' ', 'x', '"', 0x12, 0xAB, ' ', 'y',  'z', ' ', 0xA5, 0xA5}));
    const auto before = cells();

    click("SSVForm1", "StatVar"); // stopped
    const std::string saved = (dir.path() / "typed.var").string();
    files().answer(saved);
    click("SSVForm1", "Save");
    const std::string text = fileText(saved);
    for (const char* line : {"\nSteuer1=\" A\"\n", "\nSteuer3=\"'ab'\"\n", "\nSteuer4=\"\" x\"\"\n",
                             "\nKommentar2=\"  Sollwert \"\n", "\nSteuer6=12AB\n", "\nOperand1=MW0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    vlmForm->BeendenClick();
    DestroyVelmo();
    fillPlc();
    start();
    EXPECT_EQ(cells(), before);
    startAndWrite(n);
    ASSERT_TRUE(until([&] { return plcWrites().size() == static_cast<std::size_t>(n); }));
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
    EXPECT_EQ(written(), typed);

    // Files of earlier versions hold their texts unquoted (and the reader trims them): they load as they
    // always did.
    const stdfs::path old = dir.path() / "old.var";
    std::ofstream(old) << "[Varlist]\nOperand1=MW0\nSteuer1=  A  \nSteuer2=\"B\"\nSteuer3='C'\nSteuer4=D\"\n"
                          "Kommentar1= x \n";
    click("SSVForm1", "StatVar"); // stopped
    files().answer(old.string());
    click("SSVForm1", "Load");
    const char* const loaded[] = {"A", "B", "C", "D\""};
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(table().StatusVar.Cell(4, r), loaded[r - 1]) << r;
    EXPECT_EQ(table().StatusVar.Cell(7, 1), "x");
}

} // namespace
