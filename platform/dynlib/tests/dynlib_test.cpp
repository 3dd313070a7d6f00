/*
 * Checks the mapping of names to files, then real loading against the probe library in PROBE_DIR,
 * and last the loads that must fail. The probe is asked for in several spellings, so these tests
 * also cover the lookup that ignores case.
 */
#include "platform/dynlib/dynlib.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

using namespace platform::dynlib;

TEST(Dynlib, MapsSystemNamesToFiles) {
    struct Case {
        const char* system;
        const char* file;
    } cases[] = {{"wenlo.dll", "wenlo.so"},
                 {"Deutsch.Dll", "Deutsch.so"},
                 {"tpx32.DLL", "tpx32.so"},
                 {"Tamso", "Tamso.so"},
                 {"x.so", "x.so"}};
    for (auto& c : cases)
        EXPECT_EQ(libraryFileName(c.system), c.file) << c.system;
    EXPECT_EQ(programFileName("VELMO.EXE"), "velmo");
}

TEST(Dynlib, LoadsByNameInAnyCaseAndBindsEntryPoints) {
    // The name becomes "PROBE.so", which matches Probe.so only through the lookup that ignores
    // case.
    auto lib = Library::load(PROBE_DIR, "PROBE.DLL");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    auto add = lib.bind<int (*)(int, int)>("ProbeAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(lib.symbol("Missing"), nullptr);
    Library moved = std::move(lib);
    // Reading the moved-from object is intended: the move must leave it without a handle, or both
    // would close the same one.
    EXPECT_FALSE(lib.loaded());
    EXPECT_TRUE(moved.loaded());
}

TEST(Dynlib, FolderOfAnAddressIsTheFolderOfItsLibrary) {
    auto lib = Library::load(PROBE_DIR, "Probe.dll");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    // Paths compare by spelling, so PROBE_DIR must be written without a trailing slash.
    EXPECT_EQ(platform::dynlib::folderOf(lib.symbol("ProbeAdd")), std::filesystem::path(PROBE_DIR));
    int local = 0;
    EXPECT_TRUE(platform::dynlib::folderOf(&local).empty()) << "a stack address belongs to no library";
}

TEST(Dynlib, MissingOrTruncatedLibraryDoesNotLoad) {
    platform::fs::TempDir t;
    EXPECT_FALSE(Library::load(t.path(), "Nothing.dll").loaded());
    auto whole = platform::fs::readFile(std::string(PROBE_DIR) + "/Probe.so");
    ASSERT_TRUE(whole);
    // A third of the file still begins like a shared object, but data its headers point to is cut
    // off. The load has to be refused with a reason, not fault.
    ASSERT_TRUE(platform::fs::atomicReplace(t.path() / "Cut.so", whole->substr(0, whole->size() / 3)));
    auto cut = Library::load(t.path(), "Cut.dll");
    EXPECT_FALSE(cut.loaded());
    EXPECT_FALSE(cut.error().empty());
    EXPECT_EQ(cut.symbol("ProbeAdd"), nullptr);
}
