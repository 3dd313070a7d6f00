// harvo.ini with a key of [Linkage] or [Parameters] mistyped (each letter dropped, doubled or swapped with
// its neighbour) or written with a letter that looks like another, and with the section's name so changed, in
// its place and behind the real one: harvo's settings reader names every form with the file, and the daemon
// started on a sample of them says so and ends without serving.
#include "HarvoRun.h"
#include "driver/harvo/Settings.h"
#include "platform/fs/fs.h"
#include "platform/ini/tests/LookAlikeForms.h"
#include "platform/settings/tests/KeyForms.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(HarvoKeys, EveryMistypedOrLookAlikeKeyIsNamedAndTheDaemonDoesNotStart) {
    platform::fs::TempDir dir{"harvo_keys"};
    const fs::path file = dir.path() / "harvo.ini";
    const std::vector<key_forms::Section> real = {
        {"Linkage", {{"Bind", "lo"}, {"Export", (dir.path() / "h.sock").string()}}},
        {"Parameters", {{"TP4MaxVBs", "16"}, {"TP4PacketFilter", "10"}}}};
    ASSERT_TRUE(platform::fs::atomicReplace(file, key_forms::TextOf(real)));
    EXPECT_EQ(harvo::readSettings(file).problems, std::vector<std::string>{});
    const std::vector<std::string> known = {"Linkage", "Parameters", "Bind",
                                            "Export",  "TP4MaxVBs",  "TP4PacketFilter"};
    std::vector<key_forms::Form> forms =
        key_forms::FilesWith(real, [&](const std::string& n) { return key_forms::Mistyped(n, known); });
    const std::size_t mistyped = forms.size();
    for (auto& f :
         key_forms::FilesWith(real, [](const std::string& n) { return lookalike_forms::LookAlikes(n); }))
        forms.push_back(std::move(f));
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const key_forms::Form& f = forms[i];
        SCOPED_TRACE(f.name + ": " + f.text);
        ASSERT_TRUE(lookalike_forms::WriteForm(file, f.text));
        const harvo::Settings s = harvo::readSettings(file);
        ASSERT_FALSE(s.problems.empty());
        EXPECT_NE(s.problems.front().find(file.string()), std::string::npos) << s.problems.front();
        if (i < mistyped) {
            const std::string name = f.name.substr(0, f.name.find(' '));
            EXPECT_NE(s.problems.front().find(name.front() == '[' ? name : "\"" + name + "\""),
                      std::string::npos)
                << s.problems.front();
        }
        // The daemon on every twentieth form.
        if (i % 20 == 0) {
            const harvo_test::Outcome r = harvo_test::RunHarvo(file, dir.path() / "out.txt");
            EXPECT_TRUE(r.exited && r.status != 0) << r.text;
            EXPECT_NE(r.text.find(s.problems.front()), std::string::npos) << r.text;
            EXPECT_EQ(r.text.find("serving"), std::string::npos) << r.text;
        }
    }
    std::printf("harvo.ini: %zu forms named (%zu mistyped)\n", forms.size(), mistyped);
}
