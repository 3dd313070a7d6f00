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
