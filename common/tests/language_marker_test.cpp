// The installation's language marker in every form it can take in the program folder: the first program
// to start takes it for the settings file of every program of the folder (Topaxa's and Qevano's, Velmo's,
// Corla's) and deletes it; a marker that cannot be taken whole is named on standard error and stays, and
// the start that found it takes its language all the same.
#include "common/MIni.h"

#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string language(const fs::path& file) {
    return platform::ini::IniFile(file).ReadString("Parameter", "Language", "<none>");
}

// How a marker "english.ini" (or another name) lies in the folder.
enum class Form { Empty, WithText, OtherCase, Fifo, DanglingLink, Folder };

void make(const fs::path& dir, Form form) {
    switch (form) {
    case Form::Empty:
        ASSERT_TRUE(platform::fs::atomicReplace(dir / "english.ini", ""));
        break;
    case Form::WithText:
        ASSERT_TRUE(platform::fs::atomicReplace(dir / "english.ini", "[Parameter]\r\nLanguage=German\r\n"));
        break;
    case Form::OtherCase:
        ASSERT_TRUE(platform::fs::atomicReplace(dir / "English.INI", ""));
        break;
    case Form::Fifo:
        ASSERT_EQ(::mkfifo((dir / "english.ini").c_str(), 0600), 0);
        break;
    case Form::DanglingLink:
        fs::create_symlink(dir / "nowhere", dir / "english.ini");
        break;
    case Form::Folder:
        fs::create_directory(dir / "english.ini");
        break;
    }
}

// The names in the folder, sorted, separated by blanks.
std::string folderNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}

bool anyMarker(const fs::path& dir) {
    std::error_code ec;
    for (const char* name : {"english.ini", "English.INI"})
        if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found) return true;
    return false;
}

TEST(LanguageMarker, EveryFormIsTakenForEveryProgramOrNamed) {
    struct Case {
        const char* what;
        Form form;
        bool taken;
    } cases[] = {
        {"an empty file", Form::Empty, true},          {"a file with text", Form::WithText, true},
        {"another case", Form::OtherCase, true},       {"a FIFO", Form::Fifo, true},
        {"a dangling link", Form::DanglingLink, true}, {"a folder", Form::Folder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder;
        const fs::path dir = folder.path();
        // Velmo's file as the user left it, in German; Corla has none yet.
        ASSERT_TRUE(platform::fs::atomicReplace(dir / "velmo.ini",
                                                "[Parameter]\r\nLanguage=German\r\n[X]\r\nY=1\r\n"));
        make(dir, c.form);
        OpenProgramIni();
        testing::internal::CaptureStderr();
        const std::string taken = TakeLanguageMarker(dir, *ProgramIni);
        const std::string said = testing::internal::GetCapturedStderr();
        if (!c.taken) {
            EXPECT_EQ(taken, "");
            EXPECT_NE(said.find("is a folder, not a language marker"), std::string::npos) << said;
            EXPECT_TRUE(anyMarker(dir));
            EXPECT_EQ(language(dir / "topaxa.ini"), "<none>");
            continue;
        }
        EXPECT_EQ(said, "");
        EXPECT_EQ(taken, "English");
        EXPECT_FALSE(anyMarker(dir));
        for (const char* file : {"topaxa.ini", "velmo.ini", "corla.ini"})
            EXPECT_EQ(language(dir / file), "English") << file;
        EXPECT_EQ(ProgramIni->ReadString("Parameter", "Language", ""), "English");
        EXPECT_EQ(platform::ini::IniFile(dir / "velmo.ini").ReadString("X", "Y", ""), "1");
    }
}

// The first program takes the marker; the others, started after it, find their language in their files.
TEST(LanguageMarker, ProgramsStartedAfterTheFirstTakeItsLanguage) {
    ProgramFolder folder;
    const fs::path dir = folder.path();
    ASSERT_TRUE(platform::fs::atomicReplace(dir / "english.ini", ""));
    // Velmo first: its own settings file is velmo.ini.
    platform::ini::IniFile velmo(dir / "velmo.ini");
    EXPECT_EQ(TakeLanguageMarker(dir, velmo), "English");
    EXPECT_FALSE(fs::exists(dir / "english.ini"));
    // Topaxa (and Qevano) next, through their start-up.
    ProgramIni.reset();
    OpenProgramIni();
    ReadProgramIni();
    EXPECT_EQ(MGlobalRecord.LanguageLibrary, "Englisch.Dll");
    EXPECT_EQ(language(dir / "corla.ini"), "English");
}

// A settings file that cannot be read (NUL bytes in its text, a folder in its place) is never written
// over: the marker stays, named with the file and the reason, and the files that could be written hold the
// language already.
TEST(LanguageMarker, AMarkerThatCannotBeTakenWholeIsNamedAndStays) {
    const std::string unreadable = "[Parameter]\r\nLanguage=German" + std::string(1, '\0') + "\r\n";
    for (bool folderInPlace : {false, true}) {
        SCOPED_TRACE(folderInPlace ? "a folder" : "NUL bytes");
        ProgramFolder folder;
        const fs::path dir = folder.path();
        if (folderInPlace)
            fs::create_directory(dir / "corla.ini");
        else
            ASSERT_TRUE(platform::fs::atomicReplace(dir / "corla.ini", unreadable));
        ASSERT_TRUE(platform::fs::atomicReplace(dir / "german.ini", ""));
        OpenProgramIni();
        testing::internal::CaptureStderr();
        EXPECT_EQ(TakeLanguageMarker(dir, *ProgramIni), "German");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find((dir / "corla.ini").string() + " cannot be written: "), std::string::npos)
            << said;
        EXPECT_NE(
            said.find("the language marker " + (dir / "german.ini").string() + " stays for the next start"),
            std::string::npos)
            << said;
        EXPECT_TRUE(fs::exists(dir / "german.ini"));
        if (!folderInPlace) {
            EXPECT_EQ(platform::fs::readFile(dir / "corla.ini").value_or(""), unreadable);
        }
        EXPECT_EQ(language(dir / "topaxa.ini"), "German");
        EXPECT_EQ(language(dir / "velmo.ini"), "German");
    }
}

// English and German markers side by side, in every case of their names and one German marker twice, the
// settings files German before: every start follows the rule that English wins, the first by the markers,
// which all go, the next ones by the settings files. A German folder beside the English marker is no
// marker and stays.
TEST(LanguageMarker, WithBothMarkersEnglishWinsAtEveryStart) {
    const std::vector<std::vector<std::string>> forms = {
        {"english.ini", "german.ini"},
        {"English.INI", "german.ini"},
        {"english.ini", "GERMAN.INI"},
        {"ENGLISH.ini", "German.Ini"},
        {"english.ini", "german.ini", "German.INI"},
        {"english.ini", "English.INI", "german.ini"},
    };
    for (const auto& names : forms) {
        for (bool velmoFirst : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(names) + (velmoFirst ? ", Velmo first" : ", Topaxa first"));
            ProgramFolder folder;
            const fs::path dir = folder.path();
            for (const char* file : {"topaxa.ini", "velmo.ini", "corla.ini"})
                ASSERT_TRUE(platform::fs::atomicReplace(dir / file, "[Parameter]\r\nLanguage=German\r\n"));
            for (const auto& name : names)
                ASSERT_TRUE(platform::fs::atomicReplace(dir / name, ""));
            testing::internal::CaptureStderr();
            if (velmoFirst) {
                platform::ini::IniFile velmo(dir / "velmo.ini");
                EXPECT_EQ(TakeLanguageMarker(dir, velmo), "English");
            } else {
                OpenProgramIni();
                EXPECT_EQ(TakeLanguageMarker(dir, *ProgramIni), "English");
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(folderNames(dir), "Language corla.ini topaxa.ini velmo.ini") << "a marker stayed";
            for (int start = 0; start < 2; ++start) {
                ProgramIni.reset();
                OpenProgramIni();
                ReadProgramIni();
                EXPECT_EQ(MGlobalRecord.LanguageLibrary, "Englisch.Dll") << "start " << start + 2;
            }
            for (const char* file : {"topaxa.ini", "velmo.ini", "corla.ini"})
                EXPECT_EQ(language(dir / file), "English") << file;
        }
    }
    ProgramFolder folder;
    const fs::path dir = folder.path();
    ASSERT_TRUE(platform::fs::atomicReplace(dir / "english.ini", ""));
    fs::create_directory(dir / "german.ini");
    OpenProgramIni();
    testing::internal::CaptureStderr();
    EXPECT_EQ(TakeLanguageMarker(dir, *ProgramIni), "English");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is a folder, not a language marker"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "english.ini"));
    EXPECT_TRUE(fs::is_directory(dir / "german.ini"));
}

} // namespace
