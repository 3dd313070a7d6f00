// harvo.ini with every form of its section and key names that draws as the name with the suite's fonts:
// harvo's reader names it (the daemon does not start then) or reads it as the name itself.
#include "driver/harvo/Settings.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/ini/tests/DrawnForms.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(HarvoDrawn, EveryFormThatDrawsAsHarvosNamesIsNamedOrReadAsIt) {
    platform::fs::TempDir dir{"harvo_drawn"};
    const auto file = dir.path() / "harvo.ini";
    const std::set<std::string> sections = {"Linkage", "Parameters"};
    std::size_t named = 0, asItself = 0;
    for (const drawn_forms::Form& f : drawn_forms::Generate().forms) {
        if (!sections.count(f.known) && !sections.count(f.section)) continue;
        SCOPED_TRACE(f.what + ": " + platform::ini::QuotedText(f.name, 200));
        // The form holds a setting, so that a name read as another would leave it at its default.
        const std::string text = f.section.empty() ? "[" + f.name + "]\nBind=lo\nTP4MaxVBs=16\n"
                                                   : "[" + f.section + "]\n" + f.name + "=16\n";
        ASSERT_TRUE(platform::fs::atomicReplace(file, text));
        const platform::ini::IniFile ini(file, platform::ini::IniFile::OtherLines::Refuse);
        if (ini.ReadProblem().empty() &&
            (f.section.empty() ? ini.SectionExists(f.known) : ini.ValueExists(f.section, f.known))) {
            ++asItself;
            continue;
        }
        ++named;
        EXPECT_FALSE(harvo::readSettings(file).problems.empty()) << "not named";
    }
    EXPECT_GT(named, 1000u);
    std::printf("harvo.ini: %zu drawn forms named, %zu read as the name\n", named, asItself);
}

} // namespace
