/*
 * Checks both stores against real files in a scratch folder that each test needing one makes for
 * itself. Some tests write the file's text first, as an edit by hand would leave it, and read it
 * through the class; others write through the class and read the value back. The defaults passed
 * in the case tables (99, 77, "default") differ from every stored value, so a result shows whether
 * it came from the file or from the default.
 */
#include "platform/registry/registry.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace platform::registry;
using platform::fs::TempDir;

namespace {

TEST(WinIni, ProfileIntTakesTheLeadingNumberOrTheDefaultWhenMissing) {
    TempDir dir;
    // A WIN.INI written by hand, in another case of its name.
    ASSERT_TRUE(platform::fs::atomicReplace(dir.path() / "win.ini", "[Brisko]\n"
                                                                    "Plain=42\n"
                                                                    "Negative=-7\n"
                                                                    "Trailing=12abc\n"
                                                                    "Text=abc\n"
                                                                    "Empty=\n"
                                                                    "[intl]\nsDecimal=,\n"));
    WinIni ini(dir.path());
    struct Case {
        const char* key;
        // "Text" and "Empty" expect 0 while "Missing" expects 99: a key without a number is still
        // a key that is there.
        long expected;
    } cases[] = {{"Plain", 42}, {"plain", 42}, {"Negative", -7}, {"Trailing", 12},
                 {"Text", 0},   {"Empty", 0},  {"Missing", 99}};
    // The section is asked for as "BRISKO" although the file says "Brisko", and "plain" stands
    // beside "Plain" in the table, so names must match in any case.
    for (auto& c : cases)
        EXPECT_EQ(ini.GetProfileInt("BRISKO", c.key, 99), c.expected) << c.key;
    EXPECT_EQ(ini.GetProfileString("intl", "sDecimal", "."), ",");
    EXPECT_EQ(ini.GetProfileString("intl", "sThousand", "."), ".");
}

TEST(WinIni, WritesGoToTheFileInTheProgramFolder) {
    TempDir dir;
    {
        // The inner block ends the writer's life before the file is looked at, so the value read
        // below can come only from the file.
        WinIni ini(dir.path());
        EXPECT_TRUE(ini.WriteProfileString("Brisko", "StatTimer", "250"));
    }
    EXPECT_TRUE(platform::fs::exists(dir.path() / "WIN.INI"));
    // A lost write would show as the default 495.
    EXPECT_EQ(WinIni(dir.path()).GetProfileInt("Brisko", "StatTimer", 495), 250);
}

TEST(Registry, ValuesKeepTheirTypeAndOthersGiveTheDefault) {
    TempDir dir;
    Registry reg(dir.path());
    const char* key = "Software\\Dazovuride\\Brisko";
    // No registry.ini exists yet: a missing file must act like a missing key, not like an error.
    EXPECT_FALSE(reg.KeyExists(Root::LocalMachine, key));
    EXPECT_EQ(reg.ReadDword(Root::LocalMachine, key, "EnableDazolink", 1), 1u);
    ASSERT_TRUE(reg.SetDword(Root::LocalMachine, key, "EnableDazolink", 2));
    ASSERT_TRUE(reg.SetString(Root::LocalMachine, key, "Name", "text value"));
    // Forward slashes, a trailing one and another case still have to lead to the section written
    // above.
    EXPECT_TRUE(reg.KeyExists(Root::LocalMachine, "software/DAZOVURIDE/brisko/"));
    // The default is 1 and the stored number 2, so a value name that failed to match would show.
    EXPECT_EQ(reg.ReadDword(Root::LocalMachine, key, "enabledazolink", 1), 2u);
    // The result is an optional, and an empty one never equals a text, so this also checks that
    // the value is there.
    EXPECT_EQ(reg.QueryString(Root::LocalMachine, key, "Name"), "text value");
    // A string where a number is read, and the other way round, is no value of that type.
    EXPECT_EQ(reg.ReadDword(Root::LocalMachine, key, "Name", 7), 7u);
    EXPECT_FALSE(reg.QueryString(Root::LocalMachine, key, "EnableDazolink"));
    // Roots are apart.
    EXPECT_FALSE(reg.QueryDword(Root::CurrentUser, key, "EnableDazolink"));
    EXPECT_TRUE(reg.DeleteValue(Root::LocalMachine, key, "EnableDazolink"));
    EXPECT_FALSE(reg.QueryDword(Root::LocalMachine, key, "EnableDazolink"));
}

TEST(Registry, ValuesWrittenByHandAreReadAndMalformedOnesAreIgnored) {
    TempDir dir;
    ASSERT_TRUE(platform::fs::atomicReplace(dir.path() / "registry.ini",
                                            "[HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Brisko]\n"
                                            "RunWithoutDazolinkDLL=dword:00000000\n"
                                            "Upper=DWORD:0000FFFF\n"
                                            "TooLong=dword:123456789\n"
                                            "NotHex=dword:12zz\n"
                                            "Bare=5\n"));
    Registry reg(dir.path());
    const char* key = "Software\\Dazovuride\\Brisko";
    struct Case {
        const char* value;
        // 77 marks the values that must be turned down: "TooLong" has nine digits, "NotHex" would
        // come out as 0x12 if reading stopped at the first bad character, and "Bare" has no type.
        // A stored 0 must come back as 0 and not as the default.
        std::uint32_t expected;
    } cases[] = {
        {"RunWithoutDazolinkDLL", 0}, {"Upper", 0xFFFF}, {"TooLong", 77}, {"NotHex", 77}, {"Bare", 77}};
    for (auto& c : cases)
        EXPECT_EQ(reg.ReadDword(Root::LocalMachine, key, c.value, 77), c.expected) << c.value;
}

TEST(Registry, TextIsReadTypedOrUntypedAndAnotherTypeIsNoText) {
    TempDir dir;
    ASSERT_TRUE(platform::fs::atomicReplace(dir.path() / "registry.ini",
                                            "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\n"
                                            "Typed=sz:10.0.0.0/8\n"
                                            "Upper=SZ:127.0.0.1\n"
                                            "EmptyText=sz:\n"
                                            "Bare=127.0.0.1\n"
                                            "BareEmpty=\n"
                                            "Number=dword:0000000a\n"
                                            "Expand=expand_sz:10.0.0.7\n"
                                            "Hex=hex(2):31,00\n"));
    Registry reg(dir.path());
    const char* key = "Software\\Dravo\\Brisko";
    struct Case {
        const char* value;
        // Three outcomes are kept apart: a text, which may be empty, the default for a missing
        // value, and nullopt for a value of another type. "Hex" is the last kind because its scan
        // passes "hex(2)" and meets the colon at index 6; "Expand" needs the underscore to count
        // as part of a type.
        std::optional<std::string> expected;
    } cases[] = {{"Typed", "10.0.0.0/8"},  {"Upper", "127.0.0.1"},   {"EmptyText", ""},
                 {"Bare", "127.0.0.1"},    {"BareEmpty", ""},        {"Missing", "default"},
                 {"Number", std::nullopt}, {"Expand", std::nullopt}, {"Hex", std::nullopt}};
    for (auto& c : cases)
        EXPECT_EQ(reg.ReadText(Root::LocalMachine, key, c.value, "default"), c.expected) << c.value;
}

TEST(Registry, SectionNamesAreNormalised) {
    // The separators cut this key into "", "AppID", "", "{x}" and "", and only the two non-empty
    // parts are appended to the root.
    EXPECT_EQ(Registry::SectionName(Root::ClassesRoot, "\\AppID\\\\{x}\\"), "HKEY_CLASSES_ROOT\\AppID\\{x}");
    // An empty key leaves the bare root name, without a backslash at its end.
    EXPECT_EQ(Registry::SectionName(Root::LocalMachine, ""), "HKEY_LOCAL_MACHINE");
}

} // namespace
