#include "platform/fs/fs.h"
#include "platform/fs/names.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sys/stat.h>

using namespace platform::fs;

TEST(Fs, FindsExistingFilesWhateverTheirCase) {
    TempDir t;
    ASSERT_TRUE(atomicReplace(t.path() / "Lans.db", "x"));
    EXPECT_EQ(resolve(t.path(), "LANS.DB").filename(), "Lans.db");
    EXPECT_EQ(resolve(t.path(), "S0.db").filename(), "S0.db"); // new files keep the given spelling
    EXPECT_FALSE(findCaseInsensitive(t.path(), "LANS.MB"));
    stdfs::create_directories(t.path() / "gsd" / "deutsch");
    EXPECT_EQ(resolvePath(t.path(), fromWindowsRelative("\\GSD\\Deutsch")), t.path() / "gsd" / "deutsch");
}

TEST(Fs, AtomicReplaceKeepsPermissionsAndLeavesNoTemporaries) {
    TempDir t;
    auto f = t.path() / "topaxa.ini";
    ASSERT_TRUE(atomicReplace(f, "one"));
    ::chmod(f.c_str(), 0600);
    ASSERT_TRUE(atomicReplace(f, "two"));
    EXPECT_EQ(*readFile(f), "two");
    struct stat st {};
    ::stat(f.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] auto& e : stdfs::directory_iterator(t.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Fs, FailedReplaceLeavesTheOldFile) {
    TempDir t;
    EXPECT_FALSE(atomicReplace(t.path() / "missing-dir" / "f", "x"));
    auto f = t.path() / "f";
    ASSERT_TRUE(atomicReplace(f, "old"));
    if (::geteuid() != 0) { // root writes into read-only folders anyway
        ::chmod(t.path().c_str(), 0500);
        EXPECT_FALSE(atomicReplace(f, "new"));
        ::chmod(t.path().c_str(), 0700);
        EXPECT_EQ(*readFile(f), "old");
    }
}

TEST(Fs, CopyDeleteAndWindowsFolders) {
    TempDir t;
    ASSERT_TRUE(atomicReplace(t.path() / "a", "data"));
    ASSERT_TRUE(copyFile(t.path() / "a", t.path() / "b"));
    EXPECT_EQ(*readFile(t.path() / "b"), "data");
    EXPECT_TRUE(deleteFile(t.path() / "b"));
    EXPECT_TRUE(deleteFile(t.path() / "b"));
    EXPECT_FALSE(platform::fs::exists(t.path() / "b"));
    EXPECT_FALSE(readFile(t.path() / "b"));
    EXPECT_EQ(fromWindowsRelative("\\Help\\topaxa_d.HLP"), stdfs::path("Help/topaxa_d.HLP"));
    EXPECT_TRUE(iequals("Deutsch.Dll", "DEUTSCH.DLL"));
}

// Lookups without regard to case in a folder that stays as it is read it once (a project's tables each look
// for their companions), and see every change at once: a name made, renamed or removed, also right after
// the folder was read. Two names that differ only in case give the one spelled as asked, else the first in
// name order. The folder counts as settled on a clock of the test's own.
TEST(Fs, LookupsReadAnUnchangedFolderOnceAndSeeEveryChangeAtOnce) {
    TempDir t;
    for (const char* name : {"K0.db", "k1.DB", "M0.db", "m0.DB"})
        ASSERT_TRUE(atomicReplace(t.path() / name, "x"));
    setFolderClock([] { return std::numeric_limits<std::int64_t>::max() / 2; }); // long after every change
    const std::uint64_t before = folderReads();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(findCaseInsensitive(t.path(), "K0.px"));
    EXPECT_EQ(resolve(t.path(), "K1.db").filename(), "k1.DB");
    EXPECT_EQ(resolve(t.path(), "M0.DB").filename(), "M0.db"); // the first in name order
    EXPECT_EQ(resolve(t.path(), "m0.DB").filename(), "m0.DB"); // the spelling asked for
    if (keepsFolderNames(t.path())) {
        EXPECT_EQ(folderReads() - before, 1u);
    }

    const struct {
        const char* what;
        std::function<void()> change;
        const char* found; // what a lookup of "k0.PX" finds now
    } steps[] = {
        {"made", [&] { ASSERT_TRUE(atomicReplace(t.path() / "K0.PX", "i")); }, "K0.PX"},
        {"renamed", [&] { stdfs::rename(t.path() / "K0.PX", t.path() / "k0.px"); }, "k0.px"},
        {"a second spelling", [&] { ASSERT_TRUE(atomicReplace(t.path() / "K0.px", "i")); }, "K0.px"},
        {"removed", [&] { stdfs::remove(t.path() / "K0.px"); }, "k0.px"},
        {"removed too", [&] { stdfs::remove(t.path() / "k0.px"); }, nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        const auto found = findCaseInsensitive(t.path(), "k0.PX");
        EXPECT_EQ(found ? found->filename().string() : std::string("<none>"), s.found ? s.found : "<none>");
    }

    // A folder that changed just now is read again at each lookup: a change within the same tick of its
    // clock would not show.
    setFolderClock([] { return std::int64_t{0}; });
    const std::uint64_t fresh = folderReads();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(findCaseInsensitive(t.path(), "K0.px"));
    EXPECT_EQ(folderReads() - fresh, 3u);
    setFolderClock(nullptr);
}
