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
#include <string_view>
#include <utility>
#include <vector>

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

namespace {
// Every entry of the folder named `name` in any case ("german.ini", "German.INI"): a copy from Windows may
// bring more than one.
std::vector<std::filesystem::path> EveryCaseOf(const std::filesystem::path& dir, std::string_view name) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (platform::fs::iequals(it->path().filename().string(), name)) found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}
} // namespace

std::string TakeLanguageMarker(const std::filesystem::path& programDir, platform::ini::IniFile& own) {
    // The markers of each language, English first: it wins where both are there, at this start and at
    // every later one, so a German marker goes with the English one and never outlives it.
    std::vector<std::filesystem::path> markers[2];
    std::string language;
    const std::pair<const char*, const char*> names[] = {{"english.ini", "English"},
                                                         {"german.ini", "German"}};
    for (std::size_t k = 0; k < 2; ++k)
        for (auto& found : EveryCaseOf(programDir, names[k].first)) {
            std::error_code ec;
            if (std::filesystem::is_directory(found, ec)) {
                std::fprintf(stderr, "%s is a folder, not a language marker: it sets no language\n",
                             found.c_str());
                continue;
            }
            markers[k].push_back(std::move(found));
            if (language.empty()) language = names[k].second;
        }
    if (language.empty()) return {};
    const std::filesystem::path& marker = markers[0].empty() ? markers[1].front() : markers[0].front();
    // Every program's file first; the markers go only when each of them holds the language.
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
                         file.fileName().c_str(), why.empty() ? "" : ": ", why.c_str(), marker.c_str());
            written = false;
        }
    }
    if (!written) return language;
    // The German markers go before the English ones: where one of them stays, the English marker stays
    // too, so the next start takes English again rather than the German marker left alone.
    for (auto k : {1, 0})
        for (const auto& m : markers[k])
            if (!platform::fs::deleteFile(m)) {
                std::fprintf(stderr,
                             "the language marker %s cannot be deleted: it sets the language %s again at the "
                             "next start\n",
                             m.c_str(), language.c_str());
                if (k == 1) return language;
            }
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
