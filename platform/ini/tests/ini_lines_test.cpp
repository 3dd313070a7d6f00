// Every line of a settings file is read as an editor shows it, or the file is named and never written: lines
// without "=", 8-bit and UTF-16 text mixed, marks of the other byte order, last lines without a line end.
// And a file that reads before a write reads after it.
#include "RegistryForms.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <random>

using platform::fs::TempDir;
using platform::ini::IniFile;
using platform::ini::TextForm;
namespace fs = platform::fs;
using namespace registry_forms;

namespace {
const std::string kBrisko = "HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko";
}

TEST(IniLines, EachRegistryFormIsReadAsAnEditorShowsItOrNamed) {
    TempDir t;
    const auto file = t.path() / "registry.ini";
    for (const Form& f : Forms("8888")) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(fs::atomicReplace(file, f.bytes));
        IniFile ini(file, IniFile::OtherLines::Refuse);
        if (f.read) {
            EXPECT_EQ(ini.ReadProblem(), "");
            EXPECT_EQ(ini.ReadString(kBrisko, "CpServerAddress", "none"), f.address);
            EXPECT_EQ(ini.ReadString(kBrisko, "CpServerAllow", ""), f.allow);
            EXPECT_EQ(ini.ReadNumber(kBrisko, "CpServerPort", 1, 65535).value, 8888);
            // Written, it keeps what it said and says what was written.
            ASSERT_TRUE(ini.WriteString(kBrisko, "Version", "sz:1.0"));
            IniFile again(file, IniFile::OtherLines::Refuse);
            EXPECT_EQ(again.ReadProblem(), "");
            EXPECT_EQ(again.ReadString(kBrisko, "CpServerAddress", "none"), f.address);
            EXPECT_EQ(again.ReadString(kBrisko, "Version", ""), "sz:1.0");
            continue;
        }
        const std::string problem = ini.ReadProblem();
        EXPECT_EQ(problem.rfind(file.string() + " cannot be read: ", 0), 0u) << problem;
        EXPECT_NE(problem.find(f.why), std::string::npos) << problem;
        EXPECT_EQ(ini.ReadString(kBrisko, "CpServerAddress", "none"), "none");
        EXPECT_FALSE(ini.WriteString(kBrisko, "Version", "sz:1.0"));
        EXPECT_FALSE(ini.DeleteKey(kBrisko, "CpServerAddress"));
        EXPECT_FALSE(ini.EraseSection(kBrisko));
        EXPECT_EQ(*fs::readFile(file), f.bytes);
    }
}

// Where lines that say nothing open no default, they are skipped as an editor shows them and kept at a
// write: topaxa.ini with a line of notes stays as it was.
TEST(IniLines, OtherLinesAreSkippedAndKeptWhereTheyOpenNothing) {
    TempDir t;
    const auto file = t.path() / "topaxa.ini";
    ASSERT_TRUE(fs::atomicReplace(file, "[Parameter]\nnotes without an equals sign\nLanguage=English\n"));
    IniFile ini(file);
    EXPECT_EQ(ini.ReadProblem(), "");
    EXPECT_EQ(ini.ReadString("Parameter", "Language", ""), "English");
    ASSERT_TRUE(ini.WriteString("Parameter", "Language", "German"));
    EXPECT_EQ(*fs::readFile(file), "[Parameter]\nnotes without an equals sign\nLanguage=German\n");
}

// A value with a NUL would leave a file that cannot be read: the write fails and the file stays.
TEST(IniLines, ANulInANameOrValueIsNeverWritten) {
    TempDir t;
    IniFile ini(t.path() / "a.ini");
    ASSERT_TRUE(ini.WriteString("A", "k", "v"));
    const auto before = fs::readFile(ini.fileName());
    const std::string nul(1, '\0');
    EXPECT_FALSE(ini.WriteString("A", "k", "v" + nul));
    EXPECT_FALSE(ini.WriteString("A", "k" + nul, "v"));
    EXPECT_FALSE(ini.WriteString("A" + nul, "k", "v"));
    EXPECT_EQ(fs::readFile(ini.fileName()), before);
    EXPECT_EQ(ini.ReadProblem(), "");
}

// Files of UTF-16 (marked or not, either order) and 8-bit lines mixed at random, with random last lines
// with and without a line end: a file that reads before a write reads after it, with what it said and
// what was written; one that cannot be read is never written.
TEST(IniLines, AFileThatReadsBeforeAWriteReadsAfterIt) {
    TempDir t;
    const auto file = t.path() / "f.ini";
    int readable = 0;
    const auto check = [&](const std::string& bytes, IniFile::OtherLines other, const std::string& name) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::atomicReplace(file, bytes));
        IniFile ini(file, other);
        if (!ini.ReadProblem().empty()) {
            EXPECT_FALSE(ini.WriteString("New", "key", "value"));
            EXPECT_EQ(*fs::readFile(file), bytes);
            return;
        }
        ++readable;
        std::vector<std::vector<std::string>> values;
        for (auto& s : ini.ReadSections())
            values.push_back(ini.ReadSectionValues(s));
        if (!ini.WriteString("New", "key", "value")) {
            EXPECT_EQ(*fs::readFile(file), bytes); // refused whole (a text that would not read back)
            return;
        }
        IniFile after(file, other);
        ASSERT_EQ(after.ReadProblem(), "");
        EXPECT_EQ(after.ReadString("New", "key", ""), "value");
        std::size_t i = 0;
        for (auto& s : ini.ReadSections()) {
            if (s == "New") continue;
            EXPECT_EQ(after.ReadSectionValues(s), values[i++]);
        }
    };
    // UTF-16 without a mark, then a long 8-bit last line without a line end: its characters read as UTF-16
    // outnumber the ASCII ones once the file is written whole.
    const std::string longNote = "; " + std::string(800, 'n');
    check(Utf16("[A]\r\nk=v\r\n", true) + longNote, IniFile::OtherLines::Skip, "a long 8-bit last line");

    std::mt19937 rng(74);
    const char* lines[] = {"[A]", "k=v", "; note",   "",    "x=Ärger",       "y=漢字",
                           "[B]", "z=1", "漢字の行", "č=č", longNote.c_str()};
    for (int round = 0; round < 500; ++round) {
        std::string bytes;
        const int pieces = 1 + static_cast<int>(rng() % 3);
        const bool mark = rng() % 3 == 0;
        for (int p = 0; p < pieces; ++p) {
            std::string text;
            const int count = 1 + static_cast<int>(rng() % 4);
            for (int l = 0; l < count; ++l)
                text += std::string(lines[rng() % std::size(lines)]) + (rng() % 5 ? "\r\n" : "");
            const int kind = static_cast<int>(rng() % 3);
            if (kind == 2)
                bytes += text; // 8-bit (UTF-8)
            else
                bytes += (p == 0 && mark ? (kind ? kBeMark : kLeMark) : "") + Utf16(text, kind == 0);
        }
        check(bytes, round % 2 ? IniFile::OtherLines::Skip : IniFile::OtherLines::Refuse,
              "round " + std::to_string(round));
    }
    EXPECT_GT(readable, 150);
}
