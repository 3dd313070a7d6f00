// The rule that every section opening a server is read by: what it names (file, section, key, line) and
// what it takes, on files written to a temporary folder.
#include "platform/settings/strict.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

namespace {

using platform::settings::StrictProblem;

TEST(StrictSections, NamesEveryKeyNotReadWithItsSectionAndLineAndTakesTheRest) {
    platform::fs::TempDir dir;
    const auto file = dir.path() / "server.ini";
    const std::vector<platform::settings::StrictSection> strict = {
        {"Server", {"Port", "Allow", "Comment"}, {"Port", "Allow"}}};
    const std::vector<platform::ini::KnownSection> others = {{"Timing", {"Wait"}, {"Wait"}}};
    struct Case {
        const char* name;
        std::string text;
        std::string named; // "" when the sections are taken
    } cases[] = {
        {"known keys in any case", "[server]\nPORT=1\nallow=10.0.0.7\nComment=x\n[Timing]\nWait=5\n", ""},
        {"a missing section", "[Timing]\nWait=5\n", ""},
        {"a mistyped key", "; c\n[Server]\nPort=1\nAlow=10.0.0.7\n",
         "\"Alow\" in [Server] of " + file.string() +
             " (line 4) is a setting that no reader of that section knows (Port, Allow, Comment)"},
        {"the section given twice", "[Server]\nPort=1\n[Timing]\nWait=1\n[Server]\nAllow 10.0.0.7\nAlow=1\n",
         "\"Alow\" in [Server] of " + file.string() + " (line 7)"},
        {"an own key in a section of another reader", "[Server]\nPort=1\n[Timing]\nWait=1\nAllow=10.0.0.7\n",
         "\"Allow\" in [Timing] of " + file.string() +
             " (line 5) is a setting of [Server], but this is not that section"},
        {"an own key in an unknown section", "[Server]\nPort=1\n[Servers]\nAllow=10.0.0.7\n",
         "the section [Servers] at line 3 of " + file.string() + " holds \"Allow\" at line 4"},
        {"a key of no own in an unknown section", "[Server]\nPort=1\n[Other]\nComment=x\n", ""},
        {"a look-alike key", "[Server]\nP\u043Ert=1\n", "shows as Port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::fs::atomicReplace(file, c.text));
        platform::ini::IniFile ini(file, platform::ini::IniFile::OtherLines::Skip);
        const std::string problem = StrictProblem(ini, strict, others);
        if (std::string(c.named).empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
    }
    // A key that no reader of a section read loosely knows is its readers' to name.
    ASSERT_TRUE(platform::fs::atomicReplace(file, "[Timing]\nWiat=1\n"));
    EXPECT_EQ(StrictProblem(platform::ini::IniFile(file), strict, others), "");
    // A file that cannot be read says nothing of its sections.
    ASSERT_TRUE(platform::fs::atomicReplace(file, std::string("[Server]\nPort=1") + '\0' + "\n"));
    EXPECT_NE(StrictProblem(platform::ini::IniFile(file), strict, others).find("cannot be read"),
              std::string::npos);
}

} // namespace
