// The recording of the variable tables, headless: a table's start and read ticks drive the recorder as
// the table does, into real files in a temporary folder; the files are compared byte for byte with
// golden texts and read back by an independent reader in python3 (CR LF, tabs, "%-5d" numbers). Then the
// recording options in "velmo.ini".
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "vartable/SsvRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace stdfs = std::filesystem;

namespace {

std::string fileText(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What python3 reads from each file (with its separator, "tab" or "none"), one summary per file in the
// order given; the reader's complaint when a layout is broken.
std::vector<std::string> readBack(const std::vector<std::pair<std::string, const char*>>& files) {
    std::string cmd = std::string("python3 ") + SUITE_SOURCE_DIR + "/vartable/tests/read_recording.py";
    for (const auto& [file, separator] : files)
        cmd += " '" + file + "' " + separator;
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        if (::pclose(p) != 0) return {"FAILED: " + out};
    }
    std::vector<std::string> summaries;
    for (std::size_t at = 0; (at = out.find("== ", at)) != std::string::npos;) {
        std::size_t body = out.find('\n', at) + 1, next = out.find("\n== ", body);
        summaries.push_back(
            out.substr(body, next == std::string::npos ? std::string::npos : next + 1 - body));
        at = body;
    }
    return summaries;
}
// One read of a row in a tick: the value text as column 3 shows it and the item's update counter;
// Fail = the read returns a status other than 0.
struct Read {
    std::string text;
    int counter = 0;
};
constexpr int Fail = -100;

// A started table as the recorder sees it: which rows carry the recording mark (by item address), the
// rows' last update counters and the table change counter, and the tick of Part "cyclic reading": each
// defined row read in order, counters compared in on-change mode, marked rows handed to the recorder.
struct Table {
    TsvRec rec;
    std::vector<std::string> items; // every defined row's item address text
    std::vector<bool> marked;       // its recording mark
    std::vector<int> last;          // last update counters (-1 after the start)
    int changeCounter = 0;

    Table(const stdfs::path& file, std::uint8_t mode, std::uint8_t separator, bool onlyChanged = false,
          bool clearFile = true) {
        rec.Options.Datei = file.string();
        rec.Options.Aufzeich = mode;
        rec.Options.Trenner = separator;
        rec.Options.AufzAend = onlyChanged;
        rec.Options.ClearFile = clearFile;
    }
    int start(std::vector<std::string> rowItems, std::vector<bool> marks) {
        items = std::move(rowItems);
        marked = std::move(marks);
        last.assign(items.size(), -1);
        changeCounter = 0;
        std::vector<std::string> header;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (marked[i]) header.push_back(items[i]);
        return rec.Start(header);
    }
    int tick(const std::vector<Read>& reads, const std::string& time) {
        rec.BeginTick();
        int status = 0, read = 0;
        bool rowChanged = false;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            ++read;
            if (reads[i].counter == Fail) {
                rec.TickFailed();
                status = 5908;
                break;
            }
            const bool moved = reads[i].counter != last[i];
            if (rec.Options.Aufzeich == 1 && moved) {
                ++changeCounter;
                last[i] = reads[i].counter;
                rowChanged = true;
            }
            if (marked[i])
                if (int s = rec.AddRowValue(reads[i].text, moved)) status = s;
        }
        int s = rec.EndTick(read, changeCounter, rowChanged, time);
        return s ? s : status;
    }
};

class Recording : public ::testing::Test {
protected:
    platform::fs::TempDir dir{"velmo_rec"};
    stdfs::path file(const char* name) { return dir.path() / name; }
};

} // namespace

// Cyclic with the tab separator: a header block naming the marked rows' items (an unmarked row is read
// but not recorded), then a numbered line per tick with the computer's time; a bit row records what it
// shows. Separator 1 on the same ticks: one bare value a line, no header, no number, no time.
TEST_F(Recording, CyclicTabAndBareValues) {
    struct Case {
        std::uint8_t separator;
        const char* reader;
        std::string name, golden, readBack;
    };
    const std::string tab = file("cyc0.dat").string(), bare = file("cyc1.dat").string();
    const Case cases[] = {
        {0, "tab", tab,
         tab + "\r\n\r\n\tDB10DW5\tE1.5\tTimestamp\r\n\r\n"
               "1    \t7\tTRUE\t10:00:00.100\r\n"
               "2    \t8\tFALSE\t10:00:00.200\r\n"
               "3    \t-2\tFALSE\t10:00:00.300\r\n",
         "header " + tab +
             " | DB10DW5 | E1.5\n"
             "line 1 | 7 | TRUE | 10:00:00.100\n"
             "line 2 | 8 | FALSE | 10:00:00.200\n"
             "line 3 | -2 | FALSE | 10:00:00.300\n"},
        {1, "none", bare, "7\r\nTRUE\r\n8\r\nFALSE\r\n-2\r\nFALSE\r\n",
         "value 7\nvalue TRUE\nvalue 8\nvalue FALSE\nvalue -2\nvalue FALSE\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.separator));
        Table t(c.name, 0, c.separator);
        ASSERT_EQ(t.start({"DB10DW5", "MW255", "E1.5"}, {true, false, true}), 0);
        EXPECT_EQ(t.tick({{"7", 3}, {"1", 3}, {"TRUE", 3}}, "10:00:00.100"), 0);
        EXPECT_EQ(t.tick({{"8", 3}, {"1", 3}, {"FALSE", 3}}, "10:00:00.200"), 0);
        EXPECT_EQ(t.tick({{"-2", 3}, {"1", 3}, {"FALSE", 3}}, "10:00:00.300"), 0);
        EXPECT_EQ(fileText(c.name), c.golden);
    }
    EXPECT_EQ(readBack({{tab, "tab"}, {bare, "none"}}),
              (std::vector<std::string>{cases[0].readBack, cases[1].readBack}));
}

// On change: the first tick sees every item change and writes no line; later a tick with a change writes
// one line of every marked value, a tick without a change none. With only-changed, an unchanged row is
// an empty field. A tick whose read fails midway writes nothing.
TEST_F(Recording, OnChangeAndOnlyChanged) {
    const std::string every = file("chg0.dat").string(), only = file("chg1.dat").string();
    for (bool onlyChanged : {false, true}) {
        SCOPED_TRACE(onlyChanged);
        Table t(onlyChanged ? only : every, 1, 0, onlyChanged);
        ASSERT_EQ(t.start({"MW10", "MW12"}, {true, true}), 0);
        EXPECT_EQ(t.tick({{"4", 1}, {"9", 1}}, "10:00:00.000"), 0);      // every item new: no line
        EXPECT_EQ(t.tick({{"5", 2}, {"9", 1}}, "10:00:01.000"), 0);      // MW10 changed
        EXPECT_EQ(t.tick({{"5", 2}, {"9", 1}}, "10:00:02.000"), 0);      // nothing changed: no line
        EXPECT_EQ(t.tick({{"6", 3}, {"", Fail}}, "10:00:02.500"), 5908); // read failed: no line
        EXPECT_EQ(t.tick({{"6", 3}, {"10", 2}}, "10:00:03.000"), 0);
    }
    EXPECT_EQ(readBack({{every, "tab"}, {only, "tab"}}),
              (std::vector<std::string>{"header " + every +
                                            " | MW10 | MW12\n"
                                            "line 1 | 5 | 9 | 10:00:01.000\n"
                                            "line 2 | 6 | 10 | 10:00:03.000\n",
                                        "header " + only +
                                            " | MW10 | MW12\n"
                                            "line 1 | 5 |  | 10:00:01.000\n"
                                            "line 2 |  | 10 | 10:00:03.000\n"}));
    // The unchanged field is empty between its tabs.
    EXPECT_NE(fileText(only).find("1    \t5\t\t10:00:01.000\r\n"), std::string::npos);
}

// Two starts of one table: without clear-file the second header block follows the first lines and the
// numbers start at 1 again; with clear-file only the second run is left. Two tables recording at once
// write their own files with their own numbers; a table without a mark writes nothing (its clear-file
// still deletes), and does not disturb the other.
TEST_F(Recording, TwoStartsClearFileAndTwoTables) {
    const std::string kept = file("kept.dat").string(), cleared = file("cleared.dat").string();
    for (bool clear : {false, true}) {
        Table t(clear ? cleared : kept, 0, 0, false, clear);
        ASSERT_EQ(t.start({"MB0"}, {true}), 0);
        t.tick({{"1", 0}}, "11:00:00.000");
        t.tick({{"2", 0}}, "11:00:00.100");
        ASSERT_EQ(t.start({"MB0", "MB1"}, {true, true}), 0);
        t.tick({{"3", 0}, {"4", 0}}, "11:00:01.000");
    }

    const std::string a = file("a.dat").string(), b = file("b.dat").string(),
                      none = file("none.dat").string();
    std::ofstream(none) << "old\r\n";
    Table ta(a, 0, 0), tb(b, 1, 0), tn(none, 0, 0);
    ASSERT_EQ(ta.start({"DW0"}, {true}), 0);
    ASSERT_EQ(tb.start({"DW2", "DW4"}, {false, true}), 0);
    ASSERT_EQ(tn.start({"DW6"}, {false}), 0);
    for (int i = 0; i < 3; ++i) {
        const std::string time = "12:00:0" + std::to_string(i) + ".000";
        ta.tick({{std::to_string(i), 0}}, time);
        tn.tick({{"x", 0}}, time);
        tb.tick({{"0", 0}, {std::to_string(10 + i), i}}, time);
    }
    EXPECT_FALSE(stdfs::exists(none));

    auto second = [](const std::string& name) {
        return "header " + name + " | MB0 | MB1\nline 1 | 3 | 4 | 11:00:01.000\n";
    };
    EXPECT_EQ(readBack({{kept, "tab"}, {cleared, "tab"}, {a, "tab"}, {b, "tab"}}),
              (std::vector<std::string>{
                  "header " + kept + " | MB0\nline 1 | 1 | 11:00:00.000\nline 2 | 2 | 11:00:00.100\n" +
                      second(kept),
                  second(cleared),
                  "header " + a + " | DW0\nline 1 | 0 | 12:00:00.000\nline 2 | 1 | 12:00:01.000\n" +
                      "line 3 | 2 | 12:00:02.000\n",
                  "header " + b + " | DW4\nline 1 | 11 | 12:00:01.000\nline 2 | 12 | 12:00:02.000\n"}));
}

// A file that cannot be created gives 5600 at the start and at a tick; a relative name is created in
// the current folder.
TEST_F(Recording, FileErrorsAndTheCurrentFolder) {
    Table bad(dir.path() / "missing" / "rec.dat", 0, 0);
    EXPECT_EQ(bad.start({"MW0"}, {true}), RecFileError);
    EXPECT_EQ(bad.tick({{"1", 0}}, "00:00:00.000"), RecFileError);
    Table bare(dir.path() / "missing" / "rec.dat", 0, 1);
    EXPECT_EQ(bare.start({"MW0"}, {true}), RecFileError);
    EXPECT_EQ(bare.tick({{"1", 0}}, "00:00:00.000"), RecFileError);
    if (::geteuid() != 0) { // root writes into a read-only file all the same
        const auto ro = file("ro.dat");
        std::ofstream(ro) << "";
        ::chmod(ro.c_str(), 0444);
        Table t(ro, 0, 0, false, false);
        EXPECT_EQ(t.start({"MW0"}, {true}), RecFileError);
    }

    const auto before = stdfs::current_path();
    stdfs::create_directory(dir.path() / "work");
    stdfs::current_path(dir.path() / "work");
    Table rel("Rec3.dat", 0, 1);
    EXPECT_EQ(rel.start({"MW0"}, {true}), 0);
    EXPECT_EQ(rel.tick({{"42", 0}}, "00:00:00.000"), 0);
    stdfs::current_path(before);
    EXPECT_EQ(fileText(dir.path() / "work" / "Rec3.dat"), "42\r\n");
}

// The options of table n in section AOptions: creation defaults for absent keys, byte keys outside 0 to
// 255 and intervals below 10 ms read as their defaults, and what is written reads back.
TEST_F(Recording, OptionsInTheSettings) {
    const auto ini = file("velmo.ini");
    std::ofstream(ini) << "[AOptions]\nAufzeich2=300\nTrenner2=1\nIntervall2=5\nFormat2=-1\nDatei3=x.dat\n"
                          "Intervall3=250\nAufzeich3=0\nAufzAend3=1\nClearFile3=0\nAutoStart3=1\n";
    platform::ini::IniFile settings(ini.string());
    const TRecOptions fresh = ReadRecOptions(settings, 7);
    EXPECT_EQ(fresh.Datei, "Rec7.dat");
    EXPECT_EQ(fresh.Aufzeich, 1);
    EXPECT_EQ(fresh.Format, 0);
    EXPECT_EQ(fresh.Trenner, 0);
    EXPECT_EQ(fresh.Intervall, 100);
    EXPECT_FALSE(fresh.AufzAend);
    EXPECT_TRUE(fresh.ClearFile);
    EXPECT_FALSE(fresh.AutoStart);
    const TRecOptions odd = ReadRecOptions(settings, 2);
    EXPECT_EQ(odd.Aufzeich, 1);
    EXPECT_EQ(odd.Trenner, 1);
    EXPECT_EQ(odd.Intervall, 100);
    EXPECT_EQ(odd.Format, 0);
    TRecOptions set = ReadRecOptions(settings, 3);
    EXPECT_EQ(set.Datei, "x.dat");
    EXPECT_EQ(set.Intervall, 250);
    EXPECT_EQ(set.Aufzeich, 0);
    EXPECT_TRUE(set.AufzAend);
    EXPECT_FALSE(set.ClearFile);
    EXPECT_TRUE(set.AutoStart);

    set.Datei = "y.dat";
    set.Intervall = 40;
    set.Trenner = 1;
    ASSERT_TRUE(WriteRecOptions(settings, 3, set));
    const TRecOptions back = ReadRecOptions(platform::ini::IniFile(ini.string()), 3);
    EXPECT_EQ(back.Datei, "y.dat");
    EXPECT_EQ(back.Intervall, 40);
    EXPECT_EQ(back.Trenner, 1);
    EXPECT_EQ(settings.ReadString("AOptions", "AufzAend3", ""), "1");
    EXPECT_EQ(settings.ReadString("AOptions", "Aufzeich2", ""), "300"); // other tables' keys untouched
}
