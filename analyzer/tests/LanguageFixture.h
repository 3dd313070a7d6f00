// Loads the suite's English language library from the program folder, so decoder texts by number read
// as the user sees them.
#pragma once

#include "common/MLanguage.h"
#include "common/MPath.h"

#include <gtest/gtest.h>

class EnglishTexts : public ::testing::Test {
protected:
    void SetUp() override {
        MGlobalRecord = TMGlobalRecord{};
        SetProgramDir(SUITE_DIR);
        MGlobalRecord.LanguageLibrary = "Englisch.Dll";
        LoadLanguageDll();
        ASSERT_TRUE(LanguageLibraryHandle.loaded());
    }
    void TearDown() override {
        UnloadLanguageDll();
        MGlobalRecord = TMGlobalRecord{};
    }
};
