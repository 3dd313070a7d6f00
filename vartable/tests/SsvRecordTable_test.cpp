// The recording as the tables make it: Velmo started on a temporary program folder with an item library of
// ours that answers reads from a script (scripted_nimbo), four tables connected and started by Qt clicks
// and read on a fake clock, each recording its marked rows into its own file; the files compared with
// golden texts and read back by python3 (CR LF, tabs, "%-5d"); the recording then shown in the viewer by
// the table's Aufzeichnung button.
#include "vartable/tests/ReadRecording.h"
#include "vartable/tests/VelmoFixture.h"

#include "platform/bytes/codepage.h"

#include <ctime>
#include <map>

using namespace velmo_testing;

namespace {

// Velmo with the scripted item library: item handles count from 1 over the whole run; the script gives
// each handle's data bytes (Data<h>, hex, PLC order) and update counter (Update<h>).
class TableRecording : public Velmo {
protected:
    void SetUp() override {
        Velmo::SetUp();
        nimbo(TestsDir / "velmo_scripted_nimbo" / "Nimbo.so");
        ::setenv("VELMO_SCRIPT", (dir.path() / "script.txt").c_str(), 1);
        writeScript();
    }
    void TearDown() override {
        Velmo::TearDown();
        ::unsetenv("VELMO_SCRIPT");
    }
    // Sets the item's data and update counter.
    void item(int handle, const std::string& data, int update) {
        keys["Data" + std::to_string(handle)] = data;
        keys["Update" + std::to_string(handle)] = std::to_string(update);
        writeScript();
    }
    void writeScript() {
        std::ofstream out(dir.path() / "script.txt");
        for (const auto& [k, v] : keys)
            out << k << "=" << v << "\n";
    }
    // The fake clock moves on and the due read timers fire.
    void tick(std::uint32_t ms) {
        clock.advance(ms);
        ui::application().ProcessTimers();
        renderer().flush();
    }
    TSSVForm& table(int n) { return *DynamicForms.Table(n); }
    // Table n with its options, rows (operand, format) and recording marks, shown and connected by a click.
    void prepare(int n, const TRecOptions& options,
                 const std::vector<std::pair<std::string, std::string>>& rows,
                 const std::vector<int>& marked) {
        TSSVForm& t = table(n);
        t.Rec.Options = options;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            t.StatusVar.SetCell(1, static_cast<int>(i) + 1, rows[i].first);
            t.StatusVar.SetCell(2, static_cast<int>(i) + 1, rows[i].second);
        }
        for (int r : marked)
            t.RecordMark[r] = true;
        t.IpAdresse.SetText("127.0.0.1");
        t.Show();
        click(t.Name().c_str(), "Connect");
    }
    std::string file(const char* name) const { return (dir.path() / name).string(); }

    std::map<std::string, std::string> keys;
};

TRecOptions options(const std::string& file, std::uint8_t mode, std::uint8_t separator, bool onlyChanged) {
    TRecOptions o;
    o.Datei = file;
    o.Aufzeich = mode;
    o.Trenner = separator;
    o.AufzAend = onlyChanged;
    return o;
}

} // namespace

// Four tables at once, each into its own file: 1 on change with a bit row (the first tick writes no
// line, then a line per tick with a change; its old file cleared at the start), 2 on change with
// only-changed (unchanged rows are empty fields), 3 cyclic without separator (a bare value a line), 4 cyclic
// with tabs (a line per tick, the computer's time). Then table 1 starts again without clear-file (a second
// header block, numbers from 1) and table 3 with clear-file (only the new values).
TEST_F(TableRecording, FourTablesTwoStartsAndClearFile) {
    const std::string a = file("A.dat"), b = file("B.dat"), c = file("C.dat"), d = file("D.dat");
    std::ofstream(a) << "old\r\n";
    start();
    prepare(1, options(a, 1, 0, false), {{"MW10", "KF"}, {"MW12", "KF"}, {"DB0D4.3", ""}}, {1, 3});
    prepare(2, options(b, 1, 0, true), {{"MW20", "KF"}, {"MW22", "KF"}}, {1, 2});
    prepare(3, options(c, 0, 1, false), {{"MW30", "KF"}}, {1});
    prepare(4, options(d, 0, 0, false), {{"MW40", "KF"}}, {1});
    tick(1000); // the watches see the connections
    std::tm at{};
    at.tm_year = 126, at.tm_mon = 11, at.tm_mday = 15, at.tm_hour = 21, at.tm_min = 5, at.tm_sec = 9;
    at.tm_isdst = -1;
    clock.setNow(std::chrono::system_clock::from_time_t(std::mktime(&at)) + std::chrono::milliseconds(42));

    // Handles: table 1 MW10 1, MW12 2, DB0D4.3 3; table 2 MW20 4, MW22 5; table 3 MW30 6; table 4 MW40 7.
    item(1, "0004", 1), item(2, "0000", 1), item(3, "0100", 1);
    item(4, "0001", 1), item(5, "0002", 1), item(6, "0006", 1), item(7, "0007", 1);
    for (const char* form : {"SSVForm1", "SSVForm2", "SSVForm3", "SSVForm4"})
        click(form, "StatVar"); // each start reads once at once
    item(1, "0005", 2), item(4, "0009", 2);
    tick(100);
    tick(100); // no change: no line in tables 1 and 2
    item(3, "0000", 2), item(5, "0003", 2), item(6, "0010", 1);
    tick(100);

    // Table 1 again after a stop, keeping its file; table 3 again, clearing it.
    click("SSVForm1", "StatVar");
    click("SSVForm3", "StatVar");
    table(1).Rec.Options.ClearFile = false;
    item(8, "0006", 1), item(10, "0100", 1), item(11, "0001", 1);
    click("SSVForm1", "StatVar"); // MW10 8, MW12 9, DB0D4.3 10
    click("SSVForm3", "StatVar"); // MW30 11
    item(8, "0007", 2);
    tick(100);
    EXPECT_TRUE(boxTexts().empty());

    const std::string header = "\tMW10\tDB0D4.3\tTimestamp\r\n\r\n";
    EXPECT_EQ(fileText(a), a + "\r\n\r\n" + header +
                               "1    \t5\tTRUE\t12:34:56.789\r\n2    \t5\tFALSE\t12:34:56.789\r\n" + a +
                               "\r\n\r\n" + header + "1    \t7\tTRUE\t12:34:56.789\r\n");
    EXPECT_EQ(fileText(c), "1\r\n1\r\n");
    EXPECT_EQ(
        ReadRecordings({{a, "tab"}, {b, "tab"}, {c, "none"}, {d, "tab"}}),
        (std::vector<std::string>{
            "header " + a +
                " | MW10 | DB0D4.3\nline 1 | 5 | TRUE | 12:34:56.789\n"
                "line 2 | 5 | FALSE | 12:34:56.789\nheader " +
                a + " | MW10 | DB0D4.3\nline 1 | 7 | TRUE | 12:34:56.789\n",
            "header " + b + " | MW20 | MW22\nline 1 | 9 |  | 12:34:56.789\nline 2 |  | 3 | 12:34:56.789\n",
            "value 1\nvalue 1\n",
            "header " + d +
                " | MW40\nline 1 | 7 | 21:05:09.042\nline 2 | 7 | 21:05:09.142\n"
                "line 3 | 7 | 21:05:09.242\nline 4 | 7 | 21:05:09.342\n"
                "line 5 | 7 | 21:05:09.442\n"}));

    // The table's Aufzeichnung button shows its recording in the viewer.
    click("SSVForm2", "Aufzeichnung");
    ASSERT_NE(DynamicForms.Viewer(), nullptr);
    EXPECT_TRUE(DynamicForms.Viewer()->Visible());
    EXPECT_EQ(DynamicForms.Viewer()->Caption(), b);
    EXPECT_EQ(DynamicForms.Viewer()->Memo.Lines().at(4), "1    \t9\t\t12:34:56.789");
}

// Header and values line up: a marked row without an operand, and a marked block prefix alone (DB10), are
// not read and get no column.
TEST_F(TableRecording, MarkedRowsWithoutAnItemGetNoColumn) {
    const std::string a = file("A.dat");
    start();
    prepare(1, options(a, 1, 0, false),
            {{"MW10", "KF"}, {"", ""}, {"DB10", ""}, {"DW5", "KF"}, {"MW14", "KH"}}, {1, 2, 3, 4, 5});
    tick(1000);
    // Handles: MW10 1, DB10DW5 2, MW14 3.
    item(1, "0004", 1), item(2, "0002", 1), item(3, "41E4", 1);
    click("SSVForm1", "StatVar"); // reads once: every row changed, no line
    item(1, "0005", 2);
    tick(100);
    EXPECT_TRUE(boxTexts().empty());

    EXPECT_EQ(fileText(a), a + "\r\n\r\n\tMW10\tDB10DW5\tMW14\tTimestamp\r\n\r\n"
                               "1    \t5\t2\t41E4\t12:34:56.789\r\n");
    EXPECT_EQ(ReadRecordings({{a, "tab"}}),
              (std::vector<std::string>{"header " + a +
                                        " | MW10 | DB10DW5 | MW14\nline 1 | 5 | 2 | 41E4 | 12:34:56.789\n"}));
}

// The file is Windows-1252 text: a KC word 41 E4 reads as "Aä", shown so in the grid and the viewer and
// written as the bytes 41 E4; the file name with "ü" in the header is its one
// byte FC. python3 reads the file as Windows-1252.
TEST_F(TableRecording, TheFileIsWindows1252Text) {
    const std::string a = file("Prüfung.dat");
    start();
    prepare(1, options(a, 0, 0, false), {{"MW14", "KC"}}, {1});
    tick(1000);
    std::tm at{};
    at.tm_year = 126, at.tm_mon = 11, at.tm_mday = 15, at.tm_hour = 21, at.tm_min = 5, at.tm_sec = 9;
    at.tm_isdst = -1;
    clock.setNow(std::chrono::system_clock::from_time_t(std::mktime(&at)) + std::chrono::milliseconds(42));
    item(1, "41E4", 1);
    click("SSVForm1", "StatVar"); // cyclic: the first read writes a line
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(table(1).StatusVar.Cell(3, 1), "Aä");

    const std::string name = platform::bytes::utf8ToCp1252(a);
    ASSERT_NE(name.find('\xFC'), std::string::npos);
    EXPECT_EQ(fileText(a), name + "\r\n\r\n\tMW14\tTimestamp\r\n\r\n1    \tA\xE4\t21:05:09.042\r\n");
    EXPECT_EQ(ReadRecordings({{a, "tab"}}),
              (std::vector<std::string>{"header " + a + " | MW14\nline 1 | Aä | 21:05:09.042\n"}));

    click("SSVForm1", "Aufzeichnung");
    ASSERT_NE(DynamicForms.Viewer(), nullptr);
    EXPECT_EQ(DynamicForms.Viewer()->Caption(), a);
    EXPECT_EQ(DynamicForms.Viewer()->Memo.Lines().at(0), a);
    EXPECT_EQ(DynamicForms.Viewer()->Memo.Lines().at(4), "1    \tAä\t21:05:09.042");
}
