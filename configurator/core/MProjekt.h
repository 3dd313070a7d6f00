// The project file and the project lifecycle. A project is an INI-style project file "<name>.kpj" and,
// beside it, the data directory "<name>" with the project's tables. New and open, close, save as (a copy
// under a new name), the four recent projects of the File menu and the external make file with which
// another program names a project.
#pragma once

#include "platform/ini/ini.h"
#include "platform/ui/Menu.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

// The INI file of the external make file last opened, or none.
extern std::unique_ptr<platform::ini::IniFile> ExternalMakeFile;

// The four recent projects, slot 0 the most recent: full paths, or "Leer" for an empty slot.
inline constexpr const char* EmptySlot = "Leer";
extern std::array<std::string, 4> RecentProjects;

// Writes PARAM/Version into the file at path, creating it; 0 or 5302.
int CreateProjectFile(const std::string& path);
// Writes PARAM/TOPOLOGIE into the project folder's file: code 1 "EthernetLan", 2 "ProfibusLan", 4 "CPULan".
void WriteTopology(const std::string& file, int code);
// Reads PARAM/TOPOLOGIE of the project folder's file; missing, the name of the bus type ticked now.
std::string ReadTopology(const std::string& file);
// Creates the data directory; 0, or 5302 when that fails or it exists already.
int CreateProjectDataDir();

// New and Open (ask: with the file dialog), or the project path already set (recent list, make file).
// A project whose data directory is read-only opens for reading and says so once (7020). An open project's
// data directory is held against every other program until it is closed: a project that another program
// holds is not opened, and the program is named (7382, 7384); so is one whose hold file cannot be taken
// where it belongs (5720: a folder, a link, a FIFO, a file this user may not read at its name). Every change
// of the open project's tables checks that the hold still stands: once its file was replaced or removed
// (another program may hold the project since), the change is refused (5761) and nothing changes. A project
// chosen in a folder that does not exist is named (5723), and the project that is open stays so. `opened`
// runs once the project is open, before its bus type is read.
void OpenProject(bool ask, const std::function<void()>& opened = {});
// The file by which a program holds a project's data directory: in the directory itself, where every
// program on the project meets it, whoever runs it.
extern const char* const ProjectHoldFile;
// The file in the runtime folder that holds a data directory that cannot take ProjectHoldFile (a read-only
// medium, or one still to be made); only this user's programs of this runtime folder meet it.
std::string ProjectHoldName(const std::string& dataDir);
// The open project's data directory cannot be written (a read-only folder or file system).
bool ProjectIsReadOnly();
void CloseProject();
void SaveProjectAs();
// Empties the data directory (files only).
void DeleteProjectFiles();
void AddRecentProject();
void RecentProjectClick(platform::ui::MenuItem& item);
// Opens the project a make file names; a make file that does not exist (7380) or cannot be read (7381,
// with the reason) is named, nothing is made or written, and the project that is open stays so.
void OpenExternalMakeFile(const std::string& path);

// The recent-list halves of ReadProgramIni and WriteProgramIni (installed as MIni's hooks).
void ReadRecentProjects();
void WriteRecentProjects(platform::ini::IniFile::Batch& settings);

// True when the project file name leaves a data directory of its own once its last four characters are
// removed ("a.kpj" gives "a"; "x.kp", ".kpj" or "..kpj" would give the project folder or its parent).
bool HasOwnDataDir(const std::string& projectFile);
// The project file's full path: ProjectDir, a separator, ProjectFile.
std::string ProjectFilePath();
