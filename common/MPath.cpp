/*
 * Keeps the program's paths in one global record, which the setters fill and the getters copy out.
 * Folders lose their trailing separators on the way in, so that ProjectDataDir can join folder and
 * name with a single "/". The record starts out empty, so a getter called before its setter
 * returns empty text.
 */
#include "common/MPath.h"

TMGlobalRecord MGlobalRecord;

namespace {
std::string withoutTrailingSeparator(std::string dir) {
    // The size test keeps the root "/" whole, while "/p//" becomes "/p".
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return dir;
}

// Points into the global record, so that SetExchangeFile and GetExchangeFile share one mapping of
// kinds.
std::string* exchangeFileOf(int kind) {
    switch (kind) {
    case ExchangeEthernet:
        return &MGlobalRecord.EthernetExchangeFile;
    case ExchangeProfibus:
        return &MGlobalRecord.ProfibusExchangeFile;
    case ExchangeCpu:
        return &MGlobalRecord.CpuExchangeFile;
    default:
        return nullptr;
    }
}
} // namespace

void SetProjectPath(const std::string& dir, const std::string& file) {
    MGlobalRecord.ProjectDir = withoutTrailingSeparator(dir);
    MGlobalRecord.ProjectFile = file;
}

void GetProjectPath(std::string& dir, std::string& file) {
    dir = MGlobalRecord.ProjectDir;
    file = MGlobalRecord.ProjectFile;
}

void SetProgramDir(const std::string& dir) {
    MGlobalRecord.ProgramDir = withoutTrailingSeparator(dir);
}

std::string GetProgramDir() {
    return MGlobalRecord.ProgramDir;
}

void SetExchangeFile(const std::string& dir, const std::string& file, int kind) {
    MGlobalRecord.ExchangeDir = withoutTrailingSeparator(dir);
    if (auto* f = exchangeFileOf(kind)) *f = file;
}

void GetExchangeFile(std::string& dir, std::string& file, int kind) {
    dir = MGlobalRecord.ExchangeDir;
    if (auto* f = exchangeFileOf(kind)) file = *f;
}

std::string ProjectDataDir() {
    const auto& file = MGlobalRecord.ProjectFile;
    // The extension is taken as four characters, whatever the name; a shorter name leaves nothing.
    std::string stem = file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
    // With an empty stem the result is the project folder followed by "/".
    return MGlobalRecord.ProjectDir + "/" + stem;
}
