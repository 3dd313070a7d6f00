/*
 * Runs IniFile against real files in a temporary folder that each test makes for itself, so no
 * test sees another's settings. A test fills its file through the object's own writes or plants
 * raw bytes with fs::atomicReplace, then checks the values read back, the exact bytes on disk, or
 * both. Reads carry a default or report a state, and writes return whether they took effect. The
 * last tests put several objects and then two processes on one file, where a write must keep keys
 * that the writer did not put there itself.
 */
#include "platform/ini/ini.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::fs::TempDir;
using platform::ini::IniFile;
namespace fs = platform::fs;

TEST(Ini, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    TempDir t;
    IniFile ini(t.path() / "topaxa.ini");
    EXPECT_EQ(ini.ReadString("Parameter", "Language", "German"), "German");
    EXPECT_EQ(ini.ReadInteger("WINDOWS", "MFormTop", 17), 17);
    // Constructing the object and reading defaults must leave the disk untouched; only a write may
    // create the file.
    EXPECT_FALSE(fs::exists(ini.fileName()));
    ASSERT_TRUE(ini.WriteString("Parameter", "Language", "English"));
    EXPECT_EQ(*fs::readFile(ini.fileName()), "[Parameter]\nLanguage=English\n");
}

TEST(Ini, SectionsAndKeysIgnoreCaseAndKeepTheirSpelling) {
    TempDir t;
    // CRLF line ends, a comment, spaces around the equals sign, quotes and a blank line between
    // sections are all here so that the byte comparison below can show which of them survive a
    // write.
    ASSERT_TRUE(fs::atomicReplace(t.path() / "a.ini",
                                  "; comment\r\n[ProjectPath]\r\nProject0 = \"C:\\P\\cp.kpj\"\r\n"
                                  "\r\n[LAN]\r\nShowOpenFor=1\r\n"));
    IniFile ini(t.path() / "a.ini");
    EXPECT_EQ(ini.ReadString("projectpath", "PROJECT0", ""), "C:\\P\\cp.kpj");
    EXPECT_TRUE(ini.ReadBool("lan", "showopenfor", false));
    ASSERT_TRUE(ini.WriteString("PROJECTPATH", "project0", "Leer"));
    ASSERT_TRUE(ini.WriteString("ProjectPath", "Project1", "Leer"));
    // The rewritten line keeps the spelling Project0 but loses its spaces and quotes. The new key
    // goes after the last key of its section, before the blank line, and takes the file's CRLF.
    EXPECT_EQ(
        *fs::readFile(ini.fileName()),
        "; comment\r\n[ProjectPath]\r\nProject0=Leer\r\nProject1=Leer\r\n\r\n[LAN]\r\nShowOpenFor=1\r\n");
    EXPECT_EQ(ini.ReadSection("ProjectPath"), (std::vector<std::string>{"Project0", "Project1"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"ProjectPath", "LAN"}));
}

TEST(Ini, NumbersAndBooleans) {
    TempDir t;
    IniFile ini(t.path() / "n.ini");
    // The default is 5, so an expected 5 means the text was refused. $FFFFFFFF is taken as a
    // 32-bit pattern and gives -1, while 99999999999 does not fit 32 bits and falls back.
    struct Case {
        const char* text;
        long expected;
    } cases[] = {{"42", 42},   {"-7", -7}, {"$FF", 255},       {"0x10", 16}, {"$FFFFFFFF", -1},
                 {"12abc", 5}, {"", 5},    {"99999999999", 5}, {"- 3", 5}};
    for (auto& c : cases) {
        ASSERT_TRUE(ini.WriteString("S", "K", c.text));
        EXPECT_EQ(ini.ReadInteger("S", "K", 5), c.expected) << c.text;
    }
    ASSERT_TRUE(ini.WriteBool("S", "B", true));
    EXPECT_EQ(ini.ReadString("S", "B", ""), "1");
    // The default on the next line is true, so a false result can only come from the stored word.
    ASSERT_TRUE(ini.WriteString("S", "B", "false"));
    EXPECT_FALSE(ini.ReadBool("S", "B", true));
}

// A setting read without a default: a value that is there and is no number of the range is told apart from
// a missing one, and nothing is folded or cut into the range.
TEST(Ini, NumbersOfARangeTellAValueThatCannotBeReadFromAMissingOne) {
    TempDir t;
    IniFile ini(t.path() / "n.ini");
    using N = IniFile::Number;
    // An unreadable text must leave value at 0. 18446744073709551617 is 2^64 + 1: arithmetic that
    // wrapped at 64 bits would make it 1, which lies in the range, so overflow has to be caught
    // while the digits are read. Leading zeros are no overflow, however many there are.
    struct Case {
        const char* text;
        N::State state;
        long long value;
    } cases[] = {{"3551", N::Read, 3551},
                 {" 0x0DDF ", N::Read, 3551},
                 {"$FFFF", N::Read, 65535},
                 {"65535", N::Read, 65535},
                 {"1", N::Read, 1},
                 {"99999", N::Unreadable, 0},
                 {"0", N::Unreadable, 0},
                 {"-1", N::Unreadable, 0},
                 {"$FFFFFFFF", N::Unreadable, 0},
                 {"", N::Unreadable, 0},
                 {"abc", N::Unreadable, 0},
                 {"12abc", N::Unreadable, 0},
                 {"3551 # port", N::Unreadable, 0},
                 {"18446744073709551617", N::Unreadable, 0},
                 {"0x", N::Unreadable, 0},
                 {"$", N::Unreadable, 0},
                 {"00000000000000000003551", N::Read, 3551},
                 {"+80", N::Read, 80},
                 {"- 80", N::Unreadable, 0},
                 {"1e3", N::Unreadable, 0}};
    for (auto& c : cases) {
        ASSERT_TRUE(ini.WriteString("S", "Port", c.text));
        // Both bounds belong to the range: 1 and 65535 are read, 0 and 99999 are not.
        const N n = ini.ReadNumber("S", "port", 1, 65535);
        EXPECT_EQ(n.state, c.state) << c.text;
        EXPECT_EQ(n.value, c.value) << c.text;
    }
    ASSERT_TRUE(ini.WriteString("S", "Port", "99999"));
    EXPECT_EQ(ini.ReadNumber("S", "Port", 1, 65535).text, "99999"); // for the line that names it
    // A missing key in an existing section and a missing section give the same state.
    EXPECT_EQ(ini.ReadNumber("S", "Missing", 1, 65535).state, N::Missing);
    EXPECT_EQ(ini.ReadNumber("Nowhere", "Port", 1, 65535).state, N::Missing);
    ASSERT_TRUE(ini.WriteString("S", "Mask", "$FFFFFFFF"));
    EXPECT_EQ(ini.ReadNumber("S", "Mask", 0, 0xFFFFFFFFLL).value, 0xFFFFFFFFLL); // not -1
}

TEST(Ini, EraseAndDelete) {
    TempDir t;
    IniFile ini(t.path() / "e.ini");
    ASSERT_TRUE(ini.WriteString("A", "x", "1"));
    ASSERT_TRUE(ini.WriteString("A", "y", "2"));
    ASSERT_TRUE(ini.WriteString("B", "z", "3"));
    ASSERT_TRUE(ini.DeleteKey("a", "X"));
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    EXPECT_TRUE(ini.ValueExists("A", "y"));
    ASSERT_TRUE(ini.EraseSection("a"));
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_EQ(ini.ReadSectionValues("B"), (std::vector<std::string>{"z=3"}));
}

TEST(Ini, RejectsTextThatWouldBreakTheFile) {
    TempDir t;
    IniFile ini(t.path() / "r.ini");
    // Written as it stands, this value would leave "lines" on a line of its own. A bracket in a
    // section name or an equals sign in a key would likewise move the point where the name ends.
    EXPECT_FALSE(ini.WriteString("A", "k", "two\nlines"));
    EXPECT_FALSE(ini.WriteString("A]", "k", "v"));
    EXPECT_FALSE(ini.WriteString("A", "k=v", "v"));
    EXPECT_FALSE(fs::exists(ini.fileName()));
}

// Damaged, but without the NUL bytes that make a file unreadable, and without a name that shows as
// another: the control characters stand in lines that are no setting and in a value.
TEST(Ini, DamagedFileReadsAsDefaults) {
    TempDir t;
    std::string junk = "\x01\x02\xff\xfe\x7f\x7f\nkey=v\x03\n\n[Para";
    ASSERT_TRUE(fs::atomicReplace(t.path() / "d.ini", junk));
    IniFile ini(t.path() / "d.ini");
    EXPECT_EQ(ini.ReadString("Parameter", "Language", "German"), "German");
    ASSERT_TRUE(ini.WriteString("Parameter", "Language", "English"));
    // A new object has to take the value from the disk, so this proves that the write reached the
    // damaged file.
    EXPECT_EQ(IniFile(t.path() / "d.ini").ReadString("Parameter", "Language", ""), "English");
}

// A control character in a name shows the name as another: the file is named and never written over.
TEST(Ini, AControlCharacterInANameIsNamed) {
    TempDir t;
    const std::string junk = "\x01\x02[\xff\xfe=\x7f\x7fkey\x03=v\n\n[Para\x04";
    ASSERT_TRUE(fs::atomicReplace(t.path() / "d.ini", junk));
    IniFile ini(t.path() / "d.ini");
    EXPECT_NE(ini.ReadProblem().find("line 1 \"<U+0001><U+0002>[\u00FF\u00FE=<U+007F><U+007F>key<U+0003>=v\" "
                                     "holds U+0001 as character 1 of its key name"),
              std::string::npos)
        << ini.ReadProblem();
    // The write is refused although it names a section that has nothing to do with the bad line,
    // and the bytes stay as they were.
    EXPECT_FALSE(ini.WriteString("Parameter", "Language", "English"));
    EXPECT_EQ(*fs::readFile(t.path() / "d.ini"), junk);
}

TEST(Ini, WindowsCodePageIsReadAsUtf8) {
    TempDir t;
    // The byte FC is ü in the Windows code page and cannot stand before an l in UTF-8, so the text
    // has to be converted.
    ASSERT_TRUE(fs::atomicReplace(t.path() / "w.ini", "[PrintData]\nFirma=M\xFCller\n"));
    EXPECT_EQ(IniFile(t.path() / "w.ini").ReadString("PrintData", "Firma", ""), "Müller");
}

TEST(Ini, TwoObjectsOnOneFileKeepEachOthersKeys) {
    TempDir t;
    IniFile a(t.path() / "s.ini"), b(t.path() / "s.ini");
    ASSERT_TRUE(a.WriteString("X", "fromA", "1"));
    EXPECT_EQ(b.ReadString("X", "fromA", ""), "1"); // b sees a's write
    ASSERT_TRUE(b.WriteString("X", "fromB", "2"));
    // Object a last wrote before b added fromB; saving from what a knew then would drop that key.
    ASSERT_TRUE(a.WriteString("Y", "again", "3"));
    IniFile c(t.path() / "s.ini");
    EXPECT_EQ(c.ReadString("X", "fromA", ""), "1");
    EXPECT_EQ(c.ReadString("X", "fromB", ""), "2");
    EXPECT_EQ(c.ReadString("Y", "again", ""), "3");
}

TEST(Ini, TwoProcessesWritingAtOnceLoseNoKey) {
    TempDir t;
    auto file = t.path() / "shared.ini";
    constexpr int kKeys = 60;
    // The fork comes before either IniFile exists, so each process opens the file for itself and
    // the two loops can overlap.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IniFile ini(file);
        // Leaving through _exit skips destructors, so the child does not destroy its copy of the
        // parent's TempDir.
        for (int i = 0; i < kKeys; ++i)
            if (!ini.WriteInteger("Child", "K" + std::to_string(i), i)) ::_exit(1);
        ::_exit(0);
    }
    IniFile ini(file);
    for (int i = 0; i < kKeys; ++i)
        ASSERT_TRUE(ini.WriteInteger("Parent", "K" + std::to_string(i), i));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    IniFile check(file);
    // Each process wrote 60 distinct keys into its own section. A write based on an outdated copy
    // of the file would leave fewer in one of them.
    EXPECT_EQ(check.ReadSection("Child").size(), static_cast<size_t>(kKeys));
    EXPECT_EQ(check.ReadSection("Parent").size(), static_cast<size_t>(kKeys));
}
