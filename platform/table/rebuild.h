// The file work of a table's rebuild in a project folder: the folder "temp" below it and, in it, a folder of
// this rebuild's own where the new table is built; the old files kept in the folder "backup" under names no
// earlier backup has, made durable before the table changes; the new files placed over the old ones. The
// project folder is opened once, and every step after works relative to it and to the folders opened below
// it without following a link, never by a path again: a folder moved, removed or replaced by a link while the
// rebuild works can neither lead a write out of the project nor make the rebuild take what it finds there for
// what it wrote. What the rebuild decides and tells the user is its caller's.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::table {

// A file by name in its folder, and its bytes.
struct NamedBytes {
    std::string name;
    std::string bytes;
};

class RebuildFolders {
public:
    // The steps, each announced to the hook (setRebuildStepHook) just before it touches the file system.
    enum class Step {
        Temp,         // the temp folder made or opened
        Own,          // what killed rebuilds left in it removed, this rebuild's folder made and locked
        Build,        // the new table built in that folder (by the caller, through buildFolder())
        BackupFolder, // the backup folder made or opened
        Staged,       // a copy of an old file written into this rebuild's folder
        Link,         // that copy linked into the backup folder
        SyncBackup,   // the backup folder made durable
        NewFiles,     // the new table's files read back from this rebuild's folder
        Place,        // the backup found where it was kept, the new files placed over the old ones
        Leave,        // this rebuild's folder removed (and the temp folder, when this rebuild made it)
    };

    // Why a step failed: the folder or file it was about and the errno (ELOOP or ENOTDIR: something other
    // than a folder, a link too, takes a folder's name). `gone`: what the rebuild made (its folder, the new
    // files, the backup) is no longer where it made it.
    struct Failure {
        std::filesystem::path where;
        int error = 0;
        bool gone = false;
    };

    // Opens the project folder `dir` for the rebuild of the table `table` ("M0.db"); failure() tells when it
    // cannot be opened.
    RebuildFolders(const std::filesystem::path& dir, std::string table);
    // Leaves (see leave()).
    ~RebuildFolders();
    RebuildFolders(const RebuildFolders&) = delete;
    RebuildFolders& operator=(const RebuildFolders&) = delete;

    // The temp folder (made when missing) and in it this rebuild's own folder, locked while it lives; what
    // killed rebuilds left there (their folders, which nobody holds) goes. False where either cannot be made
    // or opened, or something else than a folder takes the temp folder's name.
    bool prepare();
    const std::filesystem::path& tempPath() const { return tempPath_; }

    // Nothing, or a folder, at the backup folder's name: false (failure()) where a link (to a folder too) or
    // anything else takes it, where no backup could be kept.
    bool backupUsable();

    // Where the caller builds the new table: a name that leads to this rebuild's own folder whatever
    // happens to the temp folder's name meanwhile. Empty before prepare() succeeded.
    std::filesystem::path buildFolder();

    // The table's files in the project folder (its ".db" and, as they exist, ".val" and ".mb", found ignoring
    // case), each read whole; nullopt (failure()) where one cannot be read or is no plain file of one name.
    std::optional<std::vector<NamedBytes>> oldFiles();

    // Keeps `files` in the backup folder (made when missing, never through a link at its name): a copy of
    // each written in this rebuild's folder and made durable, then linked into the backup folder under the
    // first number whose names no earlier backup took ("LANS.DB", "LANS-1.DB", ...; a number whose files
    // hold these very bytes, which a rebuild killed after keeping them left, is taken again). Returns the
    // path of the backup of the first file; nullopt (failure()) where they cannot be kept.
    std::optional<std::filesystem::path> keepBackup(const std::vector<NamedBytes>& files);

    // The new table's files as built in this rebuild's folder; nullopt (failure(), `gone`) where its `.db`
    // is not there, or one cannot be read.
    std::optional<std::vector<NamedBytes>> newFiles();

    // Under the folder's transaction of the caller: checks that the backup kept (if any) still lies in the
    // project's backup folder, then writes each of `files` over the table's file of that name (each noted
    // for the transaction first, replaced through a scratch file of the project folder) and removes the
    // table's old files that `files` has no name for. False (failure()) before any change where the backup is
    // gone or `files` lacks the table's `.db`, and where a write fails, which the transaction, not committed,
    // then takes back. Throws TableError where a file cannot be noted for the transaction.
    bool place(const std::vector<NamedBytes>& files);

    // The backup kept (if any) still lies in the project's backup folder, the very files this rebuild linked
    // there: false (failure(), `gone`) where the folder or a file of it was moved, removed or replaced.
    bool backupKept();

    // Removes this rebuild's folder and lets go of it; the temp folder goes too where this rebuild made it
    // and it is still that folder, empty. Nothing else is touched.
    void leave();

    const Failure& failure() const { return failure_; }
    // `p` with the name buildFolder() gave replaced by the path this rebuild's folder was made at, as a user
    // would look for it.
    std::filesystem::path shown(const std::filesystem::path& p) const;
    // This rebuild's folder was removed while the rebuild worked in it.
    bool ownRemoved() const;

private:
    bool fail(const std::filesystem::path& where, int error, bool gone = false);
    std::filesystem::path tableFile(const std::string& name) const;

    std::filesystem::path dir_, tempPath_;
    std::string table_;
    int dirFd_ = -1, tempFd_ = -1, ownFd_ = -1, backupFd_ = -1;
    std::string ownName_;
    bool madeTemp_ = false;
    // What the backup holds of this rebuild: its names, each with the device and inode of the kept copy.
    std::vector<std::pair<std::string, std::pair<unsigned long, unsigned long>>> kept_;
    Failure failure_;
};

// Tests: called with each step of every rebuild just before it runs; none when empty.
void setRebuildStepHook(std::function<void(RebuildFolders::Step)> hook);

} // namespace platform::table
