// Lines read as their code page shows them.
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

#include <gtest/gtest.h>

#include <string>

using platform::fs::TempDir;
using platform::ini::IniFile;
namespace fs = platform::fs;

// A Windows-1252 file is checked as its code page shows it: its bytes 0x80-0x9F are letters and signs
// there ("…", "€"), not controls, and the strict rule reads them wherever they stand, also before and after
// the first byte that tells the code page.
TEST(IniValues, TheStrictRuleChecksWindows1252TextAsItShows) {
    TempDir t;
    const auto file = t.path() / "DZSL.ini";
    ASSERT_TRUE(fs::atomicReplace(file, "; Notiz\x85\n[Brisko]\nAllow=10.0.0.7\nOrt=K\xF6ln \x80\n"));
    const IniFile ini(file, IniFile::OtherLines::Refuse);
    EXPECT_EQ(ini.ReadProblem(), "");
    EXPECT_EQ(ini.ReadString("Brisko", "Ort", ""), "K\xC3\xB6ln \xE2\x82\xAC");
    // A control of that code page is named with its line.
    ASSERT_TRUE(fs::atomicReplace(file, "[Brisko]\nOrt=K\xF6ln\nAllow=10.0.0.7\x01\n"));
    EXPECT_NE(IniFile(file, IniFile::OtherLines::Refuse)
                  .ReadProblem()
                  .find("line 3 \"Allow=10.0.0.7<U+0001>\" holds U+0001"),
              std::string::npos);
}
