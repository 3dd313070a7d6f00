// A program folder with the real language libraries and an empty GSD folder ("GSD/Deutsch"), scripted
// message boxes, and helpers that write small GSD files into it.
#pragma once

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/profibus/ProfiDP.h"
#include "platform/fs/fs.h"
#include "platform/ui/MessageBoxService.h"

#include <gtest/gtest.h>

#include <fstream>

class GsdFolder : public ::testing::Test {
protected:
    platform::fs::TempDir program{"gsd-program"};
    platform::ui::ScopedScriptedBoxes boxes;
    std::filesystem::path gsdDir;

    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(program.path() / "Language");
        for (auto lib : {"Deutsch.so", "Englisch.so"})
            ASSERT_TRUE(platform::fs::copyFile(fs::path(SUITE_DIR) / "Language" / lib,
                                               program.path() / "Language" / lib));
        SetProgramDir(program.path().string());
        MGlobalRecord.LanguageLibrary = "Deutsch.Dll";
        MGlobalRecord.GsdDir = "\\GSD\\Deutsch";
        LoadLanguageDll();
        gsdDir = program.path() / "GSD" / "Deutsch";
        fs::create_directories(gsdDir);
        GSDSlave = TGSDSlave{};
        GSDModul.ClearParameterBuffer();
        GSDModul.ParamRowCount = 0;
        GSDModul.SlotPosition = nullptr;
        ProfiAdress.ResetPool();
    }
    void TearDown() override {
        UnloadLanguageDll();
        MGlobalRecord = TMGlobalRecord{};
    }

    // Writes a GSD file into the GSD folder, lines ended by CR LF; returns its path.
    std::filesystem::path gsd(const std::string& name, const std::string& text) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        const auto path = gsdDir / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << crlf;
        return path;
    }

    std::vector<std::string> shownTexts() {
        std::vector<std::string> out;
        for (const auto& b : boxes->shown)
            out.push_back(b.text);
        return out;
    }
};
