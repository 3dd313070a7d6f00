#include "common/MIni.h"

#include "common/MLanguage.h"
#include "common/MPath.h"
#include "platform/fs/fs.h"

std::unique_ptr<platform::ini::IniFile> ProgramIni;

namespace {
RecentProjectHooks recentProjects;
}

void SetRecentProjectHooks(RecentProjectHooks hooks) {
    recentProjects = std::move(hooks);
}

void OpenProgramIni() {
    ProgramIni =
        std::make_unique<platform::ini::IniFile>(std::filesystem::path(GetProgramDir()) / ProgramIniName);
}

void ReadProgramIni() {
    if (!ProgramIni) OpenProgramIni();
    // A marker file beside the program sets the language once; "english.ini" wins when both are there.
    const std::filesystem::path dir = GetProgramDir();
    if (auto english = platform::fs::findCaseInsensitive(dir, "english.ini")) {
        ProgramIni->WriteString("Parameter", "Language", "English");
        platform::fs::deleteFile(*english);
    } else if (auto german = platform::fs::findCaseInsensitive(dir, "german.ini")) {
        ProgramIni->WriteString("Parameter", "Language", "German");
        platform::fs::deleteFile(*german);
    }
    ApplyLanguage(ProgramIni->ReadString("Parameter", "Language", "German"));
    if (recentProjects.read) recentProjects.read();
}

void WriteProgramIni() {
    if (!ProgramIni) return;
    if (MGlobalRecord.LanguageLibrary == "Englisch.Dll")
        ProgramIni->WriteString("Parameter", "Language", "English");
    else if (MGlobalRecord.LanguageLibrary == "Deutsch.Dll")
        ProgramIni->WriteString("Parameter", "Language", "German");
    if (recentProjects.write) recentProjects.write();
}
