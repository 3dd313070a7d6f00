#include "common/MIni.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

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

std::string TakeLanguageMarker(const std::filesystem::path& programDir, platform::ini::IniFile& own) {
    std::optional<std::filesystem::path> marker;
    std::string language;
    for (auto [name, value] : {std::pair{"english.ini", "English"}, std::pair{"german.ini", "German"}}) {
        auto found = platform::fs::findCaseInsensitive(programDir, name);
        std::error_code ec;
        if (found && std::filesystem::is_directory(*found, ec)) {
            std::fprintf(stderr, "%s is a folder, not a language marker: it sets no language\n",
                         found->c_str());
            continue;
        }
        if (found) {
            marker = std::move(found);
            language = value;
            break;
        }
    }
    if (!marker) return {};
    // Every program's file first; the marker goes only when each of them holds the language.
    bool written = true;
    for (const char* name : LanguageSettingsFiles) {
        // The program's own file (in the program folder, too) is written through its own object.
        const std::string ownName = own.fileName().filename().string();
        const bool isOwn =
            std::equal(ownName.begin(), ownName.end(), name, name + std::strlen(name), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            });
        std::optional<platform::ini::IniFile> other;
        if (!isOwn) other.emplace(platform::fs::resolve(programDir, name));
        platform::ini::IniFile& file = isOwn ? own : *other;
        if (!file.WriteString("Parameter", "Language", language)) {
            const std::string why = file.ReadProblem();
            std::fprintf(stderr,
                         "%s cannot be written%s%s: the language marker %s stays for the next start\n",
                         file.fileName().c_str(), why.empty() ? "" : ": ", why.c_str(), marker->c_str());
            written = false;
        }
    }
    if (written && !platform::fs::deleteFile(*marker))
        std::fprintf(
            stderr,
            "the language marker %s cannot be deleted: it sets the language %s again at the next start\n",
            marker->c_str(), language.c_str());
    return language;
}

void ReadProgramIni() {
    if (!ProgramIni) OpenProgramIni();
    const std::string marked = TakeLanguageMarker(GetProgramDir(), *ProgramIni);
    ApplyLanguage(marked.empty() ? ProgramIni->ReadString("Parameter", "Language", "German") : marked);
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
