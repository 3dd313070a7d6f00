// Starting programs detached: a real script records its arguments, folder and parent; the Windows rules
// for splitting a parameter text, as a table.
#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::process::SpawnDetached;
using platform::process::SplitWindowsCommandLine;
namespace fs = std::filesystem;

// Each row pairs a text with the arguments expected from it. In the row where the quotes sit
// inside a word, they protect the blank but do not end the argument, so the result is the single
// "ab cd".
TEST(SplitWindowsCommandLine, FollowsTheWindowsQuotingRules) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\" x", {"", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {R"(\"a\")", {"\"a\""}},
        {R"(a\\\"b)", {"a\\\"b"}},
        {R"("a\\" b)", {"a\\", "b"}},
        {R"(C:\Pfad\ "D:\x y\\")", {"C:\\Pfad\\", "D:\\x y\\"}},
        {R"("say ""hi""")", {"say \"hi\""}},
        {"\"open end", {"open end"}},
    };
    for (auto& c : cases)
        EXPECT_EQ(SplitWindowsCommandLine(c.text), c.args) << c.text;
}

// Gives each test a folder with a script that writes what it was started with into a fifo, and
// removes it all afterwards.
class Spawn : public ::testing::Test {
protected:
    void SetUp() override {
        // The blanks in the folder and script names show that paths are passed whole; the process
        // id keeps parallel runs apart.
        dir = fs::temp_directory_path() / ("process test " + std::to_string(getpid()));
        fs::create_directories(dir / "work dir");
        script = dir / "my tool.sh";
        fifo = dir / "answer";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The stream is a temporary, closed at the end of this statement: a script still open for
        // writing could not be executed.
        std::ofstream(script)
            << "#!/bin/sh\n{ echo \"$PWD\"; echo \"$PPID\"; echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; "
               "done; } > '"
            << fifo.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir); }
    // What the script wrote, read as it ends (the fifo's read waits for the writer).
    std::vector<std::string> answer() {
        std::ifstream in(fifo);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    fs::path dir, script, fifo;
};

TEST_F(Spawn, TheProgramGetsItsArgumentsAndFolderAndIsNoChildOfOurs) {
    // An empty text, a blank and quotes are what a shell in between could drop, split or strip.
    std::vector<std::string> args = {"", "two words", "\"q\""};
    ASSERT_EQ(SpawnDetached(script.string(), args, (dir / "work dir").string()), 0);
    auto lines = answer();
    // Folder, parent, count and the three arguments, one line each.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], (dir / "work dir").string());
    EXPECT_NE(lines[1], std::to_string(getpid()));
    EXPECT_EQ(lines[2], "3");
    EXPECT_EQ(lines[3], "[]");
    EXPECT_EQ(lines[4], "[two words]");
    EXPECT_EQ(lines[5], "[\"q\"]");
    // The intermediate child was reaped: nothing is left to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(Spawn, AProgramThatCannotStartOrAMissingFolderIsReported) {
    EXPECT_EQ(SpawnDetached((dir / "nothing").string(), {}, dir.string()), ENOENT);
    EXPECT_NE(SpawnDetached(script.string(), {}, (dir / "no such folder").string()), 0);
    // Without the execute bit the file is found but refused, hence EACCES and not ENOENT.
    fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(SpawnDetached(script.string(), {}, dir.string()), EACCES);
    // An empty name is answered before anything is forked.
    EXPECT_EQ(SpawnDetached("", {}, dir.string()), ENOENT);
}

TEST_F(Spawn, TheCurrentFolderChanges) {
    // Kept so that the last line can restore it: the current folder is shared by the whole
    // process, and TearDown deletes the one entered here.
    std::string before = platform::process::CurrentDirectory();
    ASSERT_EQ(platform::process::ChangeCurrentDirectory((dir / "work dir").string()), 0);
    EXPECT_EQ(platform::process::CurrentDirectory(), (dir / "work dir").string());
    EXPECT_NE(platform::process::ChangeCurrentDirectory((dir / "none").string()), 0);
    EXPECT_EQ(platform::process::ChangeCurrentDirectory(before), 0);
}
