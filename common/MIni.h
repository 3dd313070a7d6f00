// The program INI file "topaxa.ini" in the program folder, opened once at start-up and kept to the end.
// Every read gives its default when the file, section or key is missing; every write goes to the file at
// once. Other units read and write their own sections through ProgramIni directly.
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
// Writes Language after the loaded library, then the recent projects. Called when the main window closes.
void WriteProgramIni();

// The project lifecycle keeps the recent projects of the File menu; it installs these at start-up.
struct RecentProjectHooks {
    std::function<void()> read;
    std::function<void()> write;
};
void SetRecentProjectHooks(RecentProjectHooks hooks);
