// INI batches: a run of changes replaces the file once, gives the file that the same single writes give,
// keeps the keys of other writers and is all or nothing, also when its process is killed mid-write.
#include "platform/ini/ini.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using platform::fs::TempDir;
using platform::ini::IniFile;
namespace fs = platform::fs;

namespace {

// A random run of changes over a few sections and keys whose names differ only in case, so that spelling,
// order, new sections, deletions and erased sections all meet.
struct Op {
    int kind; // 0..5 set, 6 delete key, 7 erase section
    std::string section, key, value;
};

std::vector<Op> randomOps(unsigned seed, int count) {
    std::mt19937 rng(seed);
    const char* sections[] = {"WINDOWS", "windows", "ProjectPath", "LAN", "Neu"};
    const char* keys[] = {"MFormTop", "mformtop", "Project0", "Project1", "ShowOpenFor", "K"};
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i) {
        Op op{static_cast<int>(rng() % 8), sections[rng() % 5], keys[rng() % 6], std::to_string(rng() % 100)};
        if (op.kind < 6 && rng() % 4 == 0) op.key += std::to_string(rng() % 30); // grows the sections
        ops.push_back(op);
    }
    return ops;
}

// An existing file with a comment, a preamble key, blank lines at section ends and a duplicate section.
const char* kStart =
    "; Topaxa\nlose=1\n[WINDOWS]\nMFormTop=5\n\n\n[LAN]\nShowOpenFor=0\n[windows]\nK=dup\n\n";

} // namespace

TEST(IniBatch, GivesTheFileThatTheSameSingleWritesGive) {
    TempDir t;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        auto single = t.path() / ("single" + std::to_string(seed) + ".ini");
        auto batched = t.path() / ("batch" + std::to_string(seed) + ".ini");
        if (seed % 2) {
            ASSERT_TRUE(fs::atomicReplace(single, kStart));
            ASSERT_TRUE(fs::atomicReplace(batched, kStart));
        }
        IniFile a(single), b(batched);
        IniFile::Batch batch(b);
        for (const Op& op : randomOps(seed, 40)) {
            if (op.kind < 6) {
                ASSERT_TRUE(a.WriteString(op.section, op.key, op.value));
                batch.WriteString(op.section, op.key, op.value);
            } else if (op.kind == 6) {
                ASSERT_TRUE(a.DeleteKey(op.section, op.key));
                batch.DeleteKey(op.section, op.key);
            } else {
                ASSERT_TRUE(a.EraseSection(op.section));
                batch.EraseSection(op.section);
            }
        }
        ASSERT_TRUE(batch.Commit());
        EXPECT_EQ(fs::readFile(batched).value_or("<none>"), fs::readFile(single).value_or("<none>"))
            << "seed " << seed;
    }
}

TEST(IniBatch, NothingReachesTheFileBeforeCommitAndOtherWritersKeysSurvive) {
    TempDir t;
    auto file = t.path() / "topaxa.ini";
    IniFile ours(file), theirs(file);
    ASSERT_TRUE(ours.WriteString("Parameter", "Language", "German"));
    IniFile::Batch batch(ours);
    for (int i = 0; i < 3; ++i)
        batch.WriteInteger("ProjectPath", "Project" + std::to_string(i), i);
    batch.WriteString("Parameter", "Language", "English");
    EXPECT_EQ(batch.size(), 4u);
    EXPECT_FALSE(ours.SectionExists("ProjectPath"));
    EXPECT_EQ(ours.ReadString("Parameter", "Language", ""), "German");
    // Another program writes between the start of our batch and its commit.
    ASSERT_TRUE(theirs.WriteString("Qevano", "Speed", "3"));
    ASSERT_TRUE(batch.Commit());
    EXPECT_EQ(batch.size(), 0u);
    EXPECT_EQ(*fs::readFile(file),
              "[Parameter]\nLanguage=English\n\n[Qevano]\nSpeed=3\n\n[ProjectPath]\nProject0=0\nProject1=1\n"
              "Project2=2\n");
    EXPECT_EQ(theirs.ReadInteger("ProjectPath", "Project2", -1), 2); // seen by the other object at once
    ASSERT_TRUE(batch.Commit());                                     // an empty batch writes nothing
}

TEST(IniBatch, ABadNameOrValueWritesNothing) {
    TempDir t;
    auto file = t.path() / "b.ini";
    IniFile ini(file);
    ASSERT_TRUE(ini.WriteString("A", "kept", "1"));
    const auto before = fs::readFile(file);
    struct Case {
        const char *section, *key, *value;
    } cases[] = {{"A", "k", "two\nlines"}, {"A]", "k", "v"}, {"A", "k=v", "v"}, {"A", " ", "v"}};
    for (auto& c : cases) {
        IniFile::Batch batch(ini);
        batch.WriteString("A", "good", "1");
        batch.WriteString(c.section, c.key, c.value);
        EXPECT_FALSE(batch.Commit()) << c.key;
        EXPECT_EQ(fs::readFile(file), before) << c.key;
        // The failed batch is spent: the next commit of the same object starts afresh.
        batch.WriteString("A", "after", "1");
        EXPECT_TRUE(batch.Commit());
        ASSERT_TRUE(ini.DeleteKey("A", "after"));
    }
}

TEST(IniBatch, AFileThatCannotBeWrittenFailsTheCommit) {
    TempDir t;
    IniFile ini(t.path() / "no-such-folder" / "x.ini");
    IniFile::Batch batch(ini);
    batch.WriteString("A", "k", "v");
    EXPECT_FALSE(batch.Commit());
}

TEST(IniBatch, TwoProcessesCommittingAtOnceLoseNoKey) {
    TempDir t;
    auto file = t.path() / "shared.ini";
    constexpr int kRounds = 30, kKeys = 50;
    auto run = [&](const std::string& section) {
        IniFile ini(file);
        for (int r = 0; r < kRounds; ++r) {
            IniFile::Batch batch(ini);
            for (int k = 0; k < kKeys; ++k)
                batch.WriteInteger(section + std::to_string(r), "K" + std::to_string(k), k);
            if (!batch.Commit()) return false;
        }
        return true;
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(run("Child") ? 0 : 1);
    EXPECT_TRUE(run("Parent"));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    IniFile check(file);
    EXPECT_EQ(check.ReadSections().size(), static_cast<std::size_t>(2 * kRounds));
    for (const char* who : {"Child", "Parent"})
        for (int r = 0; r < kRounds; ++r)
            EXPECT_EQ(check.ReadSection(who + std::to_string(r)).size(), static_cast<std::size_t>(kKeys));
}

// A child commits two large batches by turns and says so through a pipe after each; the parent kills it
// after a few commits, while the next one is under way. The file must hold one batch or the other, whole.
TEST(IniBatch, AProcessKilledMidBatchLeavesTheOldOrTheNewFile) {
    TempDir t;
    constexpr int kKeys = 3000;
    auto fill = [](IniFile::Batch& batch, char tag) {
        for (int k = 0; k < kKeys; ++k)
            batch.WriteString("AdressManager", "Adresse" + std::to_string(k), tag + std::to_string(k));
    };
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
        IniFile reference(t.path() / ("ref" + std::to_string(i) + ".ini"));
        IniFile::Batch batch(reference);
        fill(batch, i ? 'b' : 'a');
        ASSERT_TRUE(batch.Commit());
        texts[i] = *fs::readFile(reference.fileName());
    }
    for (int round = 0; round < 6; ++round) {
        auto file = t.path() / ("killed" + std::to_string(round) + ".ini");
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            IniFile ini(file);
            for (int n = 0;; ++n) {
                IniFile::Batch batch(ini);
                fill(batch, n % 2 ? 'b' : 'a');
                if (!batch.Commit()) ::_exit(1);
                if (::write(pipeFds[1], "c", 1) != 1) ::_exit(1);
            }
        }
        ::close(pipeFds[1]);
        char c = 0;
        for (int n = 0; n < 1 + round; ++n)
            ASSERT_EQ(::read(pipeFds[0], &c, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string now = fs::readFile(file).value_or("<none>");
        EXPECT_TRUE(now == texts[0] || now == texts[1])
            << "round " << round << ": " << now.size() << " bytes";
        EXPECT_EQ(IniFile(file).ReadSection("AdressManager").size(), static_cast<std::size_t>(kKeys));
    }
}
