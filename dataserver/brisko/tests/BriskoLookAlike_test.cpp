// registry.ini with the CP request server's section or one of its values written with a letter that looks
// like another (a Cyrillic "о" in "Dravo", a full-width "Ｂ"), alone or behind the real section: Brisko's
// start and Nimbo's reading of the same settings name it and keep the server closed, and the switches
// change nothing in the file.
#include "dataserver/brisko/BriskoSetup.h"
#include "dataserver/cpserver/CpServerSettings.h"
#include "platform/fs/fs.h"
#include "platform/ini/tests/DrawnForms.h"
#include "platform/ini/tests/LookAlikeForms.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace ds = dataserver::brisko;
using namespace lookalike_forms;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BriskoLookAlike, EveryLookAlikeNameKeepsTheCpServerClosedAndTheFileAsItIs) {
    platform::fs::TempDir program{"lookalike_prog"}, work{"lookalike_work"}, units{"lookalike_units"};
    ::setenv("BRISKO_UNIT_DIR", units.path().c_str(), 1);
    const fs::path file = program.path() / "registry.ini";
    const std::vector<Section> real = {
        {"HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko",
         {{"CpServerAddress", "0.0.0.0", "127.0.0.1"}, {"CpServerAllow", "10.0.0.0/8", "10.0.0.7"}}}};
    {
        SCOPED_TRACE("the real section is read");
        ASSERT_TRUE(platform::fs::atomicReplace(file, TextOf(real)));
        const ds::Settings s = ds::ReadSettings(program.path(), work.path());
        EXPECT_TRUE(s.cpServerPort && s.problems.empty());
        EXPECT_EQ(s.cpServerAllow, "10.0.0.0/8");
    }
    const auto forms = LookAlikeFiles(real);
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(lookalike_forms::WriteForm(file, f.text));
        const ds::Settings s = ds::ReadSettings(program.path(), work.path());
        EXPECT_FALSE(s.cpServerPort) << "served";
        ASSERT_FALSE(s.problems.empty());
        EXPECT_NE(s.problems.front().find(file.string() + " shows as"), std::string::npos)
            << s.problems.front();
        // Nimbo's reading of the same key.
        platform::registry::Registry registry(program.path());
        registry.Hold();
        EXPECT_NE(cponline::ReadCpServerAccess(registry).problem, "");
        for (bool asService : {true, false})
            EXPECT_EQ(ds::RegisterServer(program.path(), program.path() / "brisko", work.path(), asService),
                      1);
        EXPECT_EQ(ds::UnregisterServer(program.path()), 1);
        EXPECT_EQ(ReadFile(file), f.text);
        EXPECT_TRUE(fs::is_empty(units.path()));
    }
    std::printf("registry.ini: %zu look-alike forms named\n", forms.size());
}

// Every form of the CP request server's section and value names that draws as the name (drawn with the
// suite's fonts): Brisko's start and Nimbo's reading name it or read it as the name, and the switches change
// nothing in a file they refuse.
TEST(BriskoLookAlike, EveryFormThatDrawsAsTheCpServersNamesIsNamedOrReadAsIt) {
    platform::fs::TempDir program{"drawn_prog"}, work{"drawn_work"}, units{"drawn_units"};
    ::setenv("BRISKO_UNIT_DIR", units.path().c_str(), 1);
    const fs::path file = program.path() / "registry.ini";
    const std::string section = "HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko";
    std::size_t named = 0, asItself = 0;
    for (const drawn_forms::Form& f : drawn_forms::Generate().forms) {
        if (f.known != section && f.section != section) continue;
        SCOPED_TRACE(f.what + ": " + platform::ini::QuotedText(f.name, 200));
        // The form holds the narrowing settings; the server must not open wider without a word.
        const std::string text =
            f.section.empty() ? "[" + f.name + "]\nCpServerAddress=127.0.0.1\nCpServerAllow=127.0.0.1\n"
                              : "[" + section + "]\n" + f.name + "=127.0.0.1\n";
        ASSERT_TRUE(platform::fs::atomicReplace(file, text));
        const ds::Settings s = ds::ReadSettings(program.path(), work.path());
        platform::registry::Registry registry(program.path());
        registry.Hold();
        const cponline::CpServerAccess nimbo = cponline::ReadCpServerAccess(registry);
        // Read as the name itself (what shows as nothing is not read): its value is the setting's.
        if (registry.File().ReadProblem().empty() &&
            (f.section.empty() ? registry.File().SectionExists(section)
                               : registry.File().ValueExists(section, f.known))) {
            ++asItself;
            continue;
        }
        ++named;
        EXPECT_FALSE(s.problems.empty());
        EXPECT_FALSE(s.cpServerPort) << "served";
        EXPECT_NE(nimbo.problem, "");
        for (bool asService : {true, false})
            EXPECT_EQ(ds::RegisterServer(program.path(), program.path() / "brisko", work.path(), asService),
                      1);
        EXPECT_EQ(ds::UnregisterServer(program.path()), 1);
        EXPECT_EQ(ReadFile(file), text);
        EXPECT_TRUE(fs::is_empty(units.path()));
    }
    EXPECT_GT(named, 1000u);
    std::printf("registry.ini: %zu drawn forms named, %zu read as the name\n", named, asItself);
}

} // namespace
