#include "configurator/core/MProjekt.h"

#include "common/MConst.h"
#include "common/MException.h"
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/TableRefusal.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/EAMapForm.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/fs/userfile.h"
#include "platform/fs/writeblock.h"
#include "platform/table/transaction.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace stdfs = std::filesystem;

std::unique_ptr<platform::ini::IniFile> ExternalMakeFile;
std::array<std::string, 4> RecentProjects = {EmptySlot, EmptySlot, EmptySlot, EmptySlot};

namespace {

std::string joinPath(const std::string& dir, const std::string& file) {
    if (!dir.empty() && dir.back() == '/') return dir + file;
    return dir + "/" + file;
}

// A chosen path as folder (no trailing separator) and file name.
void splitPath(const std::string& path, std::string& folder, std::string& file) {
    stdfs::path p(path);
    file = p.filename().string();
    folder = p.parent_path().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return stdfs::is_regular_file(path, ec);
}

bool isDir(const std::string& path) {
    std::error_code ec;
    return stdfs::is_directory(path, ec);
}

// True when `inner` is the directory `outer` or lies below it.
bool isWithin(const std::string& inner, const std::string& outer) {
    std::error_code ec1, ec2;
    auto ci = stdfs::weakly_canonical(inner, ec1);
    auto co = stdfs::weakly_canonical(outer, ec2);
    if (ec1 || ec2) return inner == outer;
    auto [end, at] = std::mismatch(co.begin(), co.end(), ci.begin(), ci.end());
    return end == co.end();
}

platform::ui::MenuItem* recentItem(int slot) {
    return MForm
               ? MForm->MMenu_Datei.findChild<platform::ui::MenuItem>("RecentProject" + std::to_string(slot))
               : nullptr;
}

void showRecentItems() {
    for (int i = 0; i < 4; ++i) {
        auto* item = recentItem(i);
        if (!item) continue;
        const auto& slot = RecentProjects[static_cast<std::size_t>(i)];
        item->SetVisible(slot != EmptySlot);
        if (slot != EmptySlot) item->SetCaption(slot);
    }
}

const char* topologyText(BusType bus) {
    switch (bus) {
    case BusType::Ethernet:
        return "EthernetLan";
    case BusType::Profibus:
        return "ProfibusLan";
    default:
        return "CpuLan";
    }
}

// The open project's data folder, held against every other program for as long as it is open: the tree,
// the form and the address pool are copies of its tables that another program's change would make stale,
// and the next OK would write them over that change. The hold is the file ProjectHoldFile in the folder
// itself, so that every program on the project meets it, whoever runs it. A folder that cannot take that
// file (a read-only medium, a folder this user may not write that has none yet) is held in the runtime
// folder instead, which only this user's programs meet: this program cannot change such a project anyway.
// A folder still to be made is held there until it is made. Empty while no project is open; not owned where
// neither can take the hold (the project then opens without it).
std::unique_ptr<platform::fs::NamedHold> projectHold;
stdfs::path heldFolder;

stdfs::path folderOf(const std::string& dataDir) {
    std::error_code ec;
    const stdfs::path folder = stdfs::weakly_canonical(stdfs::absolute(dataDir, ec), ec);
    return ec ? stdfs::path(dataDir) : folder;
}

// Why the hold file cannot be taken in the data folder (`error`: the errno of its open), as the reason of
// 5720; empty where nothing lies at its name and the folder cannot take the file (a read-only medium, a
// folder this user may not write) or is still to be made: the hold then goes to the runtime folder. Anything
// else at the name (a folder, a link, a FIFO, a file this user may not read) may be another program's way
// of holding the project or a hand's mistake: the project is not opened beside it without a hold.
std::string holdFileProblem(const stdfs::path& folder, int error) {
    using platform::fs::Refusal;
    const auto at = platform::fs::openUserFile(folder / ProjectHoldFile, platform::fs::Want::File,
                                               platform::fs::Links::Refuse);
    switch (at.refusal()) {
    case Refusal::Missing: {
        const int why = at.error();
        std::error_code ec;
        if (!stdfs::is_directory(folder, ec) ||
            platform::fs::writeBlockOf(folder) == platform::fs::WriteBlock::ReadOnly)
            return {};
        return FormatMessageText(LoadMessage(MsgNo(7545)), FileErrorReason(why == ENOENT ? error : why));
    }
    case Refusal::Folder:
        return LoadMessage(MsgNo(7540));
    case Refusal::Link:
        return LoadMessage(MsgNo(7541));
    case Refusal::None:
        if (at.names() != 1) return LoadMessage(MsgNo(7543));
        break;
    case Refusal::Denied:
        return LoadMessage(MsgNo(7544));
    case Refusal::Failed:
        return FormatMessageText(LoadMessage(MsgNo(7545)), FileErrorReason(at.error()));
    default:
        return LoadMessage(MsgNo(7542));
    }
    if (error == EACCES || error == EPERM) return LoadMessage(MsgNo(7544));
    return FormatMessageText(LoadMessage(MsgNo(7545)), FileErrorReason(error));
}

// The hold of a data folder for this program (`taken`, this program's hold of it in the runtime folder, is
// kept where the folder still cannot take the hold); nullptr, after naming the program that holds it or
// what keeps the hold from its place, when another program holds it or the hold cannot be taken there.
std::unique_ptr<platform::fs::NamedHold>
holdFolder(const stdfs::path& folder, const std::string& project,
           std::unique_ptr<platform::fs::NamedHold> taken = nullptr) {
    using platform::fs::NamedHold;
    auto hold = std::make_unique<NamedHold>(ProjectHoldFile, folder, platform::fs::FileLock::Open::Everyone);
    NamedHold::State state = hold->tryAcquire();
    if (state == NamedHold::State::Unavailable) {
        if (const std::string problem = holdFileProblem(folder, hold->error()); !problem.empty()) {
            ShowMessageByIdFmt(MsgNo(5720), {project, (folder / ProjectHoldFile).string(), problem});
            return nullptr;
        }
        if (taken) return taken;
        hold = std::make_unique<NamedHold>(ProjectHoldName(folder.string()), platform::fs::runtimeDir());
        state = hold->tryAcquire();
    }
    if (state != NamedHold::State::HeldElsewhere) return hold;
    const std::string& holder = hold->holder(); // "program pid"
    const auto blank = holder.rfind(' ');
    if (blank == std::string::npos || blank == 0)
        ShowMessageByIdFmt(MsgNo(7384), project);
    else
        ShowMessageByIdFmt(MsgNo(7382), {project, holder.substr(0, blank), holder.substr(blank + 1)});
    return nullptr;
}

// `hold` moved into the data folder where it is held in the runtime folder (the folder has been made
// since); nullptr, after naming it, when another program took the folder meanwhile.
std::unique_ptr<platform::fs::NamedHold> holdInFolder(std::unique_ptr<platform::fs::NamedHold> hold,
                                                      const stdfs::path& folder, const std::string& project) {
    if (hold->file().parent_path() == folder) return hold;
    return holdFolder(folder, project, std::move(hold));
}

// Before every change of the held project's tables: the hold must still stand. A hand that renamed another
// file over it (or removed it) has let another program take the project, whose changes this one's would
// write over: the change is refused, naming the hold's file, and nothing changes.
void checkHold(const stdfs::path& dir) {
    if (!projectHold || heldFolder.empty() || folderOf(dir.string()) != heldFolder) return;
    if (projectHold->stillHeld()) return;
    const std::string file = projectHold->file().string();
    throw platform::table::TableError(platform::table::ErrorKind::HoldLost,
                                      "The hold " + file + " of " + dir.string() + " no longer stands", file);
}

// Holds the data folder of the project about to open (kept when it is the one held already, and moved into
// it once it exists); false when another program holds it, which has been named.
bool holdProject() {
    static const bool guarded = [] {
        platform::table::setChangeGuard(checkHold);
        return true;
    }();
    (void)guarded;
    const stdfs::path folder = folderOf(ProjectDataDir());
    // A hold of this folder that a hand removed or replaced meanwhile is taken anew, as a first open takes
    // it: keeping it would refuse every change of the project opened again.
    const bool same = projectHold && heldFolder == folder && projectHold->stillHeld();
    auto hold = same ? holdInFolder(std::move(projectHold), folder, ProjectFilePath())
                     : holdFolder(folder, ProjectFilePath());
    if (!hold) {
        if (same) heldFolder.clear();
        return false;
    }
    projectHold = std::move(hold);
    heldFolder = folder;
    return true;
}

void releaseProject() {
    projectHold.reset();
    heldFolder.clear();
}

// A change cut short in the data folder put back; false, after naming why, where its log is refused. The
// tables are looked at only afterwards: the change may have made the LAN table (put back, it is gone) or
// deleted it (put back, it is there again).
bool FolderRecovered(const std::string& dataDir) {
    try {
        platform::table::recoverFolder(dataDir);
        return true;
    } catch (const platform::table::TableError& e) {
        if (!ShowTableRefusal(e)) ShowMessageById(FileErrorMessage());
        return false;
    }
}

// False, after naming it, where the data folder holds child tables of the project but no LAN table: a tree
// built as new would hide them, and its first OK would make an empty LAN table in the lost one's place.
bool RootTableKept(const std::string& dataDir) {
    const std::string child = FirstChildTableFile(dataDir);
    if (child.empty()) return true;
    if (platform::fs::findCaseInsensitive(dataDir, LanTableName)) return true;
    ShowMessageByIdFmt(MsgNo(5722), {(stdfs::path(dataDir) / LanTableName).string(), child});
    return false;
}

// Why `path` cannot serve as the project's file (`folder` false) or its data folder (`folder` true), as the
// reason of 5724; empty where it can, or where nothing lies there (the project is then made). Judged by
// the kind at the name, so that no FIFO is waited on and no device opened; what can serve is opened only to
// learn whether this user may read it.
std::string placeProblem(const std::string& path, bool folder) {
    using platform::fs::Refusal;
    const auto opened =
        platform::fs::openUserFile(path, folder ? platform::fs::Want::Folder : platform::fs::Want::File);
    switch (opened.refusal()) {
    case Refusal::None:
    case Refusal::Missing:
        return {};
    case Refusal::LinkLoop:
        return LoadMessage(MsgNo(5728));
    case Refusal::DanglingLink:
        return LoadMessage(MsgNo(5727));
    case Refusal::Folder:
        return LoadMessage(MsgNo(5725));
    case Refusal::File:
        return LoadMessage(MsgNo(5729));
    case Refusal::Link:
    case Refusal::Fifo:
    case Refusal::Device:
    case Refusal::Socket:
    case Refusal::Other:
        return LoadMessage(MsgNo(5726));
    case Refusal::Denied:
        return LoadMessage(MsgNo(7544));
    case Refusal::Failed:
        break;
    }
    return FormatMessageText(LoadMessage(MsgNo(7545)), FileErrorReason(opened.error()));
}

// True, after naming it (5724), where the project `file` in `folder` cannot be opened at its place: its
// project file or its data folder is of a kind that cannot serve. Asked before the open project is closed,
// which then stays open.
bool PlaceRefused(const std::string& folder, const std::string& file) {
    const std::string project = joinPath(folder, file);
    const std::string dataDir = joinPath(folder, file.size() > 4 ? file.substr(0, file.size() - 4) : "");
    for (const auto& [path, isFolder] : {std::pair{project, false}, {dataDir, true}})
        if (const std::string problem = placeProblem(path, isFolder); !problem.empty()) {
            ShowMessageByIdFmt(MsgNo(5724), {project, path, problem});
            return true;
        }
    return false;
}

// Applies what a project file says about its bus: ticks and the tree's caption only.
void applyTopology(const std::string& topology) {
    BusType bus = topology == "EthernetLan"   ? BusType::Ethernet
                  : topology == "ProfibusLan" ? BusType::Profibus
                                              : BusType::Cpu;
    MForm->TickBusType(bus);
    SetTreeCaption(bus);
}
} // namespace

const char* const ProjectHoldFile = ".project.lock";

std::string ProjectHoldName(const std::string& dataDir) {
    // Named after the folder's whole path, so that every way of naming one folder meets at one hold.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : folderOf(dataDir).string())
        hash = (hash ^ c) * 0x100000001b3ull;
    char name[40];
    std::snprintf(name, sizeof name, "project-%016llx.lock", static_cast<unsigned long long>(hash));
    return name;
}

std::string ProjectFilePath() {
    return joinPath(MGlobalRecord.ProjectDir, MGlobalRecord.ProjectFile);
}

bool HasOwnDataDir(const std::string& projectFile) {
    if (projectFile.size() <= 4) return false;
    auto stem = projectFile.substr(0, projectFile.size() - 4);
    return stem != "." && stem != ".." && stem.find('/') == std::string::npos;
}

int CreateProjectFile(const std::string& path) {
    platform::ini::IniFile file(path);
    return file.WriteString("PARAM", "Version", VersionText) ? 0 : MsgNo(5302);
}

void WriteTopology(const std::string& file, int code) {
    const char* text = code == 1 ? "EthernetLan" : code == 2 ? "ProfibusLan" : code == 4 ? "CPULan" : nullptr;
    if (!text) return;
    platform::ini::IniFile ini(joinPath(MGlobalRecord.ProjectDir, file));
    if (!ini.WriteString("PARAM", "TOPOLOGIE", text)) ShowIniWriteError(ini);
}

std::string ReadTopology(const std::string& file) {
    platform::ini::IniFile ini(joinPath(MGlobalRecord.ProjectDir, file));
    return ini.ReadString("PARAM", "TOPOLOGIE", topologyText(MForm->CurrentBusType()));
}

int CreateProjectDataDir() {
    std::error_code ec;
    return stdfs::create_directory(ProjectDataDir(), ec) && !ec ? 0 : MsgNo(5302);
}

void OpenProject(bool ask, const std::function<void()>& opened) {
    ForgetToldRefusals(); // an open is a new look at the project's tables
    std::string dir, file;
    GetProjectPath(dir, file);
    MForm->OpenDialog.InitialDir = dir;
    MForm->OpenDialog.FileName = joinPath(dir, file);
    if (ask) {
        // A cancelled dialog leaves everything as it was.
        if (!MForm->OpenDialog.Execute()) return;
        std::string folder, name;
        splitPath(MForm->OpenDialog.FileName, folder, name);
        if (!HasOwnDataDir(name)) {
            ShowMessageById(MsgNo(5310));
            return;
        }
        // A folder typed that is not there: named, and the open project stays open.
        if (!isDir(folder)) {
            ShowMessageByIdFmt(MsgNo(5723), {folder, name});
            return;
        }
        if (PlaceRefused(folder, name)) return;
        if (MGlobalRecord.ProjectOpen == 1) CloseProject();
        SetProjectPath(folder, name);
        if (!isFile(ProjectFilePath()) &&
            !(ProgramIni && ProgramIni->ReadBool("LAN", "ShowOpenFor", false))) {
            OpenForForm->ShowModal();
            switch (OpenForForm->BusTyp.ItemIndex()) {
            case 0:
                MForm->CPUClick();
                break;
            case 1:
                MForm->EthClick();
                break;
            case 2:
                MForm->ProfiClick();
                break;
            default:
                break;
            }
        }
    }
    if (!HasOwnDataDir(MGlobalRecord.ProjectFile)) {
        ShowMessageById(MsgNo(5310));
        return;
    }
    if (!ask && PlaceRefused(MGlobalRecord.ProjectDir, MGlobalRecord.ProjectFile)) return;
    // Nothing of the project is read or made while another program has it open.
    if (!holdProject()) {
        if (MGlobalRecord.ProjectOpen == 1) CloseProject(); // the path names the other project now
        return;
    }
    const std::string path = ProjectFilePath();
    const std::string dataDir = ProjectDataDir();
    // A data folder made here takes the hold from the runtime folder before anything is read or made in it.
    auto makeDataDir = [] {
        const int made = CreateProjectDataDir();
        return made != 0 || holdProject() ? made : -1;
    };
    int result = 0;
    try {
        if (isFile(path)) {
            if (!isDir(dataDir)) {
                result = makeDataDir();
                if (result == 0) {
                    result = TVForm1->LoadTree(true, dataDir);
                    MGlobalRecord.ProjectOpen = 1;
                }
            } else {
                if (!FolderRecovered(dataDir)) {
                    releaseProject();
                    return;
                }
                bool hasTables = platform::fs::findCaseInsensitive(dataDir, LanTableName).has_value();
                if (!hasTables && !RootTableKept(dataDir)) {
                    releaseProject();
                    return;
                }
                result = TVForm1->LoadTree(!hasTables, dataDir);
                MGlobalRecord.ProjectOpen = 1;
            }
        } else {
            result = CreateProjectFile(path);
            if (result == 0) result = makeDataDir();
            if (result == 0) result = TVForm1->LoadTree(true, dataDir);
        }
    } catch (...) {
        // A project whose tables refuse to open (a log that cannot be trusted, a table held elsewhere) is
        // not open, and not held: the refusal goes on to be shown.
        if (MGlobalRecord.ProjectOpen != 1) releaseProject();
        throw;
    }
    // Another program took the folder just made, or the tables refused to open: named, and not opened.
    if (result == -1 || result == TTVForm1::TreeRefused) {
        if (MGlobalRecord.ProjectOpen == 1) CloseProject();
        releaseProject();
        return;
    }
    if (result != 0) {
        if (MGlobalRecord.ProjectOpen != 1) releaseProject();
        ShowMessageById(result);
        return;
    }
    if (opened) opened();
    AddRecentProject();
    MForm->SetCaption(std::string(ProductName) + " - " + MGlobalRecord.ProjectFile);
    MForm->DisableButtons();
    MForm->ButtonsProjectOpen();
    MGlobalRecord.ProjectOpen = 1;
    applyTopology(ReadTopology(MGlobalRecord.ProjectFile));
    TVForm1->TreeView1Click();
    MForm->BBCpTrans.SetEnabled(false);
    MForm->BBCpTest.SetEnabled(false);
    if (ProjectIsReadOnly()) ShowMessageById(MsgNo(7020));
}

bool ProjectIsReadOnly() {
    return platform::fs::writeBlockOf(ProjectDataDir()) == platform::fs::WriteBlock::ReadOnly;
}

void CloseProject() {
    EAMapForm->Close();
    TVForm1->ClearTree();
    MForm->SetCaption(ProductName);
    MGlobalRecord.ProjectOpen = 0;
    releaseProject();
    MForm->ButtonsNoProject();
    DBForm->Close();
    MForm->SetOnlineControls(MForm->CurrentBusType());
}

void SaveProjectAs() {
    std::string oldDir, oldFile;
    GetProjectPath(oldDir, oldFile);
    const std::string oldDataDir = ProjectDataDir();
    auto restore = [&] { SetProjectPath(oldDir, oldFile); };

    MForm->SaveDialog.InitialDir = oldDir;
    MForm->SaveDialog.FileName = oldFile;
    if (!MForm->SaveDialog.Execute()) return;
    std::string newDir, newFile;
    splitPath(MForm->SaveDialog.FileName, newDir, newFile);
    if (newDir.empty()) return;
    SetProjectPath(newDir, newFile);
    if (newDir == oldDir && newFile == oldFile) {
        ShowMessageById(MsgNo(5308));
        return restore();
    }
    // The copy empties the target's data directory first: a target whose data directory is the
    // project's own or holds it (the project's folder), or a name that leaves no data directory of its
    // own, would lose the project.
    if (!HasOwnDataDir(newFile)) {
        ShowMessageById(MsgNo(5310));
        return restore();
    }
    const std::string newDataDir = ProjectDataDir();
    if (isWithin(oldDataDir, newDataDir)) {
        ShowMessageById(MsgNo(5309));
        return restore();
    }
    // The copy becomes the open project: it is held first, and one that another program has open is
    // neither emptied nor written.
    auto hold = holdFolder(folderOf(newDataDir), ProjectFilePath());
    if (!hold) return restore();
    if (isDir(newDataDir)) {
        if (ShowMessageById(MsgNo(6000)) != 6) return restore();
        DeleteProjectFiles();
    }
    int result = CreateProjectFile(joinPath(newDir, newFile));
    if (result == 0 && !isDir(newDataDir)) {
        result = CreateProjectDataDir();
        if (result == 0 && !(hold = holdInFolder(std::move(hold), folderOf(newDataDir), ProjectFilePath())))
            return restore();
    }
    if (result != 0) {
        ShowMessageById(result);
        return restore();
    }
    std::error_code ec;
    for (stdfs::directory_iterator it(oldDataDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind; // a link round in a circle is no file to copy
        if (!it->is_regular_file(kind)) continue;
        auto name = it->path().filename().string();
        if (name.starts_with(".")) continue; // hidden files stay behind, as on Windows
        if (!platform::fs::copyFile(it->path(), stdfs::path(newDataDir) / name)) {
            ShowMessageById(MsgNo(5302));
            return restore();
        }
    }
    if (ec) {
        ShowMessageById(MsgNo(5302));
        return restore();
    }
    projectHold = std::move(hold);
    heldFolder = folderOf(newDataDir);
    AddRecentProject();
    MForm->SetCaption(std::string(ProductName) + " - " + newFile);
}

void DeleteProjectFiles() {
    std::error_code ec;
    // The hold stays with its holder; files that resist stay too.
    for (stdfs::directory_iterator it(ProjectDataDir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && it->path().filename() != ProjectHoldFile)
            platform::fs::deleteFile(it->path());
    }
}

void AddRecentProject() {
    const std::string path = ProjectFilePath();
    std::size_t at = RecentProjects.size() - 1;
    for (std::size_t i = 0; i < RecentProjects.size(); ++i)
        if (RecentProjects[i] == path) {
            at = i;
            break;
        }
    for (std::size_t i = at; i > 0; --i)
        RecentProjects[i] = RecentProjects[i - 1];
    RecentProjects[0] = path;
    showRecentItems();
}

void RecentProjectClick(platform::ui::MenuItem& item) {
    std::string folder, file;
    splitPath(item.Caption(), folder, file);
    if (!isFile(item.Caption())) {
        ShowMessageById(MsgNo(5304));
        return;
    }
    if (PlaceRefused(folder, file)) return;
    if (MGlobalRecord.ProjectOpen == 1) CloseProject();
    SetProjectPath(folder, file);
    OpenProject(false);
}

void OpenExternalMakeFile(const std::string& path) {
    std::error_code ec;
    if (!stdfs::exists(path, ec) && !ec) {
        // Named, so that the user knows why no project opens (a path mistyped, a file moved away); the
        // project that is open stays open, with its make file.
        ShowMessageByIdFmt(MsgNo(7380), path);
        return;
    }
    auto makeFile = std::make_unique<platform::ini::IniFile>(path);
    if (const std::string problem = makeFile->ReadProblem(); !problem.empty()) {
        // Read as if empty, it would name the default project: that one would be made beside it and the
        // make file written over. Named with the reason instead; the open project stays open.
        const std::string prefix = makeFile->fileName().string() + " cannot be read: ";
        ShowMessageByIdFmt(MsgNo(7381),
                           {path, problem.starts_with(prefix) ? problem.substr(prefix.size()) : problem});
        return;
    }
    ExternalMakeFile.reset();
    CloseProject();
    ExternalMakeFile = std::move(makeFile);
    // Both names are files in the make file's folder: a folder part in them is dropped, so another
    // program's make file cannot point Topaxa at files elsewhere.
    auto name = stdfs::path(ExternalMakeFile->ReadString("ZARO", "KonfigDBName", "SystemQ20.kpj")).filename();
    auto hardware =
        stdfs::path(ExternalMakeFile->ReadString("INFORMATION", "HARDWARE", "db1.cfg")).filename();
    if (name.empty()) name = "SystemQ20.kpj";
    if (hardware.empty()) hardware = "db1.cfg";
    std::string folder, ignored;
    splitPath(path, folder, ignored);
    SetProjectPath(folder, name.string());
    SetExchangeFile(folder, hardware.string(), ExchangeCpu);
    // The CPU bus is ticked now; the project file learns it, and the make file its names, only once the
    // project has opened: a refused open (held elsewhere, a log that cannot be trusted) changes no file.
    MForm->TickBusType(BusType::Cpu);
    MForm->SetOnlineControls(BusType::Cpu);
    SetTreeCaption(BusType::Cpu);
    OpenProject(false, [&] {
        WriteTopology(MGlobalRecord.ProjectFile, 4);
        platform::ini::IniFile::Batch names(*ExternalMakeFile);
        names.WriteString("ZARO", "KonfigDBName", name.string());
        names.WriteString("INFORMATION", "HARDWARE", hardware.string());
        if (!names.Commit()) ShowIniWriteError(*ExternalMakeFile);
    });
    if (MGlobalRecord.ProjectOpen != 1) return;
    auto cpu = ExternalMakeFile->ReadString("ZARO", "CPUName", "");
    if (!cpu.empty()) TVForm1->SelectNodeByText(cpu);
}

void ReadRecentProjects() {
    if (!MForm) return;
    auto& file = MForm->MMenu_Datei;
    for (int i = 0; i < 4; ++i) {
        auto slot = ProgramIni
                        ? ProgramIni->ReadString("ProjectPath", "Project" + std::to_string(i), EmptySlot)
                        : std::string(EmptySlot);
        RecentProjects[static_cast<std::size_t>(i)] = slot;
        if (recentItem(i)) continue; // read again: the items exist
        auto& item =
            file.Insert(file.IndexOf(&MForm->MMenu_Print) + 1 + i, "RecentProject" + std::to_string(i), slot);
        item.OnClick = [](platform::ui::Component& sender) {
            RecentProjectClick(static_cast<platform::ui::MenuItem&>(sender));
        };
    }
    if (!file.findChild<platform::ui::MenuItem>("RecentSeparator"))
        file.Insert(file.IndexOf(&MForm->MMenu_Print) + 1, "RecentSeparator", "-");
    showRecentItems();
}

void WriteRecentProjects(platform::ini::IniFile::Batch& settings) {
    for (std::size_t i = 0; i < RecentProjects.size(); ++i)
        if (RecentProjects[i] != EmptySlot)
            settings.WriteString("ProjectPath", "Project" + std::to_string(i), RecentProjects[i]);
}
