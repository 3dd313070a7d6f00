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
    EXPECT_FALSE(fs::exists(ini.fileName()));
    ASSERT_TRUE(ini.WriteString("Parameter", "Language", "English"));
    EXPECT_EQ(*fs::readFile(ini.fileName()), "[Parameter]\nLanguage=English\n");
}

TEST(Ini, SectionsAndKeysIgnoreCaseAndKeepTheirSpelling) {
    TempDir t;
    ASSERT_TRUE(fs::atomicReplace(t.path() / "a.ini",
                                  "; comment\r\n[ProjectPath]\r\nProject0 = \"C:\\P\\cp.kpj\"\r\n"
                                  "\r\n[LAN]\r\nShowOpenFor=1\r\n"));
    IniFile ini(t.path() / "a.ini");
    EXPECT_EQ(ini.ReadString("projectpath", "PROJECT0", ""), "C:\\P\\cp.kpj");
    EXPECT_TRUE(ini.ReadBool("lan", "showopenfor", false));
    ASSERT_TRUE(ini.WriteString("PROJECTPATH", "project0", "Leer"));
    ASSERT_TRUE(ini.WriteString("ProjectPath", "Project1", "Leer"));
    EXPECT_EQ(*fs::readFile(ini.fileName()),
              "; comment\n[ProjectPath]\nProject0=Leer\nProject1=Leer\n\n[LAN]\nShowOpenFor=1\n");
    EXPECT_EQ(ini.ReadSection("ProjectPath"), (std::vector<std::string>{"Project0", "Project1"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"ProjectPath", "LAN"}));
}

TEST(Ini, NumbersAndBooleans) {
    TempDir t;
    IniFile ini(t.path() / "n.ini");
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
    ASSERT_TRUE(ini.WriteString("S", "B", "false"));
    EXPECT_FALSE(ini.ReadBool("S", "B", true));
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
    EXPECT_FALSE(ini.WriteString("A", "k", "two\nlines"));
    EXPECT_FALSE(ini.WriteString("A]", "k", "v"));
    EXPECT_FALSE(ini.WriteString("A", "k=v", "v"));
    EXPECT_FALSE(fs::exists(ini.fileName()));
}

TEST(Ini, DamagedFileReadsAsDefaults) {
    TempDir t;
    std::string junk = "\x01\x02[\xff\xfe=\0\0key\0=v\n\n[Para";
    junk.push_back('\0');
    ASSERT_TRUE(fs::atomicReplace(t.path() / "d.ini", junk));
    IniFile ini(t.path() / "d.ini");
    EXPECT_EQ(ini.ReadString("Parameter", "Language", "German"), "German");
    ASSERT_TRUE(ini.WriteString("Parameter", "Language", "English"));
    EXPECT_EQ(IniFile(t.path() / "d.ini").ReadString("Parameter", "Language", ""), "English");
}

TEST(Ini, WindowsCodePageIsReadAsUtf8) {
    TempDir t;
    ASSERT_TRUE(fs::atomicReplace(t.path() / "w.ini", "[PrintData]\nFirma=M\xFCller\n"));
    EXPECT_EQ(IniFile(t.path() / "w.ini").ReadString("PrintData", "Firma", ""), "Müller");
}

TEST(Ini, TwoObjectsOnOneFileKeepEachOthersKeys) {
    TempDir t;
    IniFile a(t.path() / "s.ini"), b(t.path() / "s.ini");
    ASSERT_TRUE(a.WriteString("X", "fromA", "1"));
    EXPECT_EQ(b.ReadString("X", "fromA", ""), "1"); // b sees a's write
    ASSERT_TRUE(b.WriteString("X", "fromB", "2"));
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
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IniFile ini(file);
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
    EXPECT_EQ(check.ReadSection("Child").size(), static_cast<size_t>(kKeys));
    EXPECT_EQ(check.ReadSection("Parent").size(), static_cast<size_t>(kKeys));
}
