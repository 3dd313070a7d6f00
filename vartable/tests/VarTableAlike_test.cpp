// Control values as a user pastes them into a table's grid, checked at the simulated PLC as a process
// (s5plc on port 7778, every write it serves read from its output) through the real Nimbo.so, wenlo.so and
// window: a value is written as the row shows it, or refused by its row and then nothing of it is written.
#include "vartable/tests/PlcProcess.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <deque>
#include <map>

namespace {
using namespace velmo_testing;
using namespace std::chrono_literals;

class VarTableAlike : public VelmoWithPlcProcess {
protected:
    void SetUp() override {
        Velmo::SetUp();
        if (!stdfs::exists(stdfs::path(SUITE_BINARY_DIR) / "sim/s5plc")) GTEST_SKIP() << "s5plc is not built";
        // Another run may hold the port for a moment.
        for (int attempt = 0; attempt < 20 && !plc_; ++attempt) {
            plc_ = std::make_unique<PlcProcess>(dir.path() / "plc.txt", std::vector<std::string>{});
            if (!plc_->Listening()) {
                plc_.reset();
                std::this_thread::sleep_for(250ms);
            }
        }
        ASSERT_NE(plc_, nullptr) << "s5plc did not listen on port 7778";
        start();
        view_ = shownGrid(table());
        ASSERT_NE(view_, nullptr);
    }
    void TearDown() override {
        Velmo::TearDown();
        plc_.reset();
    }
    TSSVForm& table() { return *DynamicForms.Table(1); }
    // The writes s5plc served, "AREA:DB:OFFSET HEXBYTES" each, in their order.
    std::vector<std::string> writes() const {
        std::vector<std::string> w;
        const std::string text = plc_->Output(), head = "s5plc: write ";
        for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
            const auto end = text.find('\n', at);
            if (end == std::string::npos) break; // a line still being written
            w.push_back(text.substr(at + head.size(), end - at - head.size()));
        }
        return w;
    }
    // Connected and started with clicks.
    void connectAndStart() {
        table().IpAdresse.SetText("127.0.0.1");
        click("SSVForm1", "Connect");
        ASSERT_TRUE(until([&] { return table().StatVar.Enabled(); }));
        click("SSVForm1", "StatVar");
        ASSERT_TRUE(table().StatVar.Down());
    }
    // The text pasted into cell (row, col) of the real grid: the cell's editor opened with F2, its text
    // selected and replaced by the clipboard's with Ctrl+V, stored with Return.
    void paste(int row, int col, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        view_->setFocus();
        view_->setCurrentIndex(view_->model()->index(row, col));
        QTest::keyClick(view_, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && editor != view_) << "no editor opened in row " << row;
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    void typeRow(int row, const std::string& operand, const std::string& format) {
        typeInto(view_, row, 1, operand.c_str(), Qt::Key_Return);
        typeInto(view_, row, 2, format.c_str(), Qt::Key_Return);
    }

    std::unique_ptr<PlcProcess> plc_;
    QTableView* view_ = nullptr;
    // The PLC's port is this case's while its PLC runs.
    platform::fs::FileLock portLock_ = plcPortLock();
};

// The characters as a QString, each as it is (a conversion from UTF-32 would take a leading U+FEFF for a
// byte-order mark and drop it).
QString text(const std::u32string& characters) {
    QString s;
    for (const char32_t c : characters)
        if (QChar::requiresSurrogates(c))
            s += QChar(QChar::highSurrogate(c)), s += QChar(QChar::lowSurrogate(c));
        else
            s += QChar(static_cast<char16_t>(c));
    return s;
}

std::string code(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Every control (C0, DEL, C1) and every format character that Qt's Unicode tables know, pasted at the start,
// inside and at the end of a value each format takes, into the rows of a started table (seven rows a
// format, rounds of 63 values), the rows marked and written: each row whose cell holds the character is
// refused with a box naming its row, operand, format, the character's code and place, and nothing of it
// reaches the PLC; a cell that does not hold it is written as it shows. Row 64 is written in each round,
// so the PLC's output shows that the round's writes have all been served.
TEST_F(VarTableAlike, ControlAndFormatCharactersPastedAnywhereAreRefusedByRowAndNeverWritten) {
    struct Format {
        const char* format;
        const char* operand; // MW or MD
        const char* value;   // a value the format takes
        const char* bytes;   // what it writes
    };
    const std::vector<Format> formats = {
        {"KC", "MW", "AB", "4142"}, {"KS", "MW", "AB", "4142"},  {"KH", "MW", "12", "0012"},
        {"KF", "MW", "12", "000C"}, {"KM", "MW", "101", "0005"}, {"KY", "MW", "1,2", "0102"},
        {"KZ", "MW", "12", "000C"}, {"KT", "MW", "1.2", "2001"}, {"KG", "MD", "+5+1", "03500000"},
    };
    std::vector<char32_t> hidden;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format) hidden.push_back(c);
    }
    ASSERT_GT(hidden.size(), 200u);
    ASSERT_TRUE(std::count(hidden.begin(), hidden.end(), U'\n') &&
                std::count(hidden.begin(), hidden.end(), 0x202E));

    // The values of each format: the character at each end and inside, its place from 1.
    struct Value {
        std::u32string text;
        char32_t character;
        int place;
    };
    const int perFormat = 7, rows = perFormat * static_cast<int>(formats.size());
    std::vector<std::deque<Value>> queue(formats.size());
    std::size_t total = 0;
    for (std::size_t f = 0; f < formats.size(); ++f) {
        const std::u32string plain = QString(formats[f].value).toStdU32String();
        for (const char32_t c : hidden)
            for (const std::size_t at : {std::size_t{0}, plain.size() / 2, plain.size()}) {
                std::u32string text = plain;
                text.insert(at, 1, c);
                queue[f].push_back({text, c, static_cast<int>(at) + 1});
                ++total;
            }
    }
    // Row r (from 1) holds format (r - 1) % 9 at flag byte 4 (r - 1); row 64 the round's count in KH.
    for (int r = 1; r <= rows; ++r) {
        const Format& f = formats[static_cast<std::size_t>(r - 1) % formats.size()];
        typeRow(r, f.operand + std::to_string(4 * (r - 1)), f.format);
    }
    typeRow(64, "MW252", "KH");
    connectAndStart();
    ASSERT_TRUE(boxTexts().empty()) << boxTexts().front();

    std::size_t refused = 0, written = 0, seen = 0;
    for (int round = 1; std::any_of(queue.begin(), queue.end(), [](const auto& q) { return !q.empty(); });
         ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        boxes().shown.clear();
        std::vector<std::string> expectedBoxes, expectedWrites;
        std::map<int, Value> pasted;
        for (int r = 1; r <= rows; ++r) {
            auto& q = queue[static_cast<std::size_t>(r - 1) % formats.size()];
            if (q.empty()) continue;
            pasted[r] = q.front();
            q.pop_front();
            ASSERT_NO_FATAL_FAILURE(paste(r, 4, text(pasted[r].text)));
        }
        char count[16];
        std::snprintf(count, sizeof count, "%X", round);
        paste(64, 4, count);
        renderer().flush();
        // The rows of this round marked, the others not (a double-click sets and clears the mark).
        for (int r = 1; r <= 64; ++r)
            if (table().ControlMark[r] != (r == 64 || pasted.count(r) != 0)) doubleClickCell(table(), r, 4);
        for (const auto& [r, v] : pasted) {
            const Format& f = formats[static_cast<std::size_t>(r - 1) % formats.size()];
            const std::string operand = f.operand + std::to_string(4 * (r - 1));
            const std::string cell = table().StatusVar.Cell(4, r);
            if (cell == text(v.text).toStdString()) {
                std::string shown = QString(f.value).toStdString();
                shown.insert(
                    text(v.text.substr(0, static_cast<std::size_t>(v.place - 1))).toStdString().size(),
                    "<" + code(v.character) + ">");
                expectedBoxes.push_back("Zeile " + std::to_string(r) + " (" + operand + ", Format " +
                                        f.format + "): Der Steuerwert \"" + shown +
                                        "\" ist ungültig: Das Zeichen " + code(v.character) + " an Stelle " +
                                        std::to_string(v.place) + " zeigt die Zeile nicht.");
                ++refused;
            } else {
                // The grid's editor kept the character out: the value is what the row shows.
                ASSERT_EQ(cell, f.value) << code(v.character);
                expectedWrites.push_back("2:0:" + std::to_string(4 * (r - 1)) + " " + f.bytes);
                ++written;
            }
        }
        expectedWrites.push_back("2:0:252 " + std::string(4 - std::strlen(count), '0') + count);
        click("SSVForm1", "SteuVar");
        ASSERT_TRUE(until([&] { return writes().size() >= seen + expectedWrites.size(); }))
            << writes().size() - seen << " of " << expectedWrites.size() << " writes";
        auto got = writes();
        got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(seen));
        seen += got.size();
        EXPECT_EQ(got, expectedWrites);
        EXPECT_EQ(boxTexts(), expectedBoxes);
        if (HasFailure()) break;
    }
    EXPECT_EQ(refused + written, total);
    std::printf("%zu values (%zu characters): %zu refused, %zu written as shown\n", total, hidden.size(),
                refused, written);
}

// Numbers with a blank inside are refused naming the blank, in every format that reads numbers, where
// blanks at their ends are no part of them. A KG value beyond the format's range is refused at both ends
// (above its largest magnitude and, other than 0, below its smallest) where one at the edges and a true
// zero are written.
TEST_F(VarTableAlike, BlanksInsideNumbersAndKgValuesBeyondItsRangeAreRefusedByRow) {
    struct Row {
        const char* operand;
        const char* format;
        const char* control;
        const char* bytes; // written, or refused with a box beginning with `box`
        const char* box;
    };
    const char* blank = "ist ungültig: Das Zeichen \" \" (U+0020) gehört zu keiner Zahl.";
    const char* kg = "ist ungültig. Erlaubt: eine Gleitpunktzahl";
    const std::vector<Row> rows = {
        {"MW0", "KF", "1 2", nullptr, blank},
        {"MW2", "KH", "1 2", nullptr, blank},
        {"MW4", "KY", "1, 2", nullptr, blank},
        {"MW6", "KZ", "1 2", nullptr, blank},
        {"MW8", "KT", "1 .2", nullptr, blank},
        {"MW10", "KM", "1 01", nullptr, blank},
        {"MD12", "KG", "+5 +1", nullptr, blank},
        {"MW16", "KF", "  12 ", "000C", nullptr},
        {"MW18", "KH", " 1F", "001F", nullptr},
        {"MD20", "KG", "+1000000-38", nullptr, kg},
        {"MD24", "KG", "+1-99", nullptr, kg},
        {"MD28", "KG", "-1-99", nullptr, kg},
        {"MD32", "KG", "+1469367-38", nullptr, kg},
        {"MD36", "KG", "+0001469-35", nullptr, kg},
        {"MD40", "KG", "+1701413+39", nullptr, kg},
        {"MD44", "KG", "+1469368-38", "80400000", nullptr},
        {"MD48", "KG", "+1701412+39", "7F7FFFFF", nullptr},
        {"MD52", "KG", "+0-99", "80000000", nullptr},
        {"MD56", "KG", "+0000000+00", "80000000", nullptr},
        {"MD60", "KG", "+0100000+40", "7F4B3B4D", nullptr},
    };
    const int n = static_cast<int>(rows.size());
    for (int r = 1; r <= n; ++r) {
        const Row& row = rows[static_cast<std::size_t>(r - 1)];
        typeRow(r, row.operand, row.format);
        paste(r, 4, row.control);
    }
    connectAndStart();
    // The start wrote no row: none was marked.
    for (int r = 1; r <= n; ++r)
        doubleClickCell(table(), r, 4);
    click("SSVForm1", "SteuVar");

    std::vector<std::string> expectedWrites, expectedBoxes;
    for (int r = 1; r <= n; ++r) {
        const Row& row = rows[static_cast<std::size_t>(r - 1)];
        if (row.bytes)
            expectedWrites.push_back("2:0:" + std::string(row.operand).substr(2) + " " + row.bytes);
        else
            expectedBoxes.push_back("Zeile " + std::to_string(r) + " (" + row.operand + ", Format " +
                                    row.format + "): Der Steuerwert \"" + row.control + "\" " + row.box);
    }
    ASSERT_TRUE(until([&] { return writes().size() >= expectedWrites.size(); })) << writes().size();
    EXPECT_EQ(writes(), expectedWrites);
    const auto texts = boxTexts();
    ASSERT_EQ(texts.size(), expectedBoxes.size());
    for (std::size_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(texts[k].substr(0, expectedBoxes[k].size()), expectedBoxes[k]);
    // The KG text says the range.
    EXPECT_NE(texts.back().find("0 oder vom Betrag +1469368-38 bis +1701412+39."), std::string::npos)
        << texts.back();
}

// A started table closed and opened again is stopped and disconnected, and shows so: Connect and Start
// up, Start and the write button disabled, so the write button writes nothing and names no row. Connected
// and started again, it writes its marked row, as a start does.
TEST_F(VarTableAlike, AStartedTableOpenedAgainShowsThatItIsStopped) {
    typeRow(1, "MW0", "KH");
    paste(1, 4, "1234");
    doubleClickCell(table(), 1, 4);
    connectAndStart();
    ASSERT_TRUE(until([&] { return writes().size() == 1; }));
    table().Close();
    renderer().flush();
    view_ = shownGrid(table());
    ASSERT_NE(view_, nullptr);

    EXPECT_FALSE(table().Connect.Down());
    EXPECT_FALSE(table().StatVar.Down());
    EXPECT_FALSE(table().StatVar.Enabled());
    EXPECT_FALSE(table().SteuVar.Enabled());
    EXPECT_TRUE(table().Optionen.Enabled());
    click("SSVForm1", "SteuVar");
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();

    connectAndStart();
    ASSERT_TRUE(until([&] { return writes().size() == 2; }));
    EXPECT_EQ(writes(), (std::vector<std::string>{"2:0:0 1234", "2:0:0 1234"}));
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

} // namespace
