// Control values as a user types them into a variable table, checked at the simulated PLC on port 7778
// (the real Nimbo.so and wenlo.so): a value wider than its operand is refused in every format and size
// and nothing reaches the PLC; strings, single bytes and KS take and show characters; a write that fails
// names its row and holds no other row's write up.
#include "vartable/tests/LiveTable.h"

#include "vartable/SsvClient.h"

#include <string>
#include <vector>

namespace {
using namespace velmo_testing;

// Message boxes as the scripted ones, with a look at the program's state when each comes up.
struct WatchedBoxes : ui::ScriptedMessageBoxes {
    std::function<void(const ui::BoxRequest&)> onShow;
    int show(const ui::BoxRequest& request) override {
        if (onShow) onShow(request);
        return ui::ScriptedMessageBoxes::show(request);
    }
};

class VarTableEdits : public LiveTable {
protected:
    struct Row {
        const char* operand;
        const char* format;
        const char* control;
    };
    // The rows typed into table 1's grid (operand, format and control value, each ended with Return),
    // from grid row 1 on.
    void typeRows(const std::vector<Row>& rows) {
        QTableView* view = shownGrid(table());
        ASSERT_NE(view, nullptr);
        int r = 1;
        for (const auto& row : rows) {
            typeInto(view, r, 1, row.operand, Qt::Key_Return);
            if (*row.format) typeInto(view, r, 2, row.format, Qt::Key_Return);
            if (*row.control) typeInto(view, r, 4, row.control, Qt::Key_Return);
            ++r;
        }
    }
    TSSVForm& table() { return *DynamicForms.Table(1); }
    // Connected and started with clicks; false when the PLC was never seen or the start failed.
    bool started() {
        if (!connected(1)) return false;
        click("SSVForm1", "StatVar");
        return table().StatVar.Down();
    }
};

// Every format on a byte, a word, a double word, a bit, one byte of a data word and a string, each with
// a value too wide for it (or one its format cannot read): each is refused with a box that names its row,
// loses its mark, and the PLC receives none of them; the last row's valid value goes.
TEST_F(VarTableEdits, ControlValuesTooWideForTheirOperandAreRefusedAndNothingReachesThePlc) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    // What the PLC holds before: a pattern nothing of the table writes.
    plc.setBytes(dataserver::AreaDB, 10, 0, std::vector<std::uint8_t>(128, 0xA5));
    plc.setBytes(dataserver::AreaFlags, 0, 0, std::vector<std::uint8_t>(128, 0x5A));
    const std::vector<Row> rows = {
        {"MB0", "KH", "1FF"},
        {"MB1", "KF", "128"},
        {"MB2", "KC", "AB"},
        {"MB3", "KS", "AB"},
        {"MB4", "KM", "111111111"},
        {"MW10", "KH", "12345"},
        {"MW12", "KF", "32768"},
        {"MW14", "KC", "ABC"},
        {"MW16", "KS", "ABC"},
        {"MW18", "KM", "11111111111111111"},
        {"MW20", "KY", "1,2,3"},
        {"MW22", "KZ", "1000"},
        {"MW24", "KT", "1000.1"},
        {"MD30", "KH", "123456789"},
        {"MD34", "KH", "1234567890AB"},
        {"MD38", "KF", "3000000000"},
        {"MD42", "KC", "ABCDE"},
        {"MD46", "KS", "ABCDE"},
        {"MD50", "KM", "100000000000000000000000000000000"},
        {"MD54", "KG", "+1+99"},
        {"DB10DD8", "KH", "123456789"},
        {"DB10DR7", "KH", "1FF"},
        {"DB10DR6", "KF", "128"},
        {"DB10DL5", "KC", "AB"},
        {"DB10S20.4", "KC", "WXYZA"},
        {"DB10S30.4", "KH", "4142"},
        {"M60.1", "KM", "10"},
        {"MW70", "KH", "BEEF"}, // valid: the PLC gets it
    };
    const int last = static_cast<int>(rows.size());
    start();
    typeRows(rows);
    ASSERT_TRUE(started());
    TSSVForm& t = table();
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, last) == "5A5A"; })) << t.StatusVar.Cell(3, last);
    for (int r = 1; r <= last; ++r)
        doubleClickCell(t, r, 4);
    plc.clearReceived();
    click("SSVForm1", "SteuVar");

    ASSERT_TRUE(until([&] {
        return plcBytes(dataserver::AreaFlags, 0, 70, 2) == std::vector<std::uint8_t>{0xBE, 0xEF};
    }));
    const auto writes = plcWrites();
    EXPECT_EQ(writes.size(), 1u) << "only MW70 reaches the PLC";
    EXPECT_EQ(plcBytes(dataserver::AreaFlags, 0, 0, 70), std::vector<std::uint8_t>(70, 0x5A));
    EXPECT_EQ(plcBytes(dataserver::AreaDB, 10, 0, 128), std::vector<std::uint8_t>(128, 0xA5));
    // One box a refused row, in the rows' order, each naming its row and what the operand takes.
    const auto texts = boxTexts();
    ASSERT_EQ(texts.size(), rows.size() - 1);
    for (int r = 1; r < last; ++r) {
        SCOPED_TRACE(rows[static_cast<std::size_t>(r - 1)].operand);
        EXPECT_EQ(texts[static_cast<std::size_t>(r - 1)].rfind("Zeile " + std::to_string(r) + " (", 0), 0u)
            << texts[static_cast<std::size_t>(r - 1)];
        EXPECT_FALSE(t.ControlMark[r]);
    }
    EXPECT_TRUE(t.ControlMark[last]);
    const std::pair<int, const char*> named[] = {
        {14, "Zeile 14 (MD30, Format KH): Der Steuerwert \"123456789\" ist ungültig. Erlaubt: 1 bis 8 "
             "hexadezimale Ziffern (0 bis FFFFFFFF)."},
        {8, "Zeile 8 (MW14, Format KC): Der Steuerwert \"ABC\" ist ungültig. Erlaubt: höchstens 2 Zeichen."},
        {22, "Zeile 22 (DB10DR7, Format KH): Der Steuerwert \"1FF\" ist ungültig. Erlaubt: 1 bis 2 "
             "hexadezimale Ziffern (0 bis FF)."},
        {25, "Zeile 25 (DB10S20.4, Format KC): Der Steuerwert \"WXYZA\" ist ungültig. Erlaubt: höchstens 4 "
             "Zeichen."},
        {26, "Zeile 26 (DB10S30.4, Format KH): Der Steuerwert \"4142\" ist ungültig. Erlaubt: höchstens 4 "
             "Zeichen im Format KC oder KS."},
        {27, "Zeile 27 (M60.1, Format KM): Der Steuerwert \"10\" ist ungültig. Erlaubt: 0 oder 1."},
    };
    for (const auto& [row, text] : named)
        EXPECT_EQ(texts[static_cast<std::size_t>(row - 1)], text);
}

// A string of n characters reads and takes n characters, the bytes behind it untouched; one byte of a
// data word (DR, DL) shows its one character and takes one; KS shows and takes characters.
TEST_F(VarTableEdits, StringsSingleBytesAndKsReadAndWriteTheirCharacters) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    plc.setBytes(dataserver::AreaDB, 10, 0, std::vector<std::uint8_t>(64, 0xEE));
    plc.setBytes(dataserver::AreaDB, 10, 24, std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 0, 0, 0, 0});
    plc.setBytes(dataserver::AreaDB, 10, 40, std::vector<std::uint8_t>{'X', 'Y', 'Z', '!'});
    plc.setBytes(dataserver::AreaDB, 10, 14, std::vector<std::uint8_t>{0x11, 'Z'});
    plc.setBytes(dataserver::AreaDB, 10, 16, std::vector<std::uint8_t>{'L', 0x22});
    plc.setBytes(dataserver::AreaFlags, 0, 40, std::vector<std::uint8_t>{'A', 'B'});
    start();
    typeRows({{"DB10", "", ""},
              {"S 12.4", "KC", "WXYZ"},
              {"DR7", "KC", "Q"},
              {"DL8", "KC", "M"},
              {"MW40", "KS", "CD"},
              {"S20.3", "KC", "ab"}});
    ASSERT_TRUE(started());
    TSSVForm& t = table();
    const auto shows = [&](std::vector<std::string> values) {
        for (int r = 2; r <= 6; ++r)
            if (t.StatusVar.Cell(3, r) != values[static_cast<std::size_t>(r - 2)]) return false;
        return true;
    };
    const auto cells = [&] {
        std::string s;
        for (int r = 2; r <= 6; ++r)
            s += "|" + t.StatusVar.Cell(3, r);
        return s;
    };
    ASSERT_TRUE(until([&] { return shows({"ABCD", "Z", "L", "AB", "XYZ"}); })) << cells();
    for (int r = 2; r <= 6; ++r)
        doubleClickCell(t, r, 4);
    plc.clearReceived();
    click("SSVForm1", "SteuVar");
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
    ASSERT_TRUE(until([&] { return plcWrites().size() == 5; }));
    EXPECT_EQ(plcBytes(dataserver::AreaDB, 10, 24, 8),
              (std::vector<std::uint8_t>{'W', 'X', 'Y', 'Z', 0, 0, 0, 0}));
    EXPECT_EQ(plcBytes(dataserver::AreaDB, 10, 32, 2), (std::vector<std::uint8_t>{0xEE, 0xEE}));
    EXPECT_EQ(plcBytes(dataserver::AreaDB, 10, 14, 4), (std::vector<std::uint8_t>{0x11, 'Q', 'M', 0x22}));
    EXPECT_EQ(plcBytes(dataserver::AreaFlags, 0, 40, 2), (std::vector<std::uint8_t>{'C', 'D'}));
    // The third character of S20.3 becomes the zero that pads "ab"; the byte behind the string stays.
    EXPECT_EQ(plcBytes(dataserver::AreaDB, 10, 40, 4), (std::vector<std::uint8_t>{'a', 'b', 0, '!'}));
    for (int r = 2; r <= 6; ++r)
        EXPECT_TRUE(t.ControlMark[r]) << r;
    EXPECT_EQ(t.StatusVar.Cell(4, 2), "WXYZ");
    ASSERT_TRUE(until([&] { return shows({"WXYZ", "Q", "M", "CD", "ab\uFFFD"}); })) << cells();
}

// A write that cannot go (a string longer than its operand) is told with its row, after every other marked
// row was handed to the item library: its box holds none of them up. A string of odd length written while
// the PLC cannot be reached, which has no value yet for the byte behind it, waits for the PLC and then
// keeps the byte the PLC holds.
TEST_F(VarTableEdits, AFailedWriteNamesItsRowAndHoldsNoOtherUp) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    plc.setBytes(dataserver::AreaDB, 10, 40, std::vector<std::uint8_t>{'X', 'Y', 'Z', '!'});
    plc.setBytes(dataserver::AreaDB, 10, 60, std::vector<std::uint8_t>{'P', 'Q', 'R', 'S'});
    plc.setBytes(dataserver::AreaFlags, 0, 42, std::vector<std::uint8_t>{0, 0});
    start();
    typeRows({{"DB10S20.3", "KC", "ab"}, {"MW42", "KH", "1234"}, {"DB10S30.3", "KC", "abcd"}});
    TSSVForm& t = table();
    ASSERT_TRUE(connected(1));
    for (int r = 1; r <= 3; ++r)
        doubleClickCell(t, r, 4);
    plc.stop();
    ASSERT_TRUE(until([&] { return t.IpAdresse.Color() == 0x0000FF; })) << "the box never turned red";
    auto watched = std::make_unique<WatchedBoxes>();
    std::int32_t secondRow = -1;
    watched->onShow = [&](const ui::BoxRequest&) {
        secondRow = NimboWriteNone;
        SvClient.WriteState(t.LogDev, t.Items[2].Handle, &secondRow, nullptr);
    };
    ui::setMessageBoxService(std::move(watched));
    click("SSVForm1", "StatVar"); // the start writes the marked rows
    ASSERT_TRUE(t.StatVar.Down());
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0], "Zeile 3 (DB10S30.3, Format KC): Der Steuerwert \"abcd\" ist ungültig. Erlaubt: "
                             "höchstens 3 Zeichen.");
    EXPECT_EQ(secondRow, NimboWriteWaiting) << "row 2 was not yet handed over when the box came up";
    EXPECT_TRUE(t.ControlMark[1]);

    plc.setBytes(dataserver::AreaDB, 10, 40, std::vector<std::uint8_t>{'X', 'Y', 'Z', '?'});
    ASSERT_EQ(plc.start(7778), 0);
    ASSERT_TRUE(until([&] {
        return plcBytes(dataserver::AreaFlags, 0, 42, 2) == std::vector<std::uint8_t>{0x12, 0x34} &&
               plcBytes(dataserver::AreaDB, 10, 40, 4) == std::vector<std::uint8_t>{'a', 'b', 0, '?'};
    })) << "the string did not go with the PLC's byte";
    EXPECT_EQ(plcBytes(dataserver::AreaDB, 10, 60, 4), (std::vector<std::uint8_t>{'P', 'Q', 'R', 'S'}));
}

} // namespace
