#include "platform/fs/fs.h"

#include <gtest/gtest.h>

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
