// The program INI file "topaxa.ini" in the program folder, opened once at start-up and kept to the end.
// Every read gives its default when the file, section or key is missing; every write goes to the file at
// once, a run of keys in one batch. Other units read and write their own sections through ProgramIni
// directly.
#pragma once

#include "platform/ini/ini.h"

#include <functional>
#include <memory>

extern std::unique_ptr<platform::ini::IniFile> ProgramIni;

inline constexpr const char* ProgramIniName = "topaxa.ini";

// The settings files of the program folder that hold a program's [Parameter] Language: Topaxa's (shared
// with Qevano), Velmo's and Corla's.
inline constexpr const char* LanguageSettingsFiles[] = {ProgramIniName, "velmo.ini", "corla.ini"};

// The installation's language marker: "english.ini" (else "german.ini", in any case of its letters) in the
// program folder sets the language of every program of the folder once. The first program to find it
// writes the language into `own` (its settings file) and into every other file of LanguageSettingsFiles,
// then deletes the markers, German ones first: with both there English wins, and a German marker never
// stays behind alone to turn the next start German. The programs started later read the language from
// their own files. Gives the marker's language ("English", "German"), or "" without a marker. A marker
// that cannot be taken whole (a settings file that cannot be written, a marker that cannot be deleted) is
// named on standard error and stays for the next start (the English one with a German one that stays),
// and this start takes its language all the same; a folder of a marker's name is named and is no marker.
std::string TakeLanguageMarker(const std::filesystem::path& programDir, platform::ini::IniFile& own);

// Creates ProgramIni for the program folder's "topaxa.ini".
void OpenProgramIni();
// Handles the language marker files, reads Language and applies it, then reads the recent projects.
void ReadProgramIni();
// Writes Language after the loaded library and the recent projects, in one batch. Called when the main
// window closes; false when the file could not be written (the caller tells the user).
[[nodiscard]] bool WriteProgramIni();

// Tells the user that a settings file could not be written (message 5350 with the file's path).
void ShowIniWriteError(const platform::ini::IniFile& file);

// The project lifecycle keeps the recent projects of the File menu; it installs these at start-up.
struct RecentProjectHooks {
    std::function<void()> read;
    std::function<void(platform::ini::IniFile::Batch&)> write; // adds its keys to the settings' batch
};
void SetRecentProjectHooks(RecentProjectHooks hooks);
