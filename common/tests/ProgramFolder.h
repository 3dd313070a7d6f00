// A temporary program folder with language libraries in "Language", set as the program folder of the
// paths record for the lifetime of the object.
#pragma once

#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

class ProgramFolder {
public:
    ProgramFolder() {
        std::filesystem::create_directories(dir.path() / "Language");
        MGlobalRecord = TMGlobalRecord{};
        SetProgramDir(dir.path().string());
        ProgramIni.reset();
    }
    ~ProgramFolder() {
        UnloadLanguageDll();
        MGlobalRecord = TMGlobalRecord{};
        ProgramIni.reset();
    }
    // Copies a built library into Language/ under the given file name.
    void installLibrary(const std::filesystem::path& built, const std::string& asName) {
        ASSERT_TRUE(platform::fs::copyFile(built, dir.path() / "Language" / asName)) << built;
    }
    void installRealLibraries() {
        installLibrary(std::filesystem::path(SUITE_DIR) / "Language" / "Deutsch.so", "Deutsch.so");
        installLibrary(std::filesystem::path(SUITE_DIR) / "Language" / "Englisch.so", "Englisch.so");
    }
    void installTestLibrary(const std::string& asName) {
        installLibrary(std::filesystem::path(TEST_LANGUAGE_DIR) / "Testsprache.so", asName);
    }
    std::filesystem::path path() const { return dir.path(); }

    platform::fs::TempDir dir{"programfolder"};
};
