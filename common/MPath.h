// The program-wide paths record and its accessors.
#pragma once

#include <string>

// Exchange kinds: the node type of the record that is exported or imported.
enum ExchangeKind : int { ExchangeEthernet = 1, ExchangeProfibus = 7, ExchangeCpu = 10 };

struct TMGlobalRecord {
    std::string ProjectDir;  // folder of the project file, without trailing separator
    std::string ProjectFile; // name of the project file, without folder
    std::string ProgramDir;  // folder of the program, without trailing separator
    std::string ExchangeDir; // one import/export folder for every exchange kind
    std::string EthernetExchangeFile;
    std::string ProfibusExchangeFile;
    std::string CpuExchangeFile;
    std::string GsdDir;          // "\GSD\Deutsch" or "\GSD\Englisch", below the program folder
    std::string LanguageLibrary; // "Deutsch.Dll" or "Englisch.Dll"; empty until a language is chosen
    unsigned char ProjectOpen = 0;
};

// The one instance for the whole run.
extern TMGlobalRecord MGlobalRecord;

void SetProjectPath(const std::string& dir, const std::string& file);
void GetProjectPath(std::string& dir, std::string& file);
void SetProgramDir(const std::string& dir);
std::string GetProgramDir();
// Stores dir as the exchange folder and file as the exchange file of the kind (1, 7 or 10); another kind
// changes only the folder.
void SetExchangeFile(const std::string& dir, const std::string& file, int kind);
// Returns the exchange folder, and the exchange file of the kind; for another kind `file` stays as it was.
void GetExchangeFile(std::string& dir, std::string& file, int kind);
// The project's data directory: the project folder and the project file name less its last four
// characters ("cp.kpj" in /p gives /p/cp).
std::string ProjectDataDir();
