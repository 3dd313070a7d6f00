// Names that show as the names a program knows and are other names: told from the known names and from
// names that only differ in the case of ASCII letters, and named in a file with what stands in them.
#include "LookAlikeForms.h"
#include "platform/ini/lookalike.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using platform::ini::IniFile;
using platform::ini::KnownSection;
using platform::ini::LooksLike;

const std::string kRegistry = "HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko";

TEST(LookAlike, NamesThatShowAsAKnownNameAreToldFromIt) {
    struct Case {
        std::string name, known;
        bool looksLike;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Drav\u043E\\Brisko", kRegistry, true}, // Cyrillic o
        {"HKEY_LOCAL_MACHINE\\S\u03BFftware\\Dravo\\Brisko", kRegistry, true}, // Greek omicron
        {"HKEY_LOCAL_MACHINE\\Software\\Dravo\\\uFF22risko", kRegistry, true}, // full-width B
        {"H\u212AEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko", kRegistry, true}, // Kelvin sign
        {"BRISK\u041E", "Brisko", true}, // capital Cyrillic O, upper case
        {"bRISK\u043E", "Brisko", true}, // mixed case
        {"BRlSKO", "Brisko", true},      // small L among capitals
        {"P\u0430rameters", "Parameters", true},
        {"CpServerAll\u043Ew", "CpServerAllow", true},
        // Near letters whose skeleton is another letter, caught by their Latin letter or their folded form.
        {"Bris\u043Ao", "Brisko", true},        // Cyrillic ka
        {"Bris\u03BAo", "Brisko", true},        // Greek kappa
        {"\u0299risko", "Brisko", true},        // small capital B
        {"Brisk\u09E6", "Brisko", true},        // Bengali zero
        {"Bri\u0307sko", "Brisko", true},       // a mark taken off
        {"\u0411\u0440\u0438\u0441\u043A\u043E", "Brisko", true}, // Brisko in Cyrillic letters
        {"Brisk0", "Brisko", true},             // a zero
        {"hkey_local_machine\\software\\dravo\\brisko", kRegistry, false}, // the name itself
        {"BRISKO", "Brisko", false},
        {"Brisko2", "Brisko", false},
        {"Brisk", "Brisko", false},
        {"CpServerAddress", "CpServerAllow", false},
        {"Linkage", "Parameters", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LooksLike(c.name, c.known), c.looksLike) << c.name << " / " << c.known;
}

// Every name the generator makes from a known one (each character replaced by each of its confusables)
// is told from it.
TEST(LookAlike, EveryGeneratedLookAlikeOfAKnownNameIsToldFromIt) {
    std::size_t forms = 0;
    for (const std::string& known :
         {kRegistry, std::string("CpServerAllow"), std::string("TP4PacketFilter"), std::string("Parameters"),
          std::string("Brisko"), std::string("Dazolink")}) {
        const auto names = lookalike_forms::LookAlikes(known);
        EXPECT_GT(names.size(), known.size()) << known;
        for (const std::string& name : names)
            EXPECT_TRUE(LooksLike(name, known)) << name;
        forms += names.size();
    }
    std::printf("%zu look-alike names\n", forms);
}

class LookAlikeFile : public ::testing::Test {
protected:
    platform::fs::TempDir dir{"lookalike"};
    std::string Problem(const std::string& text, const std::vector<KnownSection>& known) {
        const auto file = dir.path() / "settings.ini";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        IniFile ini(file, IniFile::OtherLines::Refuse);
        ini.Hold();
        EXPECT_EQ(ini.ReadProblem(), "") << text;
        return platform::ini::LookAlikeProblem(ini, known);
    }
};

TEST_F(LookAlikeFile, ALookAlikeSectionOrKeyAndOwnKeysElsewhereAreNamed) {
    const std::vector<KnownSection> known = {
        {kRegistry, {"CpServerAllow", "Version"}, {"CpServerAllow"}},
        {"Other", {"Version"}, {}},
    };
    const std::string real = "[" + kRegistry + "]\nCpServerAllow=10.0.0.0/8\n";
    struct Case {
        const char* name;
        std::string text;
        std::string says; // empty: nothing is named
    } cases[] = {
        {"the real section in another case",
         "[hkey_local_machine\\SOFTWARE\\dravo\\brisko]\nCpServerAllow=10.0.0.7\n", ""},
        {"other sections with keys nobody owns", real + "[Elsewhere]\nVersion=1\n[Other]\nVersion=2\n", ""},
        {"a look-alike section alone",
         "[HKEY_LOCAL_MACHINE\\Software\\Drav\u043E\\Brisko]\nCpServerAllow=10.0.0.7\n",
         "the section [HKEY_LOCAL_MACHINE\\Software\\Drav\u043E\\Brisko] at line 1 of " +
             (dir.path() / "settings.ini").string() + " shows as [" + kRegistry +
             "] but is another name (\"\u043E\" (U+043E) for \"o\")"},
        {"a look-alike section behind the real one",
         real + "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\\uFF22risko]\nCpServerAllow=10.0.0.7\n",
         "(\"\uFF22\" (U+FF22) for \"B\")"},
        {"a look-alike of a section without own keys", real + "[Oth\u0435r]\nVersion=1\n",
         "shows as [Other]"},
        {"a look-alike key in the real section", real + "CpServerAll\u043Ew=10.0.0.7\n",
         "\"CpServerAll\u043Ew\" at line 3 in [" + kRegistry + "] of " +
             (dir.path() / "settings.ini").string() + " shows as CpServerAllow but is another name"},
        {"an own key in another section",
         real + "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko2]\nCpServerAllow=10.0.0.7\n",
         "the section [HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko2] at line 3 of " +
             (dir.path() / "settings.ini").string() + " holds \"CpServerAllow\" at line 4, a setting of [" +
             kRegistry + "], but is not that section"},
        {"a look-alike own key in another section", "[Brisko]\nCpServerA\u04C0low=10.0.0.7\n" + real,
         "holds \"CpServerA\u04C0low\" at line 2, which shows as CpServerAllow,"},
    };
    for (const Case& c : cases) {
        const std::string said = Problem(c.text, known);
        if (c.says.empty())
            EXPECT_EQ(said, "") << c.name;
        else
            EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
    }
}

} // namespace
