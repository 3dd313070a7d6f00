// The recorder of the variable tables, headless: a table's start and ticks drive it as the table does,
// into real files in a temporary folder; the files are compared byte for byte with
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
// A table's start and ticks as the recorder sees them: the marked rows' item addresses at the start; per
// tick the marked rows' fields in row order ("" for a row that does not count as changed) and whether the
// tick's line is written (mode 0 always; mode 1 once a row changed after the first tick).
struct Table {
    TsvRec rec;

    Table(const stdfs::path& file, std::uint8_t separator, bool clearFile = true) {
        rec.Options.Datei = file.string();
        rec.Options.Trenner = separator;
        rec.Options.ClearFile = clearFile;
    }
    int tick(const std::vector<std::string>& fields, bool write, const std::string& time) {
        bool pending = false;
        int status = 0;
        for (const auto& field : fields) {
            rec.AddValue(field);
            if (field.empty()) continue;
            pending = true;
            if (rec.Options.Trenner == 1)
                if (int s = rec.WriteValueLine()) status = s;
        }
        if (!pending)
            rec.ResetLine();
        else if (rec.Options.Trenner != 1)
            status = rec.WriteTickLine(write, time);
        return status;
    }
};

class Recording : public ::testing::Test {
protected:
    platform::fs::TempDir dir{"velmo_rec"};
    stdfs::path file(const char* name) { return dir.path() / name; }
};

} // namespace

// The tab separator: a header block naming the marked rows' items, then a numbered line per written tick
// ending in its time text; a bit row records what it shows, a row that did not change an empty field; a
// tick whose line is not written leaves the numbers as they are. Separator 1 on the same ticks: each
// value a line of its own at once, no header, no number, no time.
TEST_F(Recording, TabAndBareValues) {
    struct Case {
        std::uint8_t separator;
        const char* reader;
        std::string name, golden, readBack;
    };
    const std::string tab = file("tab.dat").string(), bare = file("bare.dat").string();
    const Case cases[] = {
        {0, "tab", tab,
         tab + "\r\n\r\n\tDB10DW5\tE1.5\tTimestamp\r\n\r\n"
               "1    \t7\tTRUE\t10:00:00.100\r\n"
               "2    \t\tFALSE\t10:00:00.300\r\n"
               "3    \t-2\t\t10:00:00.400\r\n",
         "header " + tab +
             " | DB10DW5 | E1.5\n"
             "line 1 | 7 | TRUE | 10:00:00.100\n"
             "line 2 |  | FALSE | 10:00:00.300\n"
             "line 3 | -2 |  | 10:00:00.400\n"},
        {1, "none", bare, "7\r\nTRUE\r\n8\r\nTRUE\r\nFALSE\r\n-2\r\n",
         "value 7\nvalue TRUE\nvalue 8\nvalue TRUE\nvalue FALSE\nvalue -2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.separator));
        Table t(c.name, c.separator);
        ASSERT_EQ(t.rec.Start({"DB10DW5", "E1.5"}), 0);
        EXPECT_EQ(t.tick({"7", "TRUE"}, true, "10:00:00.100"), 0);
        EXPECT_EQ(t.tick({"8", "TRUE"}, false, "10:00:00.200"), 0);
        EXPECT_EQ(t.tick({"", "FALSE"}, true, "10:00:00.300"), 0);
        EXPECT_EQ(t.tick({"-2", ""}, true, "10:00:00.400"), 0);
        EXPECT_EQ(t.tick({"", ""}, true, "10:00:00.500"), 0);
        EXPECT_EQ(fileText(c.name), c.golden);
    }
    EXPECT_EQ(readBack({{tab, "tab"}, {bare, "none"}}),
              (std::vector<std::string>{cases[0].readBack, cases[1].readBack}));
}

// Two starts of one table: without clear-file the second header block follows the first lines and the
// numbers start at 1 again; with clear-file only the second run is left. Two tables recording at once
// write their own files with their own numbers; a table without a mark writes nothing (its clear-file
// still deletes), and does not disturb the other.
TEST_F(Recording, TwoStartsClearFileAndTwoTables) {
    const std::string kept = file("kept.dat").string(), cleared = file("cleared.dat").string();
    for (bool clear : {false, true}) {
        Table t(clear ? cleared : kept, 0, clear);
        ASSERT_EQ(t.rec.Start({"MB0"}), 0);
        t.tick({"1"}, true, "11:00:00.000");
        t.tick({"2"}, true, "11:00:00.100");
        ASSERT_EQ(t.rec.Start({"MB0", "MB1"}), 0);
        t.tick({"3", "4"}, true, "11:00:01.000");
    }

    const std::string a = file("a.dat").string(), b = file("b.dat").string(),
                      none = file("none.dat").string();
    std::ofstream(none) << "old\r\n";
    Table ta(a, 0), tb(b, 0), tn(none, 0);
    ASSERT_EQ(ta.rec.Start({"DW0"}), 0);
    ASSERT_EQ(tb.rec.Start({"DW4"}), 0);
    ASSERT_EQ(tn.rec.Start({}), 0);
    for (int i = 0; i < 3; ++i) {
        const std::string time = "12:00:0" + std::to_string(i) + ".000";
        ta.tick({std::to_string(i)}, true, time);
        tn.tick({}, true, time);
        tb.tick({std::to_string(10 + i)}, i > 0, time);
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
    Table bad(dir.path() / "missing" / "rec.dat", 0);
    EXPECT_EQ(bad.rec.Start({"MW0"}), RecFileError);
    EXPECT_EQ(bad.tick({"1"}, true, "00:00:00.000"), RecFileError);
    EXPECT_EQ(bad.rec.CurrentLine(), "1    \t"); // the lost line is not carried into the next tick
    Table bare(dir.path() / "missing" / "rec.dat", 1);
    EXPECT_EQ(bare.rec.Start({"MW0"}), RecFileError);
    EXPECT_EQ(bare.tick({"1"}, true, "00:00:00.000"), RecFileError);
    if (::geteuid() != 0) { // root writes into a read-only file all the same
        const auto ro = file("ro.dat");
        std::ofstream(ro) << "";
        ::chmod(ro.c_str(), 0444);
        Table t(ro, 0, false);
        EXPECT_EQ(t.rec.Start({"MW0"}), RecFileError);
    }

    const auto before = stdfs::current_path();
    stdfs::create_directory(dir.path() / "work");
    stdfs::current_path(dir.path() / "work");
    Table rel("Rec3.dat", 1);
    EXPECT_EQ(rel.rec.Start({"MW0"}), 0);
    EXPECT_EQ(rel.tick({"42"}, true, "00:00:00.000"), 0);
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
