// registry.ini with a key of the sections that open Brisko's servers mistyped (each letter dropped, doubled
// or swapped with its neighbour) or written with a letter that looks like another, and with the section's
// own name so changed, in its place and behind the real one: the CP request server's key as Brisko's start
// and Nimbo's reading take it, the framework's key with the Dazolink switch as its Dazolink side takes it.
// Every form is named with the file, and the server it opens stays closed; the switches change nothing.
#include "dataserver/brisko/BriskoSetup.h"
#include "dataserver/cpserver/CpServerSettings.h"
#include "dataserver/framework/UDIOT.h"
#include "platform/fs/fs.h"
#include "platform/ini/tests/LookAlikeForms.h"
#include "platform/settings/tests/KeyForms.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace ds = dataserver::brisko;
using key_forms::Form;
using key_forms::Section;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every mistyped and every look-alike form of `real`; `known` are names no form may take.
std::vector<Form> FormsOf(const std::vector<Section>& real, const std::vector<std::string>& known) {
    std::vector<Form> forms =
        key_forms::FilesWith(real, [&](const std::string& n) { return key_forms::Mistyped(n, known); });
    for (Form& f :
         key_forms::FilesWith(real, [](const std::string& n) { return lookalike_forms::LookAlikes(n); }))
        forms.push_back(std::move(f));
    return forms;
}

// The framework's key, with the switch that keeps the Dazolink server closed and every value it knows.
const std::string kFrameworkKey = "Software\\Dazovuride\\Brisko";
const std::vector<Section> kFrameworkSection = {{"HKEY_LOCAL_MACHINE\\" + kFrameworkKey,
                                                 {{"EnableDazolink", "dword:00000000"},
                                                  {"RunWithoutDazolinkDLL", "dword:00000001"},
                                                  {"DebugDazolinkEvents", "dword:00000000"},
                                                  {"DebugDazolinkCalls", "dword:00000000"},
                                                  {"DazolinkSendHeartBeat", "dword:00002710"},
                                                  {"DazolinkCheckHeartBeat", "dword:0000ea60"},
                                                  {"DazolinkReflectPokes", "dword:00000001"},
                                                  {"DazolinkFlushReadOnDemand", "dword:00000001"},
                                                  {"DazolinkFlushWriteOnDemand", "dword:00000001"},
                                                  {"NTService", "dword:00000000"}}}};

TEST(BriskoStrictKeys, EveryMistypedOrLookAlikeCpServerKeyIsNamedWithTheServerClosed) {
    platform::fs::TempDir program{"strict_prog"}, work{"strict_work"}, units{"strict_units"};
    ::setenv("BRISKO_UNIT_DIR", units.path().c_str(), 1);
    const fs::path file = program.path() / "registry.ini";
    const std::vector<Section> real = {{"HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko",
                                        {{"CpServerPort", "7777"},
                                         {"CpServerAddress", "127.0.0.1"},
                                         {"CpServerAllow", "10.0.0.7"},
                                         {"Database", "sz:Brisko.db"},
                                         {"Version", "sz:1.0"}}}};
    {
        SCOPED_TRACE("the real section is read");
        ASSERT_TRUE(platform::fs::atomicReplace(file, key_forms::TextOf(real)));
        const ds::Settings s = ds::ReadSettings(program.path(), work.path());
        EXPECT_TRUE(s.cpServerPort && s.problems.empty());
        EXPECT_EQ(s.cpServerAllow, "10.0.0.7");
    }
    std::vector<std::string> known(cponline::kCpServerKeyValues.begin(), cponline::kCpServerKeyValues.end());
    known.push_back(real[0].name);
    const std::vector<Form> forms = FormsOf(real, known);
    std::size_t mistyped = 0;
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name + ": " + f.text);
        ASSERT_TRUE(lookalike_forms::WriteForm(file, f.text));
        const ds::Settings s = ds::ReadSettings(program.path(), work.path());
        EXPECT_FALSE(s.cpServerPort) << "served";
        ASSERT_FALSE(s.problems.empty());
        EXPECT_NE(s.problems.front().find(file.string()), std::string::npos) << s.problems.front();
        // A mistyped name is ASCII: it stands in the message as it is written.
        const std::string name = f.name.substr(0, f.name.find(' '));
        if (std::all_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x80; })) {
            ++mistyped;
            EXPECT_NE(s.problems.front().find(name.front() == '[' ? name : "\"" + name + "\""),
                      std::string::npos)
                << s.problems.front();
        }
        // Nimbo's reading of the same key.
        platform::registry::Registry registry(program.path());
        registry.Hold();
        EXPECT_EQ(cponline::ReadCpServerAccess(registry).problem,
                  s.problems.front().substr(0, s.problems.front().find("; the CP")));
        for (bool asService : {true, false})
            EXPECT_EQ(ds::RegisterServer(program.path(), program.path() / "brisko", work.path(), asService),
                      1);
        EXPECT_EQ(ds::UnregisterServer(program.path()), 1);
        EXPECT_EQ(ReadFile(file), f.text);
        EXPECT_TRUE(fs::is_empty(units.path()));
    }
    std::printf("registry.ini, the CP request server's key: %zu forms named (%zu mistyped)\n", forms.size(),
                mistyped);
}

TEST(BriskoStrictKeys, EveryMistypedOrLookAlikeDazolinkSwitchIsNamed) {
    platform::fs::TempDir program{"strict_fw"};
    const fs::path file = program.path() / "registry.ini";
    const auto problem = [&] {
        platform::registry::Registry registry(program.path());
        registry.Hold();
        return dataserver::framework::UDIOT::SettingsProblem(registry, kFrameworkKey);
    };
    ASSERT_TRUE(platform::fs::atomicReplace(file, key_forms::TextOf(kFrameworkSection)));
    EXPECT_EQ(problem(), "");
    std::vector<std::string> known;
    for (const auto& e : kFrameworkSection[0].entries)
        known.push_back(e.key);
    known.push_back(kFrameworkSection[0].name);
    const std::vector<Form> forms = FormsOf(kFrameworkSection, known);
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name + ": " + f.text);
        ASSERT_TRUE(lookalike_forms::WriteForm(file, f.text));
        EXPECT_NE(problem().find(file.string()), std::string::npos) << problem();
    }
    std::printf("registry.ini, the framework's key: %zu forms named\n", forms.size());
}

} // namespace
