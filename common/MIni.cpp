#include "common/MIni.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "platform/fs/fs.h"

#include <cstdio>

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
    auto marker = platform::fs::findCaseInsensitive(dir, "english.ini");
    const char* language = "English";
    if (!marker) {
        marker = platform::fs::findCaseInsensitive(dir, "german.ini");
        language = "German";
    }
    if (marker) {
        // A marker whose language cannot be stored stays for the next start; this start uses it anyway.
        if (ProgramIni->WriteString("Parameter", "Language", language))
            platform::fs::deleteFile(*marker);
        else
            std::fprintf(stderr, "%s cannot be written: the language marker %s stays for the next start\n",
                         ProgramIni->fileName().c_str(), marker->c_str());
        ApplyLanguage(language);
    } else {
        ApplyLanguage(ProgramIni->ReadString("Parameter", "Language", "German"));
    }
    if (recentProjects.read) recentProjects.read();
}

void ShowIniWriteError(const platform::ini::IniFile& file) {
    ShowMessageByIdFmt(MsgNo(5350), file.fileName().string());
}

bool WriteProgramIni() {
    if (!ProgramIni) return true;
    platform::ini::IniFile::Batch settings(*ProgramIni);
    if (MGlobalRecord.LanguageLibrary == "Englisch.Dll")
        settings.WriteString("Parameter", "Language", "English");
    else if (MGlobalRecord.LanguageLibrary == "Deutsch.Dll")
        settings.WriteString("Parameter", "Language", "German");
    if (recentProjects.write) recentProjects.write(settings);
    return settings.Commit();
}
