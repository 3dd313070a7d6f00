// harvo.ini forms from the settings generator, read by harvo's settings reader as the daemon reads them at
// its start: characters an editor shows as nothing or as a blank at every place of the packet filter's line,
// the line added in another encoding with and without its mark and line end, a mistyped key, a narrowing line
// without "=" behind a wider value, lines that show otherwise than they read. Each is read as an editor
// shows it or named (the daemon then does not start), and harvo started on a named one says so and ends.
#include "HarvoRun.h"
#include "driver/harvo/Settings.h"
#include "platform/fs/fs.h"
#include "platform/ini/tests/LookAlikeForms.h"
#include "platform/ini/tests/SettingsForms.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace settings_forms;

TEST(HarvoStrict, EachFormIsReadAsShownOrNamed) {
    platform::fs::TempDir dir{"harvo_strict"};
    const fs::path file = dir.path() / "harvo.ini";
    int read = 0, named = 0;
    for (const Form& f : SettingForms({"[Linkage]", "Bind=lo", "[Parameters]", "TP4MaxVBs=16"},
                                      "TP4PacketFilter", "10", "1")) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(platform::fs::atomicReplace(file, f.bytes));
        const harvo::Settings s = harvo::readSettings(file);
        if (s.problems.empty()) {
            ++read;
            EXPECT_TRUE(f.known);
            EXPECT_EQ(ShownValue(f, "Parameters", "TP4PacketFilter"), "10");
            EXPECT_EQ(s.packetFilter, 10u);
            EXPECT_EQ(s.maxVBs, 16u);
            EXPECT_EQ(s.bind, "lo");
            continue;
        }
        ++named;
        EXPECT_FALSE(MustRead(f, "Parameters", "TP4PacketFilter", "10")) << s.problems.front();
        EXPECT_NE(s.problems.front().find(file.string()), std::string::npos) << s.problems.front();
    }
    std::printf("harvo.ini: %d forms read, %d named\n", read, named);
    EXPECT_GT(read, 10);
    EXPECT_GT(named, 4);
}

// The daemon on a narrowing line without "=" (it kept the wider filter that receives every frame), a mistyped
// key, and harvo.ini as a link whose target is not there (it said the file names no interface).
TEST(HarvoStrict, TheDaemonNamesWhatItCannotTakeAndDoesNotStart) {
    platform::fs::TempDir dir{"harvo_strict"};
    const fs::path config = dir.path() / "harvo.ini";
    const std::string head =
        "[Linkage]\nBind=lo\nExport=" + (dir.path() / "h.sock").string() + "\n[Parameters]\n";
    struct Case {
        const char* name;
        std::string text; // empty: a link whose target is not there
        std::string says;
    } cases[] = {
        {"a line without \"=\"", head + "TP4PacketFilter=1\nTP4PacketFilter 10\n",
         "line 6 \"TP4PacketFilter 10\" is neither a section"},
        {"a mistyped key", head + "TP4PaketFilter=10\n",
         "\"TP4PaketFilter\" in [Parameters] of " + config.string() +
             " (line 5) is a setting that no reader of that section knows (TP4MaxVBs, TP4PacketFilter)"},
        {"a link whose target is not there", "",
         "is a link to /nonexistent-volume/harvo.ini, which is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(config);
        if (c.text.empty())
            fs::create_symlink("/nonexistent-volume/harvo.ini", config);
        else
            ASSERT_TRUE(platform::fs::atomicReplace(config, c.text));
        const harvo_test::Outcome r = harvo_test::RunHarvo(config, dir.path() / "out.txt");
        EXPECT_TRUE(r.exited && r.status != 0) << r.text;
        EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("serving"), std::string::npos) << r.text;
    }
}

// harvo.ini replaced just after harvo first opens it (by bytes that cannot be read, by another filter): the
// daemon takes every setting from the one reading it checked, and says the filter of that reading.
TEST(HarvoStrict, AFileReplacedWhileReadIsReadOnce) {
    platform::fs::TempDir dir{"harvo_strict"};
    const fs::path config = dir.path() / "harvo.ini", next = dir.path() / "next.ini";
    const std::string head =
        "[Linkage]\nBind=lo\nExport=" + (dir.path() / "h.sock").string() + "\n[Parameters]\n";
    // The shim that replaces the file; in the sanitizer build behind the ASan runtime, which must come first.
#ifdef SUITE_ASAN_RUNTIME
    const std::string swap = SUITE_ASAN_RUNTIME ":" SUITE_BINARY_DIR "/tests/settings_swap.so";
#else
    const std::string swap = std::string(SUITE_BINARY_DIR) + "/tests/settings_swap.so";
#endif
    for (const std::string& replacement : {std::string(64, '\0'), head + "TP4PacketFilter=1\n"}) {
        SCOPED_TRACE(replacement);
        ASSERT_TRUE(platform::fs::atomicReplace(config, head + "TP4PacketFilter=8\n"));
        ASSERT_TRUE(platform::fs::atomicReplace(next, replacement));
        ::setenv("LD_PRELOAD", swap.c_str(), 1);
        ::setenv("SETTINGS_SWAP_NAME", "harvo.ini", 1);
        ::setenv("SETTINGS_SWAP_NEXT", next.c_str(), 1);
        const harvo_test::Outcome r = harvo_test::RunHarvo(config, dir.path() / "out.txt");
        ::unsetenv("LD_PRELOAD");
        EXPECT_EQ(harvo_test::ReadFile(config), replacement) << "the file was not replaced";
        EXPECT_FALSE(r.exited) << r.text;
        EXPECT_NE(r.text.find("TP4PacketFilter in [Parameters] of " + config.string() + " is 8"),
                  std::string::npos)
            << r.text;
    }
}

// harvo.ini with a section or key name written with a letter that looks like another ("[Pаrameters]" with a
// Cyrillic "а"), alone or behind the real one, every such name from the generator: named, never read as
// another section's setting; the daemon on a few of them says so and does not serve.
TEST(HarvoStrict, LookAlikeSectionAndKeyNamesAreNamed) {
    platform::fs::TempDir dir{"harvo_strict"};
    const fs::path file = dir.path() / "harvo.ini";
    const std::vector<lookalike_forms::Section> real = {
        {"Linkage", {{"Bind", "lo", "eth9"}, {"Export", (dir.path() / "h.sock").string(), "Other"}}},
        {"Parameters", {{"TP4MaxVBs", "16", "4"}, {"TP4PacketFilter", "10", "8"}}}};
    ASSERT_TRUE(platform::fs::atomicReplace(file, lookalike_forms::TextOf(real)));
    EXPECT_EQ(harvo::readSettings(file).problems, std::vector<std::string>{});
    const auto forms = lookalike_forms::LookAlikeFiles(real);
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(lookalike_forms::WriteForm(file, f.text));
        const harvo::Settings s = harvo::readSettings(file);
        ASSERT_FALSE(s.problems.empty());
        EXPECT_NE(s.problems.front().find(file.string() + " shows as"), std::string::npos)
            << s.problems.front();
    }
    std::printf("harvo.ini: %zu look-alike forms named\n", forms.size());
    for (std::size_t i = 0; i < forms.size(); i += forms.size() / 5) {
        SCOPED_TRACE(forms[i].name);
        ASSERT_TRUE(lookalike_forms::WriteForm(file, forms[i].text));
        const harvo_test::Outcome r = harvo_test::RunHarvo(file, dir.path() / "out.txt");
        EXPECT_TRUE(r.exited && r.status != 0) << r.text;
        EXPECT_NE(r.text.find("shows as"), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("serving"), std::string::npos) << r.text;
    }
}
