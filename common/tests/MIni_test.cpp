/*
 * Checks how marker files and the settings file choose the language library, and how settings go
 * back to disk. Each test creates its own ProgramFolder first, places files in it and then calls
 * start(), which fills MGlobalRecord. Results are read from there, from ProgramIni or from the
 * file through a second IniFile.
 */
#include "common/MIni.h"

#include "ProgramFolder.h"
#include "platform/ui/MessageBoxService.h"

#include <gtest/gtest.h>

namespace {
// Dropping the old ProgramIni makes a repeated call read again what the previous one left on disk,
// as a restarted program would.
void start() {
    ProgramIni.reset();
    OpenProgramIni();
    ReadProgramIni();
}
} // namespace

TEST(ProgramIni, MarkerFilesSetTheLanguageOnceEach) {
    ProgramFolder folder;
    ASSERT_TRUE(platform::fs::atomicReplace(folder.path() / "english.ini", ""));
    ASSERT_TRUE(platform::fs::atomicReplace(folder.path() / "german.ini", ""));

    start(); // both markers: English wins, both go
    EXPECT_EQ(MGlobalRecord.LanguageLibrary, "Englisch.Dll");
    EXPECT_FALSE(platform::fs::exists(folder.path() / "english.ini"));
    EXPECT_FALSE(platform::fs::exists(folder.path() / "german.ini"));

    start(); // and English it stays
    EXPECT_EQ(MGlobalRecord.LanguageLibrary, "Englisch.Dll");

    ASSERT_TRUE(platform::fs::atomicReplace(folder.path() / "german.ini", ""));
    start(); // a German marker alone
    EXPECT_EQ(MGlobalRecord.LanguageLibrary, "Deutsch.Dll");
    EXPECT_EQ(MGlobalRecord.GsdDir, "\\GSD\\Deutsch");
    EXPECT_FALSE(platform::fs::exists(folder.path() / "german.ini"));
    EXPECT_EQ(ProgramIni->ReadString("Parameter", "Language", ""), "German");
}

TEST(ProgramIni, UnknownLanguageSelectsNoLibrary) {
    ProgramFolder folder;
    folder.installRealLibraries();
    ASSERT_TRUE(platform::fs::atomicReplace(folder.path() / "topaxa.ini", "[Parameter]\nLanguage=Klingon\n"));
    start();
    EXPECT_TRUE(MGlobalRecord.LanguageLibrary.empty());
    platform::ui::ScopedScriptedBoxes boxes;
    LoadLanguageDll();
    EXPECT_EQ(boxes->shown.size(), 1u); // the library box of a missing language
}

TEST(ProgramIni, MissingFileDefaultsToGermanAndWriteBackKeepsOtherSections) {
    ProgramFolder folder;
    int reads = 0, writes = 0;
    SetRecentProjectHooks({[&] { ++reads; }, [&](platform::ini::IniFile::Batch&) { ++writes; }});
    start();
    EXPECT_EQ(MGlobalRecord.LanguageLibrary, "Deutsch.Dll");
    EXPECT_EQ(reads, 1);
    // This key is not held in MGlobalRecord, so it survives only if WriteProgramIni leaves other
    // sections alone.
    ASSERT_TRUE(ProgramIni->WriteString("WINDOWS", "MFormTop", "10"));
    MGlobalRecord.LanguageLibrary = "Englisch.Dll";
    ASSERT_TRUE(WriteProgramIni());
    EXPECT_EQ(writes, 1);
    platform::ini::IniFile check(folder.path() / "topaxa.ini");
    EXPECT_EQ(check.ReadString("Parameter", "Language", ""), "English");
    EXPECT_EQ(check.ReadInteger("WINDOWS", "MFormTop", 0), 10);
    // The hooks hold references to this test's counters, so they are removed before those go out
    // of scope.
    SetRecentProjectHooks({});
}
